#include "plugins/families.h"

#include <dlfcn.h>

#include <zevcam/plugin.h>

namespace zevcam::tool {

namespace {

template <typename T>
std::vector<RegistryEntry> entriesIn(
    const std::vector<typename PluginRegistry<T>::ConstructProviderEntry>& registry) {
    std::vector<RegistryEntry> entries;
    entries.reserve(registry.size());
    for (const auto& entry : registry) {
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
    static const std::vector<Family> kFamilies{
        familyOf<Fb>(),       familyOf<Portrait>(), familyOf<Ldc>(), familyOf<Filter>(),
        familyOf<Mfnr>(),     familyOf<Hdr>(),      familyOf<Sn>(),  familyOf<Eis>(),
        familyOf<Panorama>(), familyOf<Classify>(), familyOf<Dd>(),  familyOf<Sat>(),
    };
    return kFamilies;
}

const Family* familyByName(const std::string& name) {
    for (const Family& family : families()) {
        if (family.name() == name) return &family;
    }
    return nullptr;
}

std::vector<std::string> familyNames() {
    std::vector<std::string> names;
    for (const Family& family : families()) names.push_back(family.name());
    return names;
}

bool loadPluginLibraries(const std::vector<std::string>& paths, std::string& error) {
    for (const std::string& path : paths) {
        const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
        if (dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
            const char* why = dlerror();
            error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown error");
            return false;
        }
    }
    return true;
}

}  // namespace zevcam::tool
