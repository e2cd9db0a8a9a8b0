// tuning get INI NAME: one parameter resolved for one value, as a plug-in reads it: the step table
// built from a list of sections (by ISO threshold, or with --by-index by position), the step
// chosen by `decision`, the decided read. The parameter is read as its base value reads (an
// integer, a float or a text) unless --int, --float or --str says otherwise. A parameter that no
// key sets prints its default and a warning naming the keys looked for, and exits 1, as
// `git config` does for a missing key.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tools/cli/cli.h"
#include "tools/cli/numbers.h"
#include "tools/cli/report.h"
#include "tools/tuning/library_log.h"
#include "tools/tuning/tuning_file.h"
#include "tools/tuning/tuning_query_options.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::tuning_get_command {
namespace {

// Resolves one parameter for one value in three stages. The parse callbacks settle the name, the
// explicit type and which options were given; runTuningGet then builds a query from the step list
// and base section, and has the library explain it. A type named on the command line is put into
// the query before the table is prepared, while an inferred one can be read only afterwards, so
// the default is checked at parse time in the first case and during the run in the second.
struct TuningGetOptions {
    std::string ini;
    std::string name;  // NAME, or the NAME of --int, --float or --str
    std::string steps;
    std::string stepsFrom;
    bool stepsGiven = false;
    int32_t iso = 0;
    bool byIndex = false;
    bool down = false;
    std::string section;
    std::string type;  // "int", "float", "str", or "" to infer it
    std::string fallback;
    bool fallbackGiven = false;
    bool json = false;
};

// Why `options.fallback` cannot be the default of a parameter of `type`; empty when it can.
std::string checkDefault(const TuningGetOptions& options, const std::string& type) {
    // Without --default there is nothing to check: typedDefault then supplies zero or an empty
    // text.
    if (!options.fallbackGiven) return "";
    if (type == "int" && !parseInt32(options.fallback)) {
        return "'" + options.fallback + "' is no 32-bit decimal integer, as " + options.name +
               " (int) needs";
    }
    if (type == "float" && !parseFiniteFloat(options.fallback)) {
        return "'" + options.fallback + "' is no finite 32-bit float, as " + options.name +
               " (float) needs";
    }
    return "";
}

// Dereferences the parsed number without testing it, so checkDefault must have returned an empty
// complaint for the same type first. A type other than int or float gives the text as typed.
queries::Value typedDefault(const TuningGetOptions& options, const std::string& type) {
    if (type == "int") return options.fallbackGiven ? *parseInt32(options.fallback) : 0;
    if (type == "float") return options.fallbackGiven ? *parseFiniteFloat(options.fallback) : 0.0f;
    return options.fallback;
}

int runTuningGet(const TuningGetOptions& options) {
    std::string error;
    const queries::Provider ini = loadTuningFile(options.ini, error);
    if (!ini) {
        printError(error);
        return kExitFailure;
    }
    queries::Query query;
    query.ini = ini;
    query.byIndex = options.byIndex;
    query.down = options.down;
    query.section = options.section;
    query.parameters = {options.name};
    query.tag = kLogTag;
    if (options.stepsGiven) {
        query.steps = options.steps;
    } else {
        const zevcfg::ini::Records* records = zevcfg::ini::recordsOf(ini);
        // The key's entry supplies two things: its value is the step list, and its section can
        // serve as the base section.
        const std::optional<zevcfg::ini::KeyView> list = records->find(options.stepsFrom);
        if (!list) {
            // A missing key is not fatal by itself: with --section given the run goes on with an
            // empty step list. Without it, the section test below ends the run.
            printWarning(options.stepsFrom + " is not set: no steps");
        } else {
            query.steps = list->value;
            query.stepsKey = options.stepsFrom;
            // A section named with --section wins over the one the key was found in.
            if (query.section.empty()) query.section = list->section;
        }
        // Still empty here means that --section was not given and the key is either missing or
        // stands before the first section header, so there is no base section to read the
        // parameter from.
        if (query.section.empty()) {
            printError("no base section: " + options.stepsFrom +
                       (list ? " is set before any section" : " is not set") +
                       "; name it with --section");
            return kExitUsage;
        }
    }
    // An explicit type enters the query as a typed default before the table is prepared. Its
    // --default was already checked by the parse callback, as typedDefault requires.
    if (!options.type.empty()) query.defaults[options.name] = typedDefault(options, options.type);
    const StepTable table = prepareTable(query);
    const std::string type = readTypeOf(query, options.name);
    // Only now is the inferred type known. If the base value reads as an integer, \"--default
    // 1.5\" is refused here as a usage error, though the command line itself parsed.
    if (options.type.empty()) {
        if (const std::string complaint = checkDefault(options, type); !complaint.empty()) {
            printError("--default: " + complaint);
            return kExitUsage;
        }
        // Replaces whatever default the query holds for this name, so that the explanation below
        // falls back on the user's value in the inferred type.
        query.defaults[options.name] = typedDefault(options, type);
    }
    queries::Explanation answer;
    {
        // Gathers what the library logs during the lookup, so that it is reported together before
        // the answer is printed.
        GatheredLog log;
        answer = queries::explain(query, table, options.iso);
        reportTableLines(query, log.take());
    }
    // The printer also decides the exit code, since it sees whether the answer came from a key or
    // from the default.
    return printGot(query, table, answer, options.json);
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<TuningGetOptions>();
    app.add_option("INI", options->ini, "Tuning file (\"-\": standard input)")
        ->required()
        ->type_name("FILE")
        ->check(cli::nonEmpty());
    app.add_option("NAME", options->name,
                   "The parameter, read as its value in the base section reads (an integer, "
                   "a float or a text) unless --int, --float or --str says otherwise")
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
    // Exactly one of the two must be given, so runTuningGet can take a missing --steps to mean
    // that stepsFrom is set.
    steps->require_option(1);
    cli::addInt32(app, "--iso", options->iso,
                  "The current value: an ISO value, or with --by-index a position")
        ->required();
    app.add_flag("--by-index", options->byIndex,
                 "Key the steps by their position in the list (0, 1, ...) instead of step_iso");
    app.add_flag("--down", options->down,
                 "Choose the largest step not above the value (default: the smallest not "
                 "below it)");
    // An empty name is refused, which lets runTuningGet read an empty section as \"not given\".
    CLI::Option* section =
        app.add_option("--section", options->section,
                       "The base section of the parameter (default: the section of --steps-from's "
                       "key)")
            ->check(cli::nonEmpty());
    CLI::App* types = app.add_option_group("type",
                                           "How the parameter is read, when not as its "
                                           "base value reads");
    // The closures copy only the pointer; it stays valid after setup returns because string
    // literals live as long as the program.
    for (const char* type : {"int", "float", "str"}) {
        types
            ->add_option_function<std::string>(
                std::string("--") + type,
                [options, type](const std::string& typed) {
                    // The type is still empty unless another of the three options has run, so
                    // \"--int gain --float gain\" is refused.
                    if (!options->type.empty()) {
                        throw CLI::ValidationError("--" + std::string(type),
                                                   "one of --int, --float and --str at most");
                    }
                    options->type = type;
                    // The option can stand in for NAME: \"--int gain\" alone sets the name to
                    // gain. When both are given they must agree.
                    if (options->name.empty()) {
                        options->name = typed;
                    } else if (typed != options->name) {
                        throw CLI::ValidationError(
                            "--" + std::string(type),
                            "names " + typed + ", but NAME is " + options->name);
                    }
                },
                std::string("Read NAME as ") + (type == std::string("int")     ? "a 32-bit integer"
                                                : type == std::string("float") ? "a float"
                                                                               : "a text"))
            ->type_name("NAME")
            ->check(cli::nonEmpty());
    }
    // None at all is allowed too, and leaves the type empty, to be inferred from the base value.
    types->require_option(0, 1);
    CLI::Option* fallback =
        app.add_option(
               "--default", options->fallback,
               "The value when the parameter is absent (or not of its type; exit 1 then): an "
               "integer for an int, a finite float for a float; default 0, 0 or \"\"")
            ->type_name("VALUE");
    cli::addJsonFlag(app, options->json);
    app.parse_complete_callback([options, stepList, section, fallback] {
        // Counting occurrences tells \"--steps\" with an empty list from no --steps at all, which
        // the string alone could not.
        options->stepsGiven = stepList->count() > 0;
        options->fallbackGiven = fallback->count() > 0;
        if (options->name.empty()) {
            throw CLI::ValidationError("NAME",
                                       "the parameter is required: NAME, or --int, "
                                       "--float or --str NAME");
        }
        // A list typed on the command line has no key, and so no section to borrow as --steps-from
        // does.
        if (options->stepsGiven && section->count() == 0) {
            throw CLI::ValidationError("--section", "--steps needs --section: the base section");
        }
        // With no explicit type the check has to wait for runTuningGet, which learns the type from
        // the file.
        if (!options->type.empty()) {
            if (const std::string complaint = checkDefault(*options, options->type);
                !complaint.empty()) {
                throw CLI::ValidationError("--default", complaint);
            }
        }
    });
    return [options] { return runTuningGet(*options); };
}

}  // namespace zevcam::tool::tuning_get_command
