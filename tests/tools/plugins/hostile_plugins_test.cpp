// Plug-ins that try to fool or outlive `plugins list` and `find` (hostile/hostile_plugin.cpp),
// each run through the built tool: the exact exit status, the exact line that reports it, and no
// process of the run alive once the tool has ended. This test adopts the run's orphans (it is
// their subreaper), so a process that outlived the tool is a child of this one afterwards.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_paths.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string hostile(const std::string& name) {
    return std::string(zevcam::test::testPath("ZEVCAM_TEST_HOSTILE_DIR")) + "/libzevcam_hostile_" +
           name + ".so";
}

struct ToolRun {
    int exitStatus = -1;  // -1: did not end by itself
    std::string out;
    std::string err;
    std::vector<pid_t> leftAlive;  // processes of the run alive after the tool ended
    long maxRssKiB = 0;            // the tool's own peak
    double seconds = 0;
};

// A file of /proc, empty when it cannot be read (its process may end while it is read).
std::string procText(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char chunk[4096];
    for (ssize_t got; (got = read(fd, chunk, sizeof(chunk))) > 0;) {
        text.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return text;
}

// Processes alive that are this one's children (orphans of the run come here where adopting them
// works) or carry `mark` in their environment (every process of the run inherits it; where no
// process adopts orphans, as under an emulator, that is how they are found).
std::vector<pid_t> livingChildren(const std::string& mark) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (const dirent* item = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(item->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) continue;
        const std::string text = procText("/proc/" + std::string(item->d_name) + "/stat");
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) != 2 ||
            state == 'Z' || pid == getpid()) {
            continue;
        }
        const std::string variables =
            '\0' + procText("/proc/" + std::string(item->d_name) + "/environ") + '\0';
        if (parent == getpid() || variables.find('\0' + mark + '\0') != std::string::npos) {
            children.push_back(static_cast<pid_t>(pid));
        }
    }
    closedir(proc);
    return children;
}

// Runs the tool with `args` in `folder` (or here), reading its output until it ends.
ToolRun runTool(const std::vector<std::string>& args, const std::string& folder = {}) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::vector<std::string> command{zevcam::test::testPath("ZEVCAM_TEST_TOOL")};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> emulated{ZEVCAM_TEST_EMULATOR};
    emulated.insert(emulated.end(), command.begin(), command.end());
    std::vector<char*> emulatedArgv;
    for (std::string& arg : emulated) emulatedArgv.push_back(arg.data());
    emulatedArgv.push_back(nullptr);
    static int runs = 0;
    std::string mark =
        "ZEVCAM_TEST_HOSTILE_RUN=" + std::to_string(getpid()) + "." + std::to_string(++runs);
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
    envp.push_back(mark.data());
    envp.push_back(nullptr);

    int out[2];
    int err[2];
    EXPECT_EQ(0, pipe2(out, O_CLOEXEC));
    EXPECT_EQ(0, pipe2(err, O_CLOEXEC));
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        if (errno == ENOEXEC && emulatedArgv[0][0] != '\0') {
            execvpe(emulatedArgv[0], emulatedArgv.data(), envp.data());
        }
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    ToolRun run;
    // Read until the tool ends; then only what is there already: a process that outlived it and
    // holds its output must not hold this test.
    int status = 0;
    rusage usage{};
    bool ended = false;
    const auto deadline = start + std::chrono::seconds(90);
    for (bool outOpen = true, errOpen = true; (outOpen || errOpen);) {
        if (!ended && wait4(pid, &status, WNOHANG, &usage) == pid) {
            ended = true;
            run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            run.leftAlive = livingChildren(mark);
        }
        if (!ended && Clock::now() > deadline) {
            kill(pid, SIGKILL);
            continue;
        }
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, ended ? 0 : 20);
        if (ready <= 0) {
            if (ended) break;
            continue;
        }
        char chunk[65536];
        for (int k = 0; k < 2; ++k) {
            if (fds[k].revents == 0) continue;
            const ssize_t got = read(fds[k].fd, chunk, sizeof(chunk));
            if (got <= 0) {
                (k == 0 ? outOpen : errOpen) = false;
            } else {
                (k == 0 ? run.out : run.err).append(chunk, static_cast<size_t>(got));
            }
        }
    }
    if (!ended) {
        wait4(pid, &status, 0, &usage);
        run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        run.leftAlive = livingChildren(mark);
    }
    close(out[0]);
    close(err[0]);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.maxRssKiB = usage.ru_maxrss;
    // Whatever is left is this test's to end.
    for (const pid_t child : run.leftAlive) kill(child, SIGKILL);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return run;
}

bool hasLine(const std::string& text, const std::string& line) {
    size_t at = 0;
    while ((at = text.find(line, at)) != std::string::npos) {
        const bool starts = at == 0 || text[at - 1] == '\n';
        const bool ends = at + line.size() == text.size() || text[at + line.size()] == '\n';
        if (starts && ends) return true;
        ++at;
    }
    return false;
}

struct HostileCase {
    const char* name;
    std::vector<std::string> args;  // {lib:NAME} is the fixture's path
    int exitStatus;
    std::string line;  // on standard error when it starts "zevcam: ", else on standard output
};

std::string expand(const std::string& text) {
    std::string out = text;
    for (size_t at; (at = out.find("{lib:")) != std::string::npos;) {
        const size_t end = out.find('}', at);
        out.replace(at, end - at + 1, hostile(out.substr(at + 5, end - at - 5)));
    }
    return out;
}

TEST(ToolHostilePlugins, NoneFoolsOrOutlivesTheTool) {
    const std::string list = "plugins";
    const std::vector<HostileCase> cases = {
        // A child that outlives its initialiser, in the host's group or in a session of its own:
        // the tool neither waits for it nor leaves it running.
        {"fork", {"list", "--load", "{lib:fork}"}, 0, "{lib:fork}: 1 entry added (Hdr #0)"},
        {"fork_session",
         {"list", "--load", "{lib:fork_session}"},
         0,
         "{lib:fork_session}: 1 entry added (Hdr #0)"},
        // Signals meant for the host's group or its parent never reach the tool.
        {"kill_group",
         {"list", "--load", "{lib:kill_group}"},
         3,
         "zevcam: {lib:kill_group}: its initialiser was killed by SIGTERM"},
        {"kill_parent",
         {"list", "--load", "{lib:kill_parent}"},
         3,
         "zevcam: {lib:kill_parent}: its initialiser killed the plug-in host's parent process "
         "(SIGKILL)"},
        {"term_parent",
         {"list", "--load", "{lib:term_parent}"},
         0,
         "{lib:term_parent}: 1 entry added (Hdr #0)"},
        // Lines the tool knows buy no time: the deadline holds.
        {"deadline",
         {"list", "--timeout", "1", "--load", "{lib:deadline}"},
         3,
         "zevcam: {lib:deadline}: its initialiser did not return within 1 s (stopped)"},
        // A forged end is not the end: the abort after it is reported.
        {"forged_done",
         {"list", "--load", "{lib:forged_done}"},
         3,
         "zevcam: {lib:forged_done}: its initialiser was killed by SIGABRT"},
        // Lines written by a destructor, after the answer, change nothing: no entry matches.
        {"forged_answer",
         {"find", "Hdr", "0x100", "--load", "{lib:forged_answer}"},
         1,
         "Hdr: provider for id 256 (0x100) not found: no entry matches"},
        // Destructors that crash or hang at unload are named as such.
        {"dtor_abort",
         {"list", "--load", "{lib:dtor_abort}"},
         3,
         "zevcam: {lib:dtor_abort}: its destructors were killed by SIGABRT"},
        {"dtor_hang",
         {"list", "--timeout", "1", "--load", "{lib:dtor_hang}"},
         3,
         "zevcam: {lib:dtor_hang}: its destructors did not return within 1 s (stopped)"},
        // A thread's registration after its initialiser returned is its library's, and named.
        {"late_register",
         {"list", "--load", "{lib:late_register}", "--load", "{lib:next}"},
         1,
         "{lib:late_register}: Hdr #0 added late, after its initialisers returned (by a thread of "
         "its own): a lookup made before then does not find it"},
        // A thread's crash after its initialiser returned is blamed on its library, and the next
        // one is still listed.
        {"late_crash",
         {"list", "--load", "{lib:late_crash}", "--load", "{lib:next}"},
         3,
         "zevcam: {lib:late_crash}: a thread it started was killed by SIGSEGV after its "
         "initialisers returned (while {lib:next} was loading)"},
        {"late_crash_next",
         {"list", "--load", "{lib:late_crash}", "--load", "{lib:next}"},
         3,
         "{lib:next}: 1 entry added (Fb #0)"},
        // Lines longer than any report, or with numbers out of range, cost the tool nothing.
        {"huge_line",
         {"list", "--load", "{lib:huge_line}"},
         3,
         "zevcam: {lib:huge_line}: its initialiser wrote a line of more than 1 MiB to the "
         "tool's report pipe (stopped)"},
        {"numbers", {"list", "--load", "{lib:numbers}"}, 0, "{lib:numbers}: 1 entry added (Hdr #0)"},
        // Many providers are listed, one report line each.
        // (in time also in a sanitizer or emulated build).
        {"many",
         {"list", "--timeout", "120", "--load", "{lib:many}"},
         0,
         "{lib:many}: 130000 entries added (Hdr #0-#129999)"},
        // What goes wrong in one loading only is reported whichever is asked for, and fails
        // the run.
        {"global_abort",
         {"list", "--load", "{lib:global_abort}"},
         3,
         "zevcam: {lib:global_abort}: its initialiser was killed by SIGABRT (where libzevcam.so "
         "is global)"},
        {"global_abort_global",
         {"list", "--global", "--load", "{lib:global_abort}"},
         3,
         "zevcam: {lib:global_abort}: its initialiser was killed by SIGABRT"},
        {"global_abort_find",
         {"find", "Hdr", "1", "--load", "{lib:global_abort}"},
         3,
         "zevcam: {lib:global_abort}: its initialiser was killed by SIGABRT (where libzevcam.so "
         "is global)"},
        // A plug-in that closes the report pipe, or whose factory throws, is named for it.
        {"close_all",
         {"list", "--load", "{lib:close_all}"},
         3,
         "zevcam: {lib:close_all}: its initialiser closed the plug-in host's report pipe"},
        {"throwing",
         {"find", "Hdr", "1", "--load", "{lib:throwing}"},
         3,
         "zevcam: the factory asked for the provider threw an exception (std::runtime_error: "
         "boom)"},
    };
    for (const HostileCase& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args{list};
        for (const std::string& arg : row.args) args.push_back(expand(arg));
        const ToolRun run = runTool(args);
        EXPECT_EQ(row.exitStatus, run.exitStatus) << run.out << run.err;
        const std::string line = expand(row.line);
        const bool onError = line.rfind("zevcam: ", 0) == 0;
        EXPECT_TRUE(hasLine(onError ? run.err : run.out, line))
            << "wanted: " << line << "\nstdout:\n"
            << run.out.substr(0, 4000) << "\nstderr:\n"
            << run.err.substr(0, 4000);
        EXPECT_TRUE(run.leftAlive.empty()) << run.leftAlive.size() << " processes left alive";
        // The tool holds a bounded part of what a plug-in writes (16 MiB cost 1.28 GB once).
        if (std::string(row.name) == "huge_line") {
            EXPECT_LT(run.maxRssKiB, 256 * 1024);
        }
    }
}

// A plug-in that changes the working folder, the file mode mask and the environment changes
// nothing for the libraries after it: a relative --load still names the file it named.
TEST(ToolHostilePlugins, ChangedFolderLeavesRelativePathsAlone) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zevcam-hostile-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(hostile("numbers"), folder / "relative.so",
                               std::filesystem::copy_options::overwrite_existing);
    const ToolRun run = runTool(
        {"plugins", "list", "--load", hostile("chdir"), "--load", "relative.so"}, folder.string());
    EXPECT_EQ(0, run.exitStatus) << run.out << run.err;
    EXPECT_TRUE(hasLine(run.out, "relative.so: 1 entry added (Hdr #1)")) << run.out << run.err;
    EXPECT_TRUE(run.leftAlive.empty());
    std::filesystem::remove_all(folder);
}

// 20,000 properties (a dump the tool accepts) reach the host, and every library is loaded.
TEST(ToolHostilePlugins, ManyPropertiesReachTheHost) {
    const std::filesystem::path dump =
        std::filesystem::temp_directory_path() / ("zevcam-props-" + std::to_string(getpid()));
    {
        std::ofstream file(dump);
        for (int i = 0; i < 20000; ++i) {
            file << "[vendor.test.p" << i << "]: [" << std::string(80, 'v') << "]\n";
        }
        file << "[vendor.debug.camera.zev.plugin.debug.level]: [0]\n";
    }
    const ToolRun run = runTool({"--props-from", dump.string(), "plugins", "find", "Hdr", "1",
                                 "--load", hostile("numbers")});
    EXPECT_EQ(0, run.exitStatus) << run.out << run.err;
    EXPECT_TRUE(hasLine(run.out,
                        "Hdr: provider for id 1 (0x1) found: entry #0 (id 0x1, (anonymous "
                        "namespace)::makeProvider() in libzevcam_hostile_numbers.so) answered and "
                        "its factory created the provider"))
        << run.out << run.err;
    std::filesystem::remove(dump);
}

}  // namespace
