// One run of the plug-in host, supervised so that no plug-in it loads can fool or outlive it:
//
// - the host runs in a process group of its own, under a keeper process that ignores every
//   signal it may ignore: a plug-in's kill(0, ...) reaches only the host's group, and its
//   kill(getppid(), ...) the keeper, never the tool; the whole group is ended with the run;
// - the run ends when the host ends (the keeper says so), never on the end of a pipe that a
//   plug-in's child may hold;
// - each step of the host (a library's initialisers, the registries and the lookup, the
//   destructors) has an absolute deadline, set when the host starts the step; no line restarts it;
// - the report is read in the host's order (host_protocol.h): a line out of that order, or after
//   the end, is nobody's and is passed over; a line longer than kMaxReportLine stops the host; a
//   run is complete only when the host said all of it and exited 0 itself.
//
// A plug-in's children that leave the host's group are the caller's to end: endOrphans() ends
// every child process the caller has left, once no run is under way.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/plugins/host_protocol.h"

namespace zevcam::tool {

// What the host said about one library.
struct HostLibrary {
    std::string error;  // why it did not load; empty when it did
    struct Copy {
        std::string family;
        bool exported = false;
        std::vector<LocatedEntry> entries;
    };
    std::vector<Copy> privateRegistries;
};

// An entry as the host reported it, with the library of the run it belongs to.
struct HostEntry {
    std::string family;
    LocatedEntry entry;
    std::optional<std::size_t> owner;  // index into the run's libraries
    bool late = false;                 // added by its library after its initialisers returned
};

struct HostRun {
    std::vector<std::optional<HostLibrary>> libraries;  // per library of the run, once loaded
    std::vector<HostEntry> entries;                     // in family order, then position
    std::optional<bool> found;
    std::string findException;  // what the factory asked threw
    // The host said everything up to the libraries' unloading: the registries and the answer
    // are whole.
    bool answered = false;
    bool completed = false;  // all said, and the host exited 0
    // Where the host was when it ended otherwise.
    std::optional<std::size_t> loading;    // the library whose initialisers were running
    std::optional<std::size_t> unloading;  // the library whose destructors were running
    // A signal raised on another thread than the host's main one, in code of this library.
    std::optional<std::size_t> otherThread;
    std::string cause;         // "was killed by SIGSEGV", "did not return within 1 s (stopped)"
    std::string startFailure;  // the host could not be started, or said why it could not start
};

class HostSupervisor {
public:
    // `timeout`: the longest each step of the host may take.
    explicit HostSupervisor(std::chrono::milliseconds timeout) : mTimeout(timeout) {}

    // Starts the host program `host` on `request` (its standard output and error on ours, or on
    // /dev/null when `quiet`), reads its report and ends it and its process group. Every process
    // of the run that stayed in the host's group has ended when it returns. May run on several
    // threads at once.
    HostRun run(const std::string& host, const HostRequest& request, bool quiet) const;

    // Makes this process the one that the orphaned descendants of its children are given to, so
    // that endOrphans() can end those that left their host's process group. Call before run().
    static void adoptOrphans();
    // Ends every child process left of this process's runs and waits for them; call when no run is
    // under way.
    static void endOrphans();

private:
    std::chrono::milliseconds mTimeout;
};

// "SIGSEGV", "signal 40".
std::string signalName(int signal);

}  // namespace zevcam::tool
