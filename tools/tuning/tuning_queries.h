// The tuning queries behind the tool's tuning commands: for an INI tuning file, where every
// decided value comes from (explain), every parameter over every step (sweep), what changes
// between two files (diff), and the mistakes that make the library read something other than
// what the file seems to say (lint). Data only: the commands print it as text, CSV or JSON.
//
// Values are what the library itself decides: every decided value comes from decidedStr,
// decidedInt32 or decidedFloat32 over a table built by parseISOArray or parseIndexArray, for the
// step that decision chooses. The origins beside them come from the INI source's records.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <zevcam/tuning.h>

#include <zevcfg_ini/ini_origins.h>
#include <zevcfg_ini/ini_provider.h>

namespace zevcam::tool::queries {

using zevcfg::ini::Origin;
using Provider = zevcfg::ini::ProviderHandle;

// A parameter value as a decided read returns it: decidedStr, decidedInt32 or decidedFloat32.
using Value = std::variant<std::string, int32_t, float>;

// `value` as text: a string as it is, an integer in decimal, a float in the shortest form that
// reads back to the same float, always as a float ("1.0", "1.5", "0.1", "1e+20").
std::string formatValue(const Value& value);

// A float as formatValue prints it: "1.0", "0.1", "1e+20".
std::string formatFloatValue(float value);

// "file:line".
std::string formatOrigin(const Origin& origin);

// The keys of each section of a source by their place in it (line order), for runs over several
// lists of one file: each list then reads its own sections' keys and not the whole file.
using SectionKeys = std::unordered_map<std::string_view, std::vector<uint32_t>>;
SectionKeys sectionKeysOf(const Provider& ini);

// What explain, sweep and diff resolve.
struct Query {
    Provider ini;          // a source made by zevcfg::ini::loadFile or loadString
    std::string steps;     // the comma-separated list of step sections
    bool byIndex = false;  // steps keyed by list position (parseIndexArray), not step_iso
    bool down = false;     // decision's flag: the largest step not above the value
    std::string section;   // the base section
    std::vector<std::string> parameters;  // empty: every parameter of the base and step sections
    // A parameter's default, whose type says how it is read (decidedInt32 for an int32_t,
    // decidedFloat32 for a float). Parameters without one are read by decidedStr with "".
    std::map<std::string, Value> defaults;
    // The parameters of `defaults` whose type inferTypes took from the file.
    std::set<std::string> inferred;
    // Left out of "every parameter": the key the step list was read from, if it is one.
    std::string stepsKey;
    std::string tag = "zevcam";  // the log tag passed to the library
    // The file's keys by section (sectionKeysOf), when several queries share the file; without
    // it, the file's keys are read through once per query.
    std::shared_ptr<const SectionKeys> sectionKeys;
};

// The text of `key` in `ini` (a step list for --steps-from), or nullopt when it is absent.
std::optional<std::string> stepListAt(const Provider& ini, const std::string& key);

// The table the library builds from `query.steps`. parseISOArray logs as it always does.
StepTable buildTable(const Query& query);

// `query.parameters`, or when it is empty every parameter name of the base section in the order
// of its lines, then those of the table's sections that the base lacks. step_iso, the threshold
// of a step, is no parameter, and neither is the key `query.stepsKey`.
std::vector<std::string> parameterNames(const Query& query, const StepTable& table);

// Gives every parameter of `query` (parameterNames) that `query.defaults` lacks the type of its
// value in the base section, as lint judges it: a 32-bit integer, else a float, else text (read
// by decidedStr with ""); a parameter the base lacks takes the type of its value in the first
// step section (in table order) that sets it. Each one typed so is named in `query.inferred`.
void inferTypes(Query& query, const StepTable& table);

// A run of current values that decision maps to one step.
struct StepRange {
    int32_t low = INT32_MIN;   // INT32_MIN: open below
    int32_t high = INT32_MAX;  // INT32_MAX: open above
    int32_t step = 0;          // what decision returns for every value of the run
    // The table's section for `step`; nullopt when the table has none (decision found no step),
    // and the decided reads give the base value.
    std::optional<std::string> section;
    // decision found no step for these values and answered 0, which the table holds as a step of
    // its own (position 0 of an index list, or a threshold of 0): they read that step's values.
    bool noStep = false;

    bool operator==(const StepRange&) const = default;
};

// Every run of values from INT32_MIN to INT32_MAX, in rising order, with what decision chooses
// for it (each run's step is decision's own answer for the run's values).
std::vector<StepRange> stepRanges(const StepTable& table, bool down);

// The run of `ranges` (as stepRanges gives them) that holds `value`.
const StepRange& rangeOf(const std::vector<StepRange>& ranges, int32_t value);

enum class From {
    kStep,     // the step's section set the parameter
    kBase,     // the base section set it, and the step's section did not (or there is no step)
    kDefault,  // neither did: the caller's default, "absent"
};

struct Decided {
    std::string parameter;
    Value value;
    From from = From::kDefault;
    std::string key;               // "S.P" that supplied the value; empty for the default
    std::optional<Origin> origin;  // where that key is set; empty for the default
    // Keys that would have supplied the value but did not, each with why, in one sentence:
    // a value not of the type the parameter is read as, a key over 63 characters, a key of the
    // step's section within two edits of the parameter's name.
    std::vector<std::string> notes;
    // The keys that could supply the value, the one that wins first: the step's, then the base.
    std::vector<std::string> lookedFor;
};

struct Explanation {
    int32_t value = 0;  // the current value explained
    StepRange range;    // its run of values and the step chosen for it
    std::vector<Decided> parameters;
};

// Every parameter of `query` decided for the current value `value`.
Explanation explain(const Query& query, const StepTable& table, int32_t value);

// One explanation per run of stepRanges, each for the run's first value.
std::vector<Explanation> explainEveryStep(const Query& query, const StepTable& table);

// Every parameter over every step: rows are parameters, columns the runs of stepRanges.
struct Sweep {
    StepTable table;  // the table the library built
    std::vector<StepRange> columns;
    std::vector<std::string> rows;
    std::vector<std::vector<Decided>> cells;  // cells[row][column]
};

Sweep sweep(const Query& query);
// The same over `table`, the one the library built for `query`.
Sweep sweep(const Query& query, const StepTable& table);

// One decided value that two files give differently for the values low..high.
struct Difference {
    int32_t low = INT32_MIN;
    int32_t high = INT32_MAX;
    StepRange rangeA;  // the step file A chooses there
    StepRange rangeB;
    Decided a;
    Decided b;
};

// Every parameter whose decided value differs between `a` and `b` (the same parameters, base
// section and direction; each its own file and step list), per run of values over which both
// files keep their steps. Parameters: a's, or when it names none, those of both files.
std::vector<Difference> diff(const Query& a, const Query& b);

}  // namespace zevcam::tool::queries
