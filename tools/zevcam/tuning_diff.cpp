// tuning diff A B: every decided value that two tuning files give differently, for the same
// steps, direction and base section, per run of values over which both keep their steps, with
// both origins. Exits 1 when there is a difference, as diff does.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/cli/files.h"
#include "tools/cli/report.h"
#include "tools/tuning/library_log.h"
#include "tools/tuning/tuning_query_options.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::tuning_diff_command {
namespace {

struct TuningDiffOptions {
    std::string a;
    std::string b;
    std::shared_ptr<QueryOptions> query = std::make_shared<QueryOptions>();
    bool json = false;
};

// The library's log lines about a file name it: "W/zevcam/diff_a.ini: ...".
std::string tagFor(const std::string& path) {
    return std::string(kLogTag) + "/" + displayName(path, false);
}

int runTuningDiff(const TuningDiffOptions& options) {
    std::optional<queries::Query> a = loadQuery(*options.query, options.a, tagFor(options.a));
    if (!a) return kExitFailure;
    std::optional<queries::Query> b = loadQuery(*options.query, options.b, tagFor(options.b));
    if (!b) return kExitFailure;
    b->section = a->section;  // the same base section for both, as A's list gave it
    prepareTable(*a);
    // B reads each parameter as A does; what only B has takes its type from B.
    for (const auto& [name, fallback] : a->defaults) b->defaults.emplace(name, fallback);
    prepareTable(*b);
    std::vector<queries::Difference> differences;
    {
        // The tables again: what the library says of the lists was said above.
        const GatheredLog repeated;
        differences = queries::diff(*a, *b);
    }
    printDiff(options.a, options.b, *a, *b, differences, options.json);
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
    addQueryOptions(app, options->query, [options] {
        if (options->a == "-" && options->b == "-") {
            throw CLI::ValidationError("B", "standard input can be read only once");
        }
    });
    cli::addJsonFlag(app, options->json);
    return [options] { return runTuningDiff(*options); };
}

}  // namespace zevcam::tool::tuning_diff_command
