// getprop [NAME]: the host's system properties as a device's `getprop` shows them. With a name,
// the value as the library's readers get it (for a long ro.* value, the legacy read's answer);
// without, every property as "[name]: [value]" lines in name order, which --props-from reads back.
// Properties come from --props-from and --prop, applied before this runs.

#include <sys/system_properties.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <zevcam/properties.h>

#include "tools/cli/cli.h"
#include "tools/cli/report.h"
#include "tools/zevcam/command.h"
#include <host_properties/property_dump.h>

namespace zevcam::tool::getprop_command {
namespace {

struct GetpropOptions {
    std::string name;
};

int runGetprop(const GetpropOptions& options) {
    if (!options.name.empty()) {
        char value[PROP_VALUE_MAX] = {};
        const int32_t length = property_get(options.name.c_str(), value, "");
        std::printf("%s\n", value);
        return length > 0 ? kExitOk : kExitNo;
    }
    for (const host::DumpedProperty& property : host::storedProperties()) {
        std::printf("[%s]: [%s]\n", property.name.c_str(), property.value.c_str());
    }
    return kExitOk;
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<GetpropOptions>();
    app.add_option("NAME", options->name,
                   "The property whose value to print, as the library's readers get it (exit 1: "
                   "not set; an empty line is printed, as a device prints it)")
        ->check(cli::nonEmpty());
    return [options] { return runGetprop(*options); };
}

}  // namespace zevcam::tool::getprop_command
