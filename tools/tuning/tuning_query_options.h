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
    std::string steps;                   // --steps LIST
    std::vector<std::string> stepsFrom;  // --steps-from KEY, each a list of its own
    bool all = false;                    // --all: every step list of the file
    bool stepsGiven = false;
    bool byIndex = false;
    bool down = false;
    std::string section;  // empty: the section holding --steps-from's key
    std::vector<std::string> parameters;
    std::vector<std::string> ints;
    std::vector<std::string> floats;
};

// Declares --steps | --steps-from (repeatable when `several`, with --all), --by-index, --down,
// --section, --int and --float on `app`, and the positional PARAM... after the positionals the
// command declared before. Sets the app's parse-complete callback to check that the options go
// together, and then to run `alsoCheck` (the command's own checks) when given.
void addQueryOptions(CLI::App& app, const std::shared_ptr<QueryOptions>& options,
                     std::function<void()> alsoCheck = nullptr, bool several = false);

// The queries for `ini` (loaded from `path`), one per step list: --steps, each --steps-from in
// order, or with --all every list the file has (lint's naming rules: steps or …_steps by ISO
// value, index_steps or …_index_steps by position; a --steps-from key so named is read by
// position too). Nullopt, with `error` set, when
// --steps-from names a key the file lacks, its section cannot be the base section, or --all
// finds no list.
std::optional<std::vector<queries::Query>> makeQueries(const QueryOptions& options,
                                                       const queries::Provider& ini,
                                                       const std::string& path, std::string& error);

// Loads the tuning file at `path` and makes its queries; nullopt after printing why not. The
// library's log lines about the file carry `tag`.
std::optional<std::vector<queries::Query>> loadQueries(const QueryOptions& options,
                                                       const std::string& path,
                                                       const std::string& tag = "zevcam");

// As loadQueries, for a command that takes one list.
std::optional<queries::Query> loadQuery(const QueryOptions& options, const std::string& path,
                                        const std::string& tag = "zevcam");

// The table the library builds for `query`, with its log lines about the list gathered under
// what they say (reportTableLines), and the types of `query`'s parameters inferred from the
// file where no option gave one (queries::inferTypes).
StepTable prepareTable(queries::Query& query);

// "nr.steps", or "--steps" for a list given on the command line.
std::string listName(const queries::Query& query);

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
// {"low", "high", "step", "step_section", "no_step"}; an open end and a missing section are
// null; no_step: decision found no step and answered 0, a step the table holds.
Json rangeJson(const queries::StepRange& range);
// {"parameter", "type", "inferred", "value", "from", "key", "origin": {"file", "line"}, "notes"};
// key and origin are null for a default; inferred: the type was taken from the file.
Json decidedJson(const queries::Query& query, const queries::Decided& decided);

// The answers of the query commands, as text (or CSV) on standard output, or as JSON.

// tuning explain: one explanation for `value`, or every run's when it is nullopt; the types that
// were inferred are named first.
void printExplanations(const queries::Query& query, const std::vector<queries::Explanation>& runs,
                       std::optional<int32_t> value);
// The same as JSON: {"file", "steps_from", "section", "steps", "down", "value", "inferred",
// "runs"}.
Json explanationsJson(const std::string& file, const queries::Query& query, const StepTable& table,
                      const std::vector<queries::Explanation>& runs, std::optional<int32_t> value);

enum class SweepFormat { kText, kCsv, kLong, kJson };
// tuning sweep: the text table has a marker column after each step's values ("b": from the base
// section, "d": the default, "!": a note below), with a legend, then every note once. kLong:
// one CSV row per parameter and step under kLongCsvHeader; `listColumn` adds the list's key
// as a last column (several lists in one run), `header` prints the header line first.
inline constexpr char kLongCsvHeader[] =
    "parameter,type,low,high,step,section,value,from,file,line";
void printSweep(const queries::Query& query, const queries::Sweep& sweep, SweepFormat format,
                bool header = true, bool listColumn = false);
// The JSON form: {"file", "steps_from", "section", "steps", "down", "columns", "rows"}.
Json sweepJson(const std::string& file, const queries::Query& query, const queries::Sweep& sweep);

// Several lists' JSON objects as one, {"file", "lists": [...]}, printed as printJson prints the
// whole but list by list, so that a run over every list of a large file holds one at a time.
// With `several` false, the one list's object is printed alone.
class ListsJsonPrinter {
public:
    ListsJsonPrinter(std::string file, bool several);
    void add(const Json& list);
    // Closes the array and the object; call once, after the last add.
    void finish();

private:
    const std::string mFile;
    const bool mSeveral;
    size_t mCount = 0;
};

// tuning diff: per run of values, "-" for A's value and "+" for B's, each with its origin.
void printDiff(const std::string& fileA, const std::string& fileB, const queries::Query& a,
               const queries::Query& b, const std::vector<queries::Difference>& differences,
               bool json);

// tuning get: the table, the step and the value; when no key supplied it, a warning naming
// the keys looked for (and each note) on standard error. Returns the exit status: 1 for a
// default.
int printGot(const queries::Query& query, const StepTable& table,
             const queries::Explanation& answer, bool json);

// tuning lint: every finding, "file:line: severity: message [check]", then the summary line
// ("cam.ini: 3 errors, 2 warnings", "cam.ini: no findings") on standard error. Returns the exit
// status: 1 when one is an error, or with `warningsAsErrors` a warning.
int printFindings(const std::string& file, const std::vector<queries::Finding>& findings, bool json,
                  bool warningsAsErrors = false);

// The text form of printFindings for findings that come one at a time (queries::lintEach):
// each is printed as it comes, and finish() prints the summary line and returns the exit status.
class FindingsPrinter {
public:
    FindingsPrinter(std::string file, bool warningsAsErrors);
    void add(const queries::Finding& finding);
    int finish();

private:
    const std::string mFile;
    const bool mWarningsAsErrors;
    size_t mErrors = 0;
    size_t mWarnings = 0;
    std::string mOut;  // what is printed next, in blocks
};

// "3 errors, 2 warnings", "1 warning", "no findings".
std::string findingsSummary(const std::vector<queries::Finding>& findings);
std::string findingsSummary(size_t errors, size_t warnings);

// The names lint's --ignore takes.
std::vector<std::string> lintCheckChoices();

}  // namespace zevcam::tool
