// tuning explain INI: for one value, or for every run of values that chooses one step, each
// parameter's decided value and the line that supplied it (the step's section, the base
// section, or none: the default).

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/cli/report.h"
#include "tools/tuning/library_log.h"
#include "tools/tuning/tuning_query_options.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::tuning_explain_command {
namespace {

// Explains the decided values of a tuning file, one step list after another. The parser fills the
// shared options, loadQueries turns them into one query per list, and each query gets its step
// table before anything is explained. The explanations are printed at once as text, or handed to
// one JSON printer that is finished after the last list.
struct TuningExplainOptions {
    std::string ini;
    std::shared_ptr<QueryOptions> query = std::make_shared<QueryOptions>();
    int32_t iso = 0;
    bool isoGiven = false;
    bool json = false;
};

int runTuningExplain(const TuningExplainOptions& options) {
    std::optional<std::vector<queries::Query>> queries = loadQueries(*options.query, options.ini);
    if (!queries) return kExitFailure;
    // An empty value means that every step is explained; the flag is needed because iso is 0 both
    // by default and after \"--iso 0\".
    const std::optional<int32_t> value =
        options.isoGiven ? std::optional<int32_t>(options.iso) : std::nullopt;
    const bool several = queries->size() > 1;
    ListsJsonPrinter lists(options.ini, several);
    for (size_t i = 0; i < queries->size(); ++i) {
        queries::Query& query = (*queries)[i];
        // The table is built first, since both explain calls below take it along with the prepared
        // query.
        const StepTable table = prepareTable(query);
        std::vector<queries::Explanation> runs;
        {
            // The library's log lines are gathered while the explanations are made, then passed on
            // in one go by reportTableLines, before the results are printed.
            GatheredLog log;
            runs = value ? std::vector<queries::Explanation>{queries::explain(query, table, *value)}
                         : queries::explainEveryStep(query, table);
            reportTableLines(query, log.take());
        }
        if (options.json) {
            lists.add(explanationsJson(options.ini, query, table, runs, value));
            continue;
        }
        if (several) {
            // The heading appears only when there are several lists, with a blank line before each
            // one but the first.
            std::printf("%s== %s (base section %s) ==\n\n", i == 0 ? "" : "\n",
                        listName(query).c_str(), query.section.c_str());
        }
        printExplanations(query, runs, value);
    }
    if (options.json) lists.finish();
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
    addQueryOptions(
        app, options->query, [options, iso] { options->isoGiven = iso->count() > 0; }, true);
    cli::addJsonFlag(app, options->json);
    return [options] { return runTuningExplain(*options); };
}

}  // namespace zevcam::tool::tuning_explain_command
