// What the plug-in host (zevcam-plugin-host) tells the tool about the libraries it loaded, one
// JSON object per line on its report pipe, and the tool's reading of it back:
//
//   {"loading": 0}                              before library 0's initialisers run
//   {"loaded": 0, "library": {...}}             what loading it did (LibraryLoad)
//   {"families": [...]}                         every family's registry afterwards
//   {"found": true}                             the answer to --find
//   {"signal": 11}                              the host is about to die of this signal
//   {"failure": "why"}                          the host could not start
//   {"done": true}                              all of it was said
//
// Addresses are the host's; the tool uses them only as identities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/plugins/plugin_inspect.h"
#include "tools/plugins/registry_analysis.h"
#include <nlohmann/json.hpp>

namespace zevcam::tool {

// A registry entry with the place its factory lies, as the host found it.
struct LocatedEntry {
    RegistryEntry entry;  // factory: an address of the host's, an identity only
    CodeLocation where;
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
    std::string path;                             // as given
    std::string error;                            // empty when it loaded
    std::vector<std::vector<std::size_t>> added;  // per family, the positions it added
    std::vector<PrivateCopy> privateRegistries;
    bool loaded() const { return error.empty(); }
    std::size_t addedCount() const;
};

nlohmann::ordered_json toJson(const LocatedEntry& entry);
nlohmann::ordered_json toJson(const FamilyRegistry& registry);
nlohmann::ordered_json toJson(const LibraryLoad& library);

// The readers; false when the object does not have the shape.
bool fromJson(const nlohmann::ordered_json& json, LocatedEntry& entry);
bool fromJson(const nlohmann::ordered_json& json, FamilyRegistry& registry);
bool fromJson(const nlohmann::ordered_json& json, LibraryLoad& library);

// The host's side: a loaded library or a registry, with every factory located in this process.
LibraryLoad describeLoad(const LoadedLibrary& loaded, const std::vector<Family>& families);
FamilyRegistry describeRegistry(const Family& family);

}  // namespace zevcam::tool
