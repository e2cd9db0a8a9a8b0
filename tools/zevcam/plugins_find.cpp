// plugins find FAMILY ID: a family's shared instance asked for the provider of ID, as a caller
// asks it, and the registry entry that answered: the first that matches ID, as findProvider scans.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/numbers.h"
#include "cli/report.h"
#include "command.h"
#include "plugins/families.h"
#include "plugins/plugin_inspect.h"
#include "plugins/registry_analysis.h"

namespace zevcam::tool::plugins_find_command {
namespace {

struct PluginsFindOptions {
    std::vector<std::string> libraries;
    std::string family;
    uint64_t id = 0;
    bool json = false;
};

Json entryJson(const RegistryEntry& entry) {
    const CodeLocation where = locate(entry.factory);
    return Json{{"position", entry.position},
                {"id", formatHex(entry.id)},
                {"library", where.library.empty() ? Json(nullptr) : Json(where.library)},
                {"factory", where.symbol.empty() ? Json(nullptr) : Json(where.symbol)},
                {"factory_source", sourceName(where.source)},
                {"factory_offset", formatHex(where.offset)}};
}

// "#0 (id 0x10, makeProvider() in libfoo.so)"
std::string entryText(const RegistryEntry& entry) {
    return "#" + std::to_string(entry.position) + " (id " + formatHex(entry.id) + ", " +
           describe(locate(entry.factory)) + ")";
}

int run_plugins_find(const PluginsFindOptions& options) {
    std::string error;
    if (!loadPluginLibraries(options.libraries, error)) {
        printError(error);
        return kExitFailure;
    }
    const Family* family = familyByName(options.family);
    // The registry as the lookup scans it; findProvider takes the first match.
    const std::vector<RegistryEntry> entries = family->entries();
    const std::vector<size_t> matches = matchingEntries(entries, options.id);
    const bool found = family->find(options.id);
    const std::string request = options.family + ": provider for id " +
                                std::to_string(static_cast<unsigned long long>(options.id)) + " (" +
                                formatHex(options.id) + ")";
    if (options.json) {
        Json losers = Json::array();
        for (size_t k = 1; k < matches.size(); ++k)
            losers.push_back(entryJson(entries[matches[k]]));
        printJson(Json{{"family", options.family},
                       {"id", formatHex(options.id)},
                       {"found", found},
                       {"entry", matches.empty() ? Json(nullptr) : entryJson(entries[matches[0]])},
                       {"provider_created", found},
                       {"also_matching", losers}});
    } else if (matches.empty()) {
        std::printf("%s not found: %s\n", request.c_str(),
                    entries.empty() ? "the registry is empty" : "no entry matches");
    } else {
        const std::string chosen = entryText(entries[matches[0]]);
        if (found) {
            std::printf("%s found: entry %s answered and its factory created the provider\n",
                        request.c_str(), chosen.c_str());
        } else {
            std::printf("%s not found: entry %s answered, but its factory returned none\n",
                        request.c_str(), chosen.c_str());
        }
        for (size_t k = 1; k < matches.size(); ++k) {
            std::printf("  also matches, but comes later: %s\n",
                        entryText(entries[matches[k]]).c_str());
        }
    }
    return found ? kExitOk : kExitNo;
}

}  // namespace

Run setup(CLI::App& app) {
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

}  // namespace zevcam::tool::plugins_find_command
