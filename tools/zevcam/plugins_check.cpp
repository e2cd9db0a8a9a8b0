// plugins check [--against LIBZEVCAM] LIB...: reads each plug-in library's ELF file, without
// loading it, and reports every way it keeps its registrations from libzevcam.so's registries.

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zevcam/properties.h>

#include "tools/cli/cli.h"
#include "tools/cli/report.h"
#include "tools/plugins/elf_check.h"
#include "tools/plugins/framework_symbols.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::plugins_check_command {
namespace {

// An empty against means that --against was not given, and runPluginsCheck then looks for the
// library this process uses.
struct PluginsCheckOptions {
    std::vector<std::string> libraries;
    std::string against;
    bool json = false;
};

// The libzevcam.so this tool runs with: the loaded object whose SONAME it is, else the file that
// holds one of its functions.
std::string runningLibrary() {
    // RTLD_NOLOAD only finds a library that is already in the process and gives null otherwise, so
    // asking never loads one. A handle it does return counts as a reference and needs the dlclose
    // below.
    if (void* handle = dlopen("libzevcam.so", RTLD_NOW | RTLD_NOLOAD)) {
        link_map* map = nullptr;
        // dlinfo reports success with zero. The name is tested as well, because a link map entry
        // can carry an empty one.
        const bool found = dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr &&
                           map->l_name != nullptr && map->l_name[0] != '\0';
        // The path is copied before dlclose because l_name belongs to the loader and not to this
        // function.
        std::string path = found ? map->l_name : "";
        dlclose(handle);
        if (!path.empty()) return path;
    }
    Dl_info info{};
    // Unlike dlinfo, dladdr reports success with a nonzero value. It names the file that contains
    // the function, which also gives an answer when the code is loaded under a different SONAME.
    if (dladdr(reinterpret_cast<const void*>(&property_get_int32), &info) != 0 &&
        info.dli_fname != nullptr) {
        return info.dli_fname;
    }
    // Empty means that both lookups failed; runPluginsCheck then asks for --against.
    return {};
}

std::string cannotRead(const std::string& path, const std::string& why) {
    std::string text = "cannot read ";
    text.append(path).append(": ").append(why);
    return text;
}

// Turns an empty string into JSON null, so the key stays in the object and a script can tell "no
// symbol" from a name.
Json optionalText(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

Json findingJson(const Finding& finding) {
    return Json{{"kind", findingKindName(finding.kind)},
                {"symbol", optionalText(finding.symbol)},
                {"demangled", optionalText(finding.demangled)},
                {"what", finding.what},
                {"why", finding.why},
                {"fix", finding.fix}};
}

Json warningJson(const Warning& warning) {
    return Json{{"kind", warningKindName(warning.kind)},
                {"symbol", optionalText(warning.symbol)},
                {"demangled", optionalText(warning.demangled)},
                {"text", warning.text}};
}

// Gives one of two shapes: a library that could not be read has only path and error, and one that
// was read has target, findings, warnings and notes instead of error. The findings are listed one
// by one here, not grouped by kind as in the printed report.
Json libraryJson(const CheckedLibrary& library) {
    if (!library.error.empty()) return Json{{"path", library.path}, {"error", library.error}};
    // Starting from an explicit array makes a library without findings show an empty list.
    Json findings = Json::array();
    for (const Finding& finding : library.report.findings) findings.push_back(findingJson(finding));
    Json warnings = Json::array();
    for (const Warning& warning : library.report.warnings) warnings.push_back(warningJson(warning));
    return Json{{"path", library.path},
                {"target", library.target},
                {"findings", findings},
                {"warnings", warnings},
                {"notes", library.report.notes}};
}

// Adds a plain "s" for every count but one: 1 gives "1 finding", 3 gives "3 findings". It suits
// only words with a regular plural.
std::string counted(size_t count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// Findings of one kind, sorted by family and symbol.
std::vector<std::vector<const Finding*>> groupFindings(const std::vector<Finding>& findings) {
    // The groups hold pointers into the findings argument, so that vector must outlive the result
    // and must not change while it is in use.
    std::vector<std::vector<const Finding*>> groups;
    for (const Finding& finding : findings) {
        // Calling front() is sound because a new group receives its first finding within the same
        // pass of the loop, so no group is empty when searched. Groups come out in the order in
        // which their kinds first appear.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& group) {
            return group.front()->kind == finding.kind;
        });
        // Inserting may move the groups and invalidate older iterators, so the one that insert
        // returns is used from here on.
        if (it == groups.end()) it = groups.insert(groups.end(), std::vector<const Finding*>{});
        it->push_back(&finding);
    }
    // A symbol that is not recognised gets an empty family and therefore sorts ahead of the named
    // families.
    auto family = [](const Finding* finding) {
        const std::optional<FrameworkSymbol> symbol = classifyFrameworkSymbol(finding->symbol);
        return symbol ? symbol->family : std::string();
    };
    for (auto& group : groups) {
        // Being stable, the sort leaves findings with equal family and equal demangled name in the
        // order the report gave them.
        std::stable_sort(group.begin(), group.end(), [&](const Finding* a, const Finding* b) {
            const std::string familyA = family(a);
            const std::string familyB = family(b);
            return familyA != familyB ? familyA < familyB : a->demangled < b->demangled;
        });
    }
    return groups;
}

// How many symbols of a repeated finding are named without -v.
constexpr size_t kSymbolsNamed = 3;

// Counts groups, not symbols: five findings of two kinds are headed "2 findings". Warnings are
// counted and printed singly, without grouping.
void printReport(const std::string& path, const CheckReport& report) {
    const std::vector<std::vector<const Finding*>> groups = groupFindings(report.findings);
    const size_t count = groups.size();
    std::string heading = count == 0 ? "no findings" : counted(count, "finding");
    if (!report.warnings.empty()) heading += ", " + counted(report.warnings.size(), "warning");
    std::printf("%s: %s\n", path.c_str(), heading.c_str());
    const bool all = verbosity() >= Verbosity::kVerbose;
    for (const std::vector<const Finding*>& group : groups) {
        // The first finding after sorting speaks for its group: its what, why and fix texts are
        // printed once for all the symbols in it.
        const Finding& finding = *group.front();
        if (group.size() == 1) {
            std::printf("  %s%s%s\n", findingKindName(finding.kind),
                        finding.demangled.empty() ? "" : ": ", finding.demangled.c_str());
        } else {
            // A destructor's or constructor's variants demangle alike: each name once.
            std::vector<std::string> names;
            for (const Finding* each : group) {
                if (std::find(names.begin(), names.end(), each->demangled) == names.end()) {
                    names.push_back(each->demangled);
                }
            }
            std::string symbols;
            // Without -v at most kSymbolsNamed names are shown. Seven findings with five distinct
            // names print "5 symbols:", the first three names and "and 2 more"; with -v named
            // equals the full count and that ending is left out.
            const size_t named = all ? names.size() : std::min(names.size(), kSymbolsNamed);
            for (size_t k = 0; k < named; ++k) symbols += (k == 0 ? "" : ", ") + names[k];
            if (named < names.size()) {
                symbols +=
                    " and " + std::to_string(names.size() - named) + " more (-v lists them all)";
            }
            // The number is that of distinct names, so it agrees with the list beside it and can
            // be lower than the number of findings in the group.
            std::printf("  %s: %zu symbols: %s\n", findingKindName(finding.kind), names.size(),
                        symbols.c_str());
        }
        std::printf("    %s\n    why: %s\n    fix: %s\n", finding.what.c_str(), finding.why.c_str(),
                    finding.fix.c_str());
    }
    for (const Warning& warning : report.warnings) {
        std::printf("  warning: %s%s%s\n    %s\n", warningKindName(warning.kind),
                    warning.demangled.empty() ? "" : ": ", warning.demangled.c_str(),
                    warning.text.c_str());
    }
    for (const std::string& note : report.notes) std::printf("  note: %s\n", note.c_str());
}

// Settles the reference library first, since no plug-in can be judged without it, then reports
// each library in turn and derives one exit status for the whole run.
int runPluginsCheck(const PluginsCheckOptions& options) {
    const std::string againstPath = options.against.empty() ? runningLibrary() : options.against;
    if (againstPath.empty()) {
        printError("cannot tell which libzevcam.so this tool runs with; give --against");
        return kExitFailure;
    }
    const CheckRun run = checkLibraries(options.libraries, againstPath);
    // An unreadable reference ends the run before any report or JSON is printed.
    if (!run.against) {
        printError(cannotRead(againstPath, run.againstError));
        return kExitFailure;
    }
    Json libraries = Json::array();
    for (const CheckedLibrary& library : run.libraries) {
        // An unreadable library is reported in both output modes and does not stop the loop, so
        // the remaining ones still get their reports. With --json it also gets an entry of its own
        // that carries the error.
        if (!library.error.empty()) printError(cannotRead(library.path, library.error));
        if (options.json) {
            libraries.push_back(libraryJson(library));
        } else if (library.error.empty()) {
            printReport(library.path, library.report);
        }
    }
    // Printed once after the loop, so that standard output holds a single JSON value however many
    // libraries were given.
    if (options.json) {
        printJson(Json{{"against", Json{{"path", againstPath},
                                        {"soname", run.against->soname},
                                        {"target", describeTarget(*run.against)}}},
                       {"libraries", libraries}});
    }
    // An unreadable file outranks findings: with one broken library and one that has findings the
    // status is kExitFailure, not kExitNo, because the check was incomplete.
    if (run.anyUnreadable()) return kExitFailure;
    return run.anyFinding() ? kExitNo : kExitOk;
}

}  // namespace

// The returned Run shares ownership of the options that the parser fills by reference, so it has
// to be kept until parsing is over.
Run setup(CLI::App& app) {
    auto options = std::make_shared<PluginsCheckOptions>();
    app.add_option("LIB", options->libraries,
                   "Plug-in library to check; read, never loaded, so it may be built for another "
                   "machine")
        ->type_name("LIB")
        ->required()
        ->check(cli::nonEmpty());
    app.add_option("--against", options->against,
                   "The libzevcam.so the plug-ins will run with (default: the one this tool runs "
                   "with); an arm64 one checks arm64 plug-ins")
        ->type_name("LIBZEVCAM")
        ->check(cli::nonEmpty());
    cli::addJsonFlag(app, options->json);
    // The present footer is read before the new one replaces it, so any text set on the app
    // earlier stays in place below this one.
    app.footer(
        "Findings: target-mismatch, framework-linked-in, gnu-unique, private-copy, self-bound,\n"
        "own-static-data, getname-definition, missing-needed, not-exported; each names the\n"
        "symbol, why it breaks sharing libzevcam.so's registries, and the fix; findings of one\n"
        "kind are one, with their count and first symbols (-v names them all). Exit 1 when\n"
        "there is any. Warnings (gnu-unique-symbol, stripped, no-framework-reference) alone\n"
        "exit 0. A file that is not a sound shared library (cut short, a table outside the\n"
        "file, an object file) exits 3.\n\n" +
        app.get_footer());
    return [options] { return runPluginsCheck(*options); };
}

}  // namespace zevcam::tool::plugins_check_command
