// -v/--verbose and -q/--quiet: how much goes to standard error besides results and errors.

#include <memory>

#include "cli/report.h"
#include "command.h"

namespace zevcam::tool {
namespace {

struct VerbosityOptions {
    bool verbose = false;
    bool quiet = false;
};

int run_verbosity(const VerbosityOptions& options) {
    setVerbosity(options.quiet     ? Verbosity::kQuiet
                 : options.verbose ? Verbosity::kVerbose
                                   : Verbosity::kNormal);
    return kExitOk;
}

Run setup_verbosity(CLI::App& app) {
    auto options = std::make_shared<VerbosityOptions>();
    CLI::Option* verbose = app.add_flag(
        "-v,--verbose", options->verbose,
        "Also print the library's INFO, DEBUG and VERBOSE log lines (by default only its WARN and "
        "ERROR lines are shown)");
    app.add_flag("-q,--quiet", options->quiet,
                 "Print errors only: no warnings, status lines or WARN log lines")
        ->excludes(verbose);
    return [options] { return run_verbosity(*options); };
}

// First, so that whatever the other global options log obeys it.
[[maybe_unused]] const bool kVerbosityAdded =
    addGlobalOption({"-v, --verbose | -q, --quiet", 0, &setup_verbosity});

}  // namespace
}  // namespace zevcam::tool
