// tuning get INI: one parameter resolved for one ISO value, as a plug-in reads it: the ISO step
// table built from a list of sections, the step chosen by `decision`, the decided read. A
// parameter that no key sets prints its default and a warning naming the keys looked for, and
// exits 1, as `git config` does for a missing key.

#include <memory>
#include <string>

#include "tools/cli/cli.h"
#include "tools/cli/numbers.h"
#include "tools/cli/report.h"
#include "tools/tuning/tuning_file.h"
#include "tools/tuning/tuning_query_options.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::tuning_get_command {
namespace {

struct TuningGetOptions {
    std::string ini;
    std::string steps;
    std::string stepsFrom;
    bool stepsGiven = false;
    int32_t iso = 0;
    bool down = false;
    std::string section;
    std::string type;  // "int", "float" or "str"
    std::string name;
    std::string fallback;
    bool fallbackGiven = false;
    bool json = false;
};

std::string checkDefault(const TuningGetOptions& options) {
    if (!options.fallbackGiven) return "";
    if (options.type == "int" && !parseInt32(options.fallback)) {
        return "'" + options.fallback + "' is no 32-bit decimal integer, as --int needs";
    }
    if (options.type == "float" && !parseFiniteFloat(options.fallback)) {
        return "'" + options.fallback + "' is no finite 32-bit float, as --float needs";
    }
    return "";
}

// The query of the one parameter: its default typed as it is read.
queries::Query makeQuery(const TuningGetOptions& options, const queries::Provider& ini) {
    queries::Query query;
    query.ini = ini;
    query.steps = options.steps;
    if (!options.stepsGiven) {
        query.steps = ini->getStr(options.stepsFrom, "");
        if (query.steps.empty()) printWarning(options.stepsFrom + " is not set: no steps");
    }
    query.down = options.down;
    query.section = options.section;
    query.parameters = {options.name};
    if (options.type == "int") {
        query.defaults[options.name] = options.fallbackGiven ? *parseInt32(options.fallback) : 0;
    } else if (options.type == "float") {
        query.defaults[options.name] =
            options.fallbackGiven ? *parseFiniteFloat(options.fallback) : 0.0f;
    } else {
        query.defaults[options.name] = options.fallback;
    }
    query.tag = kLogTag;
    return query;
}

int runTuningGet(const TuningGetOptions& options) {
    std::string error;
    const queries::Provider ini = loadTuningFile(options.ini, error);
    if (!ini) {
        printError(error);
        return kExitFailure;
    }
    const queries::Query query = makeQuery(options, ini);
    const StepTable table = queries::buildTable(query);
    return printGot(query, table, queries::explain(query, table, options.iso), options.json);
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<TuningGetOptions>();
    app.add_option("INI", options->ini, "Tuning file (\"-\": standard input)")
        ->required()
        ->type_name("FILE")
        ->check(cli::nonEmpty());
    CLI::App* steps = app.add_option_group("steps", "The sections of the ISO step table");
    CLI::Option* stepList =
        steps->add_option("--steps", options->steps,
                          "Comma-separated section names, each with a SECTION.step_iso threshold");
    steps
        ->add_option("--steps-from", options->stepsFrom,
                     "The INI key (section.name) whose value is that list")
        ->type_name("KEY")
        ->check(cli::nonEmpty());
    steps->require_option(1);
    cli::addInt32(app, "--iso", options->iso, "The current ISO value")->required();
    app.add_flag("--down", options->down,
                 "Choose the largest step not above the ISO value (default: the smallest not "
                 "below it)");
    app.add_option("--section", options->section, "The base section of the parameter")
        ->required()
        ->check(cli::nonEmpty());
    CLI::App* types = app.add_option_group("parameter", "The parameter, and how it is read");
    for (const char* type : {"int", "float", "str"}) {
        types
            ->add_option_function<std::string>(
                std::string("--") + type,
                [options, type](const std::string& name) {
                    options->type = type;
                    options->name = name;
                },
                std::string("Read NAME as ") + (type == std::string("int")     ? "a 32-bit integer"
                                                : type == std::string("float") ? "a float"
                                                                               : "a text"))
            ->type_name("NAME")
            ->check(cli::nonEmpty());
    }
    types->require_option(1);
    CLI::Option* fallback =
        app.add_option(
               "--default", options->fallback,
               "The value when the parameter is absent (or not of its type; exit 1 then): an "
               "integer for --int, a finite float for --float; default 0, 0 or \"\"")
            ->type_name("VALUE");
    cli::addJsonFlag(app, options->json);
    app.parse_complete_callback([options, stepList, fallback] {
        options->stepsGiven = stepList->count() > 0;
        options->fallbackGiven = fallback->count() > 0;
        if (const std::string complaint = checkDefault(*options); !complaint.empty()) {
            throw CLI::ValidationError("--default", complaint);
        }
    });
    return [options] { return runTuningGet(*options); };
}

}  // namespace zevcam::tool::tuning_get_command
