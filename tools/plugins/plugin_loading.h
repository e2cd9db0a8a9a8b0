// Loading plug-in libraries for `plugins list` and `find`, always in a child process, the plug-in
// host (zevcam-plugin-host, installed beside the tool), never in the tool: a plug-in whose
// initialiser crashes, aborts, hangs, exits, forks or signals takes only the host down
// (host_supervisor.h), and the tool reports it and goes on with the other libraries.
//
// Two loadings: as a camera process loads plug-ins (the default: a process that does not link
// libzevcam.so dlopen()s a HAL RTLD_LOCAL, which links libzevcam.so and dlopen()s each plug-in
// RTLD_LOCAL), and as an executable that links libzevcam.so loads them (libzevcam.so in the global
// scope). When libraries are given both run, side by side, so that a library whose registrations
// reach libzevcam.so in one and not in the other can be named.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/plugins/host_protocol.h"

namespace zevcam::tool {

enum class Loading {
    kCamera,  // a HAL dlopen()ed RTLD_LOCAL by a process without libzevcam.so
    kGlobal,  // libzevcam.so in the global scope, as an executable that links it has it
};

struct LoadRequest {
    std::vector<std::string> libraries;  // a name without '/' is a file in the current folder
    Loading loading = Loading::kCamera;
    // The longest a library's initialisers, the lookups afterwards, or the destructors may take.
    std::chrono::milliseconds timeout{10000};
    // For `find`: the family and id to ask for once everything is loaded.
    std::optional<std::string> findFamily;
    std::uint64_t findId = 0;
};

struct FamilyRegistry {
    std::string family;
    std::vector<LocatedEntry> entries;
    // The entries as the matching rule's analysis takes them.
    std::vector<RegistryEntry> plainEntries() const;
};

struct PrivateCopy {
    std::string family;
    bool exported = false;
    std::vector<LocatedEntry> entries;
};

// What loading one library did, or why it did not.
struct LibraryLoad {
    std::string path;      // as given
    std::string realPath;  // the file, resolved before anything was loaded; empty if none
    std::string error;     // empty when it loaded
    // The earlier library of the request that is the same file: this one was not loaded again.
    std::optional<std::size_t> sameAs;
    std::vector<std::vector<std::size_t>> added;  // per family, the positions it added
    // Per family, the positions among `added` that it added after its initialisers returned.
    std::vector<std::vector<std::size_t>> late;
    std::vector<PrivateCopy> privateRegistries;
    bool loaded() const { return error.empty() && !sameAs; }
    std::size_t addedCount() const;
};

// What one loading did.
struct LoadingReport {
    Loading loading = Loading::kCamera;
    std::vector<LibraryLoad> libraries;    // one per requested library, in order
    std::vector<FamilyRegistry> families;  // the twelve, once the libraries were loaded
    std::optional<bool> found;             // for a find
    // Why the host failed outside any library's initialisers ("the plug-in host was killed by
    // SIGSEGV while asking for the provider"); empty when it did not.
    std::string failure;
};

// A library whose registrations reached libzevcam.so in one loading and not in the other.
struct LoadingDisagreement {
    std::size_t library;          // index into the request's libraries
    std::size_t cameraAdded = 0;  // entries it added as a camera process loads it
    std::size_t globalAdded = 0;  // entries it added with libzevcam.so global
};

struct LoadResult {
    LoadingReport report;                // the loading asked for
    std::optional<LoadingReport> other;  // the other one, when libraries were given
    std::vector<LoadingDisagreement> disagreements;
    // In either loading, a library that could not be loaded or whose initialisers or destructors
    // did not return, or a failure.
    bool failed() const;
    // Libraries were given and not one of them loaded: there is nothing to report on.
    bool noneLoaded() const;
};

// Loads the request's libraries in the plug-in host, both ways at once. Properties of the host
// store and the tool's verbosity are passed on; the log lines of the loading asked for reach
// standard error, the other loading's are dropped. No process of the hosts' is left when it
// returns.
LoadResult loadPlugins(const LoadRequest& request);

// "as a camera process loads it", "where libzevcam.so is global".
const char* loadingName(Loading loading);

}  // namespace zevcam::tool
