#include "tools/plugins/plugin_loading.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "tools/cli/report.h"
#include "tools/plugins/elf_reader.h"
#include <host_properties/property_dump.h>

namespace zevcam::tool {
namespace {

constexpr char kHostName[] = "zevcam-plugin-host";
// The file descriptor the host reports on.
constexpr int kReportFd = 3;
// The longest line the host writes is far shorter (every family's registry at once): a longer
// one is a plug-in writing to the report pipe, and reading on would hold it whole.
constexpr size_t kMaxReportLine = size_t{16} << 20;

// Where this machine's kernel cannot run the host (an emulated tool without binfmt_misc), the
// emulator that runs the tool runs it too.
#if defined(__aarch64__)
constexpr char kEmulator[] = "qemu-aarch64-static";
#elif defined(__x86_64__)
constexpr char kEmulator[] = "qemu-x86_64-static";
#else
constexpr char kEmulator[] = "";
#endif

std::string signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGTRAP:
            return "SIGTRAP";
        case SIGSYS:
            return "SIGSYS";
        case SIGKILL:
            return "SIGKILL";
        case SIGTERM:
            return "SIGTERM";
        case SIGPIPE:
            return "SIGPIPE";
        default:
            return "signal " + std::to_string(signal);
    }
}

std::string hostPath() {
    return programFolder() + kHostName;
}

// One run of the host over a list of libraries.
struct HostRun {
    std::vector<std::optional<LibraryLoad>> loads;  // per library of the run
    std::optional<size_t> diedDuring;               // the library being loaded when it died
    std::string cause;  // "was killed by SIGSEGV", when the host did not finish
    bool completed = false;
    std::vector<FamilyRegistry> families;
    std::optional<bool> found;
    std::string startFailure;
};

class Pipe {
public:
    Pipe() {
        if (pipe2(mFds, O_CLOEXEC) != 0) mFds[0] = mFds[1] = -1;
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool ok() const { return mFds[0] >= 0; }
    int read() const { return mFds[0]; }
    int write() const { return mFds[1]; }
    void closeRead() {
        if (mFds[0] >= 0) close(mFds[0]);
        mFds[0] = -1;
    }
    void closeWrite() {
        if (mFds[1] >= 0) close(mFds[1]);
        mFds[1] = -1;
    }

private:
    int mFds[2] = {-1, -1};
};

std::vector<std::string> hostArguments(const std::string& host, Loading loading,
                                       const LoadRequest& request, bool quiet,
                                       const std::vector<std::string>& libraries) {
    std::vector<std::string> args{host, "--report-fd", std::to_string(kReportFd)};
    if (loading == Loading::kGlobal) args.emplace_back("--global");
    args.emplace_back("--verbosity");
    args.push_back(std::to_string(static_cast<int>(quiet ? Verbosity::kQuiet : verbosity())));
    for (const host::DumpedProperty& property : host::storedProperties()) {
        args.emplace_back("--prop");
        args.push_back(property.name + "=" + property.value);
    }
    if (request.findFamily) {
        args.emplace_back("--find");
        args.push_back(*request.findFamily);
        args.push_back(std::to_string(static_cast<unsigned long long>(request.findId)));
    }
    args.emplace_back("--");
    args.insert(args.end(), libraries.begin(), libraries.end());
    return args;
}

// Starts the host with its report pipe as kReportFd and its standard output on our standard
// error (a plug-in that prints must not mix with the results), or both on /dev/null when quiet.
// Returns the pid, or -1 with `error` set.
pid_t startHost(std::vector<std::string> args, int reportFd, bool quiet, std::string& error) {
    std::vector<std::string> emulated{kEmulator};
    emulated.insert(emulated.end(), args.begin(), args.end());
    auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> list;
        list.reserve(strings.size() + 1);
        for (std::string& s : strings) list.push_back(s.data());
        list.push_back(nullptr);
        return list;
    };
    std::vector<char*> argv = pointers(args);
    std::vector<char*> emulatedArgv = pointers(emulated);
    Pipe execError;
    if (!execError.ok()) {
        error = std::strerror(errno);
        return -1;
    }
    const int devNull = quiet ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        // Out of the way of the descriptors they are copied to.
        const int fd = fcntl(reportFd, F_DUPFD, kReportFd + 1);
        const int null = quiet ? fcntl(devNull, F_DUPFD, kReportFd + 1) : -1;
        dup2(fd, kReportFd);
        dup2(quiet ? null : STDERR_FILENO, STDOUT_FILENO);
        if (quiet) dup2(null, STDERR_FILENO);
        execv(argv[0], argv.data());
        if (errno == ENOEXEC && kEmulator[0] != '\0') execvp(kEmulator, emulatedArgv.data());
        const int failure = errno;
        (void)!::write(execError.write(), &failure, sizeof(failure));
        _exit(127);
    }
    if (devNull >= 0) close(devNull);
    if (pid < 0) {
        error = std::strerror(errno);
        return -1;
    }
    execError.closeWrite();
    int failure = 0;
    ssize_t got = 0;
    do {
        got = ::read(execError.read(), &failure, sizeof(failure));
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof(failure))) {
        waitpid(pid, nullptr, 0);
        error = std::strerror(failure);
        return -1;
    }
    return pid;
}

// One line of the host's. Whatever is no message of the host's (a plug-in that wrote to the
// report pipe) is passed over. True for the start or the end of a library's loading: the host
// went on to the next step.
bool readMessage(const Json& message, HostRun& run, std::optional<size_t>& current,
                 std::optional<int>& signal) try {
    if (!message.is_object()) return false;
    if (auto it = message.find("loading"); it != message.end() && it->is_number_unsigned()) {
        current = it->get<size_t>();
        return true;
    }
    if (auto loaded = message.find("loaded"); loaded != message.end()) {
        const size_t index = loaded->get<size_t>();
        LibraryLoad library;
        if (index < run.loads.size() && message.contains("library") &&
            fromJson(message["library"], library)) {
            run.loads[index] = std::move(library);
        }
        current.reset();
        return true;
    }
    if (auto families = message.find("families"); families != message.end()) {
        for (const Json& item : *families) {
            FamilyRegistry registry;
            if (fromJson(item, registry)) run.families.push_back(std::move(registry));
        }
    } else if (auto found = message.find("found"); found != message.end() && found->is_boolean()) {
        run.found = found->get<bool>();
    } else if (auto number = message.find("signal"); number != message.end()) {
        signal = number->get<int>();
    } else if (auto failure = message.find("failure"); failure != message.end()) {
        run.startFailure = failure->get<std::string>();
    } else if (message.contains("done")) {
        run.completed = true;
    }
    return false;
} catch (const Json::exception&) {
    return false;
}

HostRun runHost(Loading loading, const LoadRequest& request, bool quiet,
                const std::vector<std::string>& libraries) {
    HostRun run;
    run.loads.resize(libraries.size());
    const std::string host = hostPath();
    Pipe reports;
    std::string error;
    const pid_t pid = reports.ok()
                          ? startHost(hostArguments(host, loading, request, quiet, libraries),
                                      reports.write(), quiet, error)
                          : -1;
    if (pid < 0) {
        run.startFailure = "cannot start the plug-in host " + host + ": " +
                           (error.empty() ? std::strerror(errno) : error);
        return run;
    }
    reports.closeWrite();

    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + request.timeout;
    std::optional<size_t> current;
    std::optional<int> signal;
    bool timedOut = false;
    bool overlong = false;  // a line too long for the host's
    std::string buffer;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd wait{reports.read(), POLLIN, 0};
        const int ready =
            poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(reports.read(), chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // What came before holds no line break: only the new bytes are searched.
        const size_t from = buffer.size();
        buffer.append(chunk, static_cast<size_t>(got));
        for (size_t end = buffer.find('\n', from); end != std::string::npos;
             end = buffer.find('\n')) {
            const Json message = Json::parse(buffer.substr(0, end), nullptr, false);
            buffer.erase(0, end + 1);
            // Each library's initialisers, and the lookups afterwards, get the full time; lines
            // that are no step of the host's do not buy more.
            if (readMessage(message, run, current, signal)) {
                deadline = Clock::now() + request.timeout;
            }
        }
        if (buffer.size() > kMaxReportLine) {
            overlong = true;
            kill(pid, SIGKILL);
            break;
        }
    }
    // The pipe may close before the host ends (a plug-in closed it): it still gets only its time.
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(pid, &status, timedOut || overlong ? 0 : WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) break;
        if (ended == 0 && Clock::now() >= deadline) {
            timedOut = true;
            kill(pid, SIGKILL);
        } else if (ended == 0) {
            poll(nullptr, 0, 10);
        }
    }
    if (run.completed || !run.startFailure.empty()) return run;
    run.diedDuring = current;
    if (overlong) {
        run.cause = "wrote a line of more than " + std::to_string(kMaxReportLine >> 20) +
                    " MiB to the tool's report pipe (stopped)";
    } else if (timedOut) {
        const auto seconds = std::chrono::duration<double>(request.timeout).count();
        char text[64];
        std::snprintf(text, sizeof(text), "did not return within %g s (stopped)", seconds);
        run.cause = text;
    } else if (signal) {
        run.cause = "was killed by " + signalName(*signal);
    } else if (WIFSIGNALED(status)) {
        run.cause = "was killed by " + signalName(WTERMSIG(status));
    } else if (WIFEXITED(status)) {
        run.cause = "ended the process (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    } else {
        run.cause = "stopped";
    }
    return run;
}

LoadingReport runLoading(Loading loading, const LoadRequest& request, bool quiet,
                         const std::vector<bool>& skip) {
    LoadingReport report;
    report.loading = loading;
    const size_t count = request.libraries.size();
    report.libraries.resize(count);
    std::vector<size_t> pending;
    for (size_t i = 0; i < count; ++i) {
        const std::string& path = request.libraries[i];
        report.libraries[i].path = path;
        if (i < skip.size() && skip[i]) {
            report.libraries[i].error = "not loaded";
            continue;
        }
        const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
        if (std::string kind = unreadableFileKind(file); !kind.empty()) {
            std::string& error = report.libraries[i].error;
            error.append("cannot load ").append(path).append(": ").append(kind);
            continue;
        }
        pending.push_back(i);
    }
    std::vector<size_t> loadedSoFar;
    for (;;) {
        std::vector<size_t> order = loadedSoFar;
        order.insert(order.end(), pending.begin(), pending.end());
        std::vector<std::string> paths;
        paths.reserve(order.size());
        for (size_t index : order) paths.push_back(request.libraries[index]);
        HostRun run = runHost(loading, request, quiet, paths);
        if (!run.startFailure.empty()) {
            report.failure = run.startFailure;
            return report;
        }
        for (size_t k = 0; k < order.size(); ++k) {
            if (!run.loads[k]) continue;
            run.loads[k]->path = request.libraries[order[k]];
            report.libraries[order[k]] = std::move(*run.loads[k]);
        }
        if (run.completed) {
            report.families = std::move(run.families);
            report.found = run.found;
            return report;
        }
        if (!run.diedDuring || *run.diedDuring >= order.size()) {
            report.failure = "the plug-in host " + run.cause +
                             (request.findFamily ? " while asking for the provider"
                                                 : " while reading the registries");
            return report;
        }
        const size_t died = *run.diedDuring;
        LibraryLoad& failed = report.libraries[order[died]];
        failed.error = failed.path + ": its initialiser " + run.cause;
        failed.added.clear();
        failed.privateRegistries.clear();
        loadedSoFar.clear();
        for (size_t k = 0; k < died; ++k) {
            if (report.libraries[order[k]].loaded()) loadedSoFar.push_back(order[k]);
        }
        pending.assign(order.begin() + static_cast<std::ptrdiff_t>(died) + 1, order.end());
    }
}

}  // namespace

const char* loadingName(Loading loading) {
    return loading == Loading::kCamera ? "as a camera process loads it"
                                       : "where libzevcam.so is global";
}

bool LoadResult::failed() const {
    if (!report.failure.empty()) return true;
    for (const LibraryLoad& library : report.libraries) {
        if (!library.loaded()) return true;
    }
    return false;
}

bool LoadResult::noneLoaded() const {
    return !report.libraries.empty() &&
           std::none_of(report.libraries.begin(), report.libraries.end(),
                        [](const LibraryLoad& library) { return library.loaded(); });
}

LoadResult loadPlugins(const LoadRequest& request) {
    LoadResult result;
    result.report = runLoading(request.loading, request, false, {});
    if (request.libraries.empty() || !result.report.failure.empty()) return result;
    std::vector<bool> skip;
    for (const LibraryLoad& library : result.report.libraries) skip.push_back(!library.loaded());
    const Loading other = request.loading == Loading::kCamera ? Loading::kGlobal : Loading::kCamera;
    result.other = runLoading(other, request, true, skip);
    for (size_t i = 0; i < request.libraries.size(); ++i) {
        const LibraryLoad& mine = result.report.libraries[i];
        const LibraryLoad& theirs = result.other->libraries[i];
        if (!mine.loaded() || !theirs.loaded() || mine.addedCount() == theirs.addedCount()) {
            continue;
        }
        const bool camera = request.loading == Loading::kCamera;
        result.disagreements.push_back({i, camera ? mine.addedCount() : theirs.addedCount(),
                                        camera ? theirs.addedCount() : mine.addedCount()});
    }
    return result;
}

}  // namespace zevcam::tool
