// The twelve plug-in families of the libzevcam.so this code is linked to, whatever their tag
// type: their registries and a lookup through their shared instance. Built into the plug-in host's
// HAL (plugin_host/), which links libzevcam.so as a camera HAL does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zevcam::tool {

// One entry of a family's provider registry.
struct RegistryEntry {
    size_t position;      // from 0, in registration order
    uint64_t id;          // 0 matches every request
    const void* factory;  // the factory function's address, for naming it
};

struct Family {
    // The family's name as getName<T>() spells it: "Fb" ... "Sat".
    const std::string& (*name)();
    // The entries of the family's registry, in order.
    std::vector<RegistryEntry> (*entries)();
    // Asks the family's shared instance (key 0) for the provider of `id`, as a caller would;
    // true when one was returned.
    bool (*find)(uint64_t id);
    // The address of libzevcam.so's registry object (PluginRegistry<T>::sProviderRegistry).
    const void* (*registry)();
    // The entries of a registry object of this family at `address`: a copy of its own that a
    // plug-in library defines, read with the same layout.
    std::vector<RegistryEntry> (*entriesAt)(const void* address);
};

// The twelve families in registry order, Fb first, as this process's libzevcam.so holds them.
const std::vector<Family>& families();
// The family named `name` (case-sensitive), or null.
const Family* familyByName(const std::string& name);

}  // namespace zevcam::tool
