// The algorithm plug-in framework: twelve family tags, one provider registry per family, and
// keyed, shared plug-in instances that hand out providers by id.
//
// Plug-in libraries include this header and may instantiate the templates themselves. Every
// static data member is a weak, default-visibility definition, so the dynamic linker binds all
// copies in the process to one object per family (see plugin/plugin.cpp).
#pragma once

#if __cplusplus < 202002L
#error \
    "zevcam/plugin.h needs C++20 (-std=c++20): the provider registries must be constant-initialised, which only C++20's constexpr std::vector constructor guarantees; an older standard would let a library's initialiser wipe entries registered before it"
#endif

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <android/log.h>

#include "zevcam/detail/export.h"
#include "zevcam/detail/log.h"
#include "zevcam/properties.h"

namespace zevcam {

// Family tags, in the framework's family order. They only serve as template arguments; they are
// default-visibility so that the instantiations over them can be exported.
struct ZEVCAM_EXPORT Fb {};
struct ZEVCAM_EXPORT Portrait {};
struct ZEVCAM_EXPORT Ldc {};
struct ZEVCAM_EXPORT Filter {};
struct ZEVCAM_EXPORT Mfnr {};
struct ZEVCAM_EXPORT Hdr {};
struct ZEVCAM_EXPORT Sn {};
struct ZEVCAM_EXPORT Eis {};
struct ZEVCAM_EXPORT Panorama {};
struct ZEVCAM_EXPORT Classify {};
struct ZEVCAM_EXPORT Dd {};
struct ZEVCAM_EXPORT Sat {};

// Returns the family's name, spelled like its tag. The same never-destroyed object on every call;
// defined only for the twelve tags, in libzevcam.so.
template <typename T>
ZEVCAM_EXPORT const std::string& getName();

template <>
ZEVCAM_EXPORT const std::string& getName<Fb>();
template <>
ZEVCAM_EXPORT const std::string& getName<Portrait>();
template <>
ZEVCAM_EXPORT const std::string& getName<Ldc>();
template <>
ZEVCAM_EXPORT const std::string& getName<Filter>();
template <>
ZEVCAM_EXPORT const std::string& getName<Mfnr>();
template <>
ZEVCAM_EXPORT const std::string& getName<Hdr>();
template <>
ZEVCAM_EXPORT const std::string& getName<Sn>();
template <>
ZEVCAM_EXPORT const std::string& getName<Eis>();
template <>
ZEVCAM_EXPORT const std::string& getName<Panorama>();
template <>
ZEVCAM_EXPORT const std::string& getName<Classify>();
template <>
ZEVCAM_EXPORT const std::string& getName<Dd>();
template <>
ZEVCAM_EXPORT const std::string& getName<Sat>();

namespace detail {

ZEVCAM_HIDDEN inline constexpr char kPluginLogTag[] = "Zevcam/Algo_Plugin";

// The two runtime switches, read on every use. Unset or not a number: the default 1.
ZEVCAM_HIDDEN inline bool pluginMultiInstanceEnabled() {
    return property_get_int32("vendor.debug.camera.zev.plugin.enable.multiinst", 1) >= 1;
}
ZEVCAM_HIDDEN inline bool pluginDebugEnabled() {
    return property_get_int32("vendor.debug.camera.zev.plugin.debug.level", 1) >= 1;
}

}  // namespace detail

// One family's plug-in object: callers share an instance per key and ask it for providers.
template <typename T>
class ZEVCAM_EXPORT AlgorithmPlugin {
public:
    // One algorithm implementation of the family. Plug-ins derive from it; the framework only
    // hands providers out and releases its references.
    class ZEVCAM_EXPORT IProvider {
    public:
        virtual ~IProvider();
    };

    // Returns the live instance for `uniqueKey` (for key 0 when multiple instances are switched
    // off), creating it when there is none. Never empty.
    static std::shared_ptr<AlgorithmPlugin<T>> getInstance(int uniqueKey);

    // Returns a provider from the first registry entry whose id is 0 or shares a bit with `id`:
    // the cached one for that entry's id, else a new one from its factory. Empty, with an ERROR
    // line, when no entry matches.
    std::shared_ptr<IProvider> findProvider(unsigned long long id);

    // A new instance keyed `hash` with an empty cache. Not entered in the instance table, but its
    // destructor removes the table's entry for `hash`.
    explicit AlgorithmPlugin(int hash);
    virtual ~AlgorithmPlugin();

    AlgorithmPlugin(const AlgorithmPlugin&) = delete;
    AlgorithmPlugin& operator=(const AlgorithmPlugin&) = delete;

    // The family lock (declared first: it is set up before the table) and the instance table it
    // guards, which holds only weak references. Never drop the last reference to an instance
    // while holding the lock: its destructor takes it.
    static inline std::mutex mInstancesMutex;
    static inline std::map<int, std::weak_ptr<AlgorithmPlugin<T>>> mInstances;

protected:
    // Providers cached by registry entry id. The framework never stores into it; an extension
    // that does gets its provider back from every findProvider that chooses that entry.
    std::unordered_map<unsigned long long, std::shared_ptr<IProvider>> mProviders;

private:
    const int mHash;
};

// One family's provider registry: factories with ids, in registration order. Registration belongs
// to library load; no lock guards it.
template <typename T>
class ZEVCAM_EXPORT PluginRegistry {
public:
    using Factory = std::shared_ptr<typename AlgorithmPlugin<T>::IProvider> (*)();

    struct ZEVCAM_EXPORT ConstructProviderEntry {
        // An entry with `id` 0, which matches every request.
        explicit ConstructProviderEntry(Factory entryFactory);
        ConstructProviderEntry(Factory entryFactory, unsigned long long entryId);

        Factory factory;
        unsigned long long id;
    };

    // Appends (`factory`, 0). `factory` must be a valid function: it is never checked.
    static void addProvider(Factory factory);
    // Appends (`factory`, `id`), duplicates included. `factory` must be a valid function.
    static void addProvider(Factory factory, unsigned long long id);
    // Returns the family's live registry, not a copy. Changes through it must not overlap
    // registrations or lookups in the family.
    static std::vector<ConstructProviderEntry>& ofProvider();

    // Empty is all-zero storage: constinit makes every library that instantiates this refuse to
    // build unless it is constant-initialised, so no initialiser can wipe earlier entries.
    static inline constinit std::vector<ConstructProviderEntry> sProviderRegistry{};
};

template <typename T>
AlgorithmPlugin<T>::IProvider::~IProvider() {}

template <typename T>
std::shared_ptr<AlgorithmPlugin<T>> AlgorithmPlugin<T>::getInstance(int uniqueKey) {
    const int key = detail::pluginMultiInstanceEnabled() ? uniqueKey : 0;
    if (detail::pluginDebugEnabled()) {
        detail::log(ANDROID_LOG_DEBUG, detail::kPluginLogTag, "[%s] %s: uniqueKey:%d",
                    "getInstance", getName<T>().c_str(), uniqueKey);
    }
    // Lookup, creation and table update are one step under the lock. Nothing here drops the last
    // reference to an instance, whose destructor takes this lock.
    std::lock_guard<std::mutex> lock(mInstancesMutex);
    std::weak_ptr<AlgorithmPlugin<T>>& entry = mInstances[key];
    if (std::shared_ptr<AlgorithmPlugin<T>> live = entry.lock(); live != nullptr) return live;
    std::shared_ptr<AlgorithmPlugin<T>> created = std::make_shared<AlgorithmPlugin<T>>(key);
    entry = created;
    detail::log(ANDROID_LOG_INFO, detail::kPluginLogTag,
                "[%s] %s: create plugin(%p), hash:%d, uniqueKey:%d, mInstances size:%zu",
                "getInstance", getName<T>().c_str(), static_cast<const void*>(created.get()), key,
                uniqueKey, static_cast<size_t>(mInstances.size()));
    return created;
}

template <typename T>
std::shared_ptr<typename AlgorithmPlugin<T>::IProvider> AlgorithmPlugin<T>::findProvider(
    unsigned long long id) {
    const std::vector<typename PluginRegistry<T>::ConstructProviderEntry>& registry =
        PluginRegistry<T>::sProviderRegistry;
    if (detail::pluginDebugEnabled()) {
        detail::log(ANDROID_LOG_DEBUG, detail::kPluginLogTag,
                    "[%s] %s, id: %llu, algorithm count: %lu, instance count: %lu", "findProvider",
                    getName<T>().c_str(), id, static_cast<unsigned long>(registry.size()),
                    static_cast<unsigned long>(mProviders.size()));
    }
    for (const typename PluginRegistry<T>::ConstructProviderEntry& entry : registry) {
        if (entry.id != 0 && (entry.id & id) == 0) continue;
        if (auto cached = mProviders.find(entry.id); cached != mProviders.end()) {
            return cached->second;
        }
        // A copy: a factory that registers more entries would move the one we are reading.
        const typename PluginRegistry<T>::Factory factory = entry.factory;
        return factory();
    }
    detail::log(ANDROID_LOG_ERROR, detail::kPluginLogTag, "[%s] not found algorithm at %s %llu",
                "findProvider", getName<T>().c_str(), id);
    return nullptr;
}

template <typename T>
AlgorithmPlugin<T>::AlgorithmPlugin(int hash) : mHash(hash) {
    detail::log(ANDROID_LOG_INFO, detail::kPluginLogTag, "[%s] %s: ctor(%p), hash:%d",
                "AlgorithmPlugin", getName<T>().c_str(), static_cast<const void*>(this), hash);
}

template <typename T>
AlgorithmPlugin<T>::~AlgorithmPlugin() {
    mProviders.clear();
    detail::log(ANDROID_LOG_INFO, detail::kPluginLogTag, "[%s] %s: dtor(%p)", "~AlgorithmPlugin",
                getName<T>().c_str(), static_cast<const void*>(this));
    // The entry may still yield a live instance: the table's one, when this instance was
    // constructed directly with the same hash. That reference is dropped only after the unlock:
    // if it is the last one, that instance's destructor takes this same non-recursive lock.
    std::shared_ptr<AlgorithmPlugin<T>> noted;
    {
        std::lock_guard<std::mutex> lock(mInstancesMutex);
        if (auto entry = mInstances.find(mHash); entry != mInstances.end()) {
            noted = entry->second.lock();
            mInstances.erase(entry);
            detail::log(ANDROID_LOG_INFO, detail::kPluginLogTag,
                        "[%s] remove plugin(%p), hash:%d, mInstances size:%zu", "~AlgorithmPlugin",
                        static_cast<const void*>(noted.get()), mHash,
                        static_cast<size_t>(mInstances.size()));
        }
    }
    noted.reset();
}

template <typename T>
PluginRegistry<T>::ConstructProviderEntry::ConstructProviderEntry(Factory entryFactory)
    : factory(entryFactory), id(0) {}

template <typename T>
PluginRegistry<T>::ConstructProviderEntry::ConstructProviderEntry(Factory entryFactory,
                                                                  unsigned long long entryId)
    : factory(entryFactory), id(entryId) {}

template <typename T>
void PluginRegistry<T>::addProvider(Factory factory) {
    sProviderRegistry.push_back(ConstructProviderEntry(factory));
}

template <typename T>
void PluginRegistry<T>::addProvider(Factory factory, unsigned long long id) {
    sProviderRegistry.push_back(ConstructProviderEntry(factory, id));
}

template <typename T>
std::vector<typename PluginRegistry<T>::ConstructProviderEntry>& PluginRegistry<T>::ofProvider() {
    return sProviderRegistry;
}

}  // namespace zevcam
