// tuning explain INI: for one value, or for every run of values that chooses one step, each
// parameter's decided value and the line that supplied it (the step's section, the base
// section, or none: the default).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/cli/report.h"
#include "tools/tuning/tuning_query_options.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::tuning_explain_command {
namespace {

struct TuningExplainOptions {
    std::string ini;
    std::shared_ptr<QueryOptions> query = std::make_shared<QueryOptions>();
    int32_t iso = 0;
    bool isoGiven = false;
    bool json = false;
};

int runTuningExplain(const TuningExplainOptions& options) {
    const std::optional<queries::Query> query = loadQuery(*options.query, options.ini);
    if (!query) return kExitFailure;
    const StepTable table = queries::buildTable(*query);
    const std::optional<int32_t> value =
        options.isoGiven ? std::optional<int32_t>(options.iso) : std::nullopt;
    printExplanations(
        options.ini, *query, table,
        value ? std::vector<queries::Explanation>{queries::explain(*query, table, *value)}
              : queries::explainEveryStep(*query, table),
        value, options.json);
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
    addQueryOptions(app, options->query, [options, iso] { options->isoGiven = iso->count() > 0; });
    cli::addJsonFlag(app, options->json);
    return [options] { return runTuningExplain(*options); };
}

}  // namespace zevcam::tool::tuning_explain_command
