// decimal TEXT: whether TEXT is a plain decimal number as the tuning lists take it.

#include <memory>
#include <string>

#include <zevcam/tuning.h>

#include "tools/cli/cli.h"
#include "tools/cli/report.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::tuning_decimal_command {
namespace {

// Asks the library's isDecimal about one text and answers twice: in print, as a word or as JSON,
// and through the exit code, so that a script can branch without reading the output.
struct DecimalOptions {
    std::string text;
    bool json = false;
};

int runDecimal(const DecimalOptions& options) {
    const bool yes = isDecimal(options.text);
    if (options.json) {
        printJson(Json{{"text", options.text}, {"decimal", yes}});
    } else {
        std::printf("%s\n", yes ? "decimal" : "not decimal");
    }
    return yes ? kExitOk : kExitNo;
}

}  // namespace

Run setup(CLI::App& app) {
    // Shared because the parser fills these fields through references after setup has returned;
    // the returned closure keeps them alive until it runs.
    auto options = std::make_shared<DecimalOptions>();
    app.add_option("TEXT", options->text,
                   "The text: an optional sign, digits, an optional point and digits, every part "
                   "optional (so \"\" and \"-\" are decimal)")
        ->required();
    cli::addJsonFlag(app, options->json);
    return [options] { return runDecimal(*options); };
}

}  // namespace zevcam::tool::tuning_decimal_command
