// tuning explain INI: for one value, or for every run of values that chooses one step, each
// parameter's decided value and the line that supplied it (the step's section, the base
// section, or none: the default).

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/report.h"
#include "command.h"
#include "tuning/tuning_workbench_cli.h"

namespace zevcam::tool::tuning_explain_command {
namespace {

using workbench::Explanation;

struct TuningExplainOptions {
    std::string ini;
    std::shared_ptr<WorkbenchOptions> query = std::make_shared<WorkbenchOptions>();
    int32_t iso = 0;
    bool isoGiven = false;
    bool json = false;
};

void printExplanation(const Explanation& explanation, bool one, const std::string& word) {
    if (one) {
        std::printf("%s %d (%s): %s\n", word.c_str(), explanation.value,
                    formatValues(explanation.range).c_str(), formatStep(explanation.range).c_str());
    } else {
        std::printf("%s %s: %s\n", word.c_str(), formatValues(explanation.range).c_str(),
                    formatStep(explanation.range).c_str());
    }
    size_t nameWidth = 0;
    size_t valueWidth = 0;
    for (const auto& decided : explanation.parameters) {
        nameWidth = std::max(nameWidth, decided.parameter.size());
        valueWidth = std::max(valueWidth, formatShown(decided.value).size());
    }
    for (const auto& decided : explanation.parameters) {
        const std::string value = formatShown(decided.value);
        std::printf("  %-*s = %-*s  %s\n", static_cast<int>(nameWidth), decided.parameter.c_str(),
                    static_cast<int>(valueWidth), value.c_str(), formatSource(decided).c_str());
        for (const std::string& note : decided.notes) std::printf("    note: %s\n", note.c_str());
    }
}

int run_tuning_explain(const TuningExplainOptions& options) {
    const std::optional<workbench::Query> query = loadQuery(*options.query, options.ini);
    if (!query) return kExitFailure;
    const StepTable table = workbench::buildTable(*query);
    const std::vector<Explanation> explanations =
        options.isoGiven ? std::vector<Explanation>{workbench::explain(*query, table, options.iso)}
                         : workbench::explainEveryStep(*query, table);

    if (options.json) {
        Json runs = Json::array();
        for (const auto& explanation : explanations) {
            Json run = rangeJson(explanation.range);
            Json parameters = Json::array();
            for (const auto& decided : explanation.parameters) {
                parameters.push_back(decidedJson(*query, decided));
            }
            run["parameters"] = parameters;
            runs.push_back(run);
        }
        printJson(Json{{"file", options.ini},
                       {"section", query->section},
                       {"steps", stepsJson(table)},
                       {"down", query->down},
                       {"value", options.isoGiven ? Json(options.iso) : Json()},
                       {"runs", runs}});
        return kExitOk;
    }
    const std::string word = query->byIndex ? "index" : "iso";
    for (size_t i = 0; i < explanations.size(); ++i) {
        if (i > 0) std::printf("\n");
        printExplanation(explanations[i], options.isoGiven, word);
    }
    return kExitOk;
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<TuningExplainOptions>();
    app.add_option("INI", options->ini, "Tuning file (\"-\": standard input)")
        ->required()
        ->type_name("FILE")
        ->check(cli::nonEmpty());
    CLI::Option* iso = cli::addInt32(
        app, "--iso", options->iso,
        "Explain this value only (default: every run of values that chooses one step)");
    addWorkbenchOptions(app, options->query,
                        [options, iso] { options->isoGiven = iso->count() > 0; });
    cli::addJsonFlag(app, options->json);
    return [options] { return run_tuning_explain(*options); };
}

}  // namespace zevcam::tool::tuning_explain_command
