#include "tools/tuning/tuning_lint.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "internal/c_locale.h"
#include "internal/tuning/list_scanners.h"

namespace zevcam::tool::queries {
namespace {

using zevcfg::ini::KeyRecord;
using zevcfg::ini::LoadProblem;

constexpr char kStepIso[] = "step_iso";

// Keys within this many edits of a base key are taken for misspellings of it.
constexpr size_t kMaxEdits = 2;

const std::vector<std::string_view> kCheckNames = {
    "syntax-error",     "duplicate-key",      "repeated-section", "blank-in-list",
    "unknown-section",  "empty-item",         "repeated-item",    "missing-step-iso",
    "bad-step-iso",     "repeated-threshold", "zero-threshold",   "orphaned-section",
    "misspelt-key",     "key-not-in-base",    "type-mismatch",    "long-key",
    "unread-list-item", "partly-read-item",   "missing-list",
};

std::vector<std::string> listItems(const std::string& list) {
    std::vector<std::string> items;
    zevcam::tuning::forEachListItem(list, [&](const std::string& item) { items.push_back(item); });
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
bool isNamed(const std::string& name, std::string_view word) {
    if (name == word) return true;
    return name.size() > word.size() && name.ends_with(word) &&
           name[name.size() - word.size() - 1] == '_';
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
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

// Edits between two names, a swap of neighbours counting as one (optimal string alignment),
// when there are at most kMaxEdits of them; nullopt otherwise. Only the band of cells within
// kMaxEdits of the diagonal is computed, in rows kept by the caller.
class BoundedDistance {
public:
    std::optional<size_t> operator()(std::string_view a, std::string_view b) {
        const size_t n = a.size();
        const size_t m = b.size();
        if ((n > m ? n - m : m - n) > kMaxEdits) return std::nullopt;
        constexpr size_t kFar = kMaxEdits + 1;
        for (auto* row : {&mTwoBack, &mBack, &mRow}) row->assign(m + 1, kFar);
        for (size_t j = 0; j <= std::min(m, kMaxEdits); ++j) mBack[j] = j;
        for (size_t i = 1; i <= n; ++i) {
            std::fill(mRow.begin(), mRow.end(), kFar);
            if (i <= kMaxEdits) mRow[0] = i;
            const size_t from = i > kMaxEdits ? i - kMaxEdits : 1;
            const size_t to = std::min(m, i + kMaxEdits);
            size_t best = mRow[0];
            for (size_t j = from; j <= to; ++j) {
                const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
                size_t d = std::min({mBack[j] + 1, mRow[j - 1] + 1, mBack[j - 1] + cost});
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                    d = std::min(d, mTwoBack[j - 2] + 1);
                }
                mRow[j] = std::min(d, kFar);
                best = std::min(best, mRow[j]);
            }
            if (best > kMaxEdits) return std::nullopt;
            std::swap(mTwoBack, mBack);
            std::swap(mBack, mRow);
        }
        return mBack[m] <= kMaxEdits ? std::optional<size_t>(mBack[m]) : std::nullopt;
    }

private:
    std::vector<size_t> mTwoBack, mBack, mRow;
};

// Calls `visit(hash)` for `name` with every choice of up to kMaxEdits (two) characters left
// out. Two names within two edits (a swap of neighbours included) leave out at most two each
// to meet in one text, so the names sharing such a hash are all the candidates there are.
// Polynomial hashes over prefixes make each of the O(length²) texts O(1).
template <typename Visit>
void forEachDeletion(std::string_view name, std::vector<uint64_t>& prefix,
                     std::vector<uint64_t>& power, Visit&& visit) {
    constexpr uint64_t kBase = 0x100000001B3ull;
    const size_t n = name.size();
    prefix.assign(n + 1, 0);
    power.assign(n + 1, 1);
    for (size_t i = 0; i < n; ++i) {
        prefix[i + 1] = prefix[i] * kBase + static_cast<unsigned char>(name[i]) + 1;
        power[i + 1] = power[i] * kBase;
    }
    const auto part = [&](size_t from, size_t to) {
        return prefix[to] - prefix[from] * power[to - from];
    };
    // The length goes in too, so that texts of different lengths rarely meet.
    const auto mixed = [](uint64_t hash, size_t length) {
        return (hash ^ (length * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    };
    visit(mixed(prefix[n], n));
    for (size_t i = 0; i < n; ++i) {
        const uint64_t withoutI = part(0, i) * power[n - i - 1] + part(i + 1, n);
        visit(mixed(withoutI, n - 1));
        for (size_t j = i + 1; j < n; ++j) {
            const uint64_t without =
                (part(0, i) * power[j - i - 1] + part(i + 1, j)) * power[n - j - 1] + part(j + 1, n);
            visit(mixed(without, n - 2));
        }
    }
}

// The names of one base section, searchable for those within two edits of a name. Each entry
// packs a deletion text's hash (its upper 40 bits) with the name's index (the lower 24: a tuning
// file of at most 16 MiB holds fewer names than that); a hash shared by chance only costs a
// distance computation.
class NameIndex {
public:
    explicit NameIndex(const std::vector<const KeyRecord*>& keys) : mKeys(keys) {
        std::vector<uint64_t> entries;
        for (uint32_t index = 0; index < mKeys.size() && index <= kIndexMask; ++index) {
            forEachDeletion(mKeys[index]->name, mPrefix, mPower, [&](uint64_t hash) {
                entries.push_back((hash & ~kIndexMask) | index);
            });
        }
        // Grouped by the hash's top bits, about one entry per bucket, with a directory of where
        // each bucket starts: a lookup reads one bucket. A counting sort: linear, and the order
        // within a bucket does not matter.
        while (mBucketBits < 28 && (size_t{1} << mBucketBits) < entries.size()) ++mBucketBits;
        mBuckets.assign((size_t{1} << mBucketBits) + 1, 0);
        for (const uint64_t entry : entries) ++mBuckets[bucketOf(entry) + 1];
        for (size_t bucket = 1; bucket < mBuckets.size(); ++bucket) {
            mBuckets[bucket] += mBuckets[bucket - 1];
        }
        mEntries.resize(entries.size());
        std::vector<uint32_t> next(mBuckets.begin(), mBuckets.end() - 1);
        for (const uint64_t entry : entries) mEntries[next[bucketOf(entry)]++] = entry;
    }

    // The first base key (in line order) among those nearest to `name`, when one is within two
    // edits of it.
    const KeyRecord* nearest(const std::string& name) {
        mCandidates.clear();
        forEachDeletion(name, mPrefix, mPower, [&](uint64_t hash) {
            const uint64_t key = hash & ~kIndexMask;
            const size_t bucket = bucketOf(key);
            for (size_t i = mBuckets[bucket]; i < mBuckets[bucket + 1]; ++i) {
                if ((mEntries[i] & ~kIndexMask) == key) {
                    mCandidates.push_back(static_cast<uint32_t>(mEntries[i] & kIndexMask));
                }
            }
        });
        std::sort(mCandidates.begin(), mCandidates.end());
        mCandidates.erase(std::unique(mCandidates.begin(), mCandidates.end()), mCandidates.end());
        const KeyRecord* best = nullptr;
        size_t bestDistance = kMaxEdits + 1;
        for (const uint32_t index : mCandidates) {
            const std::optional<size_t> distance = mDistance(mKeys[index]->name, name);
            if (distance && *distance < bestDistance) {
                bestDistance = *distance;
                best = mKeys[index];
            }
        }
        return best;
    }

private:
    static constexpr uint64_t kIndexMask = (uint64_t{1} << 24) - 1;

    size_t bucketOf(uint64_t entry) const {
        return mBucketBits == 0 ? 0 : static_cast<size_t>(entry >> (64 - mBucketBits));
    }

    const std::vector<const KeyRecord*>& mKeys;
    std::vector<uint64_t> mEntries;  // by bucket
    unsigned mBucketBits = 0;
    std::vector<uint32_t> mBuckets;  // the first entry of each bucket, then the end
    std::vector<uint32_t> mCandidates;
    std::vector<uint64_t> mPrefix, mPower;
    BoundedDistance mDistance;
};

enum class ListKind { kIsoSteps, kIndexSteps, kLevels, kEtm };

// What lint knows of the file, gathered once.
class LintRun {
public:
    LintRun(const Provider& ini, const LintOptions& options,
            const std::vector<LoadProblem>& problems)
        : mIni(ini),
          mOptions(options),
          mProblems(problems),
          mSource(zevcfg::ini::sourceOf(ini).value_or("")),
          mKeys(zevcfg::ini::keysOf(ini)),
          mSections(zevcfg::ini::sectionsOf(ini)) {
        for (const auto& key : mKeys) {
            mByKey.emplace(key.key, &key);
            mBySection[key.section].push_back(&key);
        }
        for (const auto& section : mSections) mSectionOrigins.emplace(section.name, section.origin);
    }

    std::vector<Finding> run() {
        checkProblems();
        checkLongKeys();
        const auto lists = this->lists();
        for (const auto& [record, kind] : lists) {
            switch (kind) {
                case ListKind::kIsoSteps:
                case ListKind::kIndexSteps:
                    checkStepList(*record, kind == ListKind::kIsoSteps);
                    break;
                case ListKind::kLevels:
                    checkValueList(*record, "a level", "it is skipped", &readLevelItem);
                    break;
                case ListKind::kEtm: {
                    // The library reads the multiple with "%f" in the "C" locale; so does this.
                    const zevcam::detail::ScopedCLocale cLocale;
                    checkValueList(*record, "a multiple", "it counts as 1.0", &readMultipleItem);
                    break;
                }
            }
        }
        checkOrphans();
        std::stable_sort(mFindings.begin(), mFindings.end(), [](const Finding& x, const Finding& y) {
            return x.origin.line < y.origin.line;
        });
        // One finding may come from several lists; each is printed once. Equal findings share
        // a line, so a hash of their text finds the earlier one.
        const auto hash = [](const Finding* f) {
            return std::hash<std::string_view>()(f->message) ^
                   (std::hash<std::string_view>()(f->check) * 31) ^
                   (static_cast<size_t>(f->origin.line) * 0x9E3779B97F4A7C15ull);
        };
        const auto equal = [](const Finding* x, const Finding* y) { return *x == *y; };
        std::unordered_set<const Finding*, decltype(hash), decltype(equal)> seen(mFindings.size(),
                                                                                 hash, equal);
        std::vector<bool> keep(mFindings.size());
        for (size_t i = 0; i < mFindings.size(); ++i) keep[i] = seen.insert(&mFindings[i]).second;
        std::vector<Finding> unique;
        unique.reserve(seen.size());
        for (size_t i = 0; i < mFindings.size(); ++i) {
            if (keep[i]) unique.push_back(std::move(mFindings[i]));
        }
        return unique;
    }

private:
    void add(const Origin& origin, Severity severity, std::string_view check, std::string message) {
        if (mOptions.ignore.count(check) != 0) return;
        // `check` is always a literal, one of kCheckNames: the finding need not own it.
        mFindings.push_back({origin, severity, check, std::move(message)});
    }

    const KeyRecord* find(const std::string& key) const {
        const auto it = mByKey.find(key);
        return it == mByKey.end() ? nullptr : it->second;
    }

    bool sectionExists(const std::string& name) const {
        return mBySection.count(name) != 0 || mSectionOrigins.count(name) != 0;
    }

    Origin sectionOrigin(const std::string& name, const Origin& fallback) const {
        const auto it = mSectionOrigins.find(name);
        if (it != mSectionOrigins.end()) return it->second;
        const auto keys = mBySection.find(name);
        if (keys != mBySection.end()) return keys->second.front()->origin;
        return fallback;
    }

    // The lines the INI source refuses, and sections opened again.
    void checkProblems() {
        for (const LoadProblem& problem : mProblems) {
            const bool repeated = problem.kind == LoadProblem::Kind::kRepeatedKey;
            add({mSource, problem.line}, Severity::kError,
                repeated ? "duplicate-key" : "syntax-error",
                problem.reason + ": the INI source refuses the file");
        }
        std::unordered_map<std::string, const zevcfg::ini::SectionRecord*> first;
        for (const auto& section : mSections) {
            const auto [earlier, inserted] = first.emplace(section.name, &section);
            if (inserted) continue;
            add(section.origin, Severity::kError, "repeated-section",
                "section " + section.name + " is opened again (first on line " +
                    std::to_string(earlier->second->origin.line) + ")");
        }
    }

    // A list key given in the options that the file lacks: said beside a refused line of its
    // section, which may be the one that holds it.
    void missingList(const std::string& key) {
        for (const LoadProblem& problem : mProblems) {
            if (problem.kind != LoadProblem::Kind::kSyntax) continue;
            // The section a line belongs to: the last one opened before it.
            const zevcfg::ini::SectionRecord* within = nullptr;
            for (const auto& section : mSections) {
                if (section.origin.line < problem.line) within = &section;
            }
            if (within == nullptr || !key.starts_with(within->name + ".")) continue;
            add({mSource, problem.line}, Severity::kError, "missing-list",
                key + " is not in the file as read: line " + std::to_string(problem.line) +
                    " of section " + within->name + " is refused, and may hold it");
            return;
        }
        add({mSource, 0}, Severity::kError, "missing-list", key + " is not in the file");
    }

    // The lists to check, each once: those named in the options first (their kind wins), then
    // those found by the naming rules.
    std::vector<std::pair<const KeyRecord*, ListKind>> lists() {
        std::vector<std::pair<const KeyRecord*, ListKind>> found;
        std::unordered_set<std::string> seen;
        const auto named = [&](const std::vector<std::string>& keys, ListKind kind) {
            for (const auto& key : keys) {
                const KeyRecord* record = find(key);
                if (record == nullptr) {
                    missingList(key);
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
            if (key.name == kStepIso || key.key.size() <= zevcam::tuning::kMaxKeyLength) continue;
            add(key.origin, Severity::kError, "long-key",
                key.key + " has " + std::to_string(key.key.size()) +
                    " characters: the library reads keys of at most 63, so never this one");
        }
    }

    void checkStepList(const KeyRecord& list, bool byIso) {
        mStepLists.push_back(&list);
        const std::vector<std::string> items = listItems(list.value);
        std::map<int32_t, const KeyRecord*> thresholds;
        std::unordered_set<std::string> listed;
        for (size_t position = 0; position < items.size(); ++position) {
            const std::string& item = items[position];
            const std::string where = "item " + std::to_string(position) + " of " + list.key;
            if (item.empty()) {
                add(list.origin, Severity::kWarning, "empty-item", where + " is empty");
                continue;
            }
            if (!sectionExists(item)) {
                const std::string bare = trimmed(item);
                if (bare != item && sectionExists(bare)) {
                    add(list.origin, Severity::kError, "blank-in-list",
                        where + ", " + quoted(item) +
                            ", has blanks around it: items are taken as they stand, so it names "
                            "no section (" +
                            quoted(bare) + " would)");
                    mNearlyListed.emplace(bare, std::make_pair(&list, position));
                } else {
                    add(list.origin, Severity::kError, "unknown-section",
                        where + ", " + quoted(item) + ", names no section");
                }
                continue;
            }
            mReached.insert(item);
            checkStepSection(list.section, item);
            if (!byIso) continue;
            if (!listed.insert(item).second) {
                add(list.origin, Severity::kWarning, "repeated-item",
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
            add(sectionOrigin(section, list.origin), Severity::kError, "missing-step-iso",
                "section " + section + ", listed in " + list.key +
                    ", has no step_iso: the ISO table leaves it out");
            return;
        }
        if (!threshold->readsAsInt32) {
            add(threshold->origin, Severity::kError, "bad-step-iso",
                threshold->key + " = " + quoted(threshold->value) +
                    " is not an integer: the ISO table leaves " + section + " out");
            return;
        }
        const int32_t value = mIni->getInt32(threshold->key, -1);
        if (value == -1) {
            add(threshold->origin, Severity::kError, "bad-step-iso",
                threshold->key + " is -1, which means no threshold: the ISO table leaves " +
                    section + " out");
            return;
        }
        const auto [earlier, inserted] = thresholds.emplace(value, threshold);
        if (!inserted) {
            add(threshold->origin, Severity::kError, "repeated-threshold",
                threshold->key + " = " + std::to_string(value) + " repeats " +
                    earlier->second->key + " (" + formatOrigin(earlier->second->origin) +
                    "): " + section + " is never chosen");
            return;
        }
        if (value == 0) {
            add(threshold->origin, Severity::kWarning, "zero-threshold",
                threshold->key +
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
        std::unordered_set<std::string> done;
        for (const auto& [section, via] : mNearlyListed) {
            if (mReached.count(section) != 0 || !done.insert(section).second) continue;
            const KeyRecord& list = *via.first;
            add(sectionOrigin(section, list.origin), Severity::kWarning, "orphaned-section",
                "section " + section + " is in no step list: item " + std::to_string(via.second) +
                    " of " + list.key +
                    " has blanks around its name; its keys are checked "
                    "against " +
                    list.section + " all the same");
            checkStepSection(list.section, section);
        }
        for (const auto& key : mKeys) {
            if (key.name != kStepIso || mReached.count(key.section) != 0 ||
                !done.insert(key.section).second) {
                continue;
            }
            const KeyRecord& list = closestList(key.section);
            add(sectionOrigin(key.section, key.origin), Severity::kWarning, "orphaned-section",
                "section " + key.section + " has step_iso but no step list names it (not " +
                    list.key + "); its keys are checked against " + list.section + " all the same");
            checkStepSection(list.section, key.section);
        }
    }

    // The step list whose base section shares the longest start with `section`; the first of
    // them on a tie.
    const KeyRecord& closestList(const std::string& section) const {
        const KeyRecord* best = mStepLists.front();
        size_t bestLength = 0;
        for (const KeyRecord* list : mStepLists) {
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
    void checkStepSection(const std::string& base, const std::string& section) {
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
            const KeyRecord* suggestion = nullptr;
            if (const auto baseKeys = mBySection.find(base); baseKeys != mBySection.end()) {
                auto& index = mIndexes[base];
                if (!index) index = std::make_unique<NameIndex>(baseKeys->second);
                suggestion = index->nearest(key->name);
            }
            if (suggestion != nullptr) {
                add(key->origin, Severity::kError, "misspelt-key",
                    key->key + " has no base key " + base + "." + key->name + "; " +
                        suggestion->key + " is within two edits of it (misspelt?)");
            } else {
                add(key->origin, Severity::kWarning, "key-not-in-base",
                    key->key + " has no base key " + base + "." + key->name +
                        ": at other steps the caller's default applies");
            }
        }
    }

    void checkType(const KeyRecord& base, const KeyRecord& step) {
        const auto declared = mOptions.readAs.find(step.name);
        if (declared != mOptions.readAs.end()) {
            const ReadAs readAs = readAsOf(declared->second);
            for (const KeyRecord* key : {&base, &step}) {
                if (readAs == ReadAs::kInt32 && !key->readsAsInt32) {
                    add(key->origin, Severity::kError, "type-mismatch",
                        key->key + " = " + quoted(key->value) + " is not a 32-bit integer, as " +
                            step.name + " is read");
                } else if (readAs == ReadAs::kFloat32 && !key->readsAsFloat32) {
                    add(key->origin, Severity::kError, "type-mismatch",
                        key->key + " = " + quoted(key->value) + " is not a float, as " + step.name +
                            " is read");
                }
            }
            return;
        }
        const char* kind = nullptr;
        if (base.readsAsInt32 && !step.readsAsInt32) {
            kind = "an integer";
        } else if (!base.readsAsInt32 && base.readsAsFloat32 && !step.readsAsFloat32) {
            kind = "a number";
        }
        if (kind == nullptr) return;
        add(step.origin, Severity::kError, "type-mismatch",
            step.key + " = " + quoted(step.value) + " is not " + kind + " as " + base.key + " = " +
                quoted(base.value) + " is: read as one, the step keeps the base value");
    }

    void checkValueList(const KeyRecord& list, const char* what, const char* consequence,
                        std::optional<size_t> (*read)(const std::string&)) {
        const std::vector<std::string> items = listItems(list.value);
        for (size_t position = 0; position < items.size(); ++position) {
            const std::string& item = items[position];
            const std::string where = "item " + std::to_string(position) + " of " + list.key;
            const std::optional<size_t> length = read(item);
            if (!length) {
                add(list.origin, Severity::kWarning, "unread-list-item",
                    item.empty()
                        ? where + " is empty: " + consequence
                        : where + ", " + quoted(item) + ", is not " + what + ": " + consequence);
            } else if (*length < item.size()) {
                add(list.origin, Severity::kWarning, "partly-read-item",
                    where + ", " + quoted(item) +
                        ", is read in part: " + quoted(item.substr(*length)) + " is ignored");
            }
        }
    }

    const Provider& mIni;
    const LintOptions& mOptions;
    const std::vector<LoadProblem>& mProblems;
    const std::string mSource;
    const std::vector<KeyRecord> mKeys;
    const std::vector<zevcfg::ini::SectionRecord> mSections;
    std::unordered_map<std::string, const KeyRecord*> mByKey;
    std::unordered_map<std::string, std::vector<const KeyRecord*>> mBySection;
    std::unordered_map<std::string, Origin> mSectionOrigins;  // the first "[section]" line
    std::set<std::pair<std::string, std::string>> mChecked;
    std::unordered_map<std::string, std::unique_ptr<NameIndex>> mIndexes;  // by base section
    std::vector<const KeyRecord*> mStepLists;                              // in the order checked
    std::unordered_set<std::string> mReached;  // sections a step list names
    // Sections a step list names but for blanks: the list and the item's position.
    std::map<std::string, std::pair<const KeyRecord*, size_t>> mNearlyListed;
    std::vector<Finding> mFindings;
};

}  // namespace

const std::vector<std::string_view>& lintCheckNames() {
    return kCheckNames;
}

std::vector<Finding> lint(const Provider& ini, const LintOptions& options,
                          const std::vector<LoadProblem>& problems) {
    return LintRun(ini, options, problems).run();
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
