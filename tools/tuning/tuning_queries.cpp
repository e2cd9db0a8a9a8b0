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

namespace zevcam::tool::queries {
namespace {

using zevcfg::ini::KeyRecord;

constexpr char kStepIso[] = "step_iso";

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

enum class ReadAs { kStr, kInt32, kFloat32 };

ReadAs readAsOf(const Value& value) {
    if (std::holds_alternative<int32_t>(value)) return ReadAs::kInt32;
    if (std::holds_alternative<float>(value)) return ReadAs::kFloat32;
    return ReadAs::kStr;
}

Value defaultOf(const Query& query, const std::string& name) {
    const auto it = query.defaults.find(name);
    return it == query.defaults.end() ? Value(std::string()) : it->second;
}

// The key `key` when a read of type `readAs` takes its value; otherwise nullopt, with the
// reason in `notes` when the key is there and yet not taken.
std::optional<KeyRecord> usableKey(const Provider& ini, const std::string& key, ReadAs readAs,
                                   std::vector<std::string>& notes) {
    std::optional<KeyRecord> record = zevcfg::ini::recordOf(ini, key);
    if (!record) return std::nullopt;
    if (key.size() > zevcam::tuning::kMaxKeyLength) {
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
    return record;
}

Decided decide(const Query& query, StepTable& table, const StepRange& range,
               const std::string& name) {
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

}  // namespace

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

std::vector<std::string> parameterNames(const Query& query, const StepTable& table) {
    if (!query.parameters.empty()) return query.parameters;
    const std::vector<KeyRecord> keys = zevcfg::ini::keysOf(query.ini);
    std::unordered_map<std::string_view, std::vector<const KeyRecord*>> bySection;
    for (const auto& key : keys) bySection[key.section].push_back(&key);
    std::vector<std::string> names;
    std::unordered_set<std::string_view> seen;
    std::unordered_set<std::string_view> sectionsDone;
    const auto addFrom = [&](const std::string& section) {
        const auto it = bySection.find(section);
        if (it == bySection.end() || !sectionsDone.insert(section).second) return;
        for (const KeyRecord* key : it->second) {
            if (key->name == kStepIso || key->key == query.stepsKey) continue;
            if (seen.insert(key->name).second) names.push_back(key->name);
        }
    };
    addFrom(query.section);
    for (const auto& [step, section] : table) addFrom(section);
    return names;
}

std::vector<StepRange> stepRanges(const StepTable& table, bool down) {
    // Where one run ends and the next begins: at each key, on its own side of it.
    std::vector<int64_t> starts = {INT32_MIN};
    for (const auto& [key, section] : table) {
        const int64_t start = down ? int64_t{key} : int64_t{key} + 1;
        if (start > INT32_MIN && start <= INT32_MAX) starts.push_back(start);
    }
    StepTable lookup = table;  // decision takes the table by non-const reference
    std::vector<StepRange> ranges;
    for (size_t i = 0; i < starts.size(); ++i) {
        StepRange range;
        range.low = static_cast<int32_t>(starts[i]);
        range.high = i + 1 < starts.size() ? static_cast<int32_t>(starts[i + 1] - 1) : INT32_MAX;
        range.step = decision("zevcam", lookup, down, range.low);
        const auto entry = table.find(range.step);
        if (entry != table.end()) range.section = entry->second;
        ranges.push_back(std::move(range));
    }
    return ranges;
}

namespace {

Explanation explainRange(const Query& query, StepTable& lookup, const StepRange& range,
                         int32_t value, const std::vector<std::string>& names) {
    Explanation explanation;
    explanation.value = value;
    explanation.range = range;
    explanation.parameters.reserve(names.size());
    for (const auto& name : names) {
        explanation.parameters.push_back(decide(query, lookup, explanation.range, name));
    }
    return explanation;
}

}  // namespace

Explanation explain(const Query& query, const StepTable& table, int32_t value) {
    StepTable lookup = table;
    return explainRange(query, lookup, rangeOf(stepRanges(table, query.down), value), value,
                        parameterNames(query, table));
}

std::vector<Explanation> explainEveryStep(const Query& query, const StepTable& table) {
    // The runs and the names once for all runs: each run costs its own reads and nothing more.
    StepTable lookup = table;
    const std::vector<std::string> names = parameterNames(query, table);
    std::vector<Explanation> explanations;
    for (const auto& range : stepRanges(table, query.down)) {
        explanations.push_back(explainRange(query, lookup, range, range.low, names));
    }
    return explanations;
}

Sweep sweep(const Query& query) {
    Sweep result;
    result.table = buildTable(query);
    result.columns = stepRanges(result.table, query.down);
    result.rows = parameterNames(query, result.table);
    StepTable lookup = result.table;
    for (const auto& name : result.rows) {
        std::vector<Decided> row;
        row.reserve(result.columns.size());
        for (const auto& column : result.columns)
            row.push_back(decide(query, lookup, column, name));
        result.cells.push_back(std::move(row));
    }
    return result;
}

std::vector<Difference> diff(const Query& a, const Query& b) {
    StepTable tableA = buildTable(a);
    StepTable tableB = buildTable(b);
    const std::vector<StepRange> rangesA = stepRanges(tableA, a.down);
    const std::vector<StepRange> rangesB = stepRanges(tableB, b.down);

    std::vector<std::string> names = parameterNames(a, tableA);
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
            if (decidedA.value == decidedB.value) continue;
            differences.push_back(
                {low, high, rangeA, rangeB, std::move(decidedA), std::move(decidedB)});
        }
    }
    return differences;
}

}  // namespace zevcam::tool::queries
