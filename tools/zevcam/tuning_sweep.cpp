// tuning sweep INI: every parameter over every step at once, rows parameters and columns the
// runs of values that choose one step, as a text table, CSV or JSON.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "cli/report.h"
#include "command.h"
#include "tuning/library_log.h"
#include "tuning/tuning_workbench_cli.h"

namespace zevcam::tool::tuning_sweep_command {
namespace {

struct TuningSweepOptions {
    std::string ini;
    std::shared_ptr<WorkbenchOptions> query = std::make_shared<WorkbenchOptions>();
    std::string format = "text";
};

int run_tuning_sweep(const TuningSweepOptions& options) {
    std::optional<std::vector<workbench::Query>> queries = loadQueries(*options.query, options.ini);
    if (!queries) return kExitFailure;
    const SweepFormat format = options.format == "json"   ? SweepFormat::kJson
                               : options.format == "csv"  ? SweepFormat::kCsv
                               : options.format == "long" ? SweepFormat::kLong
                                                          : SweepFormat::kText;
    const bool several = queries->size() > 1;
    std::vector<Json> lists;
    for (size_t i = 0; i < queries->size(); ++i) {
        workbench::Query& query = (*queries)[i];
        const StepTable table = prepareTable(query);
        workbench::Sweep sweep;
        {
            GatheredLog log;
            sweep = workbench::sweep(query, table);
            reportTableLines(query, log.take());
        }
        if (format == SweepFormat::kJson) {
            lists.push_back(sweepJson(options.ini, query, sweep));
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
        printJson(several ? listsJson(options.ini, std::move(lists)) : lists.front());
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
    addWorkbenchOptions(app, options->query, nullptr, true);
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
    return [options] { return run_tuning_sweep(*options); };
}

}  // namespace zevcam::tool::tuning_sweep_command
