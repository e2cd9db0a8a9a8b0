// -v/--verbose and -q/--quiet: how much goes to standard error besides results and errors.

#include <memory>

#include "tools/cli/report.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::verbosity_option {
namespace {

// Turns two flags into one verbosity level for the process, as a setting to be run before the work
// whose output it governs.
struct VerbosityOptions {
    bool verbose = false;
    bool quiet = false;
};

int runVerbosity(const VerbosityOptions& options) {
    setVerbosity(options.quiet     ? Verbosity::kQuiet
                 : options.verbose ? Verbosity::kVerbose
                                   : Verbosity::kNormal);
    return kExitOk;
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<VerbosityOptions>();
    CLI::Option* verbose = app.add_flag(
        "-v,--verbose", options->verbose,
        "Also print the library's INFO, DEBUG and VERBOSE log lines (by default only its WARN and "
        "ERROR lines are shown)");
    app.add_flag("-q,--quiet", options->quiet,
                 "Print errors only: no warnings, status lines or WARN log lines")
        ->excludes(verbose);
    return [options] { return runVerbosity(*options); };
}

}  // namespace zevcam::tool::verbosity_option
