// plugins find FAMILY ID: a family's shared instance asked for the provider of ID, as a caller
// asks it.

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

struct PluginsFindOptions {
    std::vector<std::string> libraries;
    std::string family;
    uint64_t id = 0;
    bool json = false;
};

int run_plugins_find(const PluginsFindOptions& options) {
    std::string error;
    if (!loadPluginLibraries(options.libraries, error)) {
        printError(error);
        return kExitFailure;
    }
    const Family* family = familyByName(options.family);
    const bool found = family->find(options.id);
    if (options.json) {
        printJson(Json{{"family", options.family}, {"id", formatHex(options.id)}, {"found", found}});
    } else {
        std::printf("%s: provider for id %llu (%s) %s\n", options.family.c_str(),
                    static_cast<unsigned long long>(options.id), formatHex(options.id).c_str(),
                    found ? "found" : "not found");
    }
    return found ? kExitOk : kExitNo;
}

Run setup_plugins_find(CLI::App& app) {
    auto options = std::make_shared<PluginsFindOptions>();
    app.add_option("FAMILY", options->family, "The family, spelt as its tag")
        ->required()
        ->check(cli::oneOf(familyNames()));
    cli::addUnsigned64(app, "ID", options->id,
                       "The id asked for: decimal (016 is sixteen) or 0x hex, up to 2^64 - 1")
        ->required();
    cli::addRepeatable(app, "--load", options->libraries,
                       "Plug-in library to load first, as a camera process loads it (repeatable; "
                       "a name without '/' is a file in the current folder)")
        ->type_name("LIB")
        ->check(cli::nonEmpty());
    cli::addJsonFlag(app, options->json);
    return [options] { return run_plugins_find(*options); };
}

[[maybe_unused]] const bool kAdded = addCommand(
    {"plugins find", "Ask a family's shared instance for the provider of ID (exit 1: none)",
     "Plug-ins", &setup_plugins_find});

}  // namespace
}  // namespace zevcam::tool
