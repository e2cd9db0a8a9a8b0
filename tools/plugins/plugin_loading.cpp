/*
 * Loads plug-in libraries through a separate host process and turns the host's answers into
 * reports. loadPlugins resolves the paths once, then has runLoading carry out the requested
 * loading on the calling thread and the opposite one on a second thread, both from the same
 * resolved list. When a library brings the host down, runLoading records the blame and starts a
 * new host without it. Once both loadings have ended, libraries that loaded both ways but added
 * different numbers of entries are listed as disagreements.
 */
#include "tools/plugins/plugin_loading.h"

#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>
#include <utility>

#include "tools/cli/report.h"
#include "tools/plugins/elf_reader.h"
#include "tools/plugins/framework_symbols.h"
#include "tools/plugins/host_supervisor.h"
#include <host_properties/property_dump.h>

namespace zevcam::tool {
namespace {

constexpr char kHostName[] = "zevcam-plugin-host";

// A loader's "...: undefined symbol: _ZN6zevcam..." with the symbol demangled, and where to look.
std::string explainLoadError(const std::string& path, const std::string& error) {
    constexpr std::string_view kUndefined = "undefined symbol: ";
    const size_t at = error.find(kUndefined);
    if (at == std::string::npos) return error;
    const size_t start = at + kUndefined.size();
    size_t end = start;
    while (end < error.size() && error[end] != ' ' && error[end] != ',' && error[end] != '\n') {
        ++end;
    }
    const std::string symbol = error.substr(start, end - start);
    std::string text = error.substr(0, start) + demangle(symbol) + error.substr(end);
    return text + " (zevcam plugins check " + path + " says why)";
}

// One library as the runs see it: its place in the request and the file to load.
struct Pending {
    // Place in the request, not in the host's list: the two part ways once a library is
    // unresolved, repeated or dropped, so results are mapped back through this.
    std::size_t index;
    std::string file;
};

// Leaves the error empty when the host reported none, which is what loaded() tests. Private
// registries are appended, so the caller clears them first.
void takeLibrary(const HostLibrary& said, LibraryLoad& library) {
    // The host names the file it loaded; the report names it as it was given.
    std::string why = said.error;
    const std::string loaded = "cannot load " + library.realPath + ": ";
    if (why.rfind(loaded, 0) == 0) why.erase(0, loaded.size());
    library.error =
        why.empty() ? ""
                    : "cannot load " + library.path + ": " + explainLoadError(library.path, why);
    for (const HostLibrary::Copy& copy : said.privateRegistries) {
        library.privateRegistries.push_back({copy.family, copy.exported, copy.entries});
    }
}

// The registries the run reported, every family whether it has entries or not, with each entry
// credited to the library it belongs to.
void takeRegistries(const HostRun& run, const std::vector<Pending>& order, LoadingReport& report) {
    report.families.clear();
    for (const char* name : kFamilyNames) report.families.push_back({name, {}});
    for (LibraryLoad& library : report.libraries) {
        library.added.assign(kFamilyNames.size(), {});
        library.late.assign(kFamilyNames.size(), {});
    }
    for (const HostEntry& entry : run.entries) {
        const std::size_t family = *familyIndex(entry.family);
        report.families[family].entries.push_back(entry.entry);
        if (!entry.owner) continue;
        // The owner is a place in this run's order. With library 1 of three dropped, order holds
        // request libraries 0 and 2, so owner 1 means request library 2.
        LibraryLoad& library = report.libraries[order[*entry.owner].index];
        library.added[family].push_back(entry.entry.entry.position);
        if (entry.late) library.late[family].push_back(entry.entry.entry.position);
    }
}

// Repeats the host run until it answers or fails with no library to blame. A repeat leaves out at
// least the culprit, so n libraries take at most n + 1 runs. The host request comes by value
// because the two threads running this change their own copies.
LoadingReport runLoading(Loading loading, const LoadRequest& request, HostRequest hostRequest,
                         bool quiet, const std::vector<LibraryLoad>& resolved) {
    LoadingReport report;
    report.loading = loading;
    report.libraries = resolved;
    hostRequest.global = loading == Loading::kGlobal;
    if (quiet) hostRequest.verbosity = static_cast<int>(Verbosity::kQuiet);

    std::vector<Pending> pending;
    for (std::size_t i = 0; i < resolved.size(); ++i) {
        if (resolved[i].loaded()) pending.push_back({i, resolved[i].realPath});
    }
    const HostSupervisor supervisor(request.timeout);
    const std::string host = programFolder() + kHostName;
    std::vector<Pending> loadedSoFar;
    for (;;) {
        // Survivors go first, then those not reached, which keeps the request's order. Place k
        // here is also place k in the host's request, in run.libraries and in the places the run
        // reports.
        std::vector<Pending> order = loadedSoFar;
        order.insert(order.end(), pending.begin(), pending.end());
        hostRequest.libraries.clear();
        for (const Pending& library : order) hostRequest.libraries.push_back(library.file);
        const HostRun run = supervisor.run(host, hostRequest, quiet);
        if (!run.startFailure.empty()) {
            report.failure = run.startFailure;
            return report;
        }
        for (std::size_t k = 0; k < order.size(); ++k) {
            LibraryLoad& library = report.libraries[order[k].index];
            // A library in this run may carry a result from the run before, which a fresh host
            // makes stale. Libraries dropped earlier are not in order, so their errors stay.
            library.error.clear();
            library.privateRegistries.clear();
            if (run.libraries[k]) takeLibrary(*run.libraries[k], library);
        }
        if (run.answered) {
            takeRegistries(run, order, report);
            report.found = run.found;
            if (!run.findException.empty()) {
                report.found.reset();
                report.failure = "the factory asked for the provider threw an exception (" +
                                 run.findException + ")";
            }
            // A failure in a destructor comes after the answer: the registries read above are
            // kept, the library gets the error, and no new run is needed.
            if (!run.completed && run.unloading) {
                LibraryLoad& library = report.libraries[order[*run.unloading].index];
                // Destructors are many: "were killed by SIGABRT".
                const bool was = run.cause.rfind("was ", 0) == 0;
                library.error = library.path + ": its destructors " +
                                (was ? "were " + run.cause.substr(4) : run.cause);
            } else if (!run.completed) {
                report.failure =
                    "the plug-in host " + run.cause + " after it unloaded the libraries";
            }
            return report;
        }
        // Which library to blame: one whose thread crashed after its initialisers returned,
        // else the one whose initialisers were running.
        std::optional<std::size_t> culprit = run.loading;
        std::string what;
        if (run.otherThread && run.otherThread != run.loading) {
            culprit = run.otherThread;
            what = ": a thread it started " + run.cause + " after its initialisers returned";
            if (run.loading) {
                what +=
                    " (while " + report.libraries[order[*run.loading].index].path + " was loading)";
            }
        } else if (run.loading) {
            what = ": its initialiser " + run.cause;
        }
        // With no library to leave out, another run would repeat this one, so the failure is put
        // down to the host as a whole.
        if (!culprit || *culprit >= order.size()) {
            report.failure = "the plug-in host " + run.cause +
                             (request.findFamily ? " while asking for the provider"
                                                 : " while reading the registries");
            return report;
        }
        LibraryLoad& failed = report.libraries[order[*culprit].index];
        failed.error = failed.path + what;
        failed.privateRegistries.clear();
        // Again without the culprit: those before the end that loaded, and those not reached.
        const std::size_t reached = run.loading ? *run.loading : order.size();
        loadedSoFar.clear();
        pending.clear();
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k == *culprit) continue;
            const LibraryLoad& library = report.libraries[order[k].index];
            // Reached but not loaded: its error is final, and leaving it out keeps the next run
            // from clearing it.
            if (k < reached && !library.loaded()) continue;
            (k < reached ? loadedSoFar : pending).push_back(order[k]);
        }
    }
}

// The request's libraries, each resolved to its file before anything is loaded: a plug-in that
// changes the working folder changes nothing of what comes after it.
std::vector<LibraryLoad> resolve(const LoadRequest& request) {
    std::vector<LibraryLoad> libraries(request.libraries.size());
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        LibraryLoad& library = libraries[i];
        library.path = request.libraries[i];
        const std::string file =
            library.path.find('/') == std::string::npos ? "./" + library.path : library.path;
        if (std::string kind = unreadableFileKind(file); !kind.empty()) {
            library.error = "cannot load " + library.path + ": " + kind;
            continue;
        }
        // With a null buffer realpath allocates the result, hence the free below. The path is
        // absolute with symbolic links resolved, so it does not depend on the working folder and
        // two spellings of one file compare equal.
        char* real = realpath(file.c_str(), nullptr);
        if (real == nullptr) {
            library.error = "cannot load " + library.path + ": " + std::strerror(errno);
            continue;
        }
        library.realPath = real;
        free(real);
        for (std::size_t k = 0; k < i; ++k) {
            // Points at the first occurrence rather than at another repeat: for a.so, ./a.so, a.so
            // the second and third both get 0.
            if (libraries[k].realPath == library.realPath && !libraries[k].sameAs) {
                library.sameAs = k;
                break;
            }
        }
    }
    return libraries;
}

}  // namespace

std::vector<RegistryEntry> FamilyRegistry::plainEntries() const {
    std::vector<RegistryEntry> plain;
    plain.reserve(entries.size());
    for (const LocatedEntry& entry : entries) plain.push_back(entry.entry);
    return plain;
}

// Late positions are counted as well, since takeRegistries puts them in added too; before it runs
// the count is 0.
std::size_t LibraryLoad::addedCount() const {
    std::size_t count = 0;
    for (const auto& positions : added) count += positions.size();
    return count;
}

const char* loadingName(Loading loading) {
    return loading == Loading::kCamera ? "as a camera process loads it"
                                       : "where libzevcam.so is global";
}

bool LoadResult::failed() const {
    // An absent second loading becomes a null pointer, which the loop skips. A repeated library
    // has no error of its own and is no failure.
    for (const LoadingReport* loading : {&report, other ? &*other : nullptr}) {
        if (loading == nullptr) continue;
        if (!loading->failure.empty()) return true;
        for (const LibraryLoad& library : loading->libraries) {
            if (!library.error.empty()) return true;
        }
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
    const std::vector<LibraryLoad> resolved = resolve(request);
    HostRequest base;
    base.verbosity = static_cast<int>(verbosity());
    for (const host::DumpedProperty& property : host::storedProperties()) {
        base.properties.emplace_back(property.name, property.value);
    }
    base.findFamily = request.findFamily;
    base.findId = request.findId;
    // Called before either run starts and matched by endOrphans after both have ended, so the pair
    // spans the hosts of both threads.
    HostSupervisor::adoptOrphans();
    const Loading other = request.loading == Loading::kCamera ? Loading::kGlobal : Loading::kCamera;
    std::optional<LoadingReport> otherReport;
    {
        // Side by side: the other loading, quiet, on a thread of its own.
        std::thread otherRun;
        if (!request.libraries.empty()) {
            // The lambda holds references to locals and the thread writes otherReport, so the join
            // must come before the block ends and before otherReport is read.
            otherRun =
                std::thread([&] { otherReport = runLoading(other, request, base, true, resolved); });
        }
        result.report = runLoading(request.loading, request, base, false, resolved);
        if (otherRun.joinable()) otherRun.join();
    }
    HostSupervisor::endOrphans();
    if (request.libraries.empty()) return result;
    result.other = std::move(otherReport);
    for (std::size_t i = 0; i < request.libraries.size(); ++i) {
        const LibraryLoad& mine = result.report.libraries[i];
        const LibraryLoad& theirs = result.other->libraries[i];
        if (!mine.loaded() || !theirs.loaded() || mine.addedCount() == theirs.addedCount()) {
            continue;
        }
        const bool camera = request.loading == Loading::kCamera;
        // The camera count comes first whichever loading was asked for: with kGlobal asked for, 3
        // entries here and 0 in the other give {i, 0, 3}.
        result.disagreements.push_back({i, camera ? mine.addedCount() : theirs.addedCount(),
                                        camera ? theirs.addedCount() : mine.addedCount()});
    }
    return result;
}

}  // namespace zevcam::tool
