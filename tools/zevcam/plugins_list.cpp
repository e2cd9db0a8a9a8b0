// plugins list: what each family's provider registry holds once the given plug-in libraries are
// loaded, where every entry came from, and what the matching rule makes of it.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli.h"
#include "cli/numbers.h"
#include "cli/report.h"
#include "command.h"
#include "plugins/families.h"
#include "plugins/plugin_inspect.h"
#include "plugins/registry_analysis.h"

namespace zevcam::tool::plugins_list_command {
namespace {

struct PluginsListOptions {
    std::vector<std::string> libraries;
    std::vector<std::string> directories;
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

Json familyJson(const Family& family) {
    const std::vector<RegistryEntry> entries = family.entries();
    const std::vector<EntryAnalysis> analyses = analyseRegistry(entries);
    Json list = Json::array();
    size_t neverChosen = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
        const EntryAnalysis& analysis = analyses[k];
        if (analysis.neverChosen()) ++neverChosen;
        Json item = Json{{"position", entries[k].position}, {"id", formatHex(entries[k].id)}};
        item.update(locationJson(locate(entries[k].factory)));
        item["status"] = statusName(analysis.status);
        item["never_chosen"] = analysis.neverChosen();
        item["earlier"] = analysis.earlier ? Json(*analysis.earlier) : Json(nullptr);
        item["covering"] = analysis.covering;
        item["shared_bits"] = formatHex(analysis.sharedBits);
        item["earlier_bits"] = formatHex(analysis.earlierBits);
        item["explanation"] = explain(entries[k], analysis);
        list.push_back(std::move(item));
    }
    return Json{{"family", family.name()},
                {"entries", list},
                {"summary", Json{{"entries", entries.size()}, {"never_chosen", neverChosen}}}};
}

void printFamily(const Family& family) {
    const std::vector<RegistryEntry> entries = family.entries();
    const std::vector<EntryAnalysis> analyses = analyseRegistry(entries);
    const size_t neverChosen = static_cast<size_t>(std::count_if(
        analyses.begin(), analyses.end(), [](const EntryAnalysis& a) { return a.neverChosen(); }));
    std::printf("%s: %s, %zu never chosen\n", family.name().c_str(),
                plural(entries.size(), "entry", "entries").c_str(), neverChosen);
    for (size_t k = 0; k < entries.size(); ++k) {
        std::printf("  #%zu  id %s  %s\n      %s\n", entries[k].position,
                    formatHex(entries[k].id).c_str(), describe(locate(entries[k].factory)).c_str(),
                    explain(entries[k], analyses[k]).c_str());
    }
}

Json libraryJson(const LoadedLibrary& loaded) {
    Json added = Json::array();
    for (size_t i = 0; i < loaded.added.size(); ++i) {
        if (loaded.added[i].empty()) continue;
        added.push_back(Json{{"family", families()[i].name()}, {"positions", loaded.added[i]}});
    }
    Json copies = Json::array();
    for (const PrivateRegistry& copy : loaded.privateRegistries) {
        Json entries = Json::array();
        for (const RegistryEntry& entry : copy.entries) {
            Json item = Json{{"id", formatHex(entry.id)}};
            item.update(locationJson(locate(entry.factory)));
            entries.push_back(std::move(item));
        }
        copies.push_back(Json{{"family", copy.family->name()},
                              {"symbol", "zevcam::PluginRegistry<zevcam::" + copy.family->name() +
                                             ">::sProviderRegistry"},
                              {"exported", copy.exported},
                              {"entries", entries}});
    }
    return Json{{"path", loaded.path}, {"added", added}, {"private_registries", copies}};
}

void printLibrary(const LoadedLibrary& loaded) {
    std::string added;
    for (size_t i = 0; i < loaded.added.size(); ++i) {
        if (loaded.added[i].empty()) continue;
        added +=
            (added.empty() ? "" : "; ") + families()[i].name() + " " + positions(loaded.added[i]);
    }
    if (!added.empty()) {
        std::printf("%s: %s added (%s)\n", loaded.path.c_str(),
                    plural(loaded.addedCount(), "entry", "entries").c_str(), added.c_str());
    } else if (loaded.privateRegistries.empty()) {
        std::printf("%s: registered nothing\n", loaded.path.c_str());
    }
    for (const PrivateRegistry& copy : loaded.privateRegistries) {
        std::printf(
            "%s: %s did not reach libzevcam.so: registered into the library's own %s copy of "
            "zevcam::PluginRegistry<zevcam::%s>::sProviderRegistry, which libzevcam.so never "
            "scans (zevcam plugins check %s says why)\n",
            loaded.path.c_str(), plural(copy.entries.size(), "entry", "entries").c_str(),
            copy.exported ? "exported" : "local", copy.family->name().c_str(), loaded.path.c_str());
        for (const RegistryEntry& entry : copy.entries) {
            std::printf("  %s id %s  %s\n", copy.family->name().c_str(),
                        formatHex(entry.id).c_str(), describe(locate(entry.factory)).c_str());
        }
    }
}

// The plug-in libraries of `directory`: its files named *.so, in byte order of their names.
bool librariesIn(const std::string& directory, std::vector<std::string>& out) {
    std::error_code error;
    std::vector<std::string> found;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if (path.extension() == ".so" && it->is_regular_file(error)) found.push_back(path.string());
    }
    if (error) {
        printError("cannot read the folder " + directory + ": " + error.message());
        return false;
    }
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

int run_plugins_list(const PluginsListOptions& options) {
    std::vector<std::string> paths = options.libraries;
    for (const std::string& directory : options.directories) {
        if (!librariesIn(directory, paths)) return kExitFailure;
    }
    std::vector<LoadedLibrary> loaded;
    for (const std::string& path : paths) {
        loaded.push_back(loadPlugin(path));
        if (loaded.back().handle == nullptr) {
            printError(loaded.back().error);
            return kExitFailure;
        }
    }

    std::vector<const Family*> shown;
    for (const Family& family : families()) {
        if (options.family.empty() || family.name() == options.family) shown.push_back(&family);
    }
    if (options.json) {
        Json familiesJson = Json::array();
        for (const Family* family : shown) familiesJson.push_back(familyJson(*family));
        Json libraries = Json::array();
        for (const LoadedLibrary& library : loaded) libraries.push_back(libraryJson(library));
        printJson(Json{{"families", familiesJson}, {"libraries", libraries}});
        return kExitOk;
    }
    for (const LoadedLibrary& library : loaded) printLibrary(library);
    bool any = false;
    for (const Family* family : shown) {
        // Every family when asked for all of them would be twelve lines of nothing.
        if (options.family.empty() && family->entries().empty()) continue;
        printFamily(*family);
        any = true;
    }
    if (!any) std::printf("no family has registry entries\n");
    return kExitOk;
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<PluginsListOptions>();
    cli::addRepeatable(app, "--load", options->libraries,
                       "Plug-in library to load first, as a camera process loads it (repeatable; "
                       "a name without '/' is a file in the current folder)")
        ->type_name("LIB")
        ->check(cli::nonEmpty());
    cli::addRepeatable(app, "--load-dir", options->directories,
                       "Load every *.so file of DIR too, in name order, after the --load ones "
                       "(repeatable)")
        ->type_name("DIR")
        ->check(cli::nonEmpty());
    app.add_option("--family", options->family,
                   "Only this family (spelt as its tag), shown even when it has no entries")
        ->type_name("FAMILY")
        ->check(cli::oneOf(familyNames()));
    cli::addJsonFlag(app, options->json);
    return [options] { return run_plugins_list(*options); };
}

}  // namespace zevcam::tool::plugins_list_command
