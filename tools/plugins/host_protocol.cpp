#include "tools/plugins/host_protocol.h"

#include <utility>

namespace zevcam::tool {
namespace {

using Json = nlohmann::ordered_json;

CodeLocation::Source sourceFromName(const std::string& name) {
    for (CodeLocation::Source source :
         {CodeLocation::Source::kDynamicSymbol, CodeLocation::Source::kSymbolTable,
          CodeLocation::Source::kOffset}) {
        if (name == sourceName(source)) return source;
    }
    return CodeLocation::Source::kUnknown;
}

LocatedEntry located(const RegistryEntry& entry) {
    return LocatedEntry{entry, locate(entry.factory)};
}

bool entriesFromJson(const Json& json, std::vector<LocatedEntry>& entries) {
    if (!json.is_array()) return false;
    for (const Json& item : json) {
        LocatedEntry entry;
        if (!fromJson(item, entry)) return false;
        entries.push_back(std::move(entry));
    }
    return true;
}

Json entriesJson(const std::vector<LocatedEntry>& entries) {
    Json list = Json::array();
    for (const LocatedEntry& entry : entries) list.push_back(toJson(entry));
    return list;
}

}  // namespace

std::vector<RegistryEntry> FamilyRegistry::plainEntries() const {
    std::vector<RegistryEntry> plain;
    plain.reserve(entries.size());
    for (const LocatedEntry& entry : entries) plain.push_back(entry.entry);
    return plain;
}

std::size_t LibraryLoad::addedCount() const {
    std::size_t count = 0;
    for (const auto& positions : added) count += positions.size();
    return count;
}

Json toJson(const LocatedEntry& entry) {
    return Json{{"position", entry.entry.position},
                {"id", entry.entry.id},
                {"factory", reinterpret_cast<std::uintptr_t>(entry.entry.factory)},
                {"library", entry.where.library},
                {"symbol", entry.where.symbol},
                {"source", sourceName(entry.where.source)},
                {"offset", entry.where.offset}};
}

Json toJson(const FamilyRegistry& registry) {
    return Json{{"family", registry.family}, {"entries", entriesJson(registry.entries)}};
}

Json toJson(const LibraryLoad& library) {
    Json copies = Json::array();
    for (const PrivateCopy& copy : library.privateRegistries) {
        copies.push_back(Json{{"family", copy.family},
                              {"exported", copy.exported},
                              {"entries", entriesJson(copy.entries)}});
    }
    return Json{{"path", library.path},
                {"error", library.error},
                {"added", library.added},
                {"private", copies}};
}

bool fromJson(const Json& json, LocatedEntry& entry) {
    try {
        entry.entry.position = json.at("position").get<std::size_t>();
        entry.entry.id = json.at("id").get<std::uint64_t>();
        // An address of the host's, kept only to tell factories apart.
        const auto factory = json.at("factory").get<std::uintptr_t>();
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        entry.entry.factory = reinterpret_cast<const void*>(factory);
        entry.where.library = json.at("library").get<std::string>();
        entry.where.symbol = json.at("symbol").get<std::string>();
        entry.where.source = sourceFromName(json.at("source").get<std::string>());
        entry.where.offset = json.at("offset").get<std::uintptr_t>();
    } catch (const Json::exception&) {
        return false;
    }
    return true;
}

bool fromJson(const Json& json, FamilyRegistry& registry) {
    if (!json.is_object() || !json.contains("family") || !json["family"].is_string() ||
        !json.contains("entries")) {
        return false;
    }
    registry.family = json["family"].get<std::string>();
    return entriesFromJson(json["entries"], registry.entries);
}

bool fromJson(const Json& json, LibraryLoad& library) {
    try {
        library.path = json.at("path").get<std::string>();
        library.error = json.at("error").get<std::string>();
        library.added = json.at("added").get<std::vector<std::vector<std::size_t>>>();
        for (const Json& item : json.at("private")) {
            PrivateCopy copy;
            copy.family = item.at("family").get<std::string>();
            copy.exported = item.at("exported").get<bool>();
            if (!entriesFromJson(item.at("entries"), copy.entries)) return false;
            library.privateRegistries.push_back(std::move(copy));
        }
    } catch (const Json::exception&) {
        return false;
    }
    return true;
}

LibraryLoad describeLoad(const LoadedLibrary& loaded, const std::vector<Family>& families) {
    LibraryLoad library;
    library.path = loaded.path;
    library.error = loaded.error;
    library.added = loaded.added;
    library.added.resize(families.size());
    for (const PrivateRegistry& copy : loaded.privateRegistries) {
        PrivateCopy described{copy.family->name(), copy.exported, {}};
        for (const RegistryEntry& entry : copy.entries) described.entries.push_back(located(entry));
        library.privateRegistries.push_back(std::move(described));
    }
    return library;
}

FamilyRegistry describeRegistry(const Family& family) {
    FamilyRegistry registry{family.name(), {}};
    for (const RegistryEntry& entry : family.entries()) registry.entries.push_back(located(entry));
    return registry;
}

}  // namespace zevcam::tool
