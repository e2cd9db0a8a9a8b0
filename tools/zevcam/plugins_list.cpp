// plugins list: what each family's provider registry holds once the given plug-in libraries are
// loaded (in the plug-in host, as a camera process loads them), where every entry came from, and
// what the matching rule makes of it.

#include <algorithm>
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

namespace zevcam::tool::plugins_list_command {
namespace {

struct PluginsListOptions {
    LoadingOptions loading;
    std::string family;
    bool json = false;
};

std::string positions(const std::vector<size_t>& list) {
    std::string text;
    for (size_t position : list) text += (text.empty() ? "#" : ", #") + std::to_string(position);
    return text;
}

std::string plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What the matching rule makes of the entry, in a sentence.
std::string explain(const RegistryEntry& entry, const EntryAnalysis& analysis) {
    using Status = EntryAnalysis::Status;
    switch (analysis.status) {
        case Status::kReachable:
            return "chosen for every request with a bit of " + formatHex(entry.id);
        case Status::kCatchAll:
            return analysis.earlierBits == 0
                       ? "id 0 matches every request: chosen for all of them, and every later "
                         "entry is hidden"
                       : "id 0 matches every request: chosen for each with none of the bits " +
                             formatHex(analysis.earlierBits) +
                             " of the earlier ids, and every later entry is hidden";
        case Status::kPartlyShadowed:
            return "partly shadowed: bits " + formatHex(analysis.sharedBits) + " are also in " +
                   positions(analysis.covering) + "; a request with any bit of " +
                   formatHex(analysis.earlierBits) +
                   " goes to an earlier entry, so this one is chosen only for requests with a "
                   "bit of " +
                   formatHex(entry.id & ~analysis.earlierBits) + " and none of " +
                   formatHex(analysis.earlierBits);
        case Status::kUnreachable:
            return "unreachable: never chosen, every bit of " + formatHex(entry.id) +
                   " is also in " + positions(analysis.covering) + ", which answer first";
        case Status::kHidden:
            return "hidden: never chosen, #" + std::to_string(*analysis.earlier) +
                   " has id 0 and answers every request first";
        case Status::kDuplicate:
            return "duplicate of #" + std::to_string(*analysis.earlier) +
                   " (same factory and id): never chosen";
    }
    return {};
}

Json locationJson(const CodeLocation& where) {
    return Json{{"library", where.library.empty() ? Json(nullptr) : Json(where.library)},
                {"factory", where.symbol.empty() ? Json(nullptr) : Json(where.symbol)},
                {"factory_source", sourceName(where.source)},
                {"factory_offset", formatHex(where.offset)}};
}

Json familyJson(const FamilyRegistry& registry) {
    const std::vector<EntryAnalysis> analyses = analyseRegistry(registry.plainEntries());
    Json list = Json::array();
    size_t neverChosen = 0;
    for (size_t k = 0; k < registry.entries.size(); ++k) {
        const RegistryEntry& entry = registry.entries[k].entry;
        const EntryAnalysis& analysis = analyses[k];
        if (analysis.neverChosen()) ++neverChosen;
        Json item = Json{{"position", entry.position}, {"id", formatHex(entry.id)}};
        item.update(locationJson(registry.entries[k].where));
        item["status"] = statusName(analysis.status);
        item["never_chosen"] = analysis.neverChosen();
        item["earlier"] = analysis.earlier ? Json(*analysis.earlier) : Json(nullptr);
        item["covering"] = analysis.covering;
        item["shared_bits"] = formatHex(analysis.sharedBits);
        item["earlier_bits"] = formatHex(analysis.earlierBits);
        item["explanation"] = explain(entry, analysis);
        list.push_back(std::move(item));
    }
    return Json{
        {"family", registry.family},
        {"entries", list},
        {"summary", Json{{"entries", registry.entries.size()}, {"never_chosen", neverChosen}}}};
}

void printFamily(const FamilyRegistry& registry) {
    const std::vector<EntryAnalysis> analyses = analyseRegistry(registry.plainEntries());
    const size_t neverChosen = static_cast<size_t>(std::count_if(
        analyses.begin(), analyses.end(), [](const EntryAnalysis& a) { return a.neverChosen(); }));
    std::printf("%s: %s, %zu never chosen\n", registry.family.c_str(),
                plural(registry.entries.size(), "entry", "entries").c_str(), neverChosen);
    for (size_t k = 0; k < registry.entries.size(); ++k) {
        const RegistryEntry& entry = registry.entries[k].entry;
        std::printf("  #%zu  id %s  %s\n      %s\n", entry.position, formatHex(entry.id).c_str(),
                    describe(registry.entries[k].where).c_str(),
                    explain(entry, analyses[k]).c_str());
    }
}

Json libraryJson(const LibraryLoad& loaded) {
    Json added = Json::array();
    for (size_t i = 0; i < loaded.added.size() && i < kFamilyNames.size(); ++i) {
        if (loaded.added[i].empty()) continue;
        added.push_back(Json{{"family", kFamilyNames[i]}, {"positions", loaded.added[i]}});
    }
    Json copies = Json::array();
    for (const PrivateCopy& copy : loaded.privateRegistries) {
        Json entries = Json::array();
        for (const LocatedEntry& entry : copy.entries) {
            Json item = Json{{"id", formatHex(entry.entry.id)}};
            item.update(locationJson(entry.where));
            entries.push_back(std::move(item));
        }
        copies.push_back(Json{
            {"family", copy.family},
            {"symbol", "zevcam::PluginRegistry<zevcam::" + copy.family + ">::sProviderRegistry"},
            {"exported", copy.exported},
            {"entries", entries}});
    }
    return Json{{"path", loaded.path},
                {"error", loaded.loaded() ? Json(nullptr) : Json(loaded.error)},
                {"added", added},
                {"private_registries", copies}};
}

void printLibrary(const LibraryLoad& loaded) {
    std::string added;
    for (size_t i = 0; i < loaded.added.size() && i < kFamilyNames.size(); ++i) {
        if (loaded.added[i].empty()) continue;
        added += (added.empty() ? "" : "; ") + std::string(kFamilyNames[i]) + " " +
                 positions(loaded.added[i]);
    }
    const char* path = loaded.path.c_str();
    if (!added.empty()) {
        std::printf("%s: %s added (%s)\n", path,
                    plural(loaded.addedCount(), "entry", "entries").c_str(), added.c_str());
    } else if (loaded.privateRegistries.empty()) {
        std::printf(
            "%s: registered nothing that libzevcam.so's registries see: its registrations, if "
            "any, went elsewhere (zevcam plugins check %s says where)\n",
            path, path);
    }
    for (const PrivateCopy& copy : loaded.privateRegistries) {
        std::printf(
            "%s: %s did not reach libzevcam.so: registered into the library's own %s copy of "
            "zevcam::PluginRegistry<zevcam::%s>::sProviderRegistry, which libzevcam.so never "
            "scans (zevcam plugins check %s says why)\n",
            path, plural(copy.entries.size(), "entry", "entries").c_str(),
            copy.exported ? "exported" : "local", copy.family.c_str(), path);
        for (const LocatedEntry& entry : copy.entries) {
            std::printf("  %s id %s  %s\n", copy.family.c_str(), formatHex(entry.entry.id).c_str(),
                        describe(entry.where).c_str());
        }
    }
}

int runPluginsList(const PluginsListOptions& options) {
    LoadRequest request;
    std::string error;
    if (!loadRequest(options.loading, request, error)) {
        printError(error);
        return kExitFailure;
    }
    const LoadResult result = loadPlugins(request);
    for (const std::string& failure : loadErrors(result)) printError(failure);

    std::vector<const FamilyRegistry*> shown;
    for (const FamilyRegistry& registry : result.report.families) {
        if (options.family.empty() || registry.family == options.family) shown.push_back(&registry);
    }
    if (options.json) {
        Json familiesJson = Json::array();
        for (const FamilyRegistry* registry : shown) familiesJson.push_back(familyJson(*registry));
        Json libraries = Json::array();
        for (const LibraryLoad& library : result.report.libraries) {
            libraries.push_back(libraryJson(library));
        }
        printJson(Json{{"loading", options.loading.global ? "global" : "camera"},
                       {"families", familiesJson},
                       {"libraries", libraries},
                       {"disagreements", disagreementsJson(result)}});
        return result.failed() ? kExitFailure : kExitOk;
    }
    // The registries without any of the libraries asked for would answer another question.
    if (result.noneLoaded()) return kExitFailure;
    for (const LibraryLoad& library : result.report.libraries) {
        if (library.loaded()) printLibrary(library);
    }
    for (const LoadingDisagreement& disagreement : result.disagreements) {
        std::printf("%s\n", describeDisagreement(result, disagreement).c_str());
    }
    bool any = false;
    for (const FamilyRegistry* registry : shown) {
        // Every family when asked for all of them would be twelve lines of nothing.
        if (options.family.empty() && registry->entries.empty()) continue;
        printFamily(*registry);
        any = true;
    }
    if (!any && result.report.failure.empty()) std::printf("no family has registry entries\n");
    return result.failed() ? kExitFailure : kExitOk;
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<PluginsListOptions>();
    addLoadingOptions(app, options->loading);
    app.add_option("--family", options->family,
                   "Only this family (spelt as its tag), shown even when it has no entries")
        ->type_name("FAMILY")
        ->check(cli::oneOf(familyNames()));
    cli::addJsonFlag(app, options->json);
    return [options] { return runPluginsList(*options); };
}

}  // namespace zevcam::tool::plugins_list_command
