/*
 * Runs the plug-in host in a process of its own and turns its report, its end or its silence into
 * a HostRun. run() forks a keeper, which forks the host and sends back two numbers on a status
 * pipe: the host's pid, then its wait status. Meanwhile run() polls that pipe and the report pipe
 * against a deadline. LineReader cuts the report into lines, and ReportReader accepts only
 * messages that fit the current phase, restarting the clock as phases change. Afterwards the
 * host's process group is killed and the cause chosen. endOrphans() ends processes that escaped
 * the group.
 */
#include "tools/plugins/host_supervisor.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "tools/plugins/framework_symbols.h"

extern char** environ;

namespace zevcam::tool {
namespace {

using Clock = std::chrono::steady_clock;

// The descriptors the host is given its request and report pipe on.
constexpr int kRequestFd = 3;
// Must stay the higher of the two numbers: execHost() treats every descriptor from kReportFd + 1
// on as free for its temporary copies.
constexpr int kReportFd = 4;
// What the keeper reads a plug-in's end of the host's output ends with, at most, after the host
// ended: a descendant that keeps writing gets no more.
constexpr std::size_t kMaxDrain = 2 * kMaxReportLine;
// What is read of the report between two looks at the clock.
constexpr std::size_t kReadPerWakeUp = std::size_t{64} << 10;
// The longest the host may take to start, whatever the steps' timeout.
constexpr std::chrono::milliseconds kHostStartTimeout = std::chrono::seconds(60);

// Where this machine's kernel cannot run the host (an emulated tool without binfmt_misc), the
// emulator that runs the tool runs it too.
#if defined(__aarch64__)
constexpr char kEmulator[] = "qemu-aarch64-static";
#elif defined(__x86_64__)
constexpr char kEmulator[] = "qemu-x86_64-static";
#else
constexpr char kEmulator[] = "";
#endif

// Owns one descriptor and closes it on destruction; -1 means none. Copying is forbidden because
// two owners would close the same number twice, the second time perhaps after it was given to
// another file.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : mFd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return mFd; }
    // Closes the old descriptor first, so it must not be handed the number it already holds.
    void reset(int fd = -1) {
        if (mFd >= 0) close(mFd);
        mFd = fd;
    }

private:
    int mFd = -1;
};

// Both ends are close-on-exec, so a program started elsewhere in the tool does not keep them open.
bool makePipe(Fd& read, Fd& write) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read.reset(fds[0]);
    write.reset(fds[1]);
    return true;
}

// The request, in a file of no name that the host reads from its start.
int requestFile(const HostRequest& request) {
    // Where memfd_create() is not available, a temporary file serves instead. Its descriptor is
    // duplicated before fclose(), and the duplicate keeps the file's contents reachable after the
    // stream is gone.
    int fd = memfd_create("zevcam-plugin-request", MFD_CLOEXEC);
    if (fd < 0) {
        std::FILE* file = std::tmpfile();
        if (file == nullptr) return -1;
        fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
        std::fclose(file);
        if (fd < 0) return -1;
    }
    const std::string text = encodeRequest(request);
    // write() may take only part of the text, so the loop goes on from where it stopped. A result
    // of 0 counts as failure, since it would otherwise loop forever.
    for (size_t done = 0; done < text.size();) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            close(fd);
            return -1;
        }
        done += static_cast<size_t>(written);
    }
    // The file offset is shared with the descriptors the host inherits. Without going back to the
    // start, the host would begin reading at the end and find nothing.
    if (lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads the host's report in the host's order; whatever does not fit that order is passed over.
class ReportReader {
public:
    // Keeps a reference to `run` and fills it as messages arrive, so `run` must outlive the
    // reader. Its library list gets its full size at once; a library without a "loaded" message
    // keeps its initial slot.
    ReportReader(HostRun& run, std::uint64_t key, std::size_t libraries, bool find,
                 std::chrono::milliseconds timeout)
        : mRun(run),
          mKey(key),
          mCount(libraries),
          mFind(find),
          mTimeout(timeout),
          mDeadline(Clock::now() + startTimeout()),
          mUnloadedFrom(libraries) {
        mRun.libraries.resize(libraries);
    }

    Clock::time_point deadline() const { return mDeadline; }
    // Whether the host is still starting (no plug-in code has run): its own work, not a step.
    bool starting() const { return mPhase == Phase::kVersion || mPhase == Phase::kStart; }
    // The host's start (loading its own libraries, reading the request) runs no plug-in code, so
    // `--timeout` does not bound it; this does, generous for a busy or emulated machine.
    std::chrono::milliseconds startTimeout() const {
        // A step timeout of 10 s still leaves the host 60 s to start; one of 90 s gives it 90 s.
        return std::max<std::chrono::milliseconds>(mTimeout, kHostStartTimeout);
    }
    bool done() const { return mPhase == Phase::kDone; }
    std::optional<int> signal() const { return mSignal; }
    const std::string& uncaught() const { return mUncaught; }
    bool versionSeen() const { return mPhase != Phase::kVersion; }
    std::optional<std::size_t> loading() const { return mLoading; }

    // Everything before the version line is ignored. With no libraries to load, the report goes
    // straight to the registries, since no "loading" message will come to move it on.
    void take(std::string_view line) {
        if (mPhase == Phase::kVersion) {
            if (line == kHostProtocolVersion)
                enter(mCount == 0 ? Phase::kRegistries : Phase::kStart);
            return;
        }
        if (mPhase == Phase::kDone) return;  // nothing counts after the end
        const std::optional<HostMessage> message = decode(line, mKey);
        if (message) take(*message);
    }

private:
    enum class Phase { kVersion, kStart, kLibraries, kRegistries, kUnloading, kDone };

    // Restarts the clock, so the timeout bounds each step and not the whole run.
    void enter(Phase phase) {
        mPhase = phase;
        mDeadline = Clock::now() + (starting() ? startTimeout() : mTimeout);
    }

    // With two libraries the accepted order is loading 0, loaded 0, loading 1, loaded 1, which
    // brings mNext to 2 and the phase to kRegistries. A message that does not fit the phase
    // changes nothing, apart from a signal or an uncaught exception, which may come in any phase
    // between the version line and the end.
    void take(const HostMessage& m) {
        using Kind = HostMessage::Kind;
        switch (m.kind) {
            case Kind::kFailure:
                // A host that cannot start says so before any library. With no libraries the start
                // phase was skipped, so the same message must also be accepted at the beginning of
                // kRegistries.
                if (mPhase == Phase::kStart ||
                    (mPhase == Phase::kRegistries && mCount == 0 && mRun.entries.empty())) {
                    mRun.startFailure = m.text;
                    mPhase = Phase::kDone;
                }
                return;
            case Kind::kLoading:
                // Only the next library in line is accepted, and only while none is loading, so a
                // repeated or skipped index cannot move the blame to another library.
                if ((mPhase == Phase::kStart || mPhase == Phase::kLibraries) && !mLoading &&
                    m.library == mNext && m.library < mCount) {
                    mLoading = m.library;
                    enter(Phase::kLibraries);
                }
                return;
            case Kind::kLoaded:
                if (mPhase == Phase::kLibraries && mLoading == m.library) {
                    mRun.libraries[m.library] = HostLibrary{m.text, {}};
                    mLoading.reset();
                    ++mNext;
                    // What the host does up to the next library's initialisers (putting back
                    // what a plug-in changed, its private registries) is a step of its own.
                    enter(mNext == mCount ? Phase::kRegistries : Phase::kLibraries);
                }
                return;
            case Kind::kPrivate:
                // Belongs to the library loaded last, before the next one starts and before the
                // first registry entry. For the final library the phase is already kRegistries.
                // Testing mNext > 0 first keeps mNext - 1 from wrapping around.
                if (!mLoading && mNext > 0 && m.library == mNext - 1 && mRun.entries.empty() &&
                    (mPhase == Phase::kLibraries || mPhase == Phase::kRegistries)) {
                    addPrivate(m);
                }
                return;
            case Kind::kEntry:
                // The answer to the find comes after the registries, so entries arriving later are
                // not counted.
                if (mPhase == Phase::kRegistries && !mRun.found && mRun.findException.empty()) {
                    addEntry(m);
                }
                return;
            case Kind::kFound:
            case Kind::kException:
                if (mPhase == Phase::kRegistries && mFind && !mRun.found &&
                    mRun.findException.empty()) {
                    // The first answer stands: the condition above lets neither a second "found"
                    // nor a later exception replace it.
                    if (m.kind == Kind::kFound) {
                        mRun.found = m.flag;
                    } else {
                        mRun.findException = m.text;
                    }
                } else if (m.kind == Kind::kException && mUncaught.empty()) {
                    mUncaught = m.text;  // thrown out of an initialiser or a destructor
                }
                return;
            case Kind::kUnloading:
                // Libraries are closed from the last to the first, so indices must fall: of three
                // libraries, 2 then 0 is accepted, but 1 after 0 is not. A library that failed to
                // load has nothing to close and is refused.
                if ((mPhase == Phase::kRegistries || mPhase == Phase::kUnloading) &&
                    answerComplete() && m.library < mUnloadedFrom && mRun.libraries[m.library] &&
                    mRun.libraries[m.library]->error.empty()) {
                    // Only the first closing restarts the clock, so all libraries together must
                    // close within one timeout.
                    if (mPhase == Phase::kRegistries) enter(Phase::kUnloading);
                    mRun.answered = true;
                    mRun.unloading = m.library;
                    mUnloadedFrom = m.library;
                }
                return;
            case Kind::kSignal:
                // The first signal counts; a later one may only be a consequence of it. The owner
                // is recorded only when the signal was raised outside the main thread.
                if (!mSignal) {
                    mSignal = m.signal;
                    if (!m.flag) mRun.otherThread = m.owner;
                }
                return;
            case Kind::kDone:
                // The phase shows that every library was reported as loaded or failed;
                // answerComplete() shows that a requested find was answered. A "done" before that
                // does not end the report.
                if ((mPhase == Phase::kRegistries || mPhase == Phase::kUnloading) &&
                    answerComplete()) {
                    mRun.answered = true;
                    mRun.unloading.reset();
                    // Sets the phase without enter(), so the deadline stays: the host must exit
                    // within what is left of its last step's time.
                    mPhase = Phase::kDone;
                }
                return;
        }
    }

    // Without a find there is nothing to wait for; otherwise either a result or the exception of
    // the factory will do.
    bool answerComplete() const { return !mFind || mRun.found || !mRun.findException.empty(); }

    // Entries are grouped by family and by whether the copy is exported, so a library with both an
    // exported and a hidden registry of one family gets two groups. Names outside the family list
    // are dropped before a group is made for them.
    void addPrivate(const HostMessage& m) {
        std::vector<HostLibrary::Copy>& copies = mRun.libraries[m.library]->privateRegistries;
        auto it = std::find_if(copies.begin(), copies.end(), [&](const HostLibrary::Copy& copy) {
            return copy.family == m.family && copy.exported == m.flag;
        });
        if (familyOf(m.family) == kNoFamily) return;
        if (it == copies.end()) it = copies.insert(copies.end(), {m.family, m.flag, {}});
        it->entries.push_back(m.entry);
    }

    // Entries come family by family, each from position 0 on.
    void addEntry(const HostMessage& m) {
        // Families may only rise in index, and positions must run without a gap. After positions 0
        // and 1 of one family, only its position 2 or position 0 of a higher family is accepted;
        // going back to an earlier family is not.
        const std::size_t family = familyOf(m.family);
        if (family == kNoFamily || (m.owner && *m.owner >= mCount)) return;
        if (family != mFamily) {
            if (mFamily != kNoFamily && family < mFamily) return;
            mFamily = family;
            mPosition = 0;
        }
        if (m.entry.entry.position != mPosition) return;
        ++mPosition;
        mRun.entries.push_back(HostEntry{m.family, m.entry, m.owner, m.flag});
    }

    // No real index can reach this value, so it also marks that no family has been seen yet.
    static constexpr std::size_t kNoFamily = SIZE_MAX;
    static std::size_t familyOf(const std::string& name) {
        return familyIndex(name).value_or(kNoFamily);
    }

    HostRun& mRun;
    std::uint64_t mKey;
    std::size_t mCount;
    bool mFind;
    std::chrono::milliseconds mTimeout;
    Clock::time_point mDeadline;
    Phase mPhase = Phase::kVersion;
    // The library whose "loading" is due next, which is also how many have finished loading or
    // failed.
    std::size_t mNext = 0;
    // Set from "loading" to "loaded". If the host ends in between, this is the library it ended
    // in.
    std::optional<std::size_t> mLoading;
    // One past the highest index that may still be closed; starts at the library count.
    std::size_t mUnloadedFrom;
    std::size_t mFamily = kNoFamily;
    std::size_t mPosition = 0;
    std::optional<int> mSignal;
    std::string mUncaught;
};

// Splits what the host writes into lines of at most kMaxReportLine; a longer one is refused.
class LineReader {
public:
    // False once a line was too long.
    bool add(const char* data, std::size_t size, ReportReader& reader) {
        while (size > 0) {
            const char* end = static_cast<const char*>(std::memchr(data, '\n', size));
            const std::size_t part = end != nullptr ? static_cast<std::size_t>(end - data) : size;
            // The limit counts what earlier calls left in mLine as well, so a long line cannot
            // slip through in small pieces. After false the caller must add nothing more, as the
            // unfinished line is still held.
            if (mLine.size() + part > kMaxReportLine) return false;
            mLine.append(data, part);
            // A line without its break waits here for the next piece. If none comes, it is never
            // passed on, so a message cut off by the host's death is not read as whole.
            if (end == nullptr) return true;
            reader.take(mLine);
            mLine.clear();
            data += part + 1;
            size -= part + 1;
        }
        return true;
    }

private:
    std::string mLine;
};

// The parts of the host's start that need no allocation after fork().
struct Start {
    // The argument lists below point into these strings, which must not change once the pointers
    // are taken.
    std::vector<std::string> args;
    std::vector<char*> argv;
    std::vector<char*> envp;  // ours, and the hosts' mark
    std::vector<std::string> emulatedArgs;
    std::vector<char*> emulatedArgv;
};

// Returns pointers into the strings themselves, ended by the null that exec requires. Adding to or
// destroying `strings` afterwards would leave them dangling.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> list;
    list.reserve(strings.size() + 1);
    for (std::string& s : strings) list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

// Four bytes are far below the size up to which pipe writes are indivisible, so a number arrives
// whole. The result is ignored because there is nobody else to tell.
void writeInt(int fd, int value) {
    (void)!write(fd, &value, sizeof(value));
}

// The keeper's child: the host. Only async-signal-safe calls.
[[noreturn]] void execHost(const Start& start, int requestFd, int reportFd, int outputFd,
                           bool quiet, int execErrorFd) {
    // A process group of its own lets run() kill the host together with what the plug-ins forked.
    setpgid(0, 0);
    // The keeper's own setting is not inherited across fork(), so it is made again here: when the
    // keeper dies, so does the host.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // Ignored signals stay ignored across exec, and the keeper ignores nearly all of them. Without
    // this reset, a plug-in that raises SIGTERM, for instance, would not end the host.
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Out of the way of the descriptors they are copied to.
    const int request = fcntl(requestFd, F_DUPFD, kReportFd + 1);
    const int report = fcntl(reportFd, F_DUPFD, kReportFd + 1);
    const int output = outputFd >= 0 ? fcntl(outputFd, F_DUPFD, kReportFd + 1) : -1;
    // The sources were copied above 4 first because one of them may already be 3 or 4: if the
    // report pipe were 3, copying the request there would destroy it. dup2() also clears
    // close-on-exec, so the two targets survive exec.
    dup2(request, kRequestFd);
    dup2(report, kReportFd);
    if (quiet) {
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
    } else {
        // Output the plug-ins print goes to the tool's error stream, so it does not mix with what
        // the tool itself writes to its standard output.
        dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    // Nothing of the tool's caller reaches the plug-ins but the standard three.
    if (close_range(kReportFd + 1, ~0U, 0) != 0) {
        for (int fd = kReportFd + 1; fd < 4096; ++fd) close(fd);
    }
    execve(start.argv[0], start.argv.data(), start.envp.data());
    // ENOEXEC means the kernel does not know the file's format, so the emulator is searched for in
    // PATH and given the host's path and arguments. Other errors would not be cured by it.
    if (errno == ENOEXEC && kEmulator[0] != '\0') {
        execvpe(kEmulator, start.emulatedArgv.data(), start.envp.data());
    }
    writeInt(execErrorFd, errno);
    // _exit() skips the exit handlers and stream buffers copied from the tool, which would
    // otherwise run or be written a second time.
    _exit(127);
}

// The keeper: the host's parent, which ignores every signal it can, so that a plug-in that
// signals its host's parent does not end it, and says the host's pid and its end on `statusFd`.
[[noreturn]] void keep(const Start& start, pid_t tool, int requestFd, int reportFd, int outputFd,
                       bool quiet, int statusFd, int execErrorFd) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The tool may have ended before the line above took effect, and then no signal would ever
    // come. A changed parent reveals that case.
    if (getppid() != tool) _exit(1);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        // Ignoring SIGCHLD would let the kernel reap the host by itself, and waitpid() could no
        // longer give its status.
        if (signal != SIGCHLD) sigaction(signal, &ignore, nullptr);
    }
    const pid_t host = fork();
    if (host == 0) execHost(start, requestFd, reportFd, outputFd, quiet, execErrorFd);
    close(execErrorFd);
    close(reportFd);
    // Ends without having sent a pid, which run() sees as a status pipe that closes empty.
    if (host < 0) _exit(1);
    // Done by both parent and child, since either may run first: the group exists before the tool
    // learns the pid and may want to kill it.
    setpgid(host, host);
    // The order is the protocol: run() takes the first number for the pid and the second for the
    // wait status.
    writeInt(statusFd, host);
    int status = 0;
    while (waitpid(host, &status, 0) < 0 && errno == EINTR) {
    }
    writeInt(statusFd, status);
    _exit(0);
}

// The environment entry every host of this process is started with, and every process a plug-in
// forks inherits: "ZEVCAM_PLUGIN_HOST_OF=<pid>.<random>".
const char* hostMark() {
    // Made once per process, so one mark finds the leftovers of every run. The pid and the random
    // part keep another tool running at the same time out of it. run() asks for it before fork(),
    // so the child does not have to build it.
    static const std::string mark = [] {
        std::uint64_t random = 0;
        if (getrandom(&random, sizeof(random), 0) != sizeof(random)) {
            random = static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
        }
        char text[96];
        std::snprintf(text, sizeof(text), "ZEVCAM_PLUGIN_HOST_OF=%d.%016llx",
                      static_cast<int>(getpid()), static_cast<unsigned long long>(random));
        return std::string(text);
    }();
    return mark.c_str();
}

// Up to `limit` bytes of a file of /proc; empty when it cannot be read.
constexpr std::size_t kMaxEnvironment = std::size_t{1} << 20;
std::string fileText(const std::string& path, std::size_t limit) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char chunk[4096];
    // The limit is checked between chunks, so the result may exceed it: with 512, a first chunk of
    // up to 4096 bytes is still kept whole.
    while (text.size() < limit) {
        const ssize_t got = read(fd, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return text;
}

// Gives a phrase that follows the name of whoever is blamed. The status for a lost report pipe has
// to be tested before the general exit case, which would report it as a bare number.
std::string describeEnd(int status) {
    if (WIFSIGNALED(status)) return "was killed by " + signalName(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) == kHostReportLost) {
        return "closed the plug-in host's report pipe";
    }
    if (WIFEXITED(status)) {
        return "ended the process (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    return "stopped";
}

}  // namespace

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
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        case SIGPIPE:
            return "SIGPIPE";
        default:
            return "signal " + std::to_string(signal);
    }
}

void HostSupervisor::adoptOrphans() {
    // Not everywhere (an emulator may refuse it): the hosts' environment marks them too.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

// Kills every child of this process, whoever started it, and every process carrying the hosts'
// mark. It must not run beside run(), whose keeper is such a child, nor while another child is
// still wanted.
void HostSupervisor::endOrphans() {
    // The nulls on both sides make the search match a whole environment entry and not part of a
    // longer one. The text searched gets a null at each end as well, so its first and last entries
    // can match.
    const std::string mark = '\0' + std::string(hostMark()) + '\0';
    // Each round ends the processes there are; the children of those come to this one then.
    for (int round = 0; round < 64; ++round) {
        std::vector<pid_t> found;
        if (DIR* proc = opendir("/proc")) {
            const pid_t self = getpid();
            while (const dirent* item = readdir(proc)) {
                char* end = nullptr;
                const long pid = std::strtol(item->d_name, &end, 10);
                // /proc also holds entries that are no processes; a name that is not entirely a
                // positive number is skipped, and so is this process.
                if (*end != '\0' || pid <= 0 || pid == self) continue;
                const std::string folder = "/proc/" + std::string(item->d_name);
                const std::string stat = fileText(folder + "/stat", 512);
                // "pid (comm) state ppid ...": comm may hold anything but its last ')'.
                const size_t close = stat.rfind(')');
                long parent = 0;
                char state = 0;
                const bool child =
                    close != std::string::npos &&
                    std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) == 2 &&
                    parent == self;
                // One that left for a session of its own where no process adopts orphans.
                const bool marked =
                    !child &&
                    ('\0' + fileText(folder + "/environ", kMaxEnvironment) + '\0').find(mark) !=
                        std::string::npos;
                if (child || marked) found.push_back(static_cast<pid_t>(pid));
            }
            closedir(proc);
        }
        // A round that finds nothing is the normal end; the limit of 64 rounds stops the loop when
        // processes keep forking.
        if (found.empty()) break;
        // All are killed before the first is waited for, so the others do not go on running and
        // forking meanwhile.
        for (const pid_t pid : found) kill(pid, SIGKILL);
        for (const pid_t pid : found) {
            // For a process that is not a child, waitpid() fails at once and the loop ends without
            // waiting.
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        // Those that are not this process's children end in their own time.
        if (round > 0) usleep(1000);
    }
}

// Returns when the host has ended or been stopped, with the keeper reaped. startFailure is set
// when the host itself could not be started or understood; otherwise the result is either
// completed or carries a cause.
HostRun HostSupervisor::run(const std::string& host, const HostRequest& request, bool quiet) const {
    HostRun run;
    auto fail = [&run, &host](const char* why) {
        run.startFailure = "cannot start the plug-in host " + host + ": " + why;
        return run;
    };
    // Everything exec needs is built before fork(). If the tool has other threads, one may hold
    // the allocator's lock at that moment, and an allocation in the child would then hang.
    Start start;
    start.args = {host, "--request-fd", std::to_string(kRequestFd), "--report-fd",
                  std::to_string(kReportFd)};
    start.emulatedArgs = {kEmulator};
    start.emulatedArgs.insert(start.emulatedArgs.end(), start.args.begin(), start.args.end());
    start.argv = pointers(start.args);
    start.emulatedArgv = pointers(start.emulatedArgs);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        start.envp.push_back(*entry);
    }
    start.envp.push_back(const_cast<char*>(hostMark()));
    start.envp.push_back(nullptr);

    HostRequest keyed = request;
    // Replaces whatever key the caller's request had, on a copy. When the random source fails, the
    // clock mixed with the pid still gives different runs different keys.
    if (getrandom(&keyed.key, sizeof(keyed.key), 0) != sizeof(keyed.key)) {
        keyed.key = static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()) ^
                    static_cast<std::uint64_t>(getpid());
    }
    const Fd requestFd(requestFile(keyed));
    if (requestFd.get() < 0) return fail(std::strerror(errno));
    Fd reportRead, reportWrite, statusRead, statusWrite, execRead, execWrite;
    if (!makePipe(reportRead, reportWrite) || !makePipe(statusRead, statusWrite) ||
        !makePipe(execRead, execWrite)) {
        return fail(std::strerror(errno));
    }
    const Fd output(quiet ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1);
    const pid_t tool = getpid();
    const pid_t keeper = fork();
    // keep() does not return, so the child never reaches the code below or the destructors of the
    // parent's objects.
    if (keeper == 0) {
        keep(start, tool, requestFd.get(), reportWrite.get(), output.get(), quiet,
             statusWrite.get(), execWrite.get());
    }
    if (keeper < 0) return fail(std::strerror(errno));
    // The tool must give up its own write ends. While it held them, the pipes would never report
    // their end, and a keeper that died could not be noticed.
    reportWrite.reset();
    statusWrite.reset();
    execWrite.reset();

    ReportReader reader(run, keyed.key, request.libraries.size(), request.findFamily.has_value(),
                        mTimeout);
    LineReader lines;
    // Reading goes on until the pipe is empty; a blocking read would wait there past the deadline.
    fcntl(reportRead.get(), F_SETFL, O_NONBLOCK);
    pid_t hostPid = -1;
    std::optional<int> hostStatus;
    bool keeperGone = false;
    bool timedOut = false;
    bool overlong = false;
    // Eight bytes for the pid and the wait status, filled by count because one read may bring one
    // number or both.
    int statusBytes[2] = {0, 0};
    size_t statusGot = 0;
    bool reportOpen = true;
    // Stops at the limit, at an empty pipe or at its end. Once a line was too long, the remaining
    // bytes are read but no longer interpreted.
    auto readReport = [&](std::size_t limit) {
        char chunk[16384];
        for (std::size_t total = 0; reportOpen && total < limit;) {
            const ssize_t got = read(reportRead.get(), chunk, sizeof(chunk));
            if (got < 0 && errno == EINTR) continue;
            if (got == 0) reportOpen = false;
            if (got <= 0) return;
            total += static_cast<std::size_t>(got);
            if (!overlong && !lines.add(chunk, static_cast<std::size_t>(got), reader)) {
                overlong = true;
            }
        }
    };
    auto stopHost = [&] {
        // The check matters: with hostPid still -1, the second call would be kill(-1), which
        // signals every process the user may signal. The group is killed first, then the host
        // itself in case it left the group.
        if (hostPid > 0) kill(-hostPid, SIGKILL);
        if (hostPid > 0) kill(hostPid, SIGKILL);
    };
    bool stopping = false;
    Clock::time_point stopDeadline{};
    while (!hostStatus && !keeperGone) {
        const Clock::time_point now = Clock::now();
        // Stopping happens once and allows five seconds for the keeper to report the host's end.
        // An overlong line is not counted as a timeout, so the cause given later stays the right
        // one.
        if (!stopping && (now >= reader.deadline() || overlong)) {
            timedOut = !overlong;
            stopping = true;
            stopDeadline = now + std::chrono::seconds(5);
            stopHost();
        }
        if (stopping && now >= stopDeadline) {
            kill(keeper, SIGKILL);  // stopped by a plug-in: it can say nothing more
        }
        const auto until = stopping ? stopDeadline : reader.deadline();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        // poll() skips negative descriptors. A closed report pipe would otherwise be ready on
        // every call and keep the loop spinning.
        pollfd fds[2] = {{statusRead.get(), POLLIN, 0},
                         {reportOpen && !overlong ? reportRead.get() : -1, POLLIN, 0}};
        // The cast above drops fractions, so 0.4 ms left becomes 0; adding 1 makes poll() wait a
        // moment and not return at once. While stopping, the clock is looked at every 100 ms or
        // sooner.
        const int ready = poll(
            fds, 2,
            static_cast<int>(std::clamp<long long>(left.count() + 1, 1, stopping ? 100 : INT_MAX)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        // Bounded, so a host that writes without pause cannot keep the loop from checking its
        // deadline.
        if (fds[1].revents != 0 && !overlong) readReport(kReadPerWakeUp);
        if (fds[0].revents != 0) {
            const ssize_t got =
                read(statusRead.get(), reinterpret_cast<char*>(statusBytes) + statusGot,
                     sizeof(statusBytes) - statusGot);
            if (got < 0 && errno == EINTR) continue;
            // The pipe closed before the second number came: the keeper died without saying how
            // the host ended.
            if (got <= 0) {
                keeperGone = true;
                break;
            }
            statusGot += static_cast<size_t>(got);
            if (statusGot >= sizeof(int) && hostPid < 0) hostPid = statusBytes[0];
            if (statusGot == sizeof(statusBytes)) hostStatus = statusBytes[1];
        }
    }
    // What the host wrote before it ended; a descendant that writes on gets a bounded share.
    if (!overlong) readReport(kMaxDrain);
    // Needed after a normal end too, because processes forked by plug-ins may still be running in
    // the host's group.
    stopHost();
    int keeperStatus = 0;
    while (waitpid(keeper, &keeperStatus, 0) < 0 && errno == EINTR) {
    }
    if (hostPid < 0) {
        // The keeper ended before the host started: the host's exec failed or it could not fork.
        int failure = 0;
        if (read(execRead.get(), &failure, sizeof(failure)) == sizeof(failure)) {
            return fail(std::strerror(failure));
        }
        return fail("its keeper process ended");
    }
    {
        int failure = 0;
        if (read(execRead.get(), &failure, sizeof(failure)) == sizeof(failure)) {
            return fail(std::strerror(failure));
        }
    }
    // The host's own reason for not starting is more exact than what could be derived from its
    // end, so it goes first.
    if (!run.startFailure.empty()) return run;
    // A timeout here comes before any plug-in code ran, so it is a failure to start and blames no
    // library. Later timeouts become a cause below.
    if (timedOut && reader.starting()) {
        char seconds[64];
        std::snprintf(seconds, sizeof(seconds), "%g",
                      std::chrono::duration<double>(reader.startTimeout()).count());
        run.startFailure = "the plug-in host " + host + " did not start within " + seconds + " s";
        return run;
    }
    if (!reader.versionSeen()) {
        run.startFailure =
            "the plug-in host " + host + " is not of " + std::string(kHostProtocolVersion);
        // A clean exit without a version line means the program speaks another protocol. Any other
        // end is described, since it may have failed before it could speak.
        if (hostStatus && !(WIFEXITED(*hostStatus) && WEXITSTATUS(*hostStatus) == 0)) {
            run.startFailure = "the plug-in host " + host + " " + describeEnd(*hostStatus) +
                               " before it said anything";
        }
        return run;
    }
    // Both are needed: a host that says "done" and then crashes while exiting has not completed,
    // though its answers are kept.
    run.completed =
        reader.done() && hostStatus && WIFEXITED(*hostStatus) && WEXITSTATUS(*hostStatus) == 0;
    if (run.completed) return run;
    run.loading = reader.loading();
    if (reader.done()) run.answered = true;
    char seconds[64];
    std::snprintf(seconds, sizeof(seconds), "%g", std::chrono::duration<double>(mTimeout).count());
    // The order matters. An overlong line or a timeout made the tool kill the host itself, so the
    // wait status would only show that SIGKILL. An uncaught exception normally ends in SIGABRT, so
    // it is named before the signal it led to. The host's own signal message goes before the wait
    // status, which is the last source.
    if (overlong) {
        run.cause = "wrote a line of more than " + std::to_string(kMaxReportLine >> 20) +
                    " MiB to the tool's report pipe (stopped)";
    } else if (timedOut) {
        run.cause = std::string("did not return within ") + seconds + " s (stopped)";
    } else if (!reader.uncaught().empty()) {
        run.cause = "threw an exception it did not catch (" + reader.uncaught() + ")";
    } else if (reader.signal()) {
        run.cause = "was killed by " + signalName(*reader.signal());
    } else if (keeperGone && !hostStatus) {
        run.cause = "killed the plug-in host's parent process";
        // The keeper's wait status tells which signal ended it, if one did.
        if (WIFSIGNALED(keeperStatus)) run.cause += " (" + signalName(WTERMSIG(keeperStatus)) + ")";
    } else if (hostStatus) {
        run.cause = describeEnd(*hostStatus);
    } else {
        run.cause = "stopped";
    }
    return run;
}

}  // namespace zevcam::tool
