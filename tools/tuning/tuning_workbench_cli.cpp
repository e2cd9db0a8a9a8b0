/*
 * Declares the options that describe a step table, turns them into a workbench query and renders
 * the results as text or JSON. The parser fills a shared WorkbenchOptions, and the callback that
 * runs once parsing is complete sets stepsGiven. makeQuery branches on that flag, so a query can
 * only be built after the command line was parsed. The text and JSON renderers read the same
 * results and agree that INT32_MIN and INT32_MAX stand for open ends of a range.
 */
#include "tuning/tuning_workbench_cli.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "cli/cli.h"
#include "cli/numbers.h"
#include "tuning/tuning_file.h"

namespace zevcam::tool {

using workbench::Decided;
using workbench::From;
using workbench::StepRange;

// The parser writes straight into the fields of `options`, and the callback below holds a copy of
// the shared pointer, so the fields live as long as `app` does, even if the caller drops its own.
void addWorkbenchOptions(CLI::App& app, const std::shared_ptr<WorkbenchOptions>& options,
                         std::function<void()> alsoCheck) {
    app.add_option("PARAM", options->parameters,
                   "Parameters to resolve (default: every key of the base section, then those "
                   "that only the step sections have)")
        ->type_name("NAME")
        ->check(cli::nonEmpty());
    CLI::App* steps = app.add_option_group("steps", "The sections of the step table");
    CLI::Option* stepList =
        steps->add_option("--steps", options->steps,
                          "Comma-separated section names, each with a SECTION.step_iso threshold");
    steps
        ->add_option("--steps-from", options->stepsFrom,
                     "The INI key (section.name) whose value is that list; its section is the "
                     "base section unless --section names another")
        ->type_name("KEY")
        ->check(cli::nonEmpty());
    // Exactly one of --steps and --steps-from: giving neither or both is refused by the parser.
    steps->require_option(1);
    app.add_flag("--by-index", options->byIndex,
                 "Key the steps by their position in the list (0, 1, ...) instead of step_iso");
    app.add_flag("--down", options->down,
                 "Choose the largest step not above the value (default: the smallest not below "
                 "it)");
    CLI::Option* section =
        app.add_option("--section", options->section, "The base section of the parameters")
            ->check(cli::nonEmpty());
    cli::addRepeatable(app, "--int", options->ints,
                       "Read NAME as a 32-bit integer with default 0 (repeatable; others are "
                       "read as text with default \"\")")
        ->type_name("NAME")
        ->check(cli::nonEmpty());
    cli::addRepeatable(app, "--float", options->floats,
                       "Read NAME as a float with default 0 (repeatable)")
        ->type_name("NAME")
        ->check(cli::nonEmpty());
    // Counts and conflicts between options are known only once the whole line was parsed, hence a
    // callback rather than a check on a single option.
    app.parse_complete_callback([options, stepList, section, alsoCheck = std::move(alsoCheck)] {
        // Taken from the count, not from the text: --steps has no check against an empty value, so
        // an empty list still counts as given.
        options->stepsGiven = stepList->count() > 0;
        // A list typed on the command line belongs to no section, whereas --steps-from can fall
        // back on the section of its key.
        if (options->stepsGiven && section->count() == 0) {
            throw CLI::ValidationError("--section", "--steps needs --section: the base section");
        }
        // makeQuery writes the floats after the integers into one map, so a name in both lists
        // would silently end up a float.
        for (const std::string& name : options->ints) {
            if (std::find(options->floats.begin(), options->floats.end(), name) !=
                options->floats.end()) {
                throw CLI::ValidationError("--float",
                                           name + " is read as an integer by --int already");
            }
        }
        // Runs last, so the caller's check can rely on stepsGiven and on the rules above. An empty
        // function is skipped because calling it would throw.
        if (alsoCheck) alsoCheck();
    });
}

// Builds the query from parsed options. On failure it returns nullopt with `error` filled; `path`
// serves only the wording of that message.
std::optional<workbench::Query> makeQuery(const WorkbenchOptions& options,
                                          const workbench::Provider& ini, const std::string& path,
                                          std::string& error) {
    workbench::Query query;
    query.ini = ini;
    query.byIndex = options.byIndex;
    query.down = options.down;
    query.section = options.section;
    query.parameters = options.parameters;
    // The type held by the default selects how a parameter is read. A name in neither list gets no
    // entry here, which readTypeOf reports as "str".
    for (const std::string& name : options.ints) query.defaults[name] = int32_t{0};
    for (const std::string& name : options.floats) query.defaults[name] = 0.0f;
    // The parse callback has already insisted on --section in this case, so the section needs no
    // fallback.
    if (options.stepsGiven) {
        query.steps = options.steps;
        return query;
    }
    const std::optional<zevcfg::ini::KeyRecord> list = zevcfg::ini::recordOf(ini, options.stepsFrom);
    if (!list) {
        error = path + " has no key " + options.stepsFrom + " (--steps-from)";
        return std::nullopt;
    }
    // An explicit --section wins. Otherwise the key's own section is used: with --steps-from
    // cam.list, a key of section cam, the base section becomes cam.
    if (query.section.empty()) {
        // A key placed ahead of the first section header has no section to lend, so the user has
        // to name one.
        if (list->section.empty()) {
            error = options.stepsFrom + " is set before any section: name the base section " +
                    "with --section";
            return std::nullopt;
        }
        query.section = list->section;
    }
    query.steps = list->value;
    query.stepsKey = list->key;
    return query;
}

// Prints the error itself, whether loading or building failed, so a caller that gets nullopt has
// nothing left to report.
std::optional<workbench::Query> loadQuery(const WorkbenchOptions& options, const std::string& path) {
    std::string error;
    const workbench::Provider ini = loadTuningFile(path, error);
    if (!ini) {
        printError(error);
        return std::nullopt;
    }
    std::optional<workbench::Query> query = makeQuery(options, ini, path, error);
    if (!query) printError(error);
    return query;
}

// Both a missing entry and a string default mean "str"; a default that is neither string nor
// int32_t is taken to be a float.
std::string readTypeOf(const workbench::Query& query, const std::string& parameter) {
    const auto it = query.defaults.find(parameter);
    if (it == query.defaults.end() || std::holds_alternative<std::string>(it->second)) {
        return "str";
    }
    return std::holds_alternative<int32_t>(it->second) ? "int" : "float";
}

// Shows an empty value as a pair of quotes, so that it stays visible in the output.
std::string formatShown(const workbench::Value& value) {
    std::string text = workbench::formatValue(value);
    return text.empty() ? "\"\"" : text;
}

// Ends at the int32 limits are left out: INT32_MIN to 99 gives "..99", 800 to INT32_MAX gives
// "800..", 100 to 199 gives "100..199", and 100 to 100 just "100". The fully open case must come
// first, or it would print as "..2147483647".
std::string formatValues(const StepRange& range) {
    const bool openBelow = range.low == INT32_MIN;
    const bool openAbove = range.high == INT32_MAX;
    if (openBelow && openAbove) return "all";
    if (openBelow) return ".." + std::to_string(range.high);
    if (openAbove) return std::to_string(range.low) + "..";
    if (range.low == range.high) return std::to_string(range.low);
    return std::to_string(range.low) + ".." + std::to_string(range.high);
}

std::string formatStep(const StepRange& range) {
    return "step " + std::to_string(range.step) + " (" +
           (range.section ? *range.section : std::string("none")) + ")";
}

// A missing origin is reported as the default whatever `from` says, since the line below
// dereferences it.
std::string formatSource(const Decided& decided) {
    if (decided.from == From::kDefault || !decided.origin) return "default (absent)";
    return decided.key + " at " + workbench::formatOrigin(*decided.origin) +
           (decided.from == From::kStep ? " (step)" : " (base)");
}

Json stepsJson(const StepTable& table) {
    Json steps = Json::array();
    for (const auto& [key, section] : table) {
        steps.push_back(Json{{"step", key}, {"section", section}});
    }
    return steps;
}

// An open end becomes null, so that a reader does not take the int32 limit for a real bound:
// INT32_MIN to 99 gives low null and high 99.
Json rangeJson(const StepRange& range) {
    return Json{{"low", range.low == INT32_MIN ? Json() : Json(range.low)},
                {"high", range.high == INT32_MAX ? Json() : Json(range.high)},
                {"step", range.step},
                {"step_section", range.section ? Json(*range.section) : Json()}};
}

Json decidedJson(const workbench::Query& query, const Decided& decided) {
    Json value;
    if (const auto* text = std::get_if<std::string>(&decided.value)) {
        value = *text;
    } else if (const auto* integer = std::get_if<int32_t>(&decided.value)) {
        // The last branch assumes a float, and std::get throws for any other alternative, so a new
        // value type needs a branch of its own here.
        value = *integer;
    } else {
        value = shortestDouble(std::get<float>(decided.value));
    }
    // Key and origin are filled or null together. `origin` starts as a null Json and stays so for
    // a default.
    const bool fromKey = decided.from != From::kDefault && decided.origin;
    Json origin;
    if (fromKey) origin = Json{{"file", decided.origin->source}, {"line", decided.origin->line}};
    return Json{{"parameter", decided.parameter},
                {"type", readTypeOf(query, decided.parameter)},
                {"value", value},
                {"from", decided.from == From::kStep   ? "step"
                         : decided.from == From::kBase ? "base"
                                                       : "default"},
                {"key", fromKey ? Json(decided.key) : Json()},
                {"origin", origin},
                {"notes", decided.notes}};
}

}  // namespace zevcam::tool
