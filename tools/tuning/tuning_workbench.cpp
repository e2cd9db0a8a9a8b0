/*
 * Works out which value each parameter takes at each step of a tuning file, compares two such
 * queries, and checks a file for step lists and keys that will not be read as written. A query's
 * list becomes a step table, stepRanges cuts the 32-bit range into runs that share one step, and
 * decide resolves one parameter for one run; explain, sweep and diff are loops over these three.
 * Values come from the library's own reads, while the key and origin behind them are worked out
 * separately here, so the two must follow the same rules. Lint goes through LintRun instead, which
 * indexes the file's keys once and gathers findings from a set of checks before sorting them and
 * dropping repeats.
 */
#include "tuning/tuning_workbench.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "internal/c_locale.h"

namespace zevcam::tool::workbench {
namespace {

using zevcfg::ini::KeyRecord;

// The decided reads compose keys in a 64-byte buffer: longer keys are never read.
constexpr size_t kMaxKeyLength = 63;
// The key by which a step section gives its threshold. It serves to build the table, so it is
// neither offered as a parameter nor compared with the base section.
constexpr char kStepIso[] = "step_iso";

// The library's splitting of a comma-separated list: items verbatim, "a,,b" holds an empty
// item, a trailing comma starts none, an empty text holds none.
std::vector<std::string> splitList(const std::string& list) {
    // Items are neither trimmed nor dropped, so positions in lint's messages match positions in
    // the list. A lone "," gives one empty item: after it is pushed, start equals the size and the
    // loop ends.
    std::vector<std::string> items;
    size_t start = 0;
    while (start < list.size()) {
        const size_t comma = list.find(',', start);
        if (comma == std::string::npos) {
            items.push_back(list.substr(start));
            break;
        }
        items.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

bool isCSpace(char c) {
    // The range from tab to carriage return also takes in newline, vertical tab and form feed,
    // which makes this isspace of the "C" locale whatever locale is set.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isCSpace(text[begin])) ++begin;
    while (end > begin && isCSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// `word` itself, or a name ending in '_' and `word`.
bool isNamed(const std::string& name, std::string_view word) {
    // The underscore test keeps "substeps" from passing as a "steps" name, while "nr_steps" does.
    // "nr_index_steps" passes for both "index_steps" and "steps", so callers must test the longer
    // word first.
    if (name == word) return true;
    return name.size() > word.size() && endsWith(name, word) &&
           name[name.size() - word.size() - 1] == '_';
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// "%d" as the list parsers read it: blanks, a sign, digits that fit 32 bits. Advances `*pos`.
bool scanInt32(const std::string& text, size_t* pos) {
    // Works on a copy of the position, so a failed scan leaves `*pos` where it was and the caller
    // can fall back to what it had read before.
    size_t i = *pos;
    while (i < text.size() && isCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t digits = i;
    // The magnitude of INT32_MIN, 2147483648, one more than a positive number may reach:
    // "-2147483648" is accepted and "2147483648" is not.
    constexpr int64_t kLimit = static_cast<int64_t>(INT32_MAX) + 1;
    int64_t magnitude = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Growth stops once the magnitude passes the limit, so a long run of digits cannot
        // overflow the 64-bit total: at most 2147483648 is multiplied by ten. The remaining digits
        // are still stepped over.
        if (magnitude <= kLimit) magnitude = magnitude * 10 + (text[i] - '0');
        ++i;
    }
    if (i == digits || magnitude > (negative ? kLimit : INT32_MAX)) return false;
    *pos = i;
    return true;
}

// How much of a list item the library reads: nullopt when it reads nothing, else the length of
// what it reads (the rest is ignored without a word).
std::optional<size_t> readLevelItem(const std::string& item) {
    size_t pos = 0;
    if (!scanInt32(item, &pos)) return std::nullopt;
    // The upper bound counts only when a number follows the dots. "100..400" is read to length 8,
    // but "100..x" stays at 3, which leaves "..x" to be reported as ignored.
    if (item.compare(pos, 2, "..") == 0) {
        size_t end = pos + 2;
        if (scanInt32(item, &end)) pos = end;
    }
    return pos;
}

// Like readLevelItem, but for a multiple: any '@' and '#' marks, a float, then optionally '*' and
// an integer. For "#2.5*3x" one mark is skipped, "2.5" and "*3" take five more characters, and the
// result is 6, leaving "x" over.
std::optional<size_t> readMultipleItem(const std::string& item) {
    size_t start = 0;
    while (start < item.size() && (item[start] == '@' || item[start] == '#')) {
        start += start + 1 < item.size() && item[start + 1] == item[start] ? 2 : 1;
    }
    const std::string rest = item.substr(start);
    float value = 0.0f;
    int consumed = 0;
    {
        // The library reads the multiple with "%f" in the "C" locale; so does this.
        const zevcam::detail::ScopedCLocale cLocale;
        // In a locale with a decimal comma "2.5" would be read as 2, and ".5" would be reported as
        // ignored. "%n" does not count towards sscanf's result, so 1 means the float was read and
        // `consumed` is set.
        if (std::sscanf(rest.c_str(), "%f%n", &value, &consumed) != 1) return std::nullopt;
    }
    size_t pos = static_cast<size_t>(consumed);
    // A '*' without an integer after it is not consumed, so it shows up in the unread rest.
    if (pos < rest.size() && rest[pos] == '*') {
        size_t end = pos + 1;
        if (scanInt32(rest, &end)) pos = end;
    }
    return start + pos;
}

// Edits between two names, a swap of neighbours counting as one (optimal string alignment).
size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i characters of `a` and the first j of `b`. The
    // first row and column stand for an empty name, from which each character costs one edit.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // The last two characters are crossed over, so both are settled for one edit on top of
            // the distance before them. "strenght" is thus one edit from "strength", where plain
            // substitutions would make it two.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

enum class ReadAs { kStr, kInt32, kFloat32 };

// The type held by a value, not its contents, decides how a parameter is read; this is how
// defaults and lint's declared types are turned into a kind of read.
ReadAs readAsOf(const Value& value) {
    if (std::holds_alternative<int32_t>(value)) return ReadAs::kInt32;
    if (std::holds_alternative<float>(value)) return ReadAs::kFloat32;
    return ReadAs::kStr;
}

Value defaultOf(const Query& query, const std::string& name) {
    const auto it = query.defaults.find(name);
    // A parameter without a default gets an empty text, and so is read as text rather than as a
    // number.
    return it == query.defaults.end() ? Value(std::string()) : it->second;
}

// The key `key` when a read of type `readAs` takes its value; otherwise nullopt, with the
// reason in `notes` when the key is there and yet not taken.
std::optional<KeyRecord> usableKey(const Provider& ini, const std::string& key, ReadAs readAs,
                                   std::vector<std::string>& notes) {
    std::optional<KeyRecord> record = zevcfg::ini::recordOf(ini, key);
    if (!record) return std::nullopt;
    // The limit applies to the whole key, with section and dot, as that is what the reads compose.
    // A key of 63 characters passes and one of 64 does not.
    if (key.size() > kMaxKeyLength) {
        notes.push_back(key + " has " + std::to_string(key.size()) +
                        " characters: keys over 63 are never read");
        return std::nullopt;
    }
    if (readAs == ReadAs::kInt32 && !record->readsAsInt32) {
        notes.push_back(key + " = " + quoted(record->value) + " is not a 32-bit integer: not read");
        return std::nullopt;
    }
    if (readAs == ReadAs::kFloat32 && !record->readsAsFloat32) {
        notes.push_back(key + " = " + quoted(record->value) + " is not a float: not read");
        return std::nullopt;
    }
    // A text read reaches this point for any key that is short enough, since the two checks above
    // concern numbers only.
    return record;
}

// Resolves one parameter over one run. `range` must come from `table`, because its step goes to
// the library's read and its section is used to find the key behind the answer.
Decided decide(const Query& query, StepTable& table, const StepRange& range,
               const std::string& name) {
    Decided decided;
    decided.parameter = name;
    const Value fallback = defaultOf(query, name);
    const char* tag = query.tag.c_str();
    const char* section = query.section.c_str();
    // The type of the default picks the library call. The value is taken from that call even when
    // no key is found below, in which case key and origin stay unset.
    if (const auto* text = std::get_if<std::string>(&fallback)) {
        decided.value = decidedStr(tag, query.ini, table, range.step, section, name.c_str(), *text);
    } else if (const auto* integer = std::get_if<int32_t>(&fallback)) {
        decided.value =
            decidedInt32(tag, query.ini, table, range.step, section, name.c_str(), *integer);
    } else {
        decided.value = decidedFloat32(tag, query.ini, table, range.step, section, name.c_str(),
                                       std::get<float>(fallback));
    }

    // Repeats the library's order of lookup to name the source: the step's section first, then the
    // base section. A step key of the wrong type leaves a note and lets the base key supply the
    // value, so notes can accompany a value found in the base. A run without a section goes
    // straight to the base.
    const ReadAs readAs = readAsOf(fallback);
    std::optional<KeyRecord> source;
    if (range.section) {
        source = usableKey(query.ini, *range.section + "." + name, readAs, decided.notes);
        if (source) decided.from = From::kStep;
    }
    if (!source) {
        source = usableKey(query.ini, query.section + "." + name, readAs, decided.notes);
        if (source) decided.from = From::kBase;
    }
    if (source) {
        decided.key = source->key;
        decided.origin = source->origin;
    }
    return decided;
}

// Returns a reference into `ranges`, so the vector must outlive it. It relies on the runs from
// stepRanges having no gaps, and on there being at least one.
const StepRange& rangeOf(const std::vector<StepRange>& ranges, int32_t value) {
    for (const auto& range : ranges) {
        if (value >= range.low && value <= range.high) return range;
    }
    return ranges.back();  // not reached: the runs cover every value
}

}  // namespace

std::string formatValue(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* integer = std::get_if<int32_t>(&value)) return std::to_string(*integer);
    char buffer[32];
    // to_chars ignores the locale and writes the shortest text that reads back as the same float,
    // so 0.1f gives "0.1". That text fits easily in 32 characters, which is why the result's error
    // code is not looked at.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), std::get<float>(value));
    return std::string(buffer, result.ptr);
}

std::string formatOrigin(const Origin& origin) {
    if (origin.line == 0) return origin.source;
    return origin.source + ":" + std::to_string(origin.line);
}

std::optional<std::string> stepListAt(const Provider& ini, const std::string& key) {
    const auto record = zevcfg::ini::recordOf(ini, key);
    if (!record) return std::nullopt;
    return record->value;
}

// With byIndex the place of an item in the list is its step; otherwise the step comes from the
// threshold in the section that the item names.
StepTable buildTable(const Query& query) {
    StepTable table;
    if (query.byIndex) {
        parseIndexArray(query.tag.c_str(), query.ini, query.steps, table);
    } else {
        parseISOArray(query.tag.c_str(), query.ini, query.steps, table);
    }
    return table;
}

std::vector<std::string> parameterNames(const Query& query, const StepTable& table) {
    // Names given in the query are passed on as they are, in their order and with any repeats.
    // Filtering and removal of repeats apply only to names collected from the file.
    if (!query.parameters.empty()) return query.parameters;
    const std::vector<KeyRecord> keys = zevcfg::ini::keysOf(query.ini);
    std::vector<std::string> names;
    std::set<std::string> seen;
    const auto addFrom = [&](const std::string& section) {
        for (const auto& key : keys) {
            // The threshold and the step list itself describe the table, so they are left out even
            // where they stand among ordinary parameters.
            if (key.section != section || key.name == kStepIso || key.key == query.stepsKey) {
                continue;
            }
            if (seen.insert(key.name).second) names.push_back(key.name);
        }
    };
    // Base keys come first, then those that only step sections have, in the order of the table. A
    // name found in several sections keeps its first place, which fixes the row order of sweep and
    // diff.
    addFrom(query.section);
    for (const auto& [step, section] : table) addFrom(section);
    return names;
}

// Cuts the whole 32-bit range into runs over which decision gives one answer. With keys 100 and
// 400 the runs are ..100, 101..400 and 401.. when `down` is false, and ..99, 100..399 and 400..
// when it is true. The table must yield its keys in rising order. An empty table gives a single
// run over every value.
std::vector<StepRange> stepRanges(const StepTable& table, bool down) {
    // Where one run ends and the next begins: at each key, on its own side of it.
    std::vector<int64_t> starts = {INT32_MIN};
    for (const auto& [key, section] : table) {
        // Widened to 64 bits before the addition, as a key of INT32_MAX plus one would overflow.
        // Such a start lies beyond the range and is dropped, and so is one at INT32_MIN, where the
        // first run already begins.
        const int64_t start = down ? int64_t{key} : int64_t{key} + 1;
        if (start > INT32_MIN && start <= INT32_MAX) starts.push_back(start);
    }
    StepTable lookup = table;  // decision takes the table by non-const reference
    std::vector<StepRange> ranges;
    for (size_t i = 0; i < starts.size(); ++i) {
        StepRange range;
        range.low = static_cast<int32_t>(starts[i]);
        range.high = i + 1 < starts.size() ? static_cast<int32_t>(starts[i + 1] - 1) : INT32_MAX;
        // Asking for the lowest value is enough, since the answer changes only at the starts
        // collected above.
        range.step = decision("zevcam", lookup, down, range.low);
        const auto entry = table.find(range.step);
        // The section stays empty when decision answers a step that the table lacks, as with 0 for
        // no step. If the table does hold 0, its section is recorded for those values as well.
        if (entry != table.end()) range.section = entry->second;
        ranges.push_back(std::move(range));
    }
    return ranges;
}

Explanation explain(const Query& query, const StepTable& table, int32_t value) {
    Explanation explanation;
    explanation.value = value;
    // The vector of runs is a temporary that lasts until the end of this statement, so the run has
    // to be copied out of it; keeping the reference would leave it dangling.
    explanation.range = rangeOf(stepRanges(table, query.down), value);
    StepTable lookup = table;
    for (const auto& name : parameterNames(query, table)) {
        explanation.parameters.push_back(decide(query, lookup, explanation.range, name));
    }
    return explanation;
}

std::vector<Explanation> explainEveryStep(const Query& query, const StepTable& table) {
    std::vector<Explanation> explanations;
    for (const auto& range : stepRanges(table, query.down)) {
        // The low end lies in its own run for certain, so explain finds the same run again, and
        // `value` in each explanation is that low end.
        explanations.push_back(explain(query, table, range.low));
    }
    return explanations;
}

// Each entry of `cells` belongs to the parameter at the same place in `rows` and holds one decided
// value per entry of `columns`, in the same order.
Sweep sweep(const Query& query) {
    StepTable table = buildTable(query);
    Sweep result;
    result.columns = stepRanges(table, query.down);
    result.rows = parameterNames(query, table);
    for (const auto& name : result.rows) {
        std::vector<Decided> row;
        for (const auto& column : result.columns) row.push_back(decide(query, table, column, name));
        result.cells.push_back(std::move(row));
    }
    return result;
}

// Compares two queries run by run. When `a` names parameters, those alone are compared; otherwise
// names known only to `b` follow those of `a`, so a parameter present in one file is still seen.
std::vector<Difference> diff(const Query& a, const Query& b) {
    StepTable tableA = buildTable(a);
    StepTable tableB = buildTable(b);
    const std::vector<StepRange> rangesA = stepRanges(tableA, a.down);
    const std::vector<StepRange> rangesB = stepRanges(tableB, b.down);

    std::vector<std::string> names = parameterNames(a, tableA);
    if (a.parameters.empty()) {
        for (const auto& name : parameterNames(b, tableB)) {
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }

    // The runs of values over which both files keep their steps.
    std::vector<int64_t> starts;
    // A new run begins wherever either file changes step. With `down` false, steps 100 and 400 in
    // A and 200 in B give ..100, 101..200, 201..400 and 401... Both lists start at INT32_MIN, and
    // removing repeats keeps shared starts from making empty runs.
    starts.reserve(rangesA.size() + rangesB.size());
    for (const auto& range : rangesA) starts.push_back(range.low);
    for (const auto& range : rangesB) starts.push_back(range.low);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    std::vector<Difference> differences;
    for (size_t i = 0; i < starts.size(); ++i) {
        const auto low = static_cast<int32_t>(starts[i]);
        const auto high =
            i + 1 < starts.size() ? static_cast<int32_t>(starts[i + 1] - 1) : INT32_MAX;
        // Each merged run lies wholly inside one run of A and one of B, so its low end is enough
        // to find both.
        const StepRange& rangeA = rangeOf(rangesA, low);
        const StepRange& rangeB = rangeOf(rangesB, low);
        for (const auto& name : names) {
            Decided decidedA = decide(a, tableA, rangeA, name);
            Decided decidedB = decide(b, tableB, rangeB, name);
            // Values of different types count as different even when they print alike, so both
            // queries need the same type for a parameter to compare its contents. Neighbouring
            // runs with the same difference are reported separately.
            if (decidedA.value == decidedB.value) continue;
            differences.push_back(
                {low, high, rangeA, rangeB, std::move(decidedA), std::move(decidedB)});
        }
    }
    return differences;
}

namespace {

enum class ListKind { kIsoSteps, kIndexSteps, kLevels, kEtm };

// What lint knows of the file, gathered once.
class LintRun {
public:
    // The maps filled here point into mKeys, which is const and so keeps its elements in place. A
    // copy of this object would still point into the original's keys. Provider and options are
    // held by reference and must outlive the run.
    LintRun(const Provider& ini, const LintOptions& options)
        : mIni(ini),
          mOptions(options),
          mSource(zevcfg::ini::sourceOf(ini).value_or("")),
          mKeys(zevcfg::ini::keysOf(ini)),
          mSections(zevcfg::ini::sectionsOf(ini)) {
        for (const auto& key : mKeys) {
            mByKey.emplace(key.key, &key);
            mBySection[key.section].push_back(&key);
        }
    }

    // Meant to be called once, as it moves the findings out. lists() is evaluated before the first
    // list is checked and may itself add findings for missing keys.
    std::vector<Finding> run() {
        checkLongKeys();
        for (const auto& [record, kind] : lists()) {
            switch (kind) {
                case ListKind::kIsoSteps:
                case ListKind::kIndexSteps:
                    checkStepList(*record, kind == ListKind::kIsoSteps);
                    break;
                case ListKind::kLevels:
                    checkValueList(*record, "a level", "it is skipped", &readLevelItem);
                    break;
                case ListKind::kEtm:
                    checkValueList(*record, "a multiple", "it counts as 1.0", &readMultipleItem);
                    break;
            }
        }
        std::stable_sort(mFindings.begin(), mFindings.end(), [](const Finding& x, const Finding& y) {
            return x.origin.line < y.origin.line;
        });
        std::vector<Finding> unique;
        for (auto& finding : mFindings) {
            // The same finding can arise more than once, for instance when two lists name a
            // section whose step_iso is not an integer. Equal findings need not be neighbours
            // after the sort, so each is looked for among all those kept.
            if (std::find(unique.begin(), unique.end(), finding) == unique.end()) {
                unique.push_back(std::move(finding));
            }
        }
        return unique;
    }

private:
    void add(const Origin& origin, Severity severity, std::string message) {
        mFindings.push_back({origin, severity, std::move(message)});
    }

    const KeyRecord* find(const std::string& key) const {
        const auto it = mByKey.find(key);
        return it == mByKey.end() ? nullptr : it->second;
    }

    bool sectionExists(const std::string& name) const {
        // The key index knows only sections with keys; the section records are searched so that an
        // empty section still counts as existing.
        if (mBySection.count(name) != 0) return true;
        return std::any_of(mSections.begin(), mSections.end(),
                           [&](const auto& section) { return section.name == name; });
    }

    Origin sectionOrigin(const std::string& name, const Origin& fallback) const {
        for (const auto& section : mSections) {
            if (section.name == name) return section.origin;
        }
        return fallback;
    }

    // The lists to check, each once: those named in the options first (their kind wins), then
    // those found by the naming rules.
    std::vector<std::pair<const KeyRecord*, ListKind>> lists() {
        std::vector<std::pair<const KeyRecord*, ListKind>> found;
        std::set<std::string> seen;
        const auto named = [&](const std::vector<std::string>& keys, ListKind kind) {
            for (const auto& key : keys) {
                const KeyRecord* record = find(key);
                if (record == nullptr) {
                    add({mSource, 0}, Severity::kError, key + " is not in the file");
                } else if (seen.insert(key).second) {
                    found.emplace_back(record, kind);
                }
            }
        };
        named(mOptions.isoSteps, ListKind::kIsoSteps);
        named(mOptions.indexSteps, ListKind::kIndexSteps);
        named(mOptions.levels, ListKind::kLevels);
        named(mOptions.etm, ListKind::kEtm);
        if (!mOptions.namingRules) return found;
        for (const auto& key : mKeys) {
            std::optional<ListKind> kind;
            // Must come before the test for "steps", which a name such as "nr_index_steps" also
            // satisfies; the other way round it would be checked as a list by ISO value.
            if (isNamed(key.name, "index_steps")) {
                kind = ListKind::kIndexSteps;
            } else if (isNamed(key.name, "steps")) {
                kind = ListKind::kIsoSteps;
            } else if (isNamed(key.name, "levels")) {
                kind = ListKind::kLevels;
            } else if (isNamed(key.name, "etm")) {
                kind = ListKind::kEtm;
            }
            if (kind && seen.insert(key.key).second) found.emplace_back(&key, *kind);
        }
        return found;
    }

    void checkLongKeys() {
        for (const auto& key : mKeys) {
            // Thresholds are exempt because they are not parameters that the decided reads look
            // up.
            if (key.name == kStepIso || key.key.size() <= kMaxKeyLength) continue;
            add(key.origin, Severity::kError,
                key.key + " has " + std::to_string(key.key.size()) +
                    " characters: the library reads keys of at most 63, so never this one");
        }
    }

    void checkStepList(const KeyRecord& list, bool byIso) {
        const std::vector<std::string> items = splitList(list.value);
        // Both collections belong to one list, so two lists may use the same section or threshold
        // without being reported.
        std::map<int32_t, const KeyRecord*> thresholds;
        std::set<std::string> listed;
        for (size_t position = 0; position < items.size(); ++position) {
            const std::string& item = items[position];
            const std::string where = "item " + std::to_string(position) + " of " + list.key;
            if (item.empty()) {
                add(list.origin, Severity::kWarning, where + " is empty");
                continue;
            }
            if (!sectionExists(item)) {
                const std::string bare = trimmed(item);
                // The item is tried again without blanks only to word the message: for "a, b" the
                // second item is " b", which names no section although "b" may.
                if (bare != item && sectionExists(bare)) {
                    add(list.origin, Severity::kError,
                        where + ", " + quoted(item) +
                            ", has blanks around it: items are taken as they stand, so it names "
                            "no section (" +
                            quoted(bare) + " would)");
                } else {
                    add(list.origin, Severity::kError,
                        where + ", " + quoted(item) + ", names no section");
                }
                continue;
            }
            checkStepSection(list.section, item);
            // In a list by position a section may stand at several places and needs no threshold,
            // so the remaining checks concern ISO lists only.
            if (!byIso) continue;
            if (!listed.insert(item).second) {
                add(list.origin, Severity::kWarning,
                    std::string(where).append(" lists ").append(item).append(
                        " again: the table keeps it once"));
                continue;
            }
            checkThreshold(list, item, thresholds);
        }
    }

    void checkThreshold(const KeyRecord& list, const std::string& section,
                        std::map<int32_t, const KeyRecord*>& thresholds) {
        const KeyRecord* threshold = find(section + "." + kStepIso);
        if (threshold == nullptr) {
            add(sectionOrigin(section, list.origin), Severity::kError,
                "section " + section + ", listed in " + list.key +
                    ", has no step_iso: the ISO table leaves it out");
            return;
        }
        // Has to precede the read below, whose fallback is also -1: past this test, a -1 is known
        // to be written in the file.
        if (!threshold->readsAsInt32) {
            add(threshold->origin, Severity::kError,
                threshold->key + " = " + quoted(threshold->value) +
                    " is not an integer: the ISO table leaves " + section + " out");
            return;
        }
        const int32_t value = mIni->getInt32(threshold->key, -1);
        if (value == -1) {
            add(threshold->origin, Severity::kError,
                threshold->key + " is -1, which means no threshold: the ISO table leaves " +
                    section + " out");
            return;
        }
        // emplace leaves an existing entry alone, so the section listed first keeps the threshold.
        // With "a,b" and 400 in both, `b` is reported and the message points back to a's key.
        const auto [earlier, inserted] = thresholds.emplace(value, threshold);
        if (!inserted) {
            add(threshold->origin, Severity::kError,
                threshold->key + " = " + std::to_string(value) + " repeats " +
                    earlier->second->key + " (" + formatOrigin(earlier->second->origin) +
                    "): " + section + " is never chosen");
            return;
        }
        if (value == 0) {
            add(threshold->origin, Severity::kWarning,
                threshold->key +
                    " is 0, which decision also returns when no step qualifies: those values "
                    "read " +
                    section + " too");
        }
    }

    // The keys of a listed step section against those of its base section.
    void checkStepSection(const std::string& base, const std::string& section) {
        // A pair of base and step section is checked once however many lists join them. A section
        // listed as a step of itself is passed over, as it would be compared with its own keys.
        if (section == base || !mChecked.insert({base, section}).second) return;
        const auto stepKeys = mBySection.find(section);
        if (stepKeys == mBySection.end()) return;
        for (const KeyRecord* key : stepKeys->second) {
            if (key->name == kStepIso) continue;
            const KeyRecord* baseKey = find(base + "." + key->name);
            if (baseKey != nullptr) {
                checkType(*baseKey, *key);
                continue;
            }
            std::optional<std::string> suggestion;
            // Starting at 3 admits distances of up to two edits, and the strict comparison below
            // keeps the first of equally close keys. A near match raises the finding to an error;
            // without one it is a warning.
            size_t best = 3;
            const auto baseKeys = mBySection.find(base);
            if (baseKeys != mBySection.end()) {
                for (const KeyRecord* candidate : baseKeys->second) {
                    const size_t distance = editDistance(candidate->name, key->name);
                    if (distance < best) {
                        best = distance;
                        suggestion = candidate->key;
                    }
                }
            }
            if (suggestion) {
                add(key->origin, Severity::kError,
                    key->key + " has no base key " + base + "." + key->name + "; " + *suggestion +
                        " is within two edits of it (misspelt?)");
            } else {
                add(key->origin, Severity::kWarning,
                    key->key + " has no base key " + base + "." + key->name +
                        ": at other steps the caller's default applies");
            }
        }
    }

    void checkType(const KeyRecord& base, const KeyRecord& step) {
        const auto declared = mOptions.readAs.find(step.name);
        if (declared != mOptions.readAs.end()) {
            const ReadAs readAs = readAsOf(declared->second);
            // Base and step are both read as the declared type, so both are tested. A base key
            // gives the same finding for each step section, which run() reduces to one. A
            // parameter declared as text passes with any value.
            for (const KeyRecord* key : {&base, &step}) {
                if (readAs == ReadAs::kInt32 && !key->readsAsInt32) {
                    add(key->origin, Severity::kError,
                        key->key + " = " + quoted(key->value) + " is not a 32-bit integer, as " +
                            step.name + " is read");
                } else if (readAs == ReadAs::kFloat32 && !key->readsAsFloat32) {
                    add(key->origin, Severity::kError,
                        key->key + " = " + quoted(key->value) + " is not a float, as " + step.name +
                            " is read");
                }
            }
            return;
        }
        // Without a declared type the base value serves as the model. A base of 5 makes a step of
        // 5.5 an error, a base of 1.5 accepts any step that reads as a float, and a base that is
        // no number sets no demand.
        const char* kind = nullptr;
        if (base.readsAsInt32 && !step.readsAsInt32) {
            kind = "an integer";
        } else if (!base.readsAsInt32 && base.readsAsFloat32 && !step.readsAsFloat32) {
            kind = "a number";
        }
        if (kind == nullptr) return;
        add(step.origin, Severity::kError,
            step.key + " = " + quoted(step.value) + " is not " + kind + " as " + base.key + " = " +
                quoted(base.value) + " is: read as one, the step keeps the base value");
    }

    void checkValueList(const KeyRecord& list, const char* what, const char* consequence,
                        std::optional<size_t> (*read)(const std::string&)) {
        const std::vector<std::string> items = splitList(list.value);
        for (size_t position = 0; position < items.size(); ++position) {
            const std::string& item = items[position];
            const std::string where = "item " + std::to_string(position) + " of " + list.key;
            // `read` returns how many characters it used: nothing means the item has no effect as
            // written, and fewer than its size means a leftover. In "100..400x" eight of nine are
            // used and "x" is reported. Leading blanks are read over, but a trailing blank counts
            // as leftover.
            const std::optional<size_t> length = read(item);
            if (!length) {
                add(list.origin, Severity::kWarning,
                    item.empty()
                        ? where + " is empty: " + consequence
                        : where + ", " + quoted(item) + ", is not " + what + ": " + consequence);
            } else if (*length < item.size()) {
                add(list.origin, Severity::kWarning,
                    where + ", " + quoted(item) +
                        ", is read in part: " + quoted(item.substr(*length)) + " is ignored");
            }
        }
    }

    const Provider& mIni;
    const LintOptions& mOptions;
    const std::string mSource;
    const std::vector<KeyRecord> mKeys;
    const std::vector<zevcfg::ini::SectionRecord> mSections;
    std::map<std::string, const KeyRecord*> mByKey;
    std::map<std::string, std::vector<const KeyRecord*>> mBySection;
    // Pairs of base and step section already compared, in that order.
    std::set<std::pair<std::string, std::string>> mChecked;
    std::vector<Finding> mFindings;
};

}  // namespace

std::vector<Finding> lint(const Provider& ini, const LintOptions& options) {
    return LintRun(ini, options).run();
}

bool hasErrors(const std::vector<Finding>& findings) {
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& finding) { return finding.severity == Severity::kError; });
}

std::string formatFinding(const Finding& finding) {
    return formatOrigin(finding.origin) + ": " +
           (finding.severity == Severity::kError ? "error" : "warning") + ": " + finding.message;
}

}  // namespace zevcam::tool::workbench
