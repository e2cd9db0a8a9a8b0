// The plug-in framework compiled for the twelve families.
//
// ATTENTION: every member and every static data member of the two templates below is a weak,
// default-visibility definition (nm -D: W and V, guard variables included, never GNU unique), and
// this library reaches the static data only through those exported symbols. The public header
// defines none of them, so a plug-in built against it holds undefined references that bind to
// these objects in whatever topology it is loaded. Plug-ins built against older headers, and
// executables that define a copy of their own, still instantiate the same objects: the dynamic
// linker must be able to bind every copy in the process to one registry, one instance table and
// one lock per family. Hidden visibility, -Bsymbolic, -fno-semantic-interposition, a version
// script or LTO would each split them. A plug-in may register from a static initialiser that runs
// before ours, so a registry must need no construction (constinit): our own initialiser then only
// sets the guard and arranges the release at exit, and the entries registered earlier survive it.
#include "zevcam/plugin.h"

#include <dlfcn.h>
#include <link.h>
#if !defined(__BIONIC__)
#include <sys/auxv.h>
#include <unistd.h>
#include <unwind.h>
#endif
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define ZEVCAM_HAVE_SINGLE_THREADED 1
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <android/log.h>

#include "zevcam/detail/log.h"
#include "zevcam/detail/plugin_families.h"

namespace zevcam {
namespace detail {
namespace {

constexpr char kPluginLogTag[] = "Zevcam/Algo_Plugin";

// The two runtime switches, read on every use. Unset or not a number: the default 1.
bool pluginMultiInstanceEnabled() {
    return property_get_int32("vendor.debug.camera.zev.plugin.enable.multiinst", 1) >= 1;
}
bool pluginDebugEnabled() {
    return property_get_int32("vendor.debug.camera.zev.plugin.debug.level", 1) >= 1;
}

// A shared library that holds a registered factory, kept loaded for the rest of the process.
struct PinnedLibrary {
    const void* base;
    void* handle;  // never closed
    PinnedLibrary* next;
};

// Registration may run before our initialisers and on several loading threads: a constant-
// initialised, lock-free list that is never released.
constinit std::atomic<PinnedLibrary*> gPinnedLibraries{nullptr};

struct AddressQuery {
    const void* address;
    bool found;
};

// dl_iterate_phdr() reports the main program first; this looks at that one only.
int findInMainProgram(dl_phdr_info* info, size_t, void* data) {
    auto* query = static_cast<AddressQuery*>(data);
    const auto address = reinterpret_cast<ElfW(Addr)>(query->address);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
        if (address >= start && address - start < segment.p_memsz) query->found = true;
    }
    return 1;
}

bool isInMainProgram(const void* address) {
    AddressQuery query{address, false};
    dl_iterate_phdr(&findInMainProgram, &query);
    return query.found;
}

// Pins the shared library that `factory` lies in, unless it is the main program or this library,
// which dlclose() never unloads from under the registry. Uses nothing that our initialisers set
// up, and works from the initialiser of the library being loaded: dlopen() with RTLD_NOLOAD finds
// it already in the process. Takes the loader's lock: only for a thread that holds it already or
// that may wait for it (see mayWaitForTheLoader).
void keepLoaded(const void* factory, const std::string& (*familyName)(), const char* function) {
    Dl_info where{};
    if (dladdr(factory, &where) == 0 || where.dli_fname == nullptr) return;
    Dl_info own{};
    if (dladdr(reinterpret_cast<const void*>(&keepLoaded), &own) != 0 &&
        own.dli_fbase == where.dli_fbase) {
        return;
    }
    if (isInMainProgram(factory)) return;
    for (PinnedLibrary* pinned = gPinnedLibraries.load(std::memory_order_acquire);
         pinned != nullptr; pinned = pinned->next) {
        if (pinned->base == where.dli_fbase) return;
    }
    // glibc refuses RTLD_NOLOAD without a binding mode.
    void* handle = dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (handle == nullptr) {
        // Not reachable by that name from here, e.g. loaded into another linker namespace.
        const char* reason = dlerror();
        log(ANDROID_LOG_WARN, kPluginLogTag,
            "[%s] %s: cannot keep %s loaded (%s): it must not be unloaded", function,
            familyName().c_str(), where.dli_fname,
            reason != nullptr ? reason : "not found by dlopen");
        return;
    }
    auto* pinned = new PinnedLibrary{where.dli_fbase, handle,
                                     gPinnedLibraries.load(std::memory_order_relaxed)};
    while (!gPinnedLibraries.compare_exchange_weak(pinned->next, pinned, std::memory_order_release,
                                                   std::memory_order_relaxed)) {
    }
}

// Whether taking the loader's lock here could wait for another thread. dladdr() and dlopen() take
// the loader's one recursive lock (glibc: dl_load_lock; bionic: g_dl_mutex), which the loading
// thread holds while it runs initialisers: from that thread they return at once, from any other
// they wait until the load ends, for ever if the initialiser waits for that thread.
//   glibc: a process that never started a second thread cannot be waiting for one. Otherwise the
//   thread holds the lock when the dynamic loader is among its callers (it runs initialisers or
//   finalisers for dlopen() or dlclose()): the unwinder finds its frames through _dl_find_object()
//   or dl_iterate_phdr(), which take no lock and dl_load_write_lock respectively, and no loader
//   holds dl_load_write_lock while it runs initialisers.
//   bionic: dl_iterate_phdr() and dladdr() both take g_dl_mutex, and so does the unwinder, so
//   nothing can find out without the lock: every registration is pinned at the next lookup.
#if defined(__BIONIC__)
bool mayWaitForTheLoader() {
    return true;
}
#else
struct LoaderText {
    uintptr_t start;
    uintptr_t end;
    bool called;  // whether a frame of the call chain lies in it
};

// The executable segment of the dynamic loader, read from its own headers in memory.
LoaderText loaderText() {
    const uintptr_t base = getauxval(AT_BASE);
    if (base == 0) return {};  // a static program, or the loader run as the program
    // The auxiliary vector gives the loader's address as a number.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(base);
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(base + header->e_phoff);
    for (ElfW(Half) i = 0; i < header->e_phnum; ++i) {
        if (segments[i].p_type == PT_LOAD && (segments[i].p_flags & PF_X) != 0) {
            const uintptr_t start = base + segments[i].p_vaddr;
            return {start, start + segments[i].p_memsz, false};
        }
    }
    return {};
}

_Unwind_Reason_Code findLoaderFrame(_Unwind_Context* context, void* data) {
    auto* text = static_cast<LoaderText*>(data);
    const uintptr_t address = _Unwind_GetIP(context);
    if (address < text->start || address >= text->end) return _URC_NO_REASON;
    text->called = true;
    return _URC_END_OF_STACK;
}

// LLVM's libunwind (the unwinder libc++ links) looks up _dl_find_object() with dlsym(), which
// takes the loader's lock, on its first unwind in the process: done here, on the thread that
// loads this library, so that a registration on another thread never makes that first call.
[[maybe_unused]] const bool gUnwinderPrepared = [] {
    _Unwind_Backtrace([](_Unwind_Context*, void*) { return _URC_END_OF_STACK; }, nullptr);
    return true;
}();

bool mayWaitForTheLoader() {
#if ZEVCAM_HAVE_SINGLE_THREADED
    if (__libc_single_threaded) return false;
#endif
    LoaderText text = loaderText();
    if (text.start == text.end) return true;
    _Unwind_Backtrace(&findLoaderFrame, &text);
    return !text.called;
}

struct ObjectQuery {
    const void* address;
    uintptr_t base;
    const char* name;
};

// Finds the object that `address` lies in: its file name and where its mapping starts (the
// first loadable segment's page, which dladdr() reports as dli_fbase).
int findObject(dl_phdr_info* info, size_t, void* data) {
    auto* query = static_cast<ObjectQuery*>(data);
    const auto address = reinterpret_cast<ElfW(Addr)>(query->address);
    const ElfW(Phdr)* first = nullptr;
    bool inside = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        if (first == nullptr) first = &segment;
        const ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
        if (address >= start && address - start < segment.p_memsz) inside = true;
    }
    if (!inside) return 0;
    const auto page = static_cast<ElfW(Addr)>(getpagesize());
    query->base = info->dlpi_addr + (first->p_vaddr & ~(page - 1));
    query->name = info->dlpi_name;
    return 1;
}
#endif

// A registration whose pinning waits for the next lookup or getInstance of its family. Holds
// what identifies the factory's library without the loader's lock, where that can be found, so
// that a library unloaded and replaced in the meantime is not mistaken for it, and the registry
// entry it was made for: a library loaded again at the same address registers the same factory
// in a new entry, which must not be skipped with the old one.
struct DeferredPin {
    const void* factory;
    size_t index;    // of the entry in the family's registry
    uintptr_t base;  // the library's load address where its name is known
    char* name;      // null where unknown; owned, never freed
    std::atomic<int> state;
    DeferredPin* next;
};
constexpr int kPinUnsettled = 0;
constexpr int kPinSettled = 1;
constexpr int kPinUnloaded = 2;

// One list per family, newest first; its head is the lookups' one check. Nodes are never freed:
// a lookup on another thread may still be reading them.
template <typename T>
std::atomic<DeferredPin*>& deferredPins() {
    static constinit std::atomic<DeferredPin*> head{nullptr};
    return head;
}

template <typename T>
void deferPin(const void* factory, size_t index) {
    auto* pin = new DeferredPin{factory, index, 0, nullptr, {kPinUnsettled}, nullptr};
#if !defined(__BIONIC__)
    // dl_load_write_lock at most, see mayWaitForTheLoader.
    ObjectQuery query{factory, 0, nullptr};
    if (dl_iterate_phdr(&findObject, &query) != 0 && query.name != nullptr) {
        if (query.name[0] == '\0') {  // the main program, never unloaded
            delete pin;
            return;
        }
        pin->base = query.base;
        pin->name = strdup(query.name);
    }
#endif
    std::atomic<DeferredPin*>& head = deferredPins<T>();
    pin->next = head.load(std::memory_order_relaxed);
    while (!head.compare_exchange_weak(pin->next, pin, std::memory_order_release,
                                       std::memory_order_relaxed)) {
    }
}

template <typename T>
void pinOrDefer(const void* factory, size_t index) {
    if (mayWaitForTheLoader()) {
        deferPin<T>(factory, index);
    } else {
        keepLoaded(factory, &getName<T>, "addProvider");
    }
}

// Whether `pin`'s library is still the one loaded where its factory lies.
bool stillLoaded(const DeferredPin& pin) {
    Dl_info where{};
    if (dladdr(pin.factory, &where) == 0) return false;
    if (pin.name == nullptr) return true;
    return reinterpret_cast<uintptr_t>(where.dli_fbase) == pin.base && where.dli_fname != nullptr &&
           std::strcmp(where.dli_fname, pin.name) == 0;
}

// Pins or rules out every deferred registration of the family; returns whether the family holds
// entries of an unloaded library. Several lookups may settle at once: each works out the same
// answer, the first to record it logs it, none waits for another. Takes the loader's lock
// (dladdr, dlopen): lookups belong outside the threads an initialiser waits for, as every other
// call that asks the loader does.
template <typename T>
bool settleDeferredPins(DeferredPin* top, const char* function) {
    bool unloaded = false;
    for (DeferredPin* pin = top; pin != nullptr; pin = pin->next) {
        int state = pin->state.load(std::memory_order_acquire);
        if (state == kPinUnsettled) {
            const int found = stillLoaded(*pin) ? kPinSettled : kPinUnloaded;
            if (found == kPinSettled) keepLoaded(pin->factory, &getName<T>, function);
            if (pin->state.compare_exchange_strong(state, found, std::memory_order_acq_rel) &&
                found == kPinUnloaded) {
                // One line per library: its other registrations go with it.
                for (DeferredPin* same = pin->next; same != nullptr; same = same->next) {
                    int sameState = kPinUnsettled;
                    if (same->base == pin->base && pin->name != nullptr && same->name != nullptr &&
                        std::strcmp(same->name, pin->name) == 0) {
                        same->state.compare_exchange_strong(sameState, kPinUnloaded,
                                                            std::memory_order_acq_rel);
                    }
                }
                if (pin->name != nullptr) {
                    log(ANDROID_LOG_WARN, kPluginLogTag,
                        "[%s] %s: %s was unloaded before it could be kept loaded: its providers "
                        "are skipped",
                        function, getName<T>().c_str(), pin->name);
                } else {
                    log(ANDROID_LOG_WARN, kPluginLogTag,
                        "[%s] %s: the library of factory %p was unloaded before it could be kept "
                        "loaded: its providers are skipped",
                        function, getName<T>().c_str(), pin->factory);
                }
            }
            state = pin->state.load(std::memory_order_acquire);
        }
        if (state == kPinUnloaded) unloaded = true;
    }
    // Back to the fast path unless entries must be skipped from now on. A registration pushed
    // meanwhile keeps the head and is settled by the next lookup.
    if (!unloaded) {
        deferredPins<T>().compare_exchange_strong(top, nullptr, std::memory_order_acq_rel);
    }
    return unloaded;
}

// Whether the registry entry at `index`, of `factory`, is that of an unloaded library's
// registration.
bool isSkipped(const DeferredPin* top, size_t index, const void* factory) {
    for (const DeferredPin* pin = top; pin != nullptr; pin = pin->next) {
        if (pin->index != index || pin->factory != factory) continue;
        return pin->state.load(std::memory_order_acquire) == kPinUnloaded;
    }
    return false;
}

}  // namespace

// Before libc++ 15 no std::vector can be constant-initialised (none of its constructors is
// constexpr), so there a registry is zero storage with a dynamic initialiser, guarded as the
// compiler guards every template's static data (Itanium C++ ABI: the guard's first byte is
// non-zero once the object is initialised). A registration or lookup that comes before that
// initialiser does the initialisation itself and sets the guard, so that the initialiser then
// leaves the entries alone; the release at exit is arranged once, by whichever initialised it.
#if defined(__cpp_lib_constexpr_vector)
template <typename T>
void initialiseRegistry() {}
#else
template <typename T>
char& registryGuard();

#define ZEVCAM_REGISTRY_GUARD(Tag, length)                                                   \
    extern char gRegistryGuard##Tag __asm__("_ZGVN6zevcam14PluginRegistryINS_" #length #Tag  \
                                            "EE17sProviderRegistryE");                       \
    template <>                                                                              \
    char& registryGuard<Tag>() {                                                             \
        static_assert(sizeof(#Tag) == (length) + 1, "the tag's length in its mangled name"); \
        return gRegistryGuard##Tag;                                                          \
    }
ZEVCAM_REGISTRY_GUARD(Fb, 2)
ZEVCAM_REGISTRY_GUARD(Portrait, 8)
ZEVCAM_REGISTRY_GUARD(Ldc, 3)
ZEVCAM_REGISTRY_GUARD(Filter, 6)
ZEVCAM_REGISTRY_GUARD(Mfnr, 4)
ZEVCAM_REGISTRY_GUARD(Hdr, 3)
ZEVCAM_REGISTRY_GUARD(Sn, 2)
ZEVCAM_REGISTRY_GUARD(Eis, 3)
ZEVCAM_REGISTRY_GUARD(Panorama, 8)
ZEVCAM_REGISTRY_GUARD(Classify, 8)
ZEVCAM_REGISTRY_GUARD(Dd, 2)
ZEVCAM_REGISTRY_GUARD(Sat, 3)
#undef ZEVCAM_REGISTRY_GUARD

template <typename T>
using Registry = std::vector<typename PluginRegistry<T>::ConstructProviderEntry>;

template <typename T>
void releaseRegistry() {
    PluginRegistry<T>::sProviderRegistry.~Registry<T>();
}

template <typename T>
void initialiseRegistry() {
    char& guard = registryGuard<T>();
    if (guard != 0) return;
    guard = 1;
    new (&PluginRegistry<T>::sProviderRegistry) Registry<T>();
    std::atexit(&releaseRegistry<T>);
}
#endif

}  // namespace detail

template <typename T>
AlgorithmPlugin<T>::IProvider::~IProvider() {}

template <typename T>
std::shared_ptr<AlgorithmPlugin<T>> AlgorithmPlugin<T>::getInstance(int uniqueKey) {
    if (detail::DeferredPin* deferred = detail::deferredPins<T>().load(std::memory_order_acquire);
        deferred != nullptr) {
        detail::settleDeferredPins<T>(deferred, "getInstance");
    }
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
    // Registrations whose libraries are not yet kept loaded: settled before any factory is
    // chosen, and entries of a library unloaded meanwhile skipped from then on.
    detail::DeferredPin* deferred = detail::deferredPins<T>().load(std::memory_order_acquire);
    if (deferred != nullptr && !detail::settleDeferredPins<T>(deferred, "findProvider")) {
        deferred = nullptr;
    }
    const std::vector<typename PluginRegistry<T>::ConstructProviderEntry>& registry =
        PluginRegistry<T>::sProviderRegistry;
    if (detail::pluginDebugEnabled()) {
        detail::log(ANDROID_LOG_DEBUG, detail::kPluginLogTag,
                    "[%s] %s, id: %llu, algorithm count: %lu, instance count: %lu", "findProvider",
                    getName<T>().c_str(), id, static_cast<unsigned long>(registry.size()),
                    static_cast<unsigned long>(mProviders.size()));
    }
    for (size_t index = 0; index < registry.size(); ++index) {
        const typename PluginRegistry<T>::ConstructProviderEntry& entry = registry[index];
        if (entry.id != 0 && (entry.id & id) == 0) continue;
        if (deferred != nullptr &&
            detail::isSkipped(deferred, index, reinterpret_cast<const void*>(entry.factory))) {
            continue;
        }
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
    detail::initialiseRegistry<T>();
    detail::pinOrDefer<T>(reinterpret_cast<const void*>(factory), sProviderRegistry.size());
    sProviderRegistry.push_back(ConstructProviderEntry(factory));
}

template <typename T>
void PluginRegistry<T>::addProvider(Factory factory, unsigned long long id) {
    detail::initialiseRegistry<T>();
    detail::pinOrDefer<T>(reinterpret_cast<const void*>(factory), sProviderRegistry.size());
    sProviderRegistry.push_back(ConstructProviderEntry(factory, id));
}

template <typename T>
std::vector<typename PluginRegistry<T>::ConstructProviderEntry>& PluginRegistry<T>::ofProvider() {
    detail::initialiseRegistry<T>();
    return sProviderRegistry;
}

// The static data, one set per family. The registry's empty state is all-zero storage.
#if defined(__cpp_lib_constexpr_vector)
template <typename T>
constinit std::vector<typename PluginRegistry<T>::ConstructProviderEntry>
    PluginRegistry<T>::sProviderRegistry{};
#else
template <typename T>
std::vector<typename PluginRegistry<T>::ConstructProviderEntry>
    PluginRegistry<T>::sProviderRegistry;  // see detail::initialiseRegistry
#endif
template <typename T>
std::mutex AlgorithmPlugin<T>::mInstancesMutex;
template <typename T>
std::map<int, std::weak_ptr<AlgorithmPlugin<T>>> AlgorithmPlugin<T>::mInstances;

// Start-up order: the twelve registries, Fb to Sat; then family by family the instance-table lock
// and the instance table. Release at exit runs the other way round.
#define ZEVCAM_INSTANTIATE_REGISTRY(Tag) template class PluginRegistry<Tag>;
#define ZEVCAM_INSTANTIATE_PLUGIN(Tag) template class AlgorithmPlugin<Tag>;
ZEVCAM_PLUGIN_FAMILIES(ZEVCAM_INSTANTIATE_REGISTRY)
ZEVCAM_PLUGIN_FAMILIES(ZEVCAM_INSTANTIATE_PLUGIN)
#undef ZEVCAM_INSTANTIATE_PLUGIN
#undef ZEVCAM_INSTANTIATE_REGISTRY

#if ZEVCAM_CONSTANT_NAMES
namespace {

// Holds a value that is never destroyed. Built in a constant expression, it is plain data in the
// image: it exists before any initialiser runs and no exit-time destructor is registered for it.
template <typename V>
union NeverDestroyed {
    V value;
    constexpr explicit NeverDestroyed(const char* text) : value(text) {}
    constexpr ~NeverDestroyed() {}
};

}  // namespace

#define ZEVCAM_DEFINE_NAME(Tag)                               \
    constexpr NeverDestroyed<std::string> k##Tag##Name(#Tag); \
    template <>                                               \
    const std::string& getName<Tag>() {                       \
        return k##Tag##Name.value;                            \
    }
#else
// This compiler cannot build a std::string in a constant expression: the name is built on first
// use, from whichever initialiser asks first, and deliberately never destroyed, so that it
// outlives every exit-time destructor that may still log.
#define ZEVCAM_DEFINE_NAME(Tag)                                       \
    template <>                                                       \
    const std::string& getName<Tag>() {                               \
        static const std::string* const name = new std::string(#Tag); \
        return *name;                                                 \
    }
#endif

// Each name is spelled exactly like its tag.
ZEVCAM_PLUGIN_FAMILIES(ZEVCAM_DEFINE_NAME)

#undef ZEVCAM_DEFINE_NAME

}  // namespace zevcam
