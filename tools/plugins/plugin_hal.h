// The plug-in host's HAL: a library shaped like a camera HAL, which links libzevcam.so and
// dlopen()s plug-ins with RTLD_LOCAL itself. The plug-in host (which links neither) dlopen()s it
// and reaches it through zevcamPluginHal() alone.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/plugins/families.h"
#include "tools/plugins/plugin_inspect.h"

namespace zevcam::tool {

struct PluginHal {
    // The twelve families of the libzevcam.so the HAL links.
    const std::vector<Family>* families;
    // dlopen()s a plug-in from the HAL's own code, RTLD_NOW | RTLD_LOCAL.
    LibraryLoader load;
    // Sets the host property store's properties, in order, and how much of libzevcam.so's log
    // reaches standard error (a Verbosity of cli/report.h, as a number).
    void (*setUp)(const std::vector<std::pair<std::string, std::string>>& properties, int verbosity);
};

}  // namespace zevcam::tool

// The HAL's one entry point, found with dlsym().
extern "C" __attribute__((visibility("default"))) const zevcam::tool::PluginHal* zevcamPluginHal();
