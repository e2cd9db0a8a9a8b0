/*
 * Attributes registry entries to plug-ins by comparing sizes: loadPlugin() notes how long each
 * family's registry is, opens the library so that its initialisers run, then takes the positions
 * past the old end as the library's. It next searches the library for other copies of the
 * registries, through dlsym() and through its .symtab. Naming the function at an address and
 * running a library's destructors rest on the same two pieces: the load bias from the loader's
 * link map, and the file's parsed symbol table, cached per path.
 */
#include "tools/plugins/plugin_inspect.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "tools/plugins/elf_reader.h"
#include "tools/plugins/framework_symbols.h"

namespace zevcam::tool {
namespace {

// The .symtab of each file, read once.
const ElfImage* symbolTable(const std::string& path) {
    // A failed read is cached too, as nullopt, so the file is not tried again. Map nodes stay put
    // when others are inserted, so a returned pointer stays valid as the cache grows. The key is
    // the path as spelt: ./a.so and a.so are two entries.
    static std::map<std::string, std::optional<ElfImage>> cache;
    auto it = cache.find(path);
    if (it == cache.end()) {
        std::string error;
        it = cache.emplace(path, readElfImage(path, error)).first;
    }
    return it->second ? &*it->second : nullptr;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The load bias of the object `handle` refers to.
std::optional<std::uintptr_t> loadBias(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return std::nullopt;
    // What the loader added to the file's own addresses: a symbol with value 0x4000 under a bias
    // of 0x7f0000000000 sits at 0x7f0000004000.
    return static_cast<std::uintptr_t>(map->l_addr);
}

}  // namespace
}  // namespace zevcam::tool

// The C++ runtime's: runs the exit-time destructors registered for one library (`dso`, its
// __dso_handle), as its unloading does.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" void __cxa_finalize(void* dso);

namespace zevcam::tool {

bool runDestructors(void* handle, const std::string& path) {
    const std::optional<std::uintptr_t> bias = loadBias(handle);
    const ElfImage* image = symbolTable(path);
    if (!bias || image == nullptr) return false;
    for (const ElfSymbol& symbol : image->symbols) {
        // __dso_handle is normally a hidden symbol, which dlsym() cannot find, so .symtab is the
        // place to look. Its run-time address is the key the library's exit-time destructors were
        // registered under; those run here are not run again by a later dlclose().
        if (symbol.defined && symbol.name == "__dso_handle") {
            // NOLINTNEXTLINE(performance-no-int-to-ptr)
            __cxa_finalize(reinterpret_cast<void*>(*bias + symbol.value));
            return true;
        }
    }
    return false;
}

CodeLocation locate(const void* address) {
    CodeLocation location;
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        info.dli_fname == nullptr) {
        return location;
    }
    location.library = info.dli_fname;
    const std::uintptr_t bias = map != nullptr ? static_cast<std::uintptr_t>(map->l_addr)
                                               : reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    location.offset = reinterpret_cast<std::uintptr_t>(address) - bias;
    location.source = CodeLocation::Source::kOffset;

    // dladdr names the nearest dynamic symbol below the address, which for a hidden factory is
    // some other function: only a symbol whose extent holds the address counts.
    Dl_info exact{};
    ElfW(Sym)* entry = nullptr;
    if (dladdr1(address, &exact, reinterpret_cast<void**>(&entry), RTLD_DL_SYMENT) != 0 &&
        exact.dli_sname != nullptr && entry != nullptr) {
        const auto start = reinterpret_cast<std::uintptr_t>(exact.dli_saddr);
        const auto at = reinterpret_cast<std::uintptr_t>(address);
        // The start matches on its own because a symbol may have size 0. With start 0x1000 and
        // size 0x20, 0x101f is inside and 0x1020 is not.
        if (at == start || (at > start && at - start < entry->st_size)) {
            location.symbol = demangle(exact.dli_sname);
            location.source = CodeLocation::Source::kDynamicSymbol;
            return location;
        }
    }
    if (const ElfImage* image = symbolTable(location.library)) {
        for (const ElfSymbol& symbol : image->symbols) {
            if (!symbol.defined || symbol.type != STT_FUNC) continue;
            // The offset is relative to the load bias, as the values in a shared library's .symtab
            // are, so the two compare directly.
            if (location.offset == symbol.value ||
                (location.offset > symbol.value && location.offset - symbol.value < symbol.size)) {
                location.symbol = demangle(symbol.name);
                location.source = CodeLocation::Source::kSymbolTable;
                return location;
            }
        }
    }
    return location;
}

std::string programFolder() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) return {};
    std::string folder(self, static_cast<size_t>(length));
    // Keeps the slash: /opt/bin/tool becomes /opt/bin/.
    folder.erase(folder.rfind('/') + 1);
    return folder;
}

std::string describe(const CodeLocation& location) {
    if (location.source == CodeLocation::Source::kUnknown) return "an unknown address";
    const std::string library = baseName(location.library);
    if (!location.symbol.empty()) return location.symbol + " in " + library;
    char offset[32];
    std::snprintf(offset, sizeof(offset), "+0x%jx", static_cast<uintmax_t>(location.offset));
    return library + offset;
}

const char* sourceName(CodeLocation::Source source) {
    switch (source) {
        case CodeLocation::Source::kDynamicSymbol:
            return "dynamic-symbol";
        case CodeLocation::Source::kSymbolTable:
            return "symtab";
        case CodeLocation::Source::kOffset:
            return "offset";
        case CodeLocation::Source::kUnknown:
            return "unknown";
    }
    return "unknown";
}

std::size_t LoadedLibrary::addedCount() const {
    std::size_t count = 0;
    for (const auto& positions : added) count += positions.size();
    return count;
}

void* loadHere(const std::string& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror() clears the message it returns, so it is called once and the result kept.
        const char* why = dlerror();
        error = why != nullptr ? why : "unknown error";
    }
    return handle;
}

LoadedLibrary loadPlugin(const std::vector<Family>& families, const std::string& path,
                         LibraryLoader load) {
    LoadedLibrary loaded;
    loaded.path = path;
    std::vector<std::size_t> before;
    before.reserve(families.size());
    for (const Family& f : families) before.push_back(f.entries().size());
    // Loading is the job: the library's static initialisers register its providers.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    std::string why;
    loaded.handle = load(file, why);
    if (loaded.handle == nullptr) {
        loaded.error = "cannot load " + path + ": " + why;
        return loaded;
    }
    loaded.added.resize(families.size());
    for (std::size_t i = 0; i < families.size(); ++i) {
        const std::size_t after = families[i].entries().size();
        // New entries are taken to sit at the end: 5 before and 7 after gives positions 5 and 6.
        // Opening a library that is already loaded does not run its initialisers again, so a
        // second load normally adds none.
        for (std::size_t k = before[i]; k < after; ++k) loaded.added[i].push_back(k);
    }

    // Copies of a registry the library binds to itself. Exported ones are what dlsym() finds
    // first in the library's own lookup scope; local ones only its .symtab knows.
    const std::optional<std::uintptr_t> bias = loadBias(loaded.handle);
    const ElfImage* image = symbolTable(file);
    for (const Family& f : families) {
        const std::string symbol = registrySymbol(f.name());
        const void* ours = f.registry();
        // Seeded with the shared registry, so a library that binds to that one is not listed as
        // having a copy.
        std::set<const void*> seen{ours};
        auto note = [&](const void* address, bool exported) {
            if (!seen.insert(address).second) return;
            // A copy nothing was registered into changes nothing for this process.
            std::vector<RegistryEntry> entries = f.entriesAt(address);
            if (!entries.empty()) {
                // Keeps a pointer into `families`, so that vector must outlive the result and not
                // be reallocated.
                loaded.privateRegistries.push_back({&f, address, exported, std::move(entries)});
            }
        };
        // The exported lookup goes first: a copy found both here and in .symtab is then recorded
        // once, as exported.
        if (const void* exported = dlsym(loaded.handle, symbol.c_str())) {
            note(exported, true);
        }
        // Without the file's symbols or the load bias, local copies go unfound and only an
        // exported one is reported.
        if (image == nullptr || !bias) continue;
        // The loop does not stop at a match: several local symbols can share one name, each a
        // separate copy at its own address.
        for (const ElfSymbol& entry : image->symbols) {
            if (!entry.defined || entry.name != symbol) continue;
            // A local symbol's address: the library's load bias plus its offset in the file.
            // NOLINTNEXTLINE(performance-no-int-to-ptr)
            note(reinterpret_cast<const void*>(*bias + entry.value), false);
        }
    }
    return loaded;
}

}  // namespace zevcam::tool
