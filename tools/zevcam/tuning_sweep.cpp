// tuning sweep INI: every parameter over every step at once, rows parameters and columns the
// runs of values that choose one step, as a text table, CSV or JSON.

#include <memory>
#include <optional>
#include <string>

#include "tools/cli/cli.h"
#include "tools/cli/report.h"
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
    const std::optional<queries::Query> query = loadQuery(*options.query, options.ini);
    if (!query) return kExitFailure;
    printSweep(options.ini, *query, queries::sweep(*query),
               options.format == "json"  ? SweepFormat::kJson
               : options.format == "csv" ? SweepFormat::kCsv
                                         : SweepFormat::kText);
    return kExitOk;
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<TuningSweepOptions>();
    app.add_option("INI", options->ini, "Tuning file (\"-\": standard input)")
        ->required()
        ->type_name("FILE")
        ->check(cli::nonEmpty());
    addQueryOptions(app, options->query);
    CLI::Option* format =
        app.add_option("--format", options->format,
                       "text (a table; \"2*\" marks a value from the base section, \"(absent)\" "
                       "a default), csv (values only) or json")
            ->type_name("FORMAT")
            ->transform(cli::oneOfAnyCase({"text", "csv", "json"}));
    app.add_flag_callback(
           "--json", [options] { options->format = "json"; }, "The same as --format json")
        ->excludes(format);
    return [options] { return runTuningSweep(*options); };
}

}  // namespace zevcam::tool::tuning_sweep_command
