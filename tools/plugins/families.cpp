/*
 * Gives each plug-in family a row of plain function pointers, so that code without the tag types
 * can list a family's registry, look up a provider or read a plug-in's own copy of a registry. The
 * rows are instantiated from the library's family list. The process's registry and a copy at an
 * address go through the same reading code.
 */
#include "tools/plugins/families.h"

#include <zevcam/detail/plugin_families.h>
#include <zevcam/plugin.h>

namespace zevcam::tool {

namespace {

template <typename T>
std::vector<RegistryEntry> entriesIn(
    const std::vector<typename PluginRegistry<T>::ConstructProviderEntry>& registry) {
    std::vector<RegistryEntry> entries;
    entries.reserve(registry.size());
    for (const auto& entry : registry) {
        // The size before the insertion is the entry's own position: the first gets 0.
        entries.push_back({entries.size(), entry.id, reinterpret_cast<const void*>(entry.factory)});
    }
    return entries;
}

template <typename T>
std::vector<RegistryEntry> entriesOf() {
    return entriesIn<T>(PluginRegistry<T>::ofProvider());
}

template <typename T>
const void* registryOf() {
    return &PluginRegistry<T>::ofProvider();
}

// The cast is unchecked: `address` must be that of a live registry object of this very family.
template <typename T>
std::vector<RegistryEntry> entriesAt(const void* address) {
    return entriesIn<T>(
        *static_cast<const std::vector<typename PluginRegistry<T>::ConstructProviderEntry>*>(
            address));
}

template <typename T>
bool findIn(uint64_t id) {
    return AlgorithmPlugin<T>::getInstance(0)->findProvider(id) != nullptr;
}

template <typename T>
Family familyOf() {
    return {&getName<T>, &entriesOf<T>, &findIn<T>, &registryOf<T>, &entriesAt<T>};
}

}  // namespace

const std::vector<Family>& families() {
#define ZEVCAM_TOOL_FAMILY(Tag) familyOf<Tag>(),
    // Built on the first call and kept, so the pointers familyByName() returns stay valid.
    static const std::vector<Family> kFamilies{ZEVCAM_PLUGIN_FAMILIES(ZEVCAM_TOOL_FAMILY)};
#undef ZEVCAM_TOOL_FAMILY
    return kFamilies;
}

const Family* familyByName(const std::string& name) {
    for (const Family& family : families()) {
        if (family.name() == name) return &family;
    }
    return nullptr;
}

}  // namespace zevcam::tool
