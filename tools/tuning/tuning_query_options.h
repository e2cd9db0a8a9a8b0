// What the query commands (tuning explain, sweep and diff) share: the options that say which
// steps, direction, base section and parameters to resolve, turning them into a query,
// and the text and JSON forms of steps, runs of values and decided values.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/report.h"
#include "tools/tuning/tuning_lint.h"
#include "tools/tuning/tuning_queries.h"
#include <CLI/CLI.hpp>

namespace zevcam::tool {

struct QueryOptions {
    std::string steps;      // --steps LIST
    std::string stepsFrom;  // --steps-from KEY
    bool stepsGiven = false;
    bool byIndex = false;
    bool down = false;
    std::string section;  // empty: the section holding --steps-from's key
    std::vector<std::string> parameters;
    std::vector<std::string> ints;
    std::vector<std::string> floats;
};

// Declares --steps | --steps-from, --by-index, --down, --section, --int and --float on `app`,
// and the positional PARAM... after the positionals the command declared before. Sets the app's
// parse-complete callback to check that the options go together, and then to run `alsoCheck`
// (the command's own checks) when given.
void addQueryOptions(CLI::App& app, const std::shared_ptr<QueryOptions>& options,
                     std::function<void()> alsoCheck = nullptr);

// The query for `ini` (loaded from `path`). Nullopt, with `error` set, when --steps-from names a
// key the file lacks, or its section cannot be the base section.
std::optional<queries::Query> makeQuery(const QueryOptions& options, const queries::Provider& ini,
                                        const std::string& path, std::string& error);

// Loads the tuning file at `path` and makes its query; nullopt after printing why not. The
// library's log lines about the file carry `tag`.
std::optional<queries::Query> loadQuery(const QueryOptions& options, const std::string& path,
                                        const std::string& tag = "zevcam");

// "int", "float" or "str": how `query` reads `parameter`.
std::string readTypeOf(const queries::Query& query, const std::string& parameter);

// A value as the text forms print it: queries::formatValue, with an empty text shown as "".
std::string formatShown(const queries::Value& value);
// "..100", "101..400", "1601..", "7", "all": the values of a run.
std::string formatValues(const queries::StepRange& range);
// "step 400 (nr_iso400)", "step 0 (none)".
std::string formatStep(const queries::StepRange& range);
// "nr_iso400.strength at tuning.ini:13 (step)", "nr.radius at tuning.ini:4 (base)",
// "default (absent)".
std::string formatSource(const queries::Decided& decided);

// {"step", "section"} for each entry of `table`, in rising order.
Json stepsJson(const StepTable& table);
// {"low", "high", "step", "step_section"}; an open end and a missing section are null.
Json rangeJson(const queries::StepRange& range);
// {"parameter", "type", "value", "from", "key", "origin": {"file", "line"}, "notes"}; key and
// origin are null for a default.
Json decidedJson(const queries::Query& query, const queries::Decided& decided);

// The answers of the query commands, as text (or CSV) on standard output, or as JSON.

// tuning explain: one explanation for `value`, or every run's when it is nullopt.
void printExplanations(const std::string& file, const queries::Query& query, const StepTable& table,
                       const std::vector<queries::Explanation>& runs, std::optional<int32_t> value,
                       bool json);

enum class SweepFormat { kText, kCsv, kJson };
// tuning sweep: the text table marks a base value "2*" and a default "(absent)", with a legend,
// then every note once.
void printSweep(const std::string& file, const queries::Query& query, const queries::Sweep& sweep,
                SweepFormat format);

// tuning diff: per run of values, "-" for A's value and "+" for B's, each with its origin.
void printDiff(const std::string& fileA, const std::string& fileB, const queries::Query& a,
               const queries::Query& b, const std::vector<queries::Difference>& differences,
               bool json);

// tuning get: the table, the step and the value; when no key supplied it, a warning naming
// the keys looked for (and each note) on standard error. Returns the exit status: 1 for a
// default.
int printGot(const queries::Query& query, const StepTable& table,
             const queries::Explanation& answer, bool json);

// tuning lint: every finding, "file:line: severity: message [check]". Returns the exit status:
// 1 when one is an error.
int printFindings(const std::string& file, const std::vector<queries::Finding>& findings, bool json);

// The names lint's --ignore takes.
std::vector<std::string> lintCheckChoices();

}  // namespace zevcam::tool
