// --prop NAME=VALUE: sets a system property in the host's in-process store before the command
// runs, as `setprop` would on a device (the framework's debug switches, for example).

#include <sys/system_properties.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/cli/report.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::prop_option {
namespace {

// One element per --prop, kept in command-line order, which is the order they are set in.
struct PropOptions {
    std::vector<std::string> assignments;
};

// Relies on checkAssignment having accepted each string, so '=' is there and the name is not
// empty. The first refusal stops the loop; properties set before it stay set.
int runProp(const PropOptions& options) {
    for (const std::string& assignment : options.assignments) {
        // Splits at the first '=', so "a=b=c" sets a to "b=c".
        const size_t eq = assignment.find('=');
        const std::string name = assignment.substr(0, eq);
        if (__system_property_set(name.c_str(), assignment.c_str() + eq + 1) != 0) {
            printError("cannot set property " + name);
            return kExitFailure;
        }
    }
    if (verbosity() == Verbosity::kVerbose && !options.assignments.empty()) {
        const size_t count = options.assignments.size();
        printStatus("zevcam: " + std::to_string(count) +
                    (count == 1 ? " property" : " properties") + " set by --prop");
    }
    return kExitOk;
}

std::string checkAssignment(const std::string& assignment) {
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) return "'" + assignment + "' is not NAME=VALUE";
    // PROP_VALUE_MAX counts the terminating zero, so the longest value has one character less.
    // "NAME=" passes with a length of 0 and sets an empty value.
    if (assignment.size() - eq - 1 >= PROP_VALUE_MAX) {
        return "the value of " + assignment.substr(0, eq) + " has " +
               std::to_string(assignment.size() - eq - 1) + " characters, a property at most " +
               std::to_string(PROP_VALUE_MAX - 1);
    }
    return "";
}

}  // namespace

// allow_extra_args(false) makes each --prop take one value, so a command name after it is not
// swallowed as another assignment.
Run setup(CLI::App& app) {
    auto options = std::make_shared<PropOptions>();
    app.add_option("--prop", options->assignments,
                   "Set system property NAME to VALUE before the command runs (repeatable); "
                   "e.g. vendor.debug.camera.zev.plugin.debug.level=0")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false)
        ->check(CLI::Validator(&checkAssignment, "", "ASSIGNMENT"));
    return [options] { return runProp(*options); };
}

}  // namespace zevcam::tool::prop_option
