// zevcam-plugin-host: loads plug-in libraries as a camera process does and reports what they did
// to the tool that started it (host_protocol.h). It links neither libzevcam.so nor the HAL: it
// dlopen()s the HAL (plugin_hal.h), RTLD_LOCAL as a camera process does (RTLD_GLOBAL with the
// request's "global", which puts libzevcam.so in the global scope as linking it would), and the
// HAL dlopen()s each plug-in RTLD_LOCAL.
//
//   zevcam-plugin-host --request-fd FD --report-fd FD
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/plugins/framework_symbols.h"
#include "tools/plugins/host_protocol.h"
#include "tools/plugins/plugin_hal.h"

extern char** environ;

namespace zevcam::tool {
namespace {

constexpr char kHalName[] = "libzevcam_plugin_hal.so";

int gReportFd = -1;
// The request's key, which every report line carries.
std::uint64_t gKey = 0;
// The request's libraries, for the signal handler: which of them holds the code that crashed.
const std::vector<std::string>* gLibraries = nullptr;

// The threads each library's initialisers started, for the signal handler: a thread that crashes
// later is its library's, whatever code it was in (libc's, for a raise()). Written by the main
// thread between loadings only.
struct ThreadOwner {
    pid_t thread;
    size_t library;
};
constexpr size_t kMaxThreads = 1024;
ThreadOwner gThreadOwners[kMaxThreads];
std::atomic<size_t> gThreadOwnerCount{0};

// Notes the threads of this process that are not noted yet as started by `library`.
void noteThreads(size_t library) {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return;
    while (const dirent* item = readdir(tasks)) {
        const long tid = std::strtol(item->d_name, nullptr, 10);
        if (tid <= 0 || tid == getpid()) continue;
        const size_t count = gThreadOwnerCount.load();
        bool known = false;
        for (size_t i = 0; i < count && !known; ++i) known = gThreadOwners[i].thread == tid;
        if (known || count == kMaxThreads) continue;
        gThreadOwners[count] = {static_cast<pid_t>(tid), library};
        gThreadOwnerCount.store(count + 1);
    }
    closedir(tasks);
}

std::optional<size_t> threadOwner(pid_t thread) {
    const size_t count = gThreadOwnerCount.load();
    for (size_t i = 0; i < count; ++i) {
        if (gThreadOwners[i].thread == thread) return gThreadOwners[i].library;
    }
    return std::nullopt;
}

void writeAll(const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t written = write(gReportFd, data + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) _exit(kHostReportLost);
        done += static_cast<size_t>(written);
    }
}

void report(const HostMessage& message) {
    const std::string line = encode(message, gKey);
    writeAll(line.data(), line.size());
}

HostMessage message(HostMessage::Kind kind, size_t library = 0) {
    HostMessage m;
    m.kind = kind;
    m.library = library;
    return m;
}

// The request's library whose file holds `address`, if any. Only async-signal-safe calls.
std::optional<size_t> libraryHolding(const void* address) {
    Dl_info info{};
    if (gLibraries == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return std::nullopt;
    }
    for (size_t i = 0; i < gLibraries->size(); ++i) {
        if (std::strcmp((*gLibraries)[i].c_str(), info.dli_fname) == 0) return i;
    }
    return std::nullopt;
}

const void* faultingPc(const void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<const void*>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return nullptr;
#endif
}

// A plug-in that crashes kills the host: say which signal, on which thread, in whose code,
// first, in case the wait status cannot (an emulator reports the guest's signal on its own
// terms). Whose: the library that started the thread, else the one whose code faulted, else the
// first frame of a plug-in's.
void onFatalSignal(int signal, siginfo_t*, void* context) {
    const bool mainThread = gettid() == getpid();
    std::optional<size_t> owner = mainThread ? std::nullopt : threadOwner(gettid());
    if (!owner) owner = libraryHolding(faultingPc(context));
    if (!owner) {
        void* frames[64];
        const int count = backtrace(frames, 64);
        for (int i = 0; i < count && !owner; ++i) owner = libraryHolding(frames[i]);
    }
    char line[128];
    const size_t length = formatSignalLine(line, sizeof(line), gKey, signal, mainThread, owner);
    if (length > 0) (void)!write(gReportFd, line, length);
    _exit(128 + signal);
}

// An exception nobody caught: what it was, then the abort it ends in.
[[noreturn]] void onTerminate() {
    std::string what = "an exception";
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            what = demangle(typeid(error).name()) + ": " + error.what();
        } catch (...) {
            what = "an exception of no std::exception type";
        }
    } else {
        what = "std::terminate() without an exception";
    }
    HostMessage m = message(HostMessage::Kind::kException);
    m.text = what;
    report(m);
    std::abort();
}

void catchFatalSignals() {
    // backtrace() loads its unwinder the first time: not in a signal handler.
    void* frames[1];
    backtrace(frames, 1);
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) {
        sigaction(signal, &action, nullptr);
    }
    std::set_terminate(&onTerminate);
}

bool parse(int argc, char** argv, int& requestFd) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        char* end = nullptr;
        const long fd = std::strtol(argv[i + 1], &end, 10);
        if (*end != '\0' || fd < 0 || fd > INT_MAX) return false;
        if (arg == "--request-fd") {
            requestFd = static_cast<int>(fd);
        } else if (arg == "--report-fd") {
            gReportFd = static_cast<int>(fd);
        } else {
            return false;
        }
    }
    return argc == 5 && requestFd >= 0 && gReportFd >= 0;
}

bool readRequest(int fd, HostRequest& request, std::string& error) {
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::string("cannot read the request: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        text.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return decodeRequest(text, request, error);
}

// Moves the report pipe off the number the tool gave to one picked at random among those the
// process may open, so that a plug-in writing to a descriptor it assumes is its own does not reach
// the tool. One that searches its descriptors still can; the tool bounds what that costs it.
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

// What a plug-in's initialiser may change of the process and the next one would inherit: the
// working folder, the file mode mask and the environment. Kept once, put back after each.
class ProcessState {
public:
    ProcessState() : mFolder(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        mMask = umask(0);
        umask(mMask);
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            mEnvironment.emplace_back(*entry);
        }
    }
    ~ProcessState() {
        if (mFolder >= 0) close(mFolder);
    }
    ProcessState(const ProcessState&) = delete;
    ProcessState& operator=(const ProcessState&) = delete;

    void restore() const {
        if (mFolder >= 0) (void)!fchdir(mFolder);
        umask(mMask);
        clearenv();
        for (const std::string& entry : mEnvironment) {
            const size_t equals = entry.find('=');
            if (equals == std::string::npos || equals == 0) continue;
            setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
        }
    }

private:
    int mFolder;
    mode_t mMask = 0;
    std::vector<std::string> mEnvironment;
};

// The loaded file's name as the loader keeps it, which dladdr() gives for its code.
std::string loadedName(void* handle) {
    link_map* map = nullptr;
    if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
        map->l_name == nullptr) {
        return {};
    }
    return map->l_name;
}

// Every entry of every family, each with the library it belongs to: the one whose file holds its
// factory, else the one that was loading when it was added. An entry whose factory lies in another
// library than the one loading (a thread that registered after its initialiser returned) is late.
void reportEntries(const std::vector<Family>& families, const std::vector<LoadedLibrary>& loads) {
    std::map<std::string, size_t> byName;
    for (size_t i = 0; i < loads.size(); ++i) {
        if (std::string name = loadedName(loads[i].handle); !name.empty()) byName.emplace(name, i);
    }
    // A plug-in may register one factory many times: each is located once.
    std::unordered_map<const void*, CodeLocation> located;
    for (size_t f = 0; f < families.size(); ++f) {
        const Family& family = families[f];
        const std::vector<RegistryEntry> entries = family.entries();
        std::vector<std::optional<size_t>> loading(entries.size());
        for (size_t i = 0; i < loads.size(); ++i) {
            if (f >= loads[i].added.size()) continue;
            for (size_t position : loads[i].added[f]) {
                if (position < loading.size()) loading[position] = i;
            }
        }
        for (const RegistryEntry& entry : entries) {
            HostMessage m = message(HostMessage::Kind::kEntry);
            m.family = family.name();
            auto it = located.find(entry.factory);
            if (it == located.end())
                it = located.emplace(entry.factory, locate(entry.factory)).first;
            m.entry = LocatedEntry{entry, it->second};
            const auto holding = byName.find(it->second.library);
            const std::optional<size_t> loadedBy = loading[entry.position];
            m.owner = holding != byName.end() ? std::optional<size_t>(holding->second) : loadedBy;
            m.flag = holding != byName.end() && holding->second != loadedBy;
            report(m);
        }
    }
}

int run(const HostRequest& request) {
    // A camera process has no libzevcam.so in its global scope: neither may this one.
    if (dlsym(RTLD_DEFAULT, "property_get_int32") != nullptr) {
        HostMessage m = message(HostMessage::Kind::kFailure);
        m.text =
            "libzevcam.so is in the plug-in host's global scope: it would not load plug-ins as "
            "a camera process does";
        report(m);
        return 1;
    }
    const std::string hal = halPath();
    void* library = dlopen(hal.c_str(), RTLD_NOW | (request.global ? RTLD_GLOBAL : RTLD_LOCAL));
    using Entry = const PluginHal* (*)();
    const Entry entry =
        library != nullptr ? reinterpret_cast<Entry>(dlsym(library, "zevcamPluginHal")) : nullptr;
    if (entry == nullptr) {
        const char* why = dlerror();
        HostMessage m = message(HostMessage::Kind::kFailure);
        m.text = "cannot load its HAL " + hal + ": " + (why != nullptr ? why : "");
        report(m);
        return 1;
    }
    const PluginHal& pluginHal = *entry();
    pluginHal.setUp(request.properties, request.verbosity);
    const std::vector<Family>& families = *pluginHal.families;

    const ProcessState state;
    std::vector<LoadedLibrary> loads;
    loads.reserve(request.libraries.size());
    for (size_t i = 0; i < request.libraries.size(); ++i) {
        report(message(HostMessage::Kind::kLoading, i));
        loads.push_back(loadPlugin(families, request.libraries[i], pluginHal.load));
        noteThreads(i);
        state.restore();
        const LoadedLibrary& loaded = loads.back();
        HostMessage done = message(HostMessage::Kind::kLoaded, i);
        done.text = loaded.error;
        report(done);
        for (const PrivateRegistry& copy : loaded.privateRegistries) {
            for (const RegistryEntry& privateEntry : copy.entries) {
                HostMessage m = message(HostMessage::Kind::kPrivate, i);
                m.family = copy.family->name();
                m.flag = copy.exported;
                m.entry = locateEntry(privateEntry);
                report(m);
            }
        }
    }
    reportEntries(families, loads);
    if (request.findFamily) {
        for (const Family& family : families) {
            if (family.name() != *request.findFamily) continue;
            HostMessage m = message(HostMessage::Kind::kFound);
            try {
                m.flag = family.find(request.findId);
            } catch (const std::exception& error) {
                m.kind = HostMessage::Kind::kException;
                m.text = demangle(typeid(error).name()) + ": " + error.what();
            } catch (...) {
                m.kind = HostMessage::Kind::kException;
                m.text = "an exception of no std::exception type";
            }
            report(m);
        }
    }
    // The libraries' destructors run here, last library first, where the report can name them.
    for (size_t i = loads.size(); i-- > 0;) {
        if (loads[i].handle == nullptr) continue;
        report(message(HostMessage::Kind::kUnloading, i));
        runDestructors(loads[i].handle, request.libraries[i]);
        dlclose(loads[i].handle);
        state.restore();
    }
    // What the plug-ins printed reaches the tool before the end of the report.
    std::fflush(nullptr);
    report(message(HostMessage::Kind::kDone));
    // Nothing may speak after the end: no destructor of a library that cannot be unloaded runs.
    _exit(0);
}

}  // namespace
}  // namespace zevcam::tool

int main(int argc, char** argv) {
    int requestFd = -1;
    if (!zevcam::tool::parse(argc, argv, requestFd)) {
        std::fprintf(stderr,
                     "zevcam-plugin-host: started by zevcam plugins list and find, not by hand\n");
        return 2;
    }
    zevcam::tool::moveReportFd();
    const std::string version = std::string(zevcam::tool::kHostProtocolVersion) + "\n";
    zevcam::tool::writeAll(version.data(), version.size());
    zevcam::tool::HostRequest request;
    std::string error;
    // A request that cannot be read has no key: the failure is said with none, which the tool
    // reports as a host that said nothing it understands.
    if (!zevcam::tool::readRequest(requestFd, request, error)) {
        zevcam::tool::HostMessage m;
        m.kind = zevcam::tool::HostMessage::Kind::kFailure;
        m.text = error;
        zevcam::tool::report(m);
        return 1;
    }
    zevcam::tool::gKey = request.key;
    zevcam::tool::gLibraries = &request.libraries;
    zevcam::tool::catchFatalSignals();
    return zevcam::tool::run(request);
}
