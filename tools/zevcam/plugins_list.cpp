// plugins list: what each family's provider registry holds once the given plug-in libraries are
// loaded.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "common/cli.h"
#include "common/families.h"
#include "common/numbers.h"
#include "common/report.h"

namespace zevcam::tool {
namespace {

struct PluginsListOptions {
    std::vector<std::string> libraries;
    bool json = false;
};

int run_plugins_list(const PluginsListOptions& options) {
    std::string error;
    if (!loadPluginLibraries(options.libraries, error)) {
        printError(error);
        return kExitFailure;
    }
    Json report = Json::array();
    for (const Family& family : families()) {
        const std::vector<RegistryEntry> entries = family.entries();
        if (options.json) {
            Json list = Json::array();
            for (const RegistryEntry& entry : entries) {
                list.push_back(Json{{"position", entry.position}, {"id", formatHex(entry.id)}});
            }
            report.push_back(Json{{"family", family.name()}, {"entries", list}});
            continue;
        }
        std::printf("%-9s %zu provider(s)", family.name().c_str(), entries.size());
        for (const RegistryEntry& entry : entries) {
            std::printf("%s%s", entry.position == 0 ? " ids " : ",", formatHex(entry.id).c_str());
        }
        std::printf("\n");
    }
    if (options.json) printJson(Json{{"families", report}});
    return kExitOk;
}

Run setup_plugins_list(CLI::App& app) {
    auto options = std::make_shared<PluginsListOptions>();
    cli::addRepeatable(app, "--load", options->libraries,
                       "Plug-in library to load first, as a camera process loads it (repeatable; "
                       "a name without '/' is a file in the current folder)")
        ->type_name("LIB")
        ->check(cli::nonEmpty());
    cli::addJsonFlag(app, options->json);
    return [options] { return run_plugins_list(*options); };
}

[[maybe_unused]] const bool kAdded = addCommand(
    {"plugins list", "List every family's registry entries", "Plug-ins", &setup_plugins_list});

}  // namespace
}  // namespace zevcam::tool
