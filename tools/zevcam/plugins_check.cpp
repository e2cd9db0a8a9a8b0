// plugins check [--against LIBZEVCAM] LIB...: reads each plug-in library's ELF file, without
// loading it, and reports every way it keeps its registrations from libzevcam.so's registries.

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zevcam/properties.h>

#include "cli/cli.h"
#include "cli/report.h"
#include "command.h"
#include "plugins/elf_check.h"

namespace zevcam::tool::plugins_check_command {
namespace {

struct PluginsCheckOptions {
    std::vector<std::string> libraries;
    std::string against;
    bool json = false;
};

// The libzevcam.so this tool runs with: the loaded object whose SONAME it is, else the file that
// holds one of its functions.
std::string runningLibrary() {
    if (void* handle = dlopen("libzevcam.so", RTLD_NOW | RTLD_NOLOAD)) {
        link_map* map = nullptr;
        const bool found = dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr &&
                           map->l_name != nullptr && map->l_name[0] != '\0';
        std::string path = found ? map->l_name : "";
        dlclose(handle);
        if (!path.empty()) return path;
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&property_get_int32), &info) != 0 &&
        info.dli_fname != nullptr) {
        return info.dli_fname;
    }
    return {};
}

std::string cannotRead(const std::string& path, const std::string& why) {
    std::string text = "cannot read ";
    text.append(path).append(": ").append(why);
    return text;
}

Json findingJson(const Finding& finding) {
    Json symbol = finding.symbol.empty() ? Json(nullptr) : Json(finding.symbol);
    Json demangled = finding.demangled.empty() ? Json(nullptr) : Json(finding.demangled);
    return Json{{"kind", findingKindName(finding.kind)},
                {"symbol", symbol},
                {"demangled", demangled},
                {"what", finding.what},
                {"why", finding.why},
                {"fix", finding.fix}};
}

void printReport(const std::string& path, const CheckReport& report) {
    const size_t count = report.findings.size();
    if (count == 0) {
        std::printf("%s: no findings\n", path.c_str());
    } else {
        std::printf("%s: %zu finding%s\n", path.c_str(), count, count == 1 ? "" : "s");
    }
    for (const Finding& finding : report.findings) {
        std::printf("  %s%s%s\n", findingKindName(finding.kind),
                    finding.demangled.empty() ? "" : ": ", finding.demangled.c_str());
        std::printf("    %s\n    why: %s\n    fix: %s\n", finding.what.c_str(), finding.why.c_str(),
                    finding.fix.c_str());
    }
    for (const std::string& note : report.notes) std::printf("  note: %s\n", note.c_str());
}

int run_plugins_check(const PluginsCheckOptions& options) {
    const std::string againstPath = options.against.empty() ? runningLibrary() : options.against;
    if (againstPath.empty()) {
        printError("cannot tell which libzevcam.so this tool runs with; give --against");
        return kExitFailure;
    }
    std::string error;
    const std::optional<ElfImage> against = readElfImage(againstPath, error);
    if (!against) {
        printError(cannotRead(againstPath, error));
        return kExitFailure;
    }
    int status = kExitOk;
    Json libraries = Json::array();
    for (const std::string& path : options.libraries) {
        const std::optional<ElfImage> plugin = readElfImage(path, error);
        if (!plugin) {
            printError(cannotRead(path, error));
            if (options.json) libraries.push_back(Json{{"path", path}, {"error", error}});
            status = kExitFailure;
            continue;
        }
        const CheckReport report = checkPlugin(*plugin, *against);
        if (!report.findings.empty() && status == kExitOk) status = kExitNo;
        if (options.json) {
            Json findings = Json::array();
            for (const Finding& finding : report.findings) findings.push_back(findingJson(finding));
            libraries.push_back(Json{{"path", path},
                                     {"target", describeTarget(*plugin)},
                                     {"findings", findings},
                                     {"notes", report.notes}});
        } else {
            printReport(path, report);
        }
    }
    if (options.json) {
        printJson(Json{{"against", Json{{"path", againstPath},
                                        {"soname", against->soname},
                                        {"target", describeTarget(*against)}}},
                       {"libraries", libraries}});
    }
    return status;
}

}  // namespace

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
    app.footer(
        "Findings: target-mismatch, gnu-unique, private-copy, self-bound, own-static-data,\n"
        "getname-definition, missing-needed, not-exported; each names the symbol, why it\n"
        "breaks sharing libzevcam.so's registries, and the fix. Exit 1 when there is any.\n\n" +
        app.get_footer());
    return [options] { return run_plugins_check(*options); };
}

}  // namespace zevcam::tool::plugins_check_command
