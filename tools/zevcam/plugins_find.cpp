// plugins find FAMILY ID: a family's shared instance asked for the provider of ID, as a caller
// in a camera process asks it (in the plug-in host), and the registry entry that answered: the
// first that matches ID, as findProvider scans.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/cli/numbers.h"
#include "tools/cli/report.h"
#include "tools/plugins/framework_symbols.h"
#include "tools/plugins/loading_options.h"
#include "tools/plugins/plugin_loading.h"
#include "tools/plugins/registry_analysis.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::plugins_find_command {
namespace {

// setup binds these fields to the command line and runPluginsFind reads them after parsing. FAMILY
// and ID are both required, so an id of 0 in a run is one the caller asked for, not this default.
struct PluginsFindOptions {
    LoadingOptions loading;
    std::string family;
    uint64_t id = 0;
    bool json = false;
};

// An empty library or symbol becomes null, so that a reader can tell an unresolved place from a
// named one. The id goes out as a hex string, which keeps all 64 bits where a JSON number may be
// rounded.
Json entryJson(const LocatedEntry& entry) {
    const CodeLocation& where = entry.where;
    return Json{{"position", entry.entry.position},
                {"id", formatHex(entry.entry.id)},
                {"library", where.library.empty() ? Json(nullptr) : Json(where.library)},
                {"factory", where.symbol.empty() ? Json(nullptr) : Json(where.symbol)},
                {"factory_source", sourceName(where.source)},
                {"factory_offset", formatHex(where.offset)}};
}

// "#0 (id 0x10, makeProvider() in libfoo.so)"
std::string entryText(const LocatedEntry& entry) {
    return "#" + std::to_string(entry.entry.position) + " (id " + formatHex(entry.entry.id) + ", " +
           describe(entry.where) + ")";
}

// One load gives both halves of the answer: report.found says whether the lookup got a provider,
// and the family's registry from the same report says which entry it came from.
int runPluginsFind(const PluginsFindOptions& options) {
    LoadRequest request;
    std::string error;
    if (!loadRequest(options.loading, request, error)) {
        printError(error);
        return kExitFailure;
    }
    // These two fields make the load carry out the lookup as well; without them report.found would
    // have no question to answer.
    request.findFamily = options.family;
    request.findId = options.id;
    const LoadResult result = loadPlugins(request);
    for (const std::string& failure : loadErrors(result)) printError(failure);
    // Points into result, which lives until the function returns.
    const FamilyRegistry* registry = nullptr;
    for (const FamilyRegistry& candidate : result.report.families) {
        if (candidate.family == options.family) registry = &candidate;
    }
    // Without the registry or an answer there is nothing to report, so neither text nor JSON is
    // printed; what loadErrors gave is already out. The test also makes the dereference of found
    // below valid.
    if (registry == nullptr || !result.report.found) return kExitFailure;

    // The registry as the lookup scans it; findProvider takes the first match.
    const std::vector<LocatedEntry>& entries = registry->entries;
    // Holds indices into entries, in registry order, so matches[0] is the entry that answers. By
    // the rule in the footer, ID 0x6 against ids 0x1, 0x4 and 0 gives {1, 2}: #1 answers and #2 is
    // listed as also matching.
    const std::vector<size_t> matches = matchingEntries(registry->plainEntries(), options.id);
    const bool found = *result.report.found;
    const std::string asked = options.family + ": provider for id " +
                              std::to_string(static_cast<unsigned long long>(options.id)) + " (" +
                              formatHex(options.id) + ")";
    if (options.json) {
        Json losers = Json::array();
        // Starts at 1 to leave out the entry that answered; with no matches at all the loop does
        // not run.
        for (size_t k = 1; k < matches.size(); ++k) {
            losers.push_back(entryJson(entries[matches[k]]));
        }
        // An entry that is not null beside a found of false means that the entry matched but its
        // factory returned no provider.
        printJson(Json{{"family", options.family},
                       {"id", formatHex(options.id)},
                       {"loading", options.loading.global ? "global" : "camera"},
                       {"found", found},
                       {"entry", matches.empty() ? Json(nullptr) : entryJson(entries[matches[0]])},
                       {"provider_created", found},
                       {"also_matching", losers},
                       {"disagreements", disagreementsJson(result)}});
    } else if (!result.noneLoaded()) {
        // Testing for no matches first is what lets both branches below read matches[0].
        if (matches.empty()) {
            std::printf("%s not found: %s\n", asked.c_str(),
                        entries.empty() ? "the registry is empty" : "no entry matches");
        } else if (found) {
            std::printf("%s found: entry %s answered and its factory created the provider\n",
                        asked.c_str(), entryText(entries[matches[0]]).c_str());
        } else {
            std::printf("%s not found: entry %s answered, but its factory returned none\n",
                        asked.c_str(), entryText(entries[matches[0]]).c_str());
        }
        for (size_t k = 1; k < matches.size(); ++k) {
            std::printf("  also matches, but comes later: %s\n",
                        entryText(entries[matches[k]]).c_str());
        }
        for (const LoadingDisagreement& disagreement : result.disagreements) {
            std::printf("%s\n", describeDisagreement(result, disagreement).c_str());
        }
    }
    // Failure outranks the answer: a provider may have been found and printed, yet the status is
    // still kExitFailure.
    if (result.failed()) return kExitFailure;
    // A plug-in that works only where libzevcam.so is global is no answer for a camera process.
    if (!result.disagreements.empty() && !options.loading.global) return kExitNo;
    return found ? kExitOk : kExitNo;
}

}  // namespace

// The options are shared with the returned callable because the parser writes into them after
// setup has returned. addLoadingOptions comes before the footer is set, so that get_footer() picks
// up whatever footer the app has by then.
Run setup(CLI::App& app) {
    auto options = std::make_shared<PluginsFindOptions>();
    app.add_option("FAMILY", options->family, "The family, spelt as its tag")
        ->required()
        ->check(cli::oneOf(familyNames()));
    cli::addUnsigned64(app, "ID", options->id,
                       "The id asked for: decimal (016 is sixteen) or 0x hex, up to 2^64 - 1")
        ->required();
    addLoadingOptions(app, options->loading);
    cli::addJsonFlag(app, options->json);
    app.footer(
        "The entry that answers is the first whose id is 0 or shares a bit with ID; later ones\n"
        "that match too are named (also matching). Exit 0 when the entry's factory created a\n"
        "provider; 1 when no entry matches, the factory returned none, or (as a camera\n"
        "process loads them) a library's registrations reach libzevcam.so only where it is\n"
        "global; 3 when a library cannot be loaded, its initialisers or destructors do not\n"
        "return, the factory throws, or the plug-in host fails.\n\n" +
        app.get_footer());
    return [options] { return runPluginsFind(*options); };
}

}  // namespace zevcam::tool::plugins_find_command
