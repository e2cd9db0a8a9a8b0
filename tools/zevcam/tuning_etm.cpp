// etm LIST: an exposure-time-multiple list ("1,@2*3") expanded as the library's parser reads it.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <zevcam/tuning.h>

#include "tools/cli/cli.h"
#include "tools/cli/numbers.h"
#include "tools/cli/report.h"
#include "tools/tuning/tuning_queries.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::tuning_etm_command {
namespace {

// Runs one list through the library's parseETMArray and prints the three results it fills in: the
// values, the repeats and the marked number. The parse happens once, before the output form is
// chosen, so text and JSON show the same results.
struct EtmOptions {
    std::string list;
    bool json = false;
};

int runEtm(const EtmOptions& options) {
    int32_t marked = -1;
    std::vector<float> values;
    std::vector<int32_t> repeats;
    parseETMArray(kLogTag, options.list, marked, values, &repeats);
    if (options.json) {
        Json jsonValues = Json::array();
        // Widening 0.1f straight to a double gives 0.10000000149011612, so each float goes through
        // shortestDouble before it enters the JSON.
        for (const float value : values) jsonValues.push_back(shortestDouble(value));
        printJson(Json{{"list", options.list},
                       {"values", jsonValues},
                       {"repeats", repeats},
                       {"marked", marked}});
        return kExitOk;
    }
    // Each number brings its own leading space, so a list with no values still prints its bare
    // label and the three lines keep their places.
    std::printf("values:");
    for (const float value : values) std::printf(" %s", queries::formatFloatValue(value).c_str());
    std::printf("\nrepeats:");
    for (const int32_t repeat : repeats) std::printf(" %d", repeat);
    std::printf("\nmarked: %d\n", marked);
    return kExitOk;
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<EtmOptions>();
    app.add_option("LIST", options->list,
                   "Comma-separated multiples, each \"M\" or \"M*COUNT\" (COUNT times M); a '@' "
                   "or '#' before an item marks it (marked: as the parser reports it, -1 when no "
                   "item is marked)")
        ->required();
    cli::addJsonFlag(app, options->json);
    return [options] { return runEtm(*options); };
}

}  // namespace zevcam::tool::tuning_etm_command
