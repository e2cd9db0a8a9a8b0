// zevcam-plugin-host: loads plug-in libraries as a camera process does and reports what they did
// to the tool that started it (host_protocol.h). It links neither libzevcam.so nor the HAL: it
// dlopen()s the HAL (plugin_hal.h), RTLD_LOCAL as a camera process does (RTLD_GLOBAL with
// --global, which puts libzevcam.so in the global scope as linking it would), and the HAL
// dlopen()s each plug-in RTLD_LOCAL.
//
//   zevcam-plugin-host --report-fd FD [--global] [--verbosity N] [--prop NAME=VALUE]...
//                      [--find FAMILY ID] [--] LIB...
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "tools/plugins/host_protocol.h"
#include "tools/plugins/plugin_hal.h"
#include <nlohmann/json.hpp>

namespace zevcam::tool {
namespace {

using Json = nlohmann::ordered_json;

constexpr char kHalName[] = "libzevcam_plugin_hal.so";

int gReportFd = -1;

struct Options {
    bool global = false;
    int verbosity = 1;
    std::vector<std::pair<std::string, std::string>> properties;
    std::string findFamily;
    unsigned long long findId = 0;
    bool find = false;
    std::vector<std::string> libraries;
};

void report(const Json& message) {
    const std::string line = message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    for (size_t done = 0; done < line.size();) {
        const ssize_t written = write(gReportFd, line.data() + done, line.size() - done);
        if (written <= 0) std::_Exit(120);  // the tool is gone
        done += static_cast<size_t>(written);
    }
}

// A plug-in that crashes kills the host: say which signal first, in case the wait status cannot
// (an emulator reports the guest's signal on its own terms).
void onFatalSignal(int signal) {
    char line[32];
    const int length = std::snprintf(line, sizeof(line), "{\"signal\":%d}\n", signal);
    if (length > 0) (void)!write(gReportFd, line, static_cast<size_t>(length));
    _exit(128 + signal);
}

void catchFatalSignals() {
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = &onFatalSignal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) {
        sigaction(signal, &action, nullptr);
    }
}

bool parse(int argc, char** argv, Options& options) {
    bool libraries = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        const bool option = !libraries && arg.size() > 1 && arg[0] == '-';
        if (!option) {
            options.libraries.push_back(arg);
        } else if (arg == "--") {
            libraries = true;
        } else if (arg == "--report-fd" && hasValue) {
            gReportFd = std::atoi(argv[++i]);
        } else if (arg == "--global") {
            options.global = true;
        } else if (arg == "--verbosity" && hasValue) {
            options.verbosity = std::atoi(argv[++i]);
        } else if (arg == "--prop" && hasValue) {
            const std::string assignment = argv[++i];
            const size_t equals = assignment.find('=');
            if (equals == std::string::npos) return false;
            options.properties.emplace_back(assignment.substr(0, equals),
                                            assignment.substr(equals + 1));
        } else if (arg == "--find" && i + 2 < argc) {
            options.find = true;
            options.findFamily = argv[++i];
            options.findId = std::strtoull(argv[++i], nullptr, 10);
        } else {
            return false;
        }
    }
    return gReportFd >= 0;
}

// Moves the report pipe off the number the tool gave (3, the first after the standard three) to
// one picked at random among those the process may open, so that a plug-in writing to a
// descriptor it assumes is its own does not reach the tool. One that searches its descriptors
// still can; the tool bounds what that costs it.
void moveReportFd() {
    constexpr rlim_t kLowest = 64;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t highest = std::min<rlim_t>(limit.rlim_cur, 4096);
    unsigned int pick = 0;
    if (highest <= kLowest || getrandom(&pick, sizeof(pick), GRND_NONBLOCK) != sizeof(pick)) {
        return;
    }
    const int moved =
        fcntl(gReportFd, F_DUPFD_CLOEXEC, static_cast<int>(kLowest + pick % (highest - kLowest)));
    if (moved < 0) return;
    close(gReportFd);
    gReportFd = moved;
}

// The HAL beside this program, or in the library folder of an installed tree.
std::string halPath() {
    const std::string folder = programFolder();
    std::string beside = folder + kHalName;
    if (access(beside.c_str(), R_OK) == 0) return beside;
    return folder + ZEVCAM_PLUGIN_HAL_FROM_HOST + "/" + kHalName;
}

int run(const Options& options) {
    // A camera process has no libzevcam.so in its global scope: neither may this one.
    if (dlsym(RTLD_DEFAULT, "property_get_int32") != nullptr) {
        report(Json{{"failure",
                     "libzevcam.so is in the plug-in host's global scope: it would not "
                     "load plug-ins as a camera process does"}});
        return 1;
    }
    const std::string hal = halPath();
    void* library = dlopen(hal.c_str(), RTLD_NOW | (options.global ? RTLD_GLOBAL : RTLD_LOCAL));
    using Entry = const PluginHal* (*)();
    const Entry entry =
        library != nullptr ? reinterpret_cast<Entry>(dlsym(library, "zevcamPluginHal")) : nullptr;
    if (entry == nullptr) {
        const char* why = dlerror();
        report(Json{{"failure", "cannot load its HAL " + hal + ": " + (why != nullptr ? why : "")}});
        return 1;
    }
    const PluginHal& pluginHal = *entry();
    pluginHal.setUp(options.properties, options.verbosity);
    const std::vector<Family>& families = *pluginHal.families;

    for (size_t i = 0; i < options.libraries.size(); ++i) {
        report(Json{{"loading", i}});
        const LoadedLibrary loaded = loadPlugin(families, options.libraries[i], pluginHal.load);
        report(Json{{"loaded", i}, {"library", toJson(describeLoad(loaded, families))}});
    }
    Json registries = Json::array();
    for (const Family& family : families) registries.push_back(toJson(describeRegistry(family)));
    report(Json{{"families", registries}});
    if (options.find) {
        for (const Family& family : families) {
            if (family.name() == options.findFamily) {
                report(Json{{"found", family.find(options.findId)}});
            }
        }
    }
    report(Json{{"done", true}});
    return 0;
}

}  // namespace
}  // namespace zevcam::tool

int main(int argc, char** argv) {
    try {
        zevcam::tool::Options options;
        if (!zevcam::tool::parse(argc, argv, options)) {
            std::fprintf(stderr,
                         "zevcam-plugin-host: started by zevcam plugins list and find, "
                         "not by hand\n");
            return 2;
        }
        zevcam::tool::moveReportFd();
        zevcam::tool::catchFatalSignals();
        return zevcam::tool::run(options);
    } catch (const std::exception& error) {
        // Out of memory, most likely; the tool reports the host's end.
        std::fprintf(stderr, "zevcam-plugin-host: %s\n", error.what());
        return 1;
    }
}
