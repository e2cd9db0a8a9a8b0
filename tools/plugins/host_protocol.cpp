/*
 * Writes and reads the host's requests and reports as lines of JSON. encodeRequest() and
 * decodeRequest() mirror each other, as do encode() and decode(), with entryJson() and readEntry()
 * for the part two messages share. The name of a message's first field decides its kind, which is
 * why the JSON type keeps insertion order and the key is appended last. Decoding is strict: a
 * field that is absent, of another type or out of range refuses the message or the request. The
 * signal line alone is formatted by hand, in the shape the common decoder reads.
 */
#include "tools/plugins/host_protocol.h"

#include <cstdio>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

namespace zevcam::tool {
namespace {

using Json = nlohmann::ordered_json;

// No message nests deeper than an entry inside a message; deeper input is nobody's.
constexpr int kMaxDepth = 3;

// Compares with sourceName(), so both directions share one spelling. An unfamiliar name becomes
// kUnknown and does not cost the entry.
CodeLocation::Source sourceFromName(const std::string& name) {
    for (CodeLocation::Source source :
         {CodeLocation::Source::kDynamicSymbol, CodeLocation::Source::kSymbolTable,
          CodeLocation::Source::kOffset}) {
        if (name == sourceName(source)) return source;
    }
    return CodeLocation::Source::kUnknown;
}

// The compact form escapes line breaks inside strings, so the one appended here is the only one
// and a message stays on one line. Paths and exception texts may hold bytes that are not UTF-8;
// these are replaced, where the default handler would throw.
std::string line(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Assigning a new field to an ordered object puts it at the end, so the field that names the kind
// stays first.
std::string keyed(Json json, std::uint64_t key) {
    json["key"] = key;
    return line(json);
}

// Parses one line, or gives a discarded value: malformed, or nested deeper than any message.
Json parseLine(std::string_view text) {
    // The callback can drop values but cannot stop the parser. Once the depth is exceeded it drops
    // whatever follows, and the flag then turns the whole result into a discarded value.
    // Exceptions are switched off, so malformed text comes back as a discarded value too, which is
    // no object and fails the callers' is_object() checks.
    bool tooDeep = false;
    Json json = Json::parse(
        text.begin(), text.end(),
        [&tooDeep](int depth, Json::parse_event_t, Json&) {
            if (depth > kMaxDepth) tooDeep = true;
            return !tooDeep;
        },
        false);
    return tooDeep ? Json(Json::value_t::discarded) : json;
}

// The readers below take a field only with the type and range it is written with: an unsigned
// number is never read from a float (1e300) or a negative one.
bool readUnsigned(const Json& json, const char* key, std::uint64_t& out) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_number_unsigned()) return false;
    out = it->get<std::uint64_t>();
    return true;
}

// Where size_t has 32 bits, 4294967296 is refused and not cut to 0.
bool readSize(const Json& json, const char* key, std::size_t& out) {
    std::uint64_t value = 0;
    if (!readUnsigned(json, key, value) || value > std::numeric_limits<std::size_t>::max()) {
        return false;
    }
    out = static_cast<std::size_t>(value);
    return true;
}

bool readString(const Json& json, const char* key, std::string& out) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

bool readBool(const Json& json, const char* key, bool& out) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
}

// A null or an index.
bool readOwner(const Json& json, std::optional<std::size_t>& owner) {
    // An absent owner refuses the message, while null is a valid answer meaning that no library
    // owns it; the two must not be merged.
    const auto it = json.find("owner");
    if (it == json.end()) return false;
    if (it->is_null()) {
        owner.reset();
        return true;
    }
    std::size_t index = 0;
    if (!readSize(json, "owner", index)) return false;
    owner = index;
    return true;
}

// The factory's address travels as a plain integer, since JSON has no pointers. The field names
// here must stay those readEntry() asks for.
Json entryJson(const LocatedEntry& entry) {
    return Json{{"position", entry.entry.position},
                {"id", entry.entry.id},
                {"factory", reinterpret_cast<std::uintptr_t>(entry.entry.factory)},
                {"library", entry.where.library},
                {"symbol", entry.where.symbol},
                {"source", sourceName(entry.where.source)},
                {"offset", entry.where.offset}};
}

// Fills `entry` as it goes, so after false it may be half filled; decodeObject() then drops the
// whole message.
bool readEntry(const Json& json, LocatedEntry& entry) {
    const auto it = json.find("entry");
    if (it == json.end() || !it->is_object()) return false;
    const Json& item = *it;
    std::uint64_t factory = 0;
    std::uint64_t offset = 0;
    std::string source;
    // The two addresses are compared with the range of uintptr_t before the casts below, because a
    // reader with 32-bit addresses could not hold every 64-bit number.
    if (!readSize(item, "position", entry.entry.position) ||
        !readUnsigned(item, "id", entry.entry.id) || !readUnsigned(item, "factory", factory) ||
        factory > std::numeric_limits<std::uintptr_t>::max() ||
        !readString(item, "library", entry.where.library) ||
        !readString(item, "symbol", entry.where.symbol) || !readString(item, "source", source) ||
        !readUnsigned(item, "offset", offset) ||
        offset > std::numeric_limits<std::uintptr_t>::max()) {
        return false;
    }
    // An address of the host's, kept only to tell factories apart.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    entry.entry.factory = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(factory));
    entry.where.source = sourceFromName(source);
    entry.where.offset = static_cast<std::uintptr_t>(offset);
    return true;
}

// Reads the kind from the first field, then that kind's other fields. A "private" message also has
// an "entry" field, but "private" comes first, so it is not taken for a kEntry. Fields a kind does
// not use are ignored.
std::optional<HostMessage> decodeObject(const Json& json) {
    using Kind = HostMessage::Kind;
    HostMessage message;
    // An empty object has no first field, so it must be turned away before begin().key() is used.
    if (!json.is_object() || json.empty()) return std::nullopt;
    const std::string& key = json.begin().key();
    bool ok = false;
    if (key == "failure") {
        message.kind = Kind::kFailure;
        ok = readString(json, "failure", message.text);
    } else if (key == "loading") {
        message.kind = Kind::kLoading;
        ok = readSize(json, "loading", message.library);
    } else if (key == "loaded") {
        message.kind = Kind::kLoaded;
        ok = readSize(json, "loaded", message.library) && readString(json, "error", message.text);
    } else if (key == "private") {
        message.kind = Kind::kPrivate;
        ok = readSize(json, "private", message.library) &&
             readString(json, "family", message.family) &&
             readBool(json, "exported", message.flag) && readEntry(json, message.entry);
    } else if (key == "entry") {
        message.kind = Kind::kEntry;
        ok = readEntry(json, message.entry) && readString(json, "family", message.family) &&
             readOwner(json, message.owner) && readBool(json, "late", message.flag);
    } else if (key == "found") {
        message.kind = Kind::kFound;
        ok = readBool(json, "found", message.flag);
    } else if (key == "exception") {
        message.kind = Kind::kException;
        ok = readString(json, "exception", message.text);
    } else if (key == "unloading") {
        message.kind = Kind::kUnloading;
        ok = readSize(json, "unloading", message.library);
    } else if (key == "signal") {
        message.kind = Kind::kSignal;
        std::uint64_t signal = 0;
        std::string thread;
        // The bound keeps the conversion to int below within range, and a thread other than the
        // two names refuses the line.
        ok = readUnsigned(json, "signal", signal) && signal < 128 &&
             readString(json, "thread", thread) && (thread == "main" || thread == "other") &&
             readOwner(json, message.owner);
        message.signal = static_cast<int>(signal);
        message.flag = thread == "main";
    } else if (key == "done") {
        message.kind = Kind::kDone;
        bool done = false;
        // Only true ends a report; {"done": false} is refused.
        ok = readBool(json, "done", done) && done;
    }
    if (!ok) return std::nullopt;
    return message;
}

}  // namespace

// Writes the version line, the options, the properties and then the libraries. The two lists keep
// their order.
std::string encodeRequest(const HostRequest& request) {
    std::string text(kHostProtocolVersion);
    text += '\n';
    // Without a find the field is still written, as null, because decodeRequest() refuses options
    // that lack it.
    Json find = nullptr;
    if (request.findFamily) {
        find = Json{{"family", *request.findFamily}, {"id", request.findId}};
    }
    text += line(Json{{"key", request.key},
                      {"global", request.global},
                      {"verbosity", request.verbosity},
                      {"find", find}});
    for (const auto& [name, value] : request.properties) {
        text += line(Json{{"property", Json::array({name, value})}});
    }
    for (const std::string& library : request.libraries) text += line(Json{{"library", library}});
    return text;
}

// Appends to the request's lists and fills its fields while reading. On false the request keeps
// what was read up to the bad line, so pass a fresh one and discard it on failure.
bool decodeRequest(std::string_view text, HostRequest& request, std::string& error) {
    auto nextLine = [&text]() {
        // A last line without a line break is accepted: with no break found, substr() gives all
        // that is left and the view becomes empty.
        const std::size_t end = text.find('\n');
        std::string_view first = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        return first;
    };
    if (nextLine() != kHostProtocolVersion) {
        error = "the request is not of " + std::string(kHostProtocolVersion);
        return false;
    }
    const Json options = parseLine(nextLine());
    std::uint64_t verbosity = 0;
    // Verbosity is checked against 16 while still unsigned and 64 bits wide, so the cast to int
    // below cannot overflow. "find" must be present even when null, since operator[] on a const
    // object requires the key to exist.
    if (!options.is_object() || !readUnsigned(options, "key", request.key) ||
        !readBool(options, "global", request.global) ||
        !readUnsigned(options, "verbosity", verbosity) || verbosity > 16 ||
        !options.contains("find")) {
        error = "the request's options cannot be read";
        return false;
    }
    request.verbosity = static_cast<int>(verbosity);
    // A "find" that is neither null nor an object fails in readString(), because looking up a key
    // in any other kind of value finds nothing.
    if (const Json& find = options["find"]; !find.is_null()) {
        std::string family;
        if (!readString(find, "family", family) || !readUnsigned(find, "id", request.findId)) {
            error = "the request's find cannot be read";
            return false;
        }
        request.findFamily = std::move(family);
    }
    // Properties and libraries may be mixed; each list keeps its own order. An empty line between
    // them is no JSON and refuses the request.
    while (!text.empty()) {
        const Json item = parseLine(nextLine());
        std::string library;
        if (item.is_object() && readString(item, "library", library)) {
            request.libraries.push_back(std::move(library));
        } else if (const auto it = item.is_object() ? item.find("property") : item.end();
                   it != item.end() && it->is_array() && it->size() == 2 && (*it)[0].is_string() &&
                   (*it)[1].is_string()) {
            request.properties.emplace_back((*it)[0].get<std::string>(),
                                            (*it)[1].get<std::string>());
        } else {
            error = "a line of the request cannot be read";
            return false;
        }
    }
    return true;
}

// In each case the field that names the kind comes first, as decodeObject() requires. Add a kind
// in both functions, or its messages are dropped on arrival.
std::string encode(const HostMessage& message, std::uint64_t key) {
    using Kind = HostMessage::Kind;
    const Json owner = message.owner ? Json(*message.owner) : Json(nullptr);
    switch (message.kind) {
        case Kind::kFailure:
            return keyed(Json{{"failure", message.text}}, key);
        case Kind::kLoading:
            return keyed(Json{{"loading", message.library}}, key);
        case Kind::kLoaded:
            return keyed(Json{{"loaded", message.library}, {"error", message.text}}, key);
        case Kind::kPrivate:
            return keyed(Json{{"private", message.library},
                              {"family", message.family},
                              {"exported", message.flag},
                              {"entry", entryJson(message.entry)}},
                         key);
        case Kind::kEntry:
            return keyed(Json{{"entry", entryJson(message.entry)},
                              {"family", message.family},
                              {"owner", owner},
                              {"late", message.flag}},
                         key);
        case Kind::kFound:
            return keyed(Json{{"found", message.flag}}, key);
        case Kind::kException:
            return keyed(Json{{"exception", message.text}}, key);
        case Kind::kUnloading:
            return keyed(Json{{"unloading", message.library}}, key);
        case Kind::kSignal: {
            // With 64-bit numbers the longest line has 96 characters: 45 of fixed text, 5 for
            // "other", 11 for the signal, and 20 each for owner and key. It fits with its
            // terminating null, so the length is not 0 here.
            char text[128];
            const std::size_t length = formatSignalLine(text, sizeof(text), key, message.signal,
                                                        message.flag, message.owner);
            return std::string(text, length);
        }
        case Kind::kDone:
            return keyed(Json{{"done", true}}, key);
    }
    // Reached only with a value outside the enumeration; the result is then no line at all.
    return {};
}

std::optional<HostMessage> decode(std::string_view text, std::uint64_t key) {
    // Every message is an object: other lines (a plug-in's) are passed over without parsing.
    if (text.size() > kMaxReportLine || text.empty() || text.front() != '{') return std::nullopt;
    const Json json = parseLine(text);
    // The key is compared before the message's shape is looked at, so a well-formed message under
    // another key is dropped like any stray output.
    std::uint64_t said = 0;
    if (!json.is_object() || !readUnsigned(json, "key", said) || said != key) return std::nullopt;
    return decodeObject(json);
}

// The field names and their order must match what decodeObject() reads: "signal" first, the owner
// a number or null.
std::size_t formatSignalLine(char* buffer, std::size_t size, std::uint64_t key, int signal,
                             bool mainThread, std::optional<std::size_t> owner) {
    const char* thread = mainThread ? "main" : "other";
    const auto number = static_cast<unsigned long long>(key);
    const int length =
        owner ? std::snprintf(buffer, size,
                              "{\"signal\":%d,\"thread\":\"%s\",\"owner\":%zu,\"key\":%llu}\n",
                              signal, thread, *owner, number)
              : std::snprintf(buffer, size,
                              "{\"signal\":%d,\"thread\":\"%s\",\"owner\":null,\"key\":%llu}\n",
                              signal, thread, number);
    // snprintf() returns the length the full text would have had, so a value of `size` or more
    // means it was cut. That gives 0, and half a line is not passed off as a message. A text of
    // exactly `size` characters is also refused, as the terminating null needs a byte.
    return length > 0 && static_cast<std::size_t>(length) < size ? static_cast<std::size_t>(length)
                                                                 : 0;
}

LocatedEntry locateEntry(const RegistryEntry& entry) {
    return LocatedEntry{entry, locate(entry.factory)};
}

}  // namespace zevcam::tool
