// tuning sweep INI: every parameter over every step at once, rows parameters and columns the
// runs of values that choose one step, as a text table, CSV or JSON.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "tools/cli/cli.h"
#include "tools/cli/report.h"
#include "tools/tuning/library_log.h"
#include "tools/tuning/tuning_query_options.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::tuning_sweep_command {
namespace {

struct TuningSweepOptions {
    std::string ini;
    std::shared_ptr<QueryOptions> query = std::make_shared<QueryOptions>();
    std::string format = "text";
};

int runTuningSweep(const TuningSweepOptions& options) {
    std::optional<std::vector<queries::Query>> queries = loadQueries(*options.query, options.ini);
    if (!queries) return kExitFailure;
    const SweepFormat format = options.format == "json"   ? SweepFormat::kJson
                               : options.format == "csv"  ? SweepFormat::kCsv
                               : options.format == "long" ? SweepFormat::kLong
                                                          : SweepFormat::kText;
    const bool several = queries->size() > 1;
    ListsJsonPrinter lists(options.ini, several);
    for (size_t i = 0; i < queries->size(); ++i) {
        queries::Query& query = (*queries)[i];
        const StepTable table = prepareTable(query);
        queries::Sweep sweep;
        {
            GatheredLog log;
            sweep = queries::sweep(query, table);
            reportTableLines(query, log.take());
        }
        if (format == SweepFormat::kJson) {
            lists.add(sweepJson(options.ini, query, sweep));
            continue;
        }
        if (format == SweepFormat::kLong) {
            printSweep(query, sweep, format, i == 0, several);
            continue;
        }
        if (several) {
            std::printf("%s== %s (base section %s) ==\n", i == 0 ? "" : "\n",
                        listName(query).c_str(), query.section.c_str());
        }
        printSweep(query, sweep, format);
    }
    if (format == SweepFormat::kJson) {
        lists.finish();
    }
    return kExitOk;
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<TuningSweepOptions>();
    app.add_option("INI", options->ini, "Tuning file (\"-\": standard input)")
        ->required()
        ->type_name("FILE")
        ->check(cli::nonEmpty());
    addQueryOptions(app, options->query, nullptr, true);
    CLI::Option* format =
        app.add_option("--format", options->format,
                       "text (a table; the column after each step's values marks b: from the base "
                       "section, d: the default, !: a note below), csv (values only, a column per "
                       "step), long (CSV for scripts, a row per parameter and step: " +
                           std::string(kLongCsvHeader) + ") or json")
            ->type_name("FORMAT")
            ->transform(cli::oneOfAnyCase({"text", "csv", "long", "json"}));
    app.add_flag_callback(
           "--json", [options] { options->format = "json"; }, "The same as --format json")
        ->excludes(format);
    return [options] { return runTuningSweep(*options); };
}

}  // namespace zevcam::tool::tuning_sweep_command
