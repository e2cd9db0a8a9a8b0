// --props-from FILE: a device's `getprop` output ("[name]: [value]" lines) loaded into the host's
// property store before the command runs, so that a device's switches can be replayed on a host.
// A dump with any faulty line is refused whole: every problem is reported as FILE:LINE: message,
// nothing is set and the command does not run (exit 3).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/cli/files.h"
#include "tools/cli/report.h"
#include "tools/zevcam/command.h"
#include <host_properties/property_dump.h>

namespace zevcam::tool::props_from_option {
namespace {

// A full device's dump is a few hundred kilobytes.
constexpr size_t kMaxDumpBytes = size_t{4} << 20;

struct PropsFromOptions {
    std::string path;
};

void report(const std::string& name, const std::vector<host::DumpProblem>& problems) {
    for (const host::DumpProblem& problem : problems) {
        printError(problem.line == 0
                       ? name + ": " + problem.message
                       : name + ":" + std::to_string(problem.line) + ": " + problem.message);
    }
}

int runPropsFrom(const PropsFromOptions& options) {
    if (options.path.empty()) return kExitOk;
    const InputFile input = readInput(options.path, kMaxDumpBytes);
    if (input.status != InputFile::kRead) {
        printError(input.error);
        return kExitFailure;
    }
    const std::string name = displayName(options.path, false);
    const host::PropertyDump dump = host::parsePropertyDump(input.data);
    if (!dump.problems.empty()) {
        report(name, dump.problems);
        return kExitFailure;
    }
    const std::vector<host::DumpProblem> refused = host::applyPropertyDump(dump);
    if (!refused.empty()) {
        report(name, refused);
        return kExitFailure;
    }
    if (verbosity() == Verbosity::kVerbose) {
        const size_t count = dump.properties.size();
        printStatus("zevcam: " + std::to_string(count) + (count == 1 ? " property" : " properties") +
                    " set from " + name + " (--props-from)");
    }
    return kExitOk;
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<PropsFromOptions>();
    app.add_option("--props-from", options->path,
                   "Set the system properties of a device's getprop output (\"[name]: [value]\" "
                   "lines; \"-\": standard input) before the command runs; a dump with a faulty "
                   "line is refused whole (exit 3). --prop wins over it")
        ->type_name("FILE")
        ->check(cli::nonEmpty());
    return [options] { return runPropsFrom(*options); };
}

}  // namespace zevcam::tool::props_from_option
