// tuning diff A B: every decided value that two tuning files give differently, for the same
// steps, direction and base section, per run of values over which both keep their steps, with
// both origins. Exits 1 when there is a difference, as diff does.

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/report.h"
#include "command.h"
#include "tuning/tuning_workbench_cli.h"

namespace zevcam::tool::tuning_diff_command {
namespace {

using workbench::Difference;

struct TuningDiffOptions {
    std::string a;
    std::string b;
    std::shared_ptr<WorkbenchOptions> query = std::make_shared<WorkbenchOptions>();
    bool json = false;
};

Json sideJson(const workbench::Query& query, const workbench::StepRange& range,
              const workbench::Decided& decided) {
    Json side = decidedJson(query, decided);
    side.erase("parameter");
    side.erase("type");
    side["step"] = range.step;
    side["step_section"] = range.section ? Json(*range.section) : Json();
    return side;
}

int run_tuning_diff(const TuningDiffOptions& options) {
    std::optional<workbench::Query> a = loadQuery(*options.query, options.a);
    if (!a) return kExitFailure;
    std::optional<workbench::Query> b = loadQuery(*options.query, options.b);
    if (!b) return kExitFailure;
    b->section = a->section;  // the same base section for both, as A's list gave it
    const std::vector<Difference> differences = workbench::diff(*a, *b);

    if (options.json) {
        Json list = Json::array();
        for (const auto& difference : differences) {
            workbench::StepRange values;
            values.low = difference.low;
            values.high = difference.high;
            const Json range = rangeJson(values);
            list.push_back(Json{{"low", range["low"]},
                                {"high", range["high"]},
                                {"parameter", difference.a.parameter},
                                {"type", readTypeOf(*a, difference.a.parameter)},
                                {"a", sideJson(*a, difference.rangeA, difference.a)},
                                {"b", sideJson(*b, difference.rangeB, difference.b)}});
        }
        printJson(Json{{"a", options.a},
                       {"b", options.b},
                       {"section", a->section},
                       {"down", a->down},
                       {"differences", list}});
        return differences.empty() ? kExitOk : kExitNo;
    }
    const std::string word = a->byIndex ? "index" : "iso";
    const Difference* previous = nullptr;
    for (const auto& difference : differences) {
        if (previous == nullptr || previous->low != difference.low) {
            workbench::StepRange values;
            values.low = difference.low;
            values.high = difference.high;
            std::printf("%s%s %s: %s | %s\n", previous == nullptr ? "" : "\n", word.c_str(),
                        formatValues(values).c_str(), formatStep(difference.rangeA).c_str(),
                        formatStep(difference.rangeB).c_str());
        }
        for (const auto& [mark, decided] :
             {std::pair{'-', &difference.a}, std::pair{'+', &difference.b}}) {
            std::printf("%c %s = %s  %s\n", mark, decided->parameter.c_str(),
                        formatShown(decided->value).c_str(), formatSource(*decided).c_str());
        }
        previous = &difference;
    }
    return differences.empty() ? kExitOk : kExitNo;
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<TuningDiffOptions>();
    app.add_option("A", options->a, "The first tuning file (\"-\": standard input)")
        ->required()
        ->type_name("FILE")
        ->check(cli::nonEmpty());
    app.add_option("B", options->b, "The second tuning file")
        ->required()
        ->type_name("FILE")
        ->check(cli::nonEmpty());
    addWorkbenchOptions(app, options->query, [options] {
        if (options->a == "-" && options->b == "-") {
            throw CLI::ValidationError("B", "standard input can be read only once");
        }
    });
    cli::addJsonFlag(app, options->json);
    return [options] { return run_tuning_diff(*options); };
}

}  // namespace zevcam::tool::tuning_diff_command
