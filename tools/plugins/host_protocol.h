// The plug-in host's protocol, both directions, with its one encoding and decoding, used by the
// host (zevcam-plugin-host) and the tool alike.
//
// The request: the tool writes it to a file the host reads from --request-fd (a request may carry
// thousands of properties and libraries, more than a command line holds): the version line, then
// one JSON object per line: {"global", "verbosity", "find"}, then {"property": [NAME, VALUE]} and
// {"library": PATH} lines, in order.
//
// The report: the host writes the version line, then one message per line on its report pipe, in
// this order, and nothing else, each with the request's "key" as its last field:
//
//   {"failure": "why"}                            the host could not start (and nothing more)
//   {"loading": I}                                before library I's initialisers run
//   {"loaded": I, "error": "why"}                 what loading it did ("" when it loaded)
//   {"private": I, "family", "exported", "entry"} an entry in a copy of a registry of I's own
//   ... for each library in turn, then:
//   {"entry": {...}, "family", "owner", "late"}   every registry entry, family by family
//   {"found": true}                               the answer to the request's find
//   {"exception": "what"}                         the factory asked threw (instead of "found")
//   {"unloading": I}                              before library I is closed, last one first
//   {"done": true}                                all of it was said; the host exits 0 next
//
// and, at any point before "done", {"signal": N, "thread": "main" or "other", "owner": I or null}
// when the host is about to die of signal N, raised on that thread in code of library I.
//
// Report lines are bounded (kMaxReportLine): every entry has a line of its own, however many a
// plug-in registers. Addresses are the host's; the tool uses them only as identities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/plugins/plugin_inspect.h"

namespace zevcam::tool {

// The first line of a request and of a report; a host of another version is not understood.
inline constexpr std::string_view kHostProtocolVersion = "zevcam-plugin-host 2";
// The longest report line the tool reads: one entry with its library path and symbol, far
// shorter. A longer line is a plug-in writing to the report pipe.
inline constexpr std::size_t kMaxReportLine = std::size_t{1} << 20;
// The host's exit status when its report pipe is gone (a plug-in closed it, or the tool ended).
inline constexpr int kHostReportLost = 120;

struct HostRequest {
    // A number of the tool's picking that every report line of the host carries: a line without
    // it is no line of the host's (a plug-in that writes to the report pipe does not know it).
    std::uint64_t key = 0;
    bool global = false;  // libzevcam.so in the global scope
    int verbosity = 1;    // a Verbosity of cli/report.h, as a number
    std::optional<std::string> findFamily;
    std::uint64_t findId = 0;
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<std::string> libraries;  // absolute paths
};

std::string encodeRequest(const HostRequest& request);
// False, with `error` set, when `text` is not a request of this version.
bool decodeRequest(std::string_view text, HostRequest& request, std::string& error);

// A registry entry with the place its factory lies, as the host found it.
struct LocatedEntry {
    RegistryEntry entry;  // factory: an address of the host's, an identity only
    CodeLocation where;
};

struct HostMessage {
    enum class Kind {
        kFailure,    // text: why the host could not start
        kLoading,    // library
        kLoaded,     // library; text: why it did not load, empty when it did
        kPrivate,    // library; family; flag: exported; entry
        kEntry,      // family; entry; owner; flag: late
        kFound,      // flag: found
        kException,  // text: what the factory threw
        kUnloading,  // library
        kSignal,     // signal; flag: on the main thread; owner
        kDone,
    };
    Kind kind = Kind::kDone;
    std::size_t library = 0;
    std::string text;
    std::string family;
    bool flag = false;
    int signal = 0;
    LocatedEntry entry;
    // kEntry: the library whose file holds the factory, else the one loading when it was added;
    // kSignal: the library whose code raised the signal, when one of them did.
    std::optional<std::size_t> owner;
};

// One line, with its line break, carrying `key`.
std::string encode(const HostMessage& message, std::uint64_t key);
// The message of a line (without its line break), or nothing when the line is not one: another
// key, another shape, a number out of range, a field of another type.
std::optional<HostMessage> decode(std::string_view line, std::uint64_t key);

// A located entry of this process, for the host's messages.
LocatedEntry locateEntry(const RegistryEntry& entry);

// The signal line as encode() writes it, into `buffer` without allocating: what a signal handler
// may call. Returns its length, or 0 when it does not fit.
std::size_t formatSignalLine(char* buffer, std::size_t size, std::uint64_t key, int signal,
                             bool mainThread, std::optional<std::size_t> owner);

}  // namespace zevcam::tool
