/*
 * Works out which step section governs a value, what each parameter reads as there, and which key
 * of the tuning file supplied it. A step list becomes a table in buildTable, stepRanges cuts the
 * int32 range into runs that share one step, and decide settles one parameter for one run;
 * explain, sweep and diff arrange those results for one value, a whole table or two files. The
 * values come from the library's own readers, while origins and notes are worked out separately
 * from the source's records, so both sides must keep the same rules. A parameter without an entry
 * in the query's defaults is read as text, so inferTypes has to run before the others where typed
 * reads are wanted.
 */
#include "tools/tuning/tuning_queries.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "internal/tuning/list_scanners.h"
#include "tools/cli/numbers.h"
#include "tools/tuning/near_names.h"

namespace zevcam::tool::queries {
namespace {

using zevcfg::ini::KeyView;

constexpr char kStepIso[] = "step_iso";

std::string quoted(std::string_view text) {
    // Appended piece by piece: GCC 12 warns (-Wrestrict, falsely) on "\"" + std::string(text).
    std::string out;
    out.reserve(text.size() + 2);
    return out.append(1, '"').append(text).append(1, '"');
}

// One enumerator for each alternative of Value that a read can ask for. The type of the default
// alone picks it, and usableKey uses it to judge whether the text of a key would be accepted.
enum class ReadAs { kStr, kInt32, kFloat32 };

ReadAs readAsOf(const Value& value) {
    if (std::holds_alternative<int32_t>(value)) return ReadAs::kInt32;
    if (std::holds_alternative<float>(value)) return ReadAs::kFloat32;
    return ReadAs::kStr;
}

// A parameter with no default gets an empty string, which also makes it a text read: readAsOf sees
// the string alternative, so no numeric check is applied to it.
Value defaultOf(const Query& query, const std::string& name) {
    const auto it = query.defaults.find(name);
    return it == query.defaults.end() ? Value(std::string()) : it->second;
}

// The key `key` when a read of type `readAs` takes its value; otherwise nullopt, with the
// reason in `notes` when the key is there and yet not taken.
std::optional<KeyView> usableKey(const Provider& ini, const std::string& key, ReadAs readAs,
                                 std::vector<std::string>& notes) {
    // Without records there is nothing to trace, so the result is nullopt with no note, the same
    // as for an absent key. Callers can tell a refused key from an absent one only by the notes.
    const zevcfg::ini::Records* records = zevcfg::ini::recordsOf(ini);
    if (records == nullptr) return std::nullopt;
    std::optional<KeyView> record = records->find(key);
    if (!record) return std::nullopt;
    // The limit is on the whole "section.name", so a short parameter name can still fail in a
    // section with a long name. It comes before the type checks, so a key that is too long gets
    // one note and not two. The message spells the limit out and has to change along with
    // kMaxKeyLength.
    if (key.size() > zevcam::tuning::kMaxKeyLength) {
        notes.push_back(key + " has " + std::to_string(key.size()) +
                        " characters: keys over 63 are never read");
        return std::nullopt;
    }
    if (readAs == ReadAs::kInt32 && !records->int32Of(*record)) {
        notes.push_back(key + " = " + quoted(record->value) + " is not a 32-bit integer: not read");
        return std::nullopt;
    }
    if (readAs == ReadAs::kFloat32 && !records->float32Of(*record)) {
        notes.push_back(key + " = " + quoted(record->value) + " is not a float: not read");
        return std::nullopt;
    }
    return record;
}

// Calls `visit(key)` for every key of the sections `sections`, section by section in line order
// (through `query.sectionKeys` when it is there).
template <typename Visit>
void forEachKeyIn(const Query& query, const zevcfg::ini::Records& records,
                  const std::unordered_set<std::string_view>& sections, Visit&& visit) {
    // With the index only the keys of the wanted sections are touched; without it the whole file
    // is scanned. Sections come in hash order here and in file order below, so a visitor may rely
    // on line order within a section but not between sections. Both visitors in use group what
    // they get by section.
    if (query.sectionKeys) {
        for (const std::string_view section : sections) {
            const auto it = query.sectionKeys->find(section);
            if (it == query.sectionKeys->end()) continue;
            for (const uint32_t index : it->second) visit(records.key(index));
        }
        return;
    }
    for (size_t index = 0; index < records.keyCount(); ++index) {
        const KeyView key = records.key(index);
        if (sections.count(key.section) != 0) visit(key);
    }
}

// Keys of the table's sections that name no parameter but come within two edits of one: for
// each section and parameter, a note on each such key.
using NearMisses = std::unordered_map<std::string, std::vector<std::string>>;

// The NUL between the parts keeps pairs apart that would otherwise join to the same text: "ab"
// with "c" and "a" with "bc" both give "abc" without it.
std::string nearMissKey(std::string_view section, std::string_view parameter) {
    return std::string(section).append(1, '\0').append(parameter);
}

// Collects the names the base section sets, then measures each foreign key of the step sections
// against them. The result is keyed by step section and the base name that was probably meant, so
// decide can look up its notes for one cell directly. It is built once per query and shared by the
// cells, which saves a scan for each.
NearMisses nearMisses(const Query& query, const StepTable& table,
                      const std::vector<std::string>& names) {
    NearMisses misses;
    const zevcfg::ini::Records* records = zevcfg::ini::recordsOf(query.ini);
    if (records == nullptr || table.empty() || names.empty()) return misses;
    std::unordered_set<std::string_view> steps;
    for (const auto& [step, section] : table) {
        // The base section may itself be listed as a step; its keys are the yardstick here, so
        // they are not measured against themselves.
        if (section != query.section) steps.insert(section);
    }
    // The parameters the base sets: a step key that is none of them may be one misspelt.
    std::vector<std::string> baseNames;
    for (const std::string& name : names) {
        if (records->find(query.section + "." + name)) baseNames.push_back(name);
    }
    if (baseNames.empty()) return misses;
    // The views point into the strings of baseNames, and nearest answers with a position in that
    // same list, so baseNames must not change from here on.
    NearNames index(std::vector<std::string_view>(baseNames.begin(), baseNames.end()));
    forEachKeyIn(query, *records, steps, [&](const KeyView& key) {
        if (key.name == kStepIso) return;
        // A key of the base section names a parameter of its own, misspelt or not.
        if (records->find(query.section + "." + std::string(key.name))) return;
        const std::optional<size_t> near = index.nearest(key.name);
        if (!near) return;
        const std::string& meant = baseNames[*near];
        misses[nearMissKey(key.section, meant)].push_back(
            std::string(key.section) + "." + std::string(key.name) + " (" +
            formatOrigin({records->source(), key.line}) + ") is within two edits of " + meant +
            " (misspelt?): it is not read for " + meant);
    });
    return misses;
}

// Gets the value from the library's reader for the type of the default, then retraces the lookup
// through usableKey to name the key behind it: the step section first, then the base. When neither
// has a usable key, key and origin keep their initial state. The notes from misses are added last
// and do not affect the value.
Decided decide(const Query& query, StepTable& table, const StepRange& range,
               const std::string& name, const NearMisses& misses = {}) {
    Decided decided;
    decided.parameter = name;
    const Value fallback = defaultOf(query, name);
    const char* tag = query.tag.c_str();
    const char* section = query.section.c_str();
    if (const auto* text = std::get_if<std::string>(&fallback)) {
        decided.value = decidedStr(tag, query.ini, table, range.step, section, name.c_str(), *text);
    } else if (const auto* integer = std::get_if<int32_t>(&fallback)) {
        decided.value =
            decidedInt32(tag, query.ini, table, range.step, section, name.c_str(), *integer);
    } else {
        decided.value = decidedFloat32(tag, query.ini, table, range.step, section, name.c_str(),
                                       std::get<float>(fallback));
    }

    const ReadAs readAs = readAsOf(fallback);
    if (range.section) decided.lookedFor.push_back(*range.section + "." + name);
    decided.lookedFor.push_back(query.section + "." + name);
    std::optional<KeyView> source;
    if (range.section) {
        // A step key that is present but refused leaves its note in decided.notes even though the
        // base is then tried, which explains why the base value won.
        source = usableKey(query.ini, *range.section + "." + name, readAs, decided.notes);
        if (source) decided.from = From::kStep;
    }
    if (!source) {
        source = usableKey(query.ini, query.section + "." + name, readAs, decided.notes);
        if (source) decided.from = From::kBase;
    }
    if (source) {
        decided.key.assign(source->section).append(".").append(source->name);
        // The records can be dereferenced unchecked because usableKey returns a key only when they
        // exist.
        decided.origin = Origin{zevcfg::ini::recordsOf(query.ini)->source(), source->line};
    }
    if (range.section && !misses.empty()) {
        const auto it = misses.find(nearMissKey(*range.section, name));
        if (it != misses.end()) {
            decided.notes.insert(decided.notes.end(), it->second.begin(), it->second.end());
        }
    }
    return decided;
}

}  // namespace

// Needs a non-empty list sorted by low, as stepRanges returns it. With runs starting at INT32_MIN,
// 100 and 200, the value 150 finds 200 as the first start above it and steps back to the run at
// 100; the value 100 itself also lands there.
const StepRange& rangeOf(const std::vector<StepRange>& ranges, int32_t value) {
    // The runs cover every value in rising order: the last one starting at or below it.
    const auto after =
        std::upper_bound(ranges.begin(), ranges.end(), value,
                         [](int32_t v, const StepRange& range) { return v < range.low; });
    return after == ranges.begin() ? ranges.front() : *std::prev(after);
}

std::string formatValue(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* integer = std::get_if<int32_t>(&value)) return std::to_string(*integer);
    return formatFloatValue(std::get<float>(value));
}

std::string formatFloatValue(float value) {
    std::string text = formatFloat(value);
    // A whole number still reads as a float: "1.0", never "1", which looks like an integer.
    if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
    return text;
}

std::string formatOrigin(const Origin& origin) {
    if (origin.line == 0) return origin.source;
    return origin.source + ":" + std::to_string(origin.line);
}

// An absent key gives nullopt, while a key that is there with nothing after it gives an empty
// string, so callers can tell the two apart.
std::optional<std::string> stepListAt(const Provider& ini, const std::string& key) {
    const auto record = zevcfg::ini::recordOf(ini, key);
    if (!record) return std::nullopt;
    return record->value;
}

StepTable buildTable(const Query& query) {
    StepTable table;
    if (query.byIndex) {
        parseIndexArray(query.tag.c_str(), query.ini, query.steps, table);
    } else {
        parseISOArray(query.tag.c_str(), query.ini, query.steps, table);
    }
    return table;
}

// Names given in the query are returned unchanged. Otherwise they are gathered from the base
// section and then from the step sections in table order, each name at its first appearance, so
// the base's own order leads the rows of a sweep.
std::vector<std::string> parameterNames(const Query& query, const StepTable& table) {
    if (!query.parameters.empty()) return query.parameters;
    const zevcfg::ini::Records* records = zevcfg::ini::recordsOf(query.ini);
    if (records == nullptr) return {};
    // One pass over the file: the keys of the sections asked for, by section, in line order.
    std::unordered_map<std::string_view, std::vector<KeyView>> bySection;
    std::unordered_set<std::string_view> wanted = {query.section};
    for (const auto& [step, section] : table) wanted.insert(section);
    forEachKeyIn(query, *records, wanted,
                 [&](const KeyView& key) { bySection[key.section].push_back(key); });
    std::vector<std::string> names;
    std::unordered_set<std::string_view> seen;
    std::unordered_set<std::string_view> sectionsDone;
    const auto addFrom = [&](const std::string& section) {
        const auto it = bySection.find(section);
        // A section can stand at several steps, or be the base as well; it is gone through once.
        if (it == bySection.end() || !sectionsDone.insert(section).second) return;
        for (const KeyView& key : it->second) {
            if (key.name == kStepIso) continue;
            // Skips the key that holds the step list, compared without building a string. For
            // "ae.steps" the lengths 2 + 1 + 5 add up to 8, so once the start and the end match,
            // the one character left over is the separator.
            if (key.section.size() + 1 + key.name.size() == query.stepsKey.size() &&
                query.stepsKey.starts_with(key.section) && query.stepsKey.ends_with(key.name)) {
                continue;
            }
            if (seen.insert(key.name).second) names.emplace_back(key.name);
        }
    };
    addFrom(query.section);
    for (const auto& [step, section] : table) addFrom(section);
    return names;
}

SectionKeys sectionKeysOf(const Provider& ini) {
    SectionKeys keys;
    const zevcfg::ini::Records* records = zevcfg::ini::recordsOf(ini);
    if (records == nullptr) return keys;
    for (size_t index = 0; index < records->keyCount(); ++index) {
        keys[records->key(index).section].push_back(static_cast<uint32_t>(index));
    }
    return keys;
}

// Fills in defaults for names that have none, judging by the first key found: the base's, else
// that of the first step in table order that has one. Defaults already set are kept, and the names
// guessed here are recorded in query.inferred.
void inferTypes(Query& query, const StepTable& table) {
    const zevcfg::ini::Records* records = zevcfg::ini::recordsOf(query.ini);
    if (records == nullptr) return;
    for (const std::string& name : parameterNames(query, table)) {
        if (query.defaults.count(name) != 0) continue;
        std::optional<KeyView> key = records->find(query.section + "." + name);
        for (auto it = table.begin(); !key && it != table.end(); ++it) {
            key = records->find(it->second + "." + name);
        }
        if (!key) continue;
        // Integer is tried before float because whole numbers can pass as both. A base value of 3
        // therefore makes the parameter an integer, and a step value of 3.5 is then refused by
        // usableKey with a note.
        if (records->int32Of(*key)) {
            query.defaults[name] = int32_t{0};
        } else if (records->float32Of(*key)) {
            query.defaults[name] = 0.0f;
        } else {
            query.defaults[name] = std::string();
        }
        query.inferred.insert(name);
    }
}

// Going down, a run starts at each key; going up, just after it. Keys 100 and 400 give runs
// starting at INT32_MIN, 100 and 400 when down, and at INT32_MIN, 101 and 401 when up. The starts
// rise only because the table is walked in rising key order, and rangeOf depends on that.
std::vector<StepRange> stepRanges(const StepTable& table, bool down) {
    // Where one run ends and the next begins: at each key, on its own side of it.
    std::vector<int64_t> starts = {INT32_MIN};
    for (const auto& [key, section] : table) {
        const int64_t start = down ? int64_t{key} : int64_t{key} + 1;
        // The sums are 64-bit, so INT32_MAX + 1 does not overflow and is simply dropped. A start
        // at INT32_MIN is dropped too, since the first run already begins there.
        if (start > INT32_MIN && start <= INT32_MAX) starts.push_back(start);
    }
    StepTable lookup = table;  // decision takes the table by non-const reference
    std::vector<StepRange> ranges;
    for (size_t i = 0; i < starts.size(); ++i) {
        StepRange range;
        range.low = static_cast<int32_t>(starts[i]);
        range.high = i + 1 < starts.size() ? static_cast<int32_t>(starts[i + 1] - 1) : INT32_MAX;
        // No boundary lies inside a run, so the answer for its lowest value holds for the whole
        // run.
        range.step = decision("zevcam", lookup, down, range.low);
        const auto entry = table.find(range.step);
        if (entry != table.end()) {
            // The section is set even for a no-step answer, since reads go to that section all the
            // same. With keys 0 and 100 going down, the run below 0 gets step 0, and 0 > INT32_MIN
            // marks it noStep; the run from 0 to 99 gets step 0 on its merits. Without a key 0,
            // section stays unset and decide looks only in the base.
            range.section = entry->second;
            // A step chosen on its merits lies on the value's side of it; 0 otherwise is the
            // answer for no step, which the table happens to hold.
            range.noStep = down ? range.step > range.low : range.step < range.low;
        }
        ranges.push_back(std::move(range));
    }
    return ranges;
}

namespace {

Explanation explainRange(const Query& query, StepTable& lookup, const StepRange& range,
                         int32_t value, const std::vector<std::string>& names,
                         const NearMisses& misses) {
    Explanation explanation;
    explanation.value = value;
    explanation.range = range;
    explanation.parameters.reserve(names.size());
    for (const auto& name : names) {
        explanation.parameters.push_back(decide(query, lookup, explanation.range, name, misses));
    }
    return explanation;
}

}  // namespace

Explanation explain(const Query& query, const StepTable& table, int32_t value) {
    StepTable lookup = table;
    const std::vector<std::string> names = parameterNames(query, table);
    // rangeOf returns a reference into the temporary list of runs. That list lives until this
    // statement ends, and explainRange copies the run into its result before then.
    return explainRange(query, lookup, rangeOf(stepRanges(table, query.down), value), value, names,
                        nearMisses(query, table, names));
}

std::vector<Explanation> explainEveryStep(const Query& query, const StepTable& table) {
    // The runs and the names once for all runs: each run costs its own reads and nothing more.
    StepTable lookup = table;
    const std::vector<std::string> names = parameterNames(query, table);
    const NearMisses misses = nearMisses(query, table, names);
    std::vector<Explanation> explanations;
    for (const auto& range : stepRanges(table, query.down)) {
        // Each run is represented by its lowest value, so the first explanation is for INT32_MIN.
        explanations.push_back(explainRange(query, lookup, range, range.low, names, misses));
    }
    return explanations;
}

Sweep sweep(const Query& query) {
    return sweep(query, buildTable(query));
}

// Rows are parameters and columns are runs: cells[r][c] belongs to rows[r] and columns[c], so the
// three must stay in step. The near misses are computed from the same names as the rows.
Sweep sweep(const Query& query, const StepTable& table) {
    Sweep result;
    result.table = table;
    result.columns = stepRanges(result.table, query.down);
    result.rows = parameterNames(query, result.table);
    const NearMisses misses = nearMisses(query, result.table, result.rows);
    StepTable lookup = result.table;
    for (const auto& name : result.rows) {
        std::vector<Decided> row;
        row.reserve(result.columns.size());
        for (const auto& column : result.columns)
            row.push_back(decide(query, lookup, column, name, misses));
        result.cells.push_back(std::move(row));
    }
    return result;
}

// Splits the int32 range wherever either file changes step, then decides each name on both sides
// of every piece. Neighbouring pieces with the same difference are reported separately. Near
// misses are not computed here, so the notes hold only keys that were found and refused.
std::vector<Difference> diff(const Query& a, const Query& b) {
    StepTable tableA = buildTable(a);
    StepTable tableB = buildTable(b);
    const std::vector<StepRange> rangesA = stepRanges(tableA, a.down);
    const std::vector<StepRange> rangesB = stepRanges(tableB, b.down);

    std::vector<std::string> names = parameterNames(a, tableA);
    // An explicit list in a settles the names alone, whatever b lists; otherwise names found only
    // through b follow those of a.
    if (a.parameters.empty()) {
        std::unordered_set<std::string> known(names.begin(), names.end());
        for (const auto& name : parameterNames(b, tableB)) {
            if (known.insert(name).second) names.push_back(name);
        }
    }

    // The runs of values over which both files keep their steps.
    std::vector<int64_t> starts;
    starts.reserve(rangesA.size() + rangesB.size());
    for (const auto& range : rangesA) starts.push_back(range.low);
    for (const auto& range : rangesB) starts.push_back(range.low);
    std::sort(starts.begin(), starts.end());
    // Both lists start at INT32_MIN, so there is at least one duplicate to remove; left in, it
    // would give a piece whose high lies below its low. Starts of 100 in a and 150 in b give
    // pieces from INT32_MIN to 99, 100 to 149 and 150 up.
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    std::vector<Difference> differences;
    for (size_t i = 0; i < starts.size(); ++i) {
        const auto low = static_cast<int32_t>(starts[i]);
        const auto high =
            i + 1 < starts.size() ? static_cast<int32_t>(starts[i + 1] - 1) : INT32_MAX;
        const StepRange& rangeA = rangeOf(rangesA, low);
        const StepRange& rangeB = rangeOf(rangesB, low);
        for (const auto& name : names) {
            Decided decidedA = decide(a, tableA, rangeA, name);
            Decided decidedB = decide(b, tableB, rangeB, name);
            // Values of different types compare unequal, so an integer 1 against a float 1.0
            // counts as a difference; the defaults of both queries should agree on the type of a
            // shared name.
            if (decidedA.value == decidedB.value) continue;
            differences.push_back(
                {low, high, rangeA, rangeB, std::move(decidedA), std::move(decidedB)});
        }
    }
    return differences;
}

}  // namespace zevcam::tool::queries
