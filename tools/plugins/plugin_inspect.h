// Looks into the live registries of this process: loads plug-in libraries and tells which entries
// each one added, names the factory behind an entry, and finds the copies of a registry that a
// library registered into instead of libzevcam.so's. Needs no libzevcam.so itself: the families
// come from whoever links it (the plug-in host's HAL, or a test).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/plugins/families.h"

namespace zevcam::tool {

// Where a code address lies, as well as can be told: the loaded file that holds it and the
// symbol, from the dynamic symbol table (dladdr), else the file's .symtab, else only the offset.
struct CodeLocation {
    enum class Source { kDynamicSymbol, kSymbolTable, kOffset, kUnknown };
    Source source = Source::kUnknown;
    std::string library;        // path as the loader knows it; empty when unknown
    std::string symbol;         // demangled; empty unless found
    std::uintptr_t offset = 0;  // from the library's load address
};
CodeLocation locate(const void* address);
// The folder this process's program lies in, with a trailing '/' (empty when unknown): where the
// tool finds the plug-in host and the host its HAL.
std::string programFolder();

// "makeProvider() in libfoo.so", "libfoo.so+0x1234", "an unknown address".
std::string describe(const CodeLocation& location);
// "dynamic-symbol", "symtab", "offset", "unknown": the JSON form of `source`.
const char* sourceName(CodeLocation::Source source);

// A copy of a family's registry that a loaded library defines, binds to itself and registered
// into; libzevcam.so never scans it.
struct PrivateRegistry {
    const Family* family;
    const void* address;
    bool exported;  // in the library's dynamic symbol table (else a local symbol of its .symtab)
    std::vector<RegistryEntry> entries;
};

// What loading one library did.
struct LoadedLibrary {
    std::string path;  // as given
    void* handle = nullptr;
    std::string error;  // why loading failed
    // Per family (index as in families()), the positions of libzevcam.so's registry that this
    // load added.
    std::vector<std::vector<std::size_t>> added;
    std::size_t addedCount() const;
    // Copies of registries in the library that hold entries.
    std::vector<PrivateRegistry> privateRegistries;
};

// Opens a library (RTLD_NOW | RTLD_LOCAL, from wherever the caller wants the plug-in loaded);
// null with `error` set ("cannot load LIB: why") on failure.
using LibraryLoader = void* (*)(const std::string& path, std::string& error);

// Runs the destructors of the static objects of the loaded library `handle` (the file `path`)
// now, as unloading it would, also when the loader keeps it loaded (the framework pins a library
// whose factory is registered). False when they cannot be found (a stripped file).
bool runDestructors(void* handle, const std::string& path);

// dlopen()s `path` here, RTLD_NOW | RTLD_LOCAL.
void* loadHere(const std::string& path, std::string& error);

// Loads `path` with `load` (a name without '/' is a file in the current folder), noting which
// entries its initialisers added to each family's registry of `families`, and looks for
// registries of its own that hold entries. On failure `handle` is null and `error` says which
// library and why.
LoadedLibrary loadPlugin(const std::vector<Family>& families, const std::string& path,
                         LibraryLoader load = &loadHere);

}  // namespace zevcam::tool
