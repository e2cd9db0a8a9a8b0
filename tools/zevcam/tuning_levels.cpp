// levels LIST: a level list ("1..4,7") expanded as the library's parser reads it.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <zevcam/tuning.h>

#include "tools/cli/cli.h"
#include "tools/cli/report.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::tuning_levels_command {
namespace {

// Expands one level list with the library's parseLevelArray and prints the result as JSON or on
// one comma-separated line. Anything the parser leaves out shows only in its log, as the exit code
// is the same for every list.
struct LevelsOptions {
    std::string list;
    bool json = false;
};

int runLevels(const LevelsOptions& options) {
    std::vector<int32_t> levels;
    parseLevelArray(kLogTag, options.list, levels);
    if (options.json) {
        printJson(Json{{"list", options.list}, {"levels", levels}});
        return kExitOk;
    }
    // The comma goes before each level but the first, so \"1..4,7\" prints 1,2,3,4,7 and an empty
    // result prints a bare newline.
    for (size_t i = 0; i < levels.size(); ++i) std::printf("%s%d", i ? "," : "", levels[i]);
    std::printf("\n");
    return kExitOk;
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<LevelsOptions>();
    app.add_option("LIST", options->list,
                   "Comma-separated levels: integers and ranges a..b, both ends included, in the "
                   "direction from a to b; unreadable items are logged (WARN) and skipped")
        ->required();
    cli::addJsonFlag(app, options->json);
    return [options] { return runLevels(*options); };
}

}  // namespace zevcam::tool::tuning_levels_command
