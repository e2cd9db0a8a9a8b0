#include "tools/tuning/tuning_lint.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "internal/c_locale.h"
#include "internal/tuning/list_scanners.h"
#include "tools/tuning/near_names.h"

namespace zevcam::tool::queries {
namespace {

using KeyRecord = zevcfg::ini::KeyView;
using zevcfg::ini::LoadProblem;

constexpr char kStepIso[] = "step_iso";

const std::vector<std::string_view> kCheckNames = {
    "syntax-error",     "duplicate-key",      "repeated-section", "blank-in-list",
    "unknown-section",  "empty-item",         "repeated-item",    "missing-step-iso",
    "bad-step-iso",     "repeated-threshold", "zero-threshold",   "index-zero-is-no-step",
    "orphaned-section", "misspelt-key",       "key-not-in-base",  "type-mismatch",
    "long-key",         "unread-list-item",   "partly-read-item", "missing-list",
};

std::vector<std::string> listItems(std::string_view list) {
    std::vector<std::string> items;
    zevcam::tuning::forEachListItem(std::string(list),
                                    [&](const std::string& item) { items.push_back(item); });
    return items;
}

bool isCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isCSpace(text[begin])) ++begin;
    while (end > begin && isCSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// `word` itself, or a name ending in '_' and `word`.
bool isNamed(std::string_view name, std::string_view word) {
    if (name == word) return true;
    return name.size() > word.size() && name.ends_with(word) &&
           name[name.size() - word.size() - 1] == '_';
}

// "section.name".
std::string dotted(std::string_view section, std::string_view name) {
    std::string key;
    key.reserve(section.size() + 1 + name.size());
    return key.append(section).append(".").append(name);
}

// A number's decimal text, for as long as the object lives.
class Decimal {
public:
    explicit Decimal(int64_t value)
        : mLength(
              static_cast<size_t>(std::to_chars(mText, mText + sizeof mText, value).ptr - mText)) {}
    operator std::string_view() const {
        return {mText, mLength};
    }  // NOLINT(google-explicit-constructor)

private:
    char mText[24];
    size_t mLength;
};

std::string quoted(std::string_view text) {
    // Appended piece by piece: GCC 12 warns (-Wrestrict, falsely) on "\"" + std::string(text).
    std::string out;
    out.reserve(text.size() + 2);
    return out.append(1, '"').append(text).append(1, '"');
}

// How much of a list item the library reads: nullopt when it reads nothing (skips it, or
// counts it as 1.0), else the length of what it reads (the rest is ignored without a word).
std::optional<size_t> readLevelItem(const std::string& item) {
    const zevcam::tuning::LevelItem level = zevcam::tuning::scanLevelItem(item);
    if (!level.first) return std::nullopt;
    return level.length;
}

std::optional<size_t> readMultipleItem(const std::string& item) {
    const zevcam::tuning::MultipleItem multiple = zevcam::tuning::scanMultipleItem(item);
    if (!multiple.readable) return std::nullopt;
    return multiple.length;
}

enum class ReadAs { kStr, kInt32, kFloat32 };

ReadAs readAsOf(const Value& value) {
    if (std::holds_alternative<int32_t>(value)) return ReadAs::kInt32;
    if (std::holds_alternative<float>(value)) return ReadAs::kFloat32;
    return ReadAs::kStr;
}

enum class ListKind { kIsoSteps, kIndexSteps, kLevels, kEtm };

// What lint knows of a section of the file: every section with a "[section]" line or a key.
struct Section {
    std::vector<uint32_t> keys;       // by their place in the source (line order)
    int line = 0;                     // its first "[section]" line; 0: keys before any section
    bool reached = false;             // a step list names it
    bool orphanSaid = false;          // said to be in no step list
    bool checked = false;             // its keys were checked against a base:
    std::string_view checkedAgainst;  // the first such base
};

// What lint knows of the file, gathered once.
class LintRun {
public:
    LintRun(const Provider& ini, const LintOptions& options,
            const std::vector<LoadProblem>& problems)
        : mOptions(options),
          mProblems(problems),
          mRecords(zevcfg::ini::recordsOf(ini)),
          mSource(mRecords != nullptr ? mRecords->source() : std::string()),
          mSections(mRecords != nullptr ? mRecords->sections() : kNoSections) {
        const size_t count = mRecords != nullptr ? mRecords->keyCount() : 0;
        mBySection.reserve(mSections.size() + 1);
        // The keys of one "[section]" line come one after another, and share its name's text:
        // the sections and the keys are walked side by side, each section looked up once.
        size_t next = 0;  // in mSections
        const auto enter = [&](const zevcfg::ini::SectionView& line) -> Section& {
            Section& entry = mBySection[line.name];
            if (entry.line == 0) {
                entry.line = line.line;
            } else {
                mReopened.emplace_back(&line, entry.line);
            }
            return entry;
        };
        const auto same = [](std::string_view a, std::string_view b) {
            return a.data() == b.data() && a.size() == b.size();
        };
        std::string_view section;
        std::vector<uint32_t>* keys = nullptr;
        for (size_t index = 0; index < count; ++index) {
            const std::string_view name = mRecords->key(index).section;
            if (keys == nullptr || !same(name, section)) {
                section = name;
                // Its "[section]" line is the next one, or soon after it when sections without
                // keys come between.
                constexpr size_t kAhead = 8;
                const size_t end = std::min(mSections.size(), next + kAhead);
                size_t line = next;
                while (line < end && !same(mSections[line].name, name)) ++line;
                if (line < end) {
                    for (; next < line; ++next) enter(mSections[next]);
                    keys = &enter(mSections[next++]).keys;
                } else {
                    keys = &mBySection[name].keys;
                }
            }
            keys->push_back(static_cast<uint32_t>(index));
        }
        for (; next < mSections.size(); ++next) enter(mSections[next]);
        mLastBase = mBySection.end();
    }

    // Every finding in line order, each once, handed to `visit` one at a time.
    void run(const std::function<void(const Finding&)>& visit) {
        check();
        hand(visit);
    }

    // Finds every finding, kept until hand() gives them out.
    void check() {
        checkProblems();
        checkLongKeys();
        const auto lists = this->lists();
        for (const auto& [index, kind] : lists) {
            const KeyRecord record = keyAt(index);
            switch (kind) {
                case ListKind::kIsoSteps:
                case ListKind::kIndexSteps:
                    checkStepList(record, kind == ListKind::kIsoSteps);
                    break;
                case ListKind::kLevels:
                    checkValueList(record, "a level", "it is skipped", &readLevelItem);
                    break;
                case ListKind::kEtm: {
                    // The library reads the multiple with "%f" in the "C" locale; so does this.
                    const zevcam::detail::ScopedCLocale cLocale;
                    checkValueList(record, "a multiple", "it counts as 1.0", &readMultipleItem);
                    break;
                }
            }
        }
        checkOrphans();
        sortByLine();
    }

    // At least as many as hand() gives out.
    size_t found() const { return mFindings.size(); }

    // The findings check() found, in line order, each once.
    void hand(const std::function<void(const Finding&)>& visit) {
        // One finding may come from several lists; each is printed once. Equal findings share
        // a line, and a line (at most a line's length of list items) holds few findings: each
        // is compared with those kept before it on its line, and the later ones are dropped in
        // place.
        size_t lineStart = 0;  // where the findings of the current line begin
        Finding finding;
        finding.origin.source = mSource;
        for (size_t i = 0; i < mFindings.size(); ++i) {
            const Kept& kept = mFindings[i];
            if (i > 0 && mFindings[i - 1].line != kept.line) lineStart = i;
            bool repeated = false;
            for (size_t j = lineStart; j < i && !repeated; ++j) {
                const Kept& other = mFindings[j];
                repeated = other.error == kept.error && other.check == kept.check &&
                           textOf(other) == textOf(kept);
            }
            if (repeated) continue;
            finding.origin.line = kept.line;
            finding.severity = kept.error ? Severity::kError : Severity::kWarning;
            finding.check = kCheckNames[kept.check];
            finding.message.assign(textOf(kept));
            visit(finding);
        }
    }

private:
    // mFindings in line order, those of one line in the order they were found; sorted in place,
    // with no second array of findings.
    void sortByLine() {
        std::sort(mFindings.begin(), mFindings.end(), [](const Kept& a, const Kept& b) {
            return a.line != b.line ? a.line < b.line : a.seq < b.seq;
        });
    }

    // A finding as it is kept until handed over: its message in mMessages. A file written all
    // wrong has a finding every few dozen bytes, so each keeps its line and its text and no
    // more. Every finding is of this file (mSource).
    struct Kept {
        int32_t line = 0;
        uint32_t seq = 0;  // the order it was found in
        bool error = false;
        uint8_t check = 0;   // in kCheckNames
        uint32_t chunk = 0;  // in mMessages
        uint32_t offset = 0;
        uint32_t length = 0;
    };
    static_assert(sizeof(Kept) == 24,
                  "a finding kept is a line, two small numbers and the place of its text");

    std::string_view textOf(const Kept& kept) const {
        return std::string_view(mMessages[kept.chunk]).substr(kept.offset, kept.length);
    }

    // Stores `text` in mMessages: in chunks that never move, so each message costs its length.
    void store(Kept& kept, std::string_view text) {
        constexpr size_t kChunk = size_t{1} << 20;
        if (mMessages.empty() ||
            mMessages.back().size() + text.size() > mMessages.back().capacity()) {
            mMessages.emplace_back().reserve(std::max(kChunk, text.size()));
        }
        kept.chunk = static_cast<uint32_t>(mMessages.size() - 1);
        kept.offset = static_cast<uint32_t>(mMessages.back().size());
        kept.length = static_cast<uint32_t>(text.size());
        mMessages.back().append(text);
    }

    // The finding's place in mFindings, or nullopt when its check is ignored.
    std::optional<size_t> add(const Origin& origin, Severity severity, std::string_view check,
                              std::string_view message) {
        if (!mOptions.ignore.empty() && mOptions.ignore.count(check) != 0) return std::nullopt;
        Kept kept;
        kept.line = origin.line;
        kept.seq = static_cast<uint32_t>(mFindings.size());
        kept.error = severity == Severity::kError;
        kept.check = static_cast<uint8_t>(std::find(kCheckNames.begin(), kCheckNames.end(), check) -
                                          kCheckNames.begin());
        store(kept, message);
        mFindings.push_back(kept);
        return mFindings.size() - 1;
    }

    // Adds `more` to the message of the finding at `place`.
    void extend(size_t place, std::string_view more) {
        Kept& kept = mFindings[place];
        std::string text(textOf(kept));
        text.append(more);
        store(kept, text);
    }

    std::optional<KeyRecord> find(std::string_view key) const {
        if (mRecords == nullptr) return std::nullopt;
        return mRecords->find(key);
    }

    // The key "section.name", its name built in a buffer kept for it.
    std::optional<KeyRecord> find(std::string_view section, std::string_view name) {
        mKeyText.assign(section).append(1, '.').append(name);
        return find(mKeyText);
    }

    // A finding's text, its parts put together in a buffer kept for it; valid until the next
    // call.
    std::string_view compose(std::initializer_list<std::string_view> parts) {
        size_t size = 0;
        for (const std::string_view part : parts) size += part.size();
        mText.clear();
        mText.reserve(size);
        for (const std::string_view part : parts) mText.append(part);
        return mText;
    }

    size_t keyCount() const { return mRecords != nullptr ? mRecords->keyCount() : 0; }
    KeyRecord keyAt(uint32_t index) const { return mRecords->key(index); }

    std::string keyOf(const KeyRecord& key) const {
        std::string full;
        full.reserve(key.section.size() + 1 + key.name.size());
        return full.append(key.section).append(".").append(key.name);
    }

    Origin originOf(const KeyRecord& key) const { return {mSource, key.line}; }
    Origin originOf(const zevcfg::ini::SectionView& section) const {
        return {mSource, section.line};
    }

    bool readsInt32(const KeyRecord& key) const { return mRecords->int32Of(key).has_value(); }
    bool readsFloat32(const KeyRecord& key) const { return mRecords->float32Of(key).has_value(); }

    // The entry of a section that exists (sectionExists).
    Section& section(std::string_view name) { return mBySection.find(name)->second; }

    bool sectionExists(const std::string& name) const { return mBySection.count(name) != 0; }

    Origin sectionOrigin(const std::string& name, const Origin& fallback) const {
        const auto it = mBySection.find(name);
        if (it != mBySection.end() && it->second.line != 0) return {mSource, it->second.line};
        if (it != mBySection.end() && !it->second.keys.empty()) {
            return originOf(keyAt(it->second.keys.front()));
        }
        return fallback;
    }

    // The lines the INI source refuses, and sections opened again.
    void checkProblems() {
        for (const LoadProblem& problem : mProblems) {
            const bool repeated = problem.kind == LoadProblem::Kind::kRepeatedKey;
            std::string message = problem.reason;
            if (repeated && problem.firstLine != 0) {
                message += " (first on line " + std::to_string(problem.firstLine) +
                           ", whose value the tolerant read keeps)";
            }
            add({mSource, problem.line}, Severity::kError,
                repeated ? "duplicate-key" : "syntax-error",
                message + ": the INI source refuses the file");
        }
        for (const auto& [section, first] : mReopened) {
            add(originOf(*section), Severity::kError, "repeated-section",
                "section " + std::string(section->name) + " is opened again (first on line " +
                    std::to_string(first) + ")");
        }
    }

    // A list key given in the options that the file lacks: said beside a refused line of its
    // section, which may be the one that holds it.
    void missingList(const std::string& key) {
        for (const LoadProblem& problem : mProblems) {
            if (problem.kind != LoadProblem::Kind::kSyntax) continue;
            // The section a line belongs to: the last one opened before it.
            // The sections are in line order.
            const auto after = std::lower_bound(mSections.begin(), mSections.end(), problem.line,
                                                [](const zevcfg::ini::SectionView& section,
                                                   int line) { return section.line < line; });
            if (after == mSections.begin()) continue;
            const zevcfg::ini::SectionView* within = &*std::prev(after);
            if (!key.starts_with(std::string(within->name) + ".")) continue;
            add({mSource, problem.line}, Severity::kError, "missing-list",
                key + " is not in the file as read: line " + std::to_string(problem.line) +
                    " of section " + std::string(within->name) + " is refused, and may hold it");
            return;
        }
        add({mSource, 0}, Severity::kError, "missing-list", key + " is not in the file");
    }

    // The lists to check, each once: those named in the options first (their kind wins), then
    // those found by the naming rules.
    // Each by its key's place in the source.
    std::vector<std::pair<uint32_t, ListKind>> lists() {
        std::vector<std::pair<uint32_t, ListKind>> found;
        std::unordered_set<std::string> seen;
        const auto named = [&](const std::vector<std::string>& keys, ListKind kind) {
            for (const auto& key : keys) {
                const std::optional<KeyRecord> record = find(key);
                if (!record) {
                    missingList(key);
                } else if (seen.insert(key).second) {
                    found.emplace_back(record->index, kind);
                }
            }
        };
        named(mOptions.isoSteps, ListKind::kIsoSteps);
        named(mOptions.indexSteps, ListKind::kIndexSteps);
        named(mOptions.levels, ListKind::kLevels);
        named(mOptions.etm, ListKind::kEtm);
        if (!mOptions.namingRules) return found;
        for (uint32_t index = 0; index < keyCount(); ++index) {
            const KeyRecord key = keyAt(index);
            std::optional<ListKind> kind;
            if (isNamed(key.name, "index_steps")) {
                kind = ListKind::kIndexSteps;
            } else if (isNamed(key.name, "steps")) {
                kind = ListKind::kIsoSteps;
            } else if (isNamed(key.name, "levels")) {
                kind = ListKind::kLevels;
            } else if (isNamed(key.name, "etm")) {
                kind = ListKind::kEtm;
            }
            if (kind && seen.insert(keyOf(key)).second) found.emplace_back(index, *kind);
        }
        return found;
    }

    void checkLongKeys() {
        for (uint32_t index = 0; index < keyCount(); ++index) {
            const KeyRecord key = keyAt(index);
            // The length of "section.name", counted without making it.
            const size_t length = key.section.size() + 1 + key.name.size();
            if (key.name == kStepIso || length <= zevcam::tuning::kMaxKeyLength) continue;
            add(originOf(key), Severity::kError, "long-key",
                keyOf(key) + " has " + std::to_string(length) +
                    " characters: the library reads keys of at most 63, so never this one");
        }
    }

    void checkStepList(const KeyRecord& list, bool byIso) {
        mStepLists.push_back(list);
        const std::vector<std::string> items = listItems(list.value);
        std::map<int32_t, KeyRecord> thresholds;
        std::unordered_set<std::string> listed;
        const std::string listKey = keyOf(list);
        const std::string_view base = list.section;
        std::string whereText;  // "item N of list", made when a finding needs it
        const auto whereOf = [&](size_t position) -> const std::string& {
            whereText.assign("item ")
                .append(Decimal(static_cast<int64_t>(position)))
                .append(" of ");
            return whereText.append(listKey);
        };
        for (size_t position = 0; position < items.size(); ++position) {
            const std::string& item = items[position];
            if (item.empty()) {
                add(originOf(list), Severity::kWarning, "empty-item",
                    compose({whereOf(position), " is empty"}));
                continue;
            }
            const auto entry = mBySection.find(item);
            if (entry == mBySection.end()) {
                const std::string& where = whereOf(position);
                const std::string bare = trimmed(item);
                if (bare != item && sectionExists(bare)) {
                    const std::optional<size_t> finding = add(
                        originOf(list), Severity::kError, "blank-in-list",
                        where + ", " + quoted(item) +
                            ", has blanks around it: items are taken as they stand, so it names "
                            "no section (" +
                            quoted(bare) + " would)");
                    mNearlyListed.emplace(bare, NearlyListed{list, position, finding});
                } else {
                    add(originOf(list), Severity::kError, "unknown-section",
                        where + ", " + quoted(item) + ", names no section");
                }
                continue;
            }
            entry->second.reached = true;
            checkStepSection(base, entry->first, entry->second);
            if (!byIso) {
                if (position == 0) checkPositionZero(list, item);
                continue;
            }
            if (!listed.insert(item).second) {
                add(originOf(list), Severity::kWarning, "repeated-item",
                    compose(
                        {whereOf(position), " lists ", item, " again: the table keeps it once"}));
                continue;
            }
            checkThreshold(list, item, thresholds);
        }
    }

    // Position 0 of an index list is also decision's answer for no step: values past the last
    // position (or below 0, choosing down) read that section. Said when it sets anything
    // otherwise than the base does.
    void checkPositionZero(const KeyRecord& list, const std::string& section) {
        const std::string base(list.section);
        if (section == base) return;
        const auto keys = mBySection.find(section);
        if (keys == mBySection.end()) return;
        const std::vector<uint32_t>& sectionKeys = keys->second.keys;
        std::vector<std::string> differing;
        std::string first;
        for (const uint32_t index : sectionKeys) {
            const KeyRecord key = keyAt(index);
            if (key.name == kStepIso) continue;
            const std::string name(key.name);
            const std::optional<KeyRecord> baseKey = find(dotted(base, name));
            if (baseKey && baseKey->value == key.value) continue;
            if (differing.empty()) {
                first =
                    name + " = " + std::string(key.value) + " (" +
                    (baseKey ? base + " has " + std::string(baseKey->value) : base + " has none") +
                    ")";
            }
            differing.push_back(name);
        }
        if (differing.empty()) return;
        std::string what = first;
        if (differing.size() > 1) what += " and " + std::to_string(differing.size() - 1) + " more";
        add(originOf(list), Severity::kWarning, "index-zero-is-no-step",
            "item 0 of " + keyOf(list) + ", " + section + ", sets " + what +
                ": decision answers 0 also when no position qualifies, so values past the last "
                "position read " +
                section + ", not " + base);
    }

    void checkThreshold(const KeyRecord& list, const std::string& section,
                        std::map<int32_t, KeyRecord>& thresholds) {
        const std::optional<KeyRecord> threshold = find(section, kStepIso);
        if (!threshold) {
            add(sectionOrigin(section, originOf(list)), Severity::kError, "missing-step-iso",
                "section " + section + ", listed in " + keyOf(list) +
                    ", has no step_iso: the ISO table leaves it out");
            return;
        }
        const std::optional<int32_t> read = mRecords->int32Of(*threshold);
        if (!read) {
            add(originOf(*threshold), Severity::kError, "bad-step-iso",
                keyOf(*threshold) + " = " + quoted(threshold->value) +
                    " is not an integer: the ISO table leaves " + section + " out");
            return;
        }
        const int32_t value = *read;
        if (value == -1) {
            add(originOf(*threshold), Severity::kError, "bad-step-iso",
                keyOf(*threshold) + " is -1, which means no threshold: the ISO table leaves " +
                    section + " out");
            return;
        }
        const auto [earlier, inserted] = thresholds.emplace(value, *threshold);
        if (!inserted) {
            add(originOf(*threshold), Severity::kError, "repeated-threshold",
                keyOf(*threshold) + " = " + std::to_string(value) + " repeats " +
                    keyOf(earlier->second) + " (" + formatOrigin(originOf(earlier->second)) +
                    "): " + section + " is never chosen");
            return;
        }
        if (value == 0) {
            add(originOf(*threshold), Severity::kWarning, "zero-threshold",
                keyOf(*threshold) +
                    " is 0, which decision also returns when no step qualifies: those values "
                    "read " +
                    section + " too");
        }
    }

    // Sections that look like steps and that no step list reaches: a list item names them but
    // for blanks, or they declare a threshold. Their keys are checked against the base section
    // of that list, or of the list whose base their name starts with (nr for nr_iso800).
    void checkOrphans() {
        if (mStepLists.empty()) return;
        for (const auto& [section, via] : mNearlyListed) {
            Section& entry = this->section(section);
            if (entry.reached || entry.orphanSaid) continue;
            entry.orphanSaid = true;
            const KeyRecord& list = via.list;
            const std::string base(list.section);
            if (via.finding) {
                // One cause, said once: the blank's finding names what follows from it.
                extend(*via.finding,
                       std::string("; so section ")
                           .append(section)
                           .append(" is in no step list (its keys are checked against ")
                           .append(base)
                           .append(" all the same)"));
            } else {
                add(sectionOrigin(section, originOf(list)), Severity::kWarning, "orphaned-section",
                    std::string("section ")
                        .append(section)
                        .append(" is in no step list: item ")
                        .append(std::to_string(via.position))
                        .append(" of ")
                        .append(keyOf(list))
                        .append(" has blanks around its name; its keys are checked against ")
                        .append(base)
                        .append(" all the same"));
            }
            checkStepSection(base, section);
        }
        // The keys of one "[section]" line come one after another and share its name's text:
        // its entry is looked up once.
        std::string_view last;
        Section* entryOfLast = nullptr;
        for (uint32_t index = 0; index < keyCount(); ++index) {
            const KeyRecord key = keyAt(index);
            if (key.name != kStepIso) continue;
            if (entryOfLast == nullptr || key.section.data() != last.data() ||
                key.section.size() != last.size()) {
                last = key.section;
                entryOfLast = &this->section(key.section);
            }
            Section& entry = *entryOfLast;
            if (entry.reached || entry.orphanSaid) continue;
            entry.orphanSaid = true;
            const std::string section(key.section);
            const KeyRecord& list = closestList(section);
            add(sectionOrigin(section, originOf(key)), Severity::kWarning, "orphaned-section",
                "section " + section + " has step_iso but no step list names it (not " +
                    keyOf(list) + "); its keys are checked against " + std::string(list.section) +
                    " all the same");
            checkStepSection(std::string(list.section), section);
        }
    }

    // The step list whose base section shares the longest start with `section`; the first of
    // them on a tie.
    const KeyRecord& closestList(const std::string& section) const {
        const KeyRecord* best = &mStepLists.front();
        size_t bestLength = 0;
        for (const KeyRecord& step : mStepLists) {
            const KeyRecord* list = &step;
            const auto [a, b] = std::mismatch(section.begin(), section.end(), list->section.begin(),
                                              list->section.end());
            const auto length = static_cast<size_t>(a - section.begin());
            if (length > bestLength) {
                bestLength = length;
                best = list;
            }
        }
        return *best;
    }

    // The keys of a step section against those of its base section.
    void checkStepSection(std::string_view base, std::string_view section) {
        const auto stepKeys = mBySection.find(section);
        if (stepKeys == mBySection.end()) return;
        checkStepSection(base, stepKeys->first, stepKeys->second);
    }

    // The same, of the section `entry` of mBySection, named `section`.
    void checkStepSection(std::string_view base, std::string_view section, Section& entry) {
        if (section == base) return;
        // Checked against each base once: nearly always one base, kept beside the section.
        const auto baseEntry = baseEntryOf(base);
        if (!entry.checked && baseEntry != mBySection.end()) {
            entry.checked = true;
            entry.checkedAgainst = baseEntry->first;  // the base's name in the source's text
        } else if ((entry.checked && entry.checkedAgainst == base) ||
                   !mCheckedAlso.insert(std::string(base).append(1, '\0').append(section)).second) {
            return;
        }
        for (const uint32_t index : entry.keys) {
            const KeyRecord key = keyAt(index);
            if (key.name == kStepIso) continue;
            const std::optional<KeyRecord> baseKey = baseKeyOf(base, key.name);
            if (baseKey) {
                checkType(*baseKey, key);
                continue;
            }
            std::optional<KeyRecord> suggestion;
            if (baseEntry != mBySection.end()) {
                const std::vector<uint32_t>& baseKeys = baseEntry->second.keys;
                // Step sections come base by base: one index, that of the last base, is kept.
                if (!mIndex || mIndexBase != base) {
                    std::vector<std::string_view> names;
                    names.reserve(baseKeys.size());
                    for (const uint32_t known : baseKeys) names.push_back(keyAt(known).name);
                    mIndex = std::make_unique<NearNames>(std::move(names));
                    mIndexBase = base;
                }
                if (const std::optional<size_t> near = mIndex->nearest(key.name)) {
                    suggestion = keyAt(baseKeys[*near]);
                }
            }
            if (suggestion) {
                add(originOf(key), Severity::kError, "misspelt-key",
                    compose({key.section, ".", key.name, " has no base key ", base, ".", key.name,
                             "; ", suggestion->section, ".", suggestion->name,
                             " is within two edits of it (misspelt?)"}));
            } else {
                add(originOf(key), Severity::kWarning, "key-not-in-base",
                    compose({key.section, ".", key.name, " has no base key ", base, ".", key.name,
                             ": at other steps the caller's default applies"}));
            }
        }
    }

    using SectionEntry = std::unordered_map<std::string_view, Section>::iterator;

    // The entry of the base section `base`, or end. Lists come base by base: the last base's
    // entry is kept, and with it its keys when they are few (see baseKeyOf).
    SectionEntry baseEntryOf(std::string_view base) {
        if (mLastBase != mBySection.end() && mLastBase->first == base) return mLastBase;
        const SectionEntry entry = mBySection.find(base);
        if (entry == mBySection.end()) return entry;
        mLastBase = entry;
        mBaseKeys.clear();
        // "base.name" with no other dot is only ever a key of section `base` named `name`.
        constexpr size_t kFew = 16;
        mBaseKeysKept = !base.empty() && base.find('.') == std::string_view::npos &&
                        entry->second.keys.size() <= kFew;
        if (mBaseKeysKept) {
            for (const uint32_t index : entry->second.keys) {
                // The key the source finds by that name: the first of repeated ones.
                if (const auto found = find(base, keyAt(index).name)) mBaseKeys.push_back(*found);
            }
        }
        return entry;
    }

    // find(base, name), from the keys kept of the last base when it is `base`.
    std::optional<KeyRecord> baseKeyOf(std::string_view base, std::string_view name) {
        if (mBaseKeysKept && mLastBase != mBySection.end() && mLastBase->first == base &&
            name.find('.') == std::string_view::npos) {
            for (const KeyRecord& key : mBaseKeys) {
                if (key.name == name) return key;
            }
            return std::nullopt;
        }
        return find(base, name);
    }

    void checkType(const KeyRecord& base, const KeyRecord& step) {
        const auto declared = mOptions.readAs.empty()
                                  ? mOptions.readAs.end()
                                  : mOptions.readAs.find(std::string(step.name));
        if (declared != mOptions.readAs.end()) {
            const ReadAs readAs = readAsOf(declared->second);
            for (const KeyRecord* key : {&base, &step}) {
                if (readAs == ReadAs::kInt32 && !readsInt32(*key)) {
                    add(originOf(*key), Severity::kError, "type-mismatch",
                        keyOf(*key) + " = " + quoted(key->value) + " is not a 32-bit integer, as " +
                            std::string(step.name) + " is read");
                } else if (readAs == ReadAs::kFloat32 && !readsFloat32(*key)) {
                    add(originOf(*key), Severity::kError, "type-mismatch",
                        keyOf(*key) + " = " + quoted(key->value) + " is not a float, as " +
                            std::string(step.name) + " is read");
                }
            }
            return;
        }
        const char* kind = nullptr;
        const bool baseInt32 = readsInt32(base);
        if (baseInt32 && !readsInt32(step)) {
            kind = "an integer";
        } else if (!baseInt32 && readsFloat32(base) && !readsFloat32(step)) {
            kind = "a number";
        }
        if (kind == nullptr) return;
        add(originOf(step), Severity::kError, "type-mismatch",
            compose({step.section, ".", step.name, " = \"", step.value, "\" is not ", kind, " as ",
                     base.section, ".", base.name, " = \"", base.value,
                     "\" is: read as one, the step keeps the base value"}));
    }

    void checkValueList(const KeyRecord& list, const char* what, const char* consequence,
                        std::optional<size_t> (*read)(const std::string&)) {
        const std::vector<std::string> items = listItems(list.value);
        const std::string listKey = keyOf(list);
        for (size_t position = 0; position < items.size(); ++position) {
            const std::string& item = items[position];
            const std::optional<size_t> length = read(item);
            if (length && *length >= item.size()) continue;
            const Decimal number(static_cast<int64_t>(position));
            if (!length) {
                add(originOf(list), Severity::kWarning, "unread-list-item",
                    item.empty()
                        ? compose({"item ", number, " of ", listKey, " is empty: ", consequence})
                        : compose({"item ", number, " of ", listKey, ", \"", item, "\", is not ",
                                   what, ": ", consequence}));
            } else {
                add(originOf(list), Severity::kWarning, "partly-read-item",
                    compose({"item ", number, " of ", listKey, ", \"", item,
                             "\", is read in part: \"", std::string_view(item).substr(*length),
                             "\" is ignored"}));
            }
        }
    }

    static inline const std::vector<zevcfg::ini::SectionView> kNoSections;

    const LintOptions& mOptions;
    const std::vector<LoadProblem>& mProblems;
    const zevcfg::ini::Records* const mRecords;  // null for a source that is not an INI file
    const std::string mSource;
    const std::vector<zevcfg::ini::SectionView>& mSections;
    // The keys of each section, by their place in the source (line order).
    std::unordered_map<std::string_view, Section> mBySection;
    // Sections opened again, in line order, with the line that first opened them.
    std::vector<std::pair<const zevcfg::ini::SectionView*, int>> mReopened;
    std::unordered_set<std::string> mCheckedAlso;  // "base\0section" for further bases
    // The names of the keys of mIndexBase, in the order of mBySection's entry for it.
    std::unique_ptr<NearNames> mIndex;
    std::string mIndexBase;
    std::vector<KeyRecord> mStepLists;  // in the order checked
    // Sections a step list names but for blanks: the list, the item's position and the
    // blank-in-list finding.
    struct NearlyListed {
        KeyRecord list;
        size_t position;
        std::optional<size_t> finding;
    };
    std::map<std::string, NearlyListed> mNearlyListed;
    std::vector<Kept> mFindings;
    std::vector<std::string> mMessages;  // chunks of message text
    SectionEntry mLastBase;              // the last base of baseEntryOf(), or end
    bool mBaseKeysKept = false;          // mBaseKeys holds every key of mLastBase
    std::vector<KeyRecord> mBaseKeys;
    std::string mKeyText;  // the key find() looks for
    std::string mText;     // the finding compose() made
};

}  // namespace

const std::vector<std::string_view>& lintCheckNames() {
    return kCheckNames;
}

std::vector<Finding> lint(const Provider& ini, const LintOptions& options,
                          const std::vector<LoadProblem>& problems) {
    std::vector<Finding> findings;
    LintRun run(ini, options, problems);
    run.check();
    findings.reserve(run.found());
    run.hand([&findings](const Finding& finding) { findings.push_back(finding); });
    return findings;
}

void lintEach(const Provider& ini, const LintOptions& options,
              const std::function<void(const Finding&)>& visit,
              const std::vector<LoadProblem>& problems) {
    LintRun(ini, options, problems).run(visit);
}

bool hasErrors(const std::vector<Finding>& findings) {
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& finding) { return finding.severity == Severity::kError; });
}

std::string formatFinding(const Finding& finding) {
    return formatOrigin(finding.origin) + ": " +
           (finding.severity == Severity::kError ? "error" : "warning") + ": " + finding.message +
           " [" + std::string(finding.check) + "]";
}

}  // namespace zevcam::tool::queries
