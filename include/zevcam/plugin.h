// The algorithm plug-in framework: twelve family tags, one provider registry per family, and
// keyed, shared plug-in instances that hand out providers by id.
//
// Plug-in libraries include this header and link libzevcam.so. The header declares the
// framework's members and static data but defines none of them: a plug-in holds only undefined
// references, which the dynamic linker binds to libzevcam.so's one registry, instance table and
// lock per family however the plug-in is loaded (linked by the executable, or dlopen()ed with
// RTLD_LOCAL or RTLD_GLOBAL, directly or by a library that was itself dlopen()ed locally). See
// plugin/plugin.cpp.
//
// Start-up: addProvider and ofProvider work from any static initialiser, also from one that runs
// before libzevcam.so's own (the registries need no construction). getInstance and findProvider
// may be called only once libzevcam.so's initialisers have run: the instance tables are built by
// them.
//
// Unloading: a library that registered a factory stays loaded. The shared library the factory
// lies in (unless it is the main program or libzevcam.so itself) is pinned, so a later dlclose()
// of it does not unmap the code the registry points to. addProvider never waits for the dynamic
// loader's lock: it pins at once from the thread that runs the library's initialisers (the usual
// case) and from a process with one thread; a registration from any other thread (always on
// Android) is pinned by the family's next getInstance or findProvider. A library unloaded before
// that is found out there: its entries are skipped, with one WARN line naming it. That lookup
// asks the loader (dladdr, dlopen), so, like any such call, it belongs outside a thread that an
// initialiser waits for.
#pragma once

#if __cplusplus < 202002L
#error \
    "zevcam/plugin.h needs C++20 (-std=c++20): the provider registries are constant-initialised (constinit), so that entries registered before libzevcam.so's initialisers survive them"
#endif

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "zevcam/detail/export.h"
#include "zevcam/detail/plugin_families.h"
#include "zevcam/properties.h"

#if defined(__cpp_lib_constexpr_vector)
#define ZEVCAM_DETAIL_REGISTRY_CONSTINIT constinit
#else
#define ZEVCAM_DETAIL_REGISTRY_CONSTINIT
#endif

namespace zevcam {

// Family tags, one per family of ZEVCAM_PLUGIN_FAMILIES in the framework's family order: Fb,
// Portrait, Ldc, Filter, Mfnr, Hdr, Sn, Eis, Panorama, Classify, Dd, Sat. They only serve as
// template arguments; they are default-visibility so that the instantiations over them can be
// exported.
#define ZEVCAM_DECLARE_TAG(Tag) \
    struct ZEVCAM_EXPORT Tag {};
ZEVCAM_PLUGIN_FAMILIES(ZEVCAM_DECLARE_TAG)
#undef ZEVCAM_DECLARE_TAG

// Returns the family's name, spelled like its tag. The same never-destroyed object on every call;
// defined only for the twelve tags, in libzevcam.so.
template <typename T>
ZEVCAM_EXPORT const std::string& getName();

#define ZEVCAM_DECLARE_NAME(Tag) \
    template <>                  \
    ZEVCAM_EXPORT const std::string& getName<Tag>();
ZEVCAM_PLUGIN_FAMILIES(ZEVCAM_DECLARE_NAME)
#undef ZEVCAM_DECLARE_NAME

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
    // off), creating it when there is none. Never empty. Only once libzevcam.so's initialisers
    // have run.
    static std::shared_ptr<AlgorithmPlugin<T>> getInstance(int uniqueKey);

    // Returns a provider from the first registry entry whose id is 0 or shares a bit with `id`:
    // the cached one for that entry's id, else a new one from its factory. Empty, with an ERROR
    // line, when no entry matches. Only once libzevcam.so's initialisers have run.
    std::shared_ptr<IProvider> findProvider(unsigned long long id);

    // A new instance keyed `hash` with an empty cache. Not entered in the instance table, but its
    // destructor removes the table's entry for `hash`.
    explicit AlgorithmPlugin(int hash);
    virtual ~AlgorithmPlugin();

    AlgorithmPlugin(const AlgorithmPlugin&) = delete;
    AlgorithmPlugin& operator=(const AlgorithmPlugin&) = delete;

    // The family lock (declared first: it is set up before the table) and the instance table it
    // guards, which holds only weak references. Never drop the last reference to an instance
    // while holding the lock: its destructor takes it. Defined in libzevcam.so only.
    static std::mutex mInstancesMutex;
    static std::map<int, std::weak_ptr<AlgorithmPlugin<T>>> mInstances;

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

    // Appends (`factory`, 0). `factory` must be a valid function: it is never checked. The shared
    // library `factory` lies in is pinned, here or by the next lookup (see the top of this file):
    // dlclose() can no longer unload it.
    static void addProvider(Factory factory);
    // Appends (`factory`, `id`), duplicates included, and pins `factory`'s library the same way.
    static void addProvider(Factory factory, unsigned long long id);
    // Returns the family's live registry, not a copy. Changes through it must not overlap
    // registrations or lookups in the family.
    static std::vector<ConstructProviderEntry>& ofProvider();

    // Empty is all-zero storage, set up by no initialiser (constinit), so that no initialiser can
    // wipe entries registered before it. Defined in libzevcam.so only. libc++ before 15 cannot
    // constant-initialise a vector: there the library keeps the entries another way (plugin.cpp).
    static ZEVCAM_DETAIL_REGISTRY_CONSTINIT std::vector<ConstructProviderEntry> sProviderRegistry;
};

// The twelve families are compiled once, in libzevcam.so: every library calls the library's
// members and binds the static data to the library's objects, and none instantiates copies.
#define ZEVCAM_DECLARE_FAMILY(Tag)             \
    extern template class PluginRegistry<Tag>; \
    extern template class AlgorithmPlugin<Tag>;
ZEVCAM_PLUGIN_FAMILIES(ZEVCAM_DECLARE_FAMILY)
#undef ZEVCAM_DECLARE_FAMILY
#undef ZEVCAM_DETAIL_REGISTRY_CONSTINIT

}  // namespace zevcam
