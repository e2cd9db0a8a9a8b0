/*
 * Hands out one static table of pointers, through which the caller reads the registry families,
 * opens plug-ins from this library's own code, and sets properties and log verbosity.
 */
#include "tools/plugins/plugin_hal.h"

#include <sys/system_properties.h>

#include "tools/cli/report.h"

namespace zevcam::tool {
namespace {

void setUp(const std::vector<std::pair<std::string, std::string>>& properties, int verbosity) {
    for (const auto& [name, value] : properties) __system_property_set(name.c_str(), value.c_str());
    setVerbosity(static_cast<Verbosity>(verbosity));
}

}  // namespace
}  // namespace zevcam::tool

const zevcam::tool::PluginHal* zevcamPluginHal() {
    // Built on the first call; later calls return the same address.
    static const zevcam::tool::PluginHal kHal{&zevcam::tool::families(), &zevcam::tool::loadHere,
                                              &zevcam::tool::setUp};
    return &kHal;
}
