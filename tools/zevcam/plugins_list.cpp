// plugins list: what each family's provider registry holds once the given plug-in libraries are
// loaded (in the plug-in host, as a camera process loads them), where every entry came from, and
// what the matching rule makes of it.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/cli/numbers.h"
#include "tools/cli/report.h"
#include "tools/plugins/elf_check.h"
#include "tools/plugins/elf_reader.h"
#include "tools/plugins/framework_symbols.h"
#include "tools/plugins/loading_options.h"
#include "tools/plugins/plugin_loading.h"
#include "tools/plugins/registry_analysis.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::plugins_list_command {
namespace {

// The family is empty unless --family is given, and empty means every family. strict changes only
// the exit status, and allFamilies matters only to the JSON output.
struct PluginsListOptions {
    LoadingOptions loading;
    std::string family;
    bool strict = false;
    bool allFamilies = false;
    bool json = false;
};

// "#0, #1, #4-#9": runs of three or more as ranges, so that a plug-in with thousands of entries
// takes a line.
std::string positions(const std::vector<size_t>& list) {
    // Expects ascending positions. For {0, 1, 4, 5, 6, 7, 8, 9} the run at i = 0 ends at index 1,
    // too short for a range, so #0 and #1 are written singly; the run at i = 2 ends at index 7 and
    // becomes #4-#9.
    std::string text;
    for (size_t i = 0; i < list.size();) {
        size_t last = i;
        while (last + 1 < list.size() && list[last + 1] == list[last] + 1) ++last;
        text += (text.empty() ? "#" : ", #") + std::to_string(list[i]);
        // last - i is one less than the length of the run, so 2 means three positions. A pair
        // takes the other branch, which moves on by one and writes its second member in the next
        // round.
        if (last - i >= 2) {
            text += "-#" + std::to_string(list[last]);
            i = last + 1;
        } else {
            ++i;
        }
    }
    return text;
}

// "Hdr #0; Fb #1": positions per family, families with none left out.
std::string familyPositions(const std::vector<std::vector<size_t>>& perFamily) {
    std::string text;
    // The index in the outer list is the family's index in kFamilyNames. Both bounds are checked
    // because the list comes from the load report and its length need not agree with the table.
    for (size_t i = 0; i < perFamily.size() && i < kFamilyNames.size(); ++i) {
        if (perFamily[i].empty()) continue;
        text += (text.empty() ? "" : "; ") + std::string(kFamilyNames[i]) + " " +
                positions(perFamily[i]);
    }
    return text;
}

// Zero takes the plural form: "0 entries", "1 entry", "2 entries".
std::string plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What the matching rule makes of the entry, in a sentence.
std::string explain(const RegistryEntry& entry, const EntryAnalysis& analysis) {
    using Status = EntryAnalysis::Status;
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a status is added.
    switch (analysis.status) {
        case Status::kChosen:
            return "chosen for every request with a bit of " + formatHex(entry.id);
        case Status::kCatchAll:
            // With earlierBits at 0 no earlier entry takes any request away, so the catch-all gets
            // them all. With 0x3 it gets only requests that have neither of the two low bits.
            return analysis.earlierBits == 0
                       ? "id 0 matches every request: chosen for all of them, and every later "
                         "entry is hidden"
                       : "id 0 matches every request: chosen for each with none of the bits " +
                             formatHex(analysis.earlierBits) +
                             " of the earlier ids, and every later entry is hidden";
        case Status::kPartlyShadowed:
            // The bits left to this entry are its id without the earlier ones. With id 0x6 and
            // earlier bits 0x3 that is 0x4: a request for 0x4 comes here, while 0x5 also has bit
            // 0x1 and goes to an earlier entry.
            return "partly shadowed: bits " + formatHex(analysis.sharedBits) + " are also in " +
                   positions(analysis.covering) + "; a request with any bit of " +
                   formatHex(analysis.earlierBits) +
                   " goes to an earlier entry, so this one is chosen only for requests with a "
                   "bit of " +
                   formatHex(entry.id & ~analysis.earlierBits) + " and none of " +
                   formatHex(analysis.earlierBits);
        case Status::kUnreachable:
            return "unreachable: never chosen, every bit of " + formatHex(entry.id) +
                   " is also in " + positions(analysis.covering) +
                   ", so each request it matches goes to an earlier entry";
        case Status::kHidden:
            // Reads earlier without a test, as the duplicate case does, so analyseRegistry has to
            // set it for both of these statuses.
            return "hidden: never chosen, #" + std::to_string(*analysis.earlier) +
                   " has id 0: each request goes to it or to an entry before it";
        case Status::kDuplicate:
            return "duplicate of #" + std::to_string(*analysis.earlier) +
                   " (same factory and id): never chosen";
    }
    // Reached only by a value outside the enumerators above; it gives an empty sentence.
    return {};
}

// Used for the entries of a family and for those of a library's private copy, so both carry the
// same four keys. An unresolved library or symbol is null.
Json locationJson(const CodeLocation& where) {
    return Json{{"library", where.library.empty() ? Json(nullptr) : Json(where.library)},
                {"factory", where.symbol.empty() ? Json(nullptr) : Json(where.symbol)},
                {"factory_source", sourceName(where.source)},
                {"factory_offset", formatHex(where.offset)}};
}

// The analysis is made over the whole registry, since an entry's status depends on the entries
// before it. analyses[k] belongs to entries[k], so the two lists must keep the same order and
// length.
Json familyJson(const FamilyRegistry& registry) {
    const std::vector<EntryAnalysis> analyses = analyseRegistry(registry.plainEntries());
    Json list = Json::array();
    size_t neverChosen = 0;
    for (size_t k = 0; k < registry.entries.size(); ++k) {
        const RegistryEntry& entry = registry.entries[k].entry;
        const EntryAnalysis& analysis = analyses[k];
        if (analysis.neverChosen()) ++neverChosen;
        Json item = Json{{"position", entry.position}, {"id", formatHex(entry.id)}};
        // Merges the location keys into the item itself instead of nesting them in an object of
        // their own.
        item.update(locationJson(registry.entries[k].where));
        item["status"] = statusName(analysis.status);
        item["never_chosen"] = analysis.neverChosen();
        // Tests whether there is an earlier entry, not its position, so an earlier entry at
        // position 0 is written as 0 and not as null.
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

// The text form of familyJson: the same analysis and the same explain sentence, so the two outputs
// cannot tell different stories about an entry.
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

// Describes one library in full, whether it was loaded, failed or is the same file as another; the
// keys are the same each time, with null or an empty list where there is nothing to say.
Json libraryJson(const LibraryLoad& loaded) {
    Json added = Json::array();
    // added has one list of positions per family, in the order of kFamilyNames. Families the
    // library added nothing to are left out.
    for (size_t i = 0; i < loaded.added.size() && i < kFamilyNames.size(); ++i) {
        if (loaded.added[i].empty()) continue;
        added.push_back(Json{{"family", kFamilyNames[i]}, {"positions", loaded.added[i]}});
    }
    Json copies = Json::array();
    for (const PrivateCopy& copy : loaded.privateRegistries) {
        Json entries = Json::array();
        for (const LocatedEntry& entry : copy.entries) {
            // No position is written here: the entry sits in the library's own copy, and a bare
            // number could be mistaken for a place in libzevcam.so's registry.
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
    Json late = Json::array();
    for (size_t i = 0; i < loaded.late.size() && i < kFamilyNames.size(); ++i) {
        if (loaded.late[i].empty()) continue;
        late.push_back(Json{{"family", kFamilyNames[i]}, {"positions", loaded.late[i]}});
    }
    // same_as is an index into the report's list of libraries, so it stays meaningful only while
    // the JSON list keeps that order, as runPluginsList does.
    return Json{{"path", loaded.path},
                {"realpath", loaded.realPath.empty() ? Json(nullptr) : Json(loaded.realPath)},
                {"error", loaded.error.empty() ? Json(nullptr) : Json(loaded.error)},
                {"same_as", loaded.sameAs ? Json(*loaded.sameAs) : Json(nullptr)},
                {"added", added},
                {"late", late},
                {"private_registries", copies}};
}

// Whether the file names a zevcam symbol at all; one that cannot be read is given the benefit.
bool referencesFramework(const std::string& file) {
    // The reason a file cannot be read is dropped. The answer is then true, which keeps
    // printLibrary from stating that the library references no zevcam symbol when nobody could
    // look.
    std::string error;
    const std::optional<ElfImage> image = readElfImage(file, error);
    return !image || tool::referencesFramework(*image);
}

// Needs the whole list of libraries because sameAs is an index into it. A repeated file gets one
// line naming the first path and nothing more, since its registrations are described there.
void printLibrary(const LibraryLoad& loaded, const std::vector<LibraryLoad>& libraries) {
    const char* path = loaded.path.c_str();
    if (loaded.sameAs) {
        std::printf("%s: the same file as %s, loaded once\n", path,
                    libraries[*loaded.sameAs].path.c_str());
        return;
    }
    const std::string added = familyPositions(loaded.added);
    // The three branches cover entries added, nothing added with no framework symbol, and nothing
    // added for another reason. A library whose entries all went into private copies matches none
    // of them and is described by the loop below alone. The file is read by referencesFramework
    // only when the first two tests leave the question open.
    if (!added.empty()) {
        std::printf("%s: %s added (%s)\n", path,
                    plural(loaded.addedCount(), "entry", "entries").c_str(), added.c_str());
        if (const std::string late = familyPositions(loaded.late); !late.empty()) {
            std::printf(
                "%s: %s added late, after its initialisers returned (by a thread of its own): a "
                "lookup made before then does not find it\n",
                path, late.c_str());
        }
    } else if (loaded.privateRegistries.empty() && !referencesFramework(loaded.realPath)) {
        std::printf("%s: registered nothing: it references no zevcam symbol at all; %s\n", path,
                    kNoFrameworkReferenceFix);
    } else if (loaded.privateRegistries.empty()) {
        std::printf(
            "%s: registered nothing that libzevcam.so's registries see: its registrations, if "
            "any, went elsewhere (zevcam plugins check %s says where)\n",
            path, path);
    }
    // Runs after any of the branches, since one library can reach libzevcam.so for one family and
    // keep a private copy for another.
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

// Whether every library is sound: its registrations all reached libzevcam.so's registries, none
// of them late, and both loadings agree; with `strict`, also no entry that is never chosen.
bool sound(const LoadResult& result, const std::vector<const FamilyRegistry*>& shown, bool strict) {
    // A disagreement between the two loadings is enough by itself, whichever family is shown.
    if (!result.disagreements.empty()) return false;
    for (const LibraryLoad& library : result.report.libraries) {
        // A library that is not loaded is not judged here; runPluginsList asks result.failed()
        // before it calls this function.
        if (!library.loaded()) continue;
        // A library that loaded but added no entry counts as unsound too, even when it has no
        // private copy that would explain it.
        if (!library.privateRegistries.empty() || library.addedCount() == 0) return false;
        for (const auto& late : library.late) {
            if (!late.empty()) return false;
        }
    }
    if (!strict) return true;
    // Only the families shown are searched, so --family narrows what --strict looks at. The checks
    // above cover each loaded library whatever family was asked for.
    for (const FamilyRegistry* registry : shown) {
        for (const EntryAnalysis& analysis : analyseRegistry(registry->plainEntries())) {
            if (analysis.neverChosen()) return false;
        }
    }
    return true;
}

// Loads once, settles the exit status, then prints either JSON or text from the same result, so
// the choice of output does not change what is judged.
int runPluginsList(const PluginsListOptions& options) {
    LoadRequest request;
    std::string error;
    if (!loadRequest(options.loading, request, error)) {
        printError(error);
        return kExitFailure;
    }
    const LoadResult result = loadPlugins(request);
    for (const std::string& failure : loadErrors(result)) printError(failure);

    // Pointers into result.report.families; result is const and outlives them, so they stay valid
    // to the end of the function.
    std::vector<const FamilyRegistry*> shown;
    for (const FamilyRegistry& registry : result.report.families) {
        if (options.family.empty() || registry.family == options.family) shown.push_back(&registry);
    }
    // Failure comes first and sound is not asked after it, because a verdict on registries that
    // were only partly filled would mean little. The status is fixed before printing, and the JSON
    // branch returns it unchanged.
    const int status = result.failed()                        ? kExitFailure
                       : sound(result, shown, options.strict) ? kExitOk
                                                              : kExitNo;
    if (options.json) {
        Json familiesJson = Json::array();
        for (const FamilyRegistry* registry : shown) {
            // Twelve families of nothing answer no question, unless they are asked for.
            if (registry->entries.empty() && options.family.empty() && !options.allFamilies) {
                continue;
            }
            familiesJson.push_back(familyJson(*registry));
        }
        Json libraries = Json::array();
        for (const LibraryLoad& library : result.report.libraries) {
            libraries.push_back(libraryJson(library));
        }
        // Printed even when no library was loaded, so that a program reading the output still gets
        // each library's error; the text form stops in that case.
        printJson(Json{{"loading", options.loading.global ? "global" : "camera"},
                       {"families", familiesJson},
                       {"libraries", libraries},
                       {"disagreements", disagreementsJson(result)}});
        return status;
    }
    // The registries without any of the libraries asked for would answer another question.
    if (result.noneLoaded()) return kExitFailure;
    for (const LibraryLoad& library : result.report.libraries) {
        // Leaves out libraries that failed to load, which have no registrations to describe. A
        // repeated file is let through by sameAs and gets its single line.
        if (library.loaded() || library.sameAs) printLibrary(library, result.report.libraries);
    }
    for (const LoadingDisagreement& disagreement : result.disagreements) {
        std::printf("%s\n", describeDisagreement(result, disagreement).c_str());
    }
    // Records whether a family was printed, so that the closing line about no entries appears only
    // when there was none.
    bool any = false;
    for (const FamilyRegistry* registry : shown) {
        // Every family when asked for all of them would be twelve lines of nothing.
        if (options.family.empty() && registry->entries.empty()) continue;
        printFamily(*registry);
        any = true;
    }
    // When the report carries a failure, an empty listing proves nothing about the registries, so
    // the line is held back.
    if (!any && result.report.failure.empty()) std::printf("no family has registry entries\n");
    return status;
}

}  // namespace

// The options live in a shared_ptr held by the returned callable, because the parser fills them
// after setup is done. The footer is set last so that it keeps the text the app already has.
Run setup(CLI::App& app) {
    auto options = std::make_shared<PluginsListOptions>();
    addLoadingOptions(app, options->loading);
    // The check admits only known family names, so the filter in runPluginsList cannot come up
    // empty through a misspelt name.
    app.add_option("--family", options->family,
                   "Only this family (spelt as its tag), shown even when it has no entries")
        ->type_name("FAMILY")
        ->check(cli::oneOf(familyNames()));
    app.add_flag(
        "--strict", options->strict,
        "Count an entry that is never chosen (unreachable, hidden, duplicate) as a finding "
        "too");
    // Read only in the JSON branch; the text output leaves out empty families whether or not this
    // is given.
    app.add_flag("--all-families", options->allFamilies,
                 "With --json, list all twelve families, also those without entries");
    cli::addJsonFlag(app, options->json);
    app.footer(
        "Each entry's status, the same word in the text and in --json:\n"
        "  chosen           chosen for every request with a bit of its id\n"
        "  catch-all        id 0, the first: chosen for every request no earlier entry takes\n"
        "  partly-shadowed  chosen only for requests with none of the earlier entries' bits\n"
        "  unreachable      never chosen: every bit of its id is in earlier entries\n"
        "  hidden           never chosen: an earlier entry has id 0\n"
        "  duplicate        never chosen: an earlier entry has the same factory and id\n"
        "Exit 0 when every library is sound; 1 when a library's registrations miss\n"
        "libzevcam.so's registries (a copy of its own, or nothing registered), an entry was\n"
        "added late (after its library's initialisers returned), or the two loadings disagree,\n"
        "and with --strict when an entry is never chosen; 3 when a library cannot be loaded,\n"
        "its initialisers or destructors do not return, or the plug-in host fails.\n\n" +
        app.get_footer());
    return [options] { return runPluginsList(*options); };
}

}  // namespace zevcam::tool::plugins_list_command
