// Reads a plug-in library's ELF file, without loading it, and finds every way it can keep its
// registrations from reaching libzevcam.so's registries: copies of the framework's static data
// that no other library binds to, references bound to such copies at link time, a missing
// DT_NEEDED, or a file built for another target than the libzevcam.so it is checked against.
//
// Works on files of any class, byte order and machine, so arm64 plug-ins can be checked from an
// x86_64 host.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zevcam::tool {

// One entry of a symbol table, as the check needs it.
struct ElfSymbol {
    std::string name;
    unsigned char binding = 0;     // STB_*
    unsigned char type = 0;        // STT_*
    unsigned char visibility = 0;  // STV_*
    bool defined = false;          // st_shndx is not SHN_UNDEF
    std::uint64_t value = 0;       // st_value: for a shared library, the offset from its base
    std::uint64_t size = 0;        // st_size
};

// What the check reads from one ELF file.
struct ElfImage {
    std::string path;
    unsigned char elfClass = 0;             // ELFCLASS32 or ELFCLASS64
    unsigned char byteOrder = 0;            // ELFDATA2LSB or ELFDATA2MSB
    std::uint16_t machine = 0;              // EM_*
    std::uint16_t fileType = 0;             // ET_*
    std::string soname;                     // DT_SONAME, empty when there is none
    std::vector<std::string> needed;        // DT_NEEDED, in order
    bool symbolic = false;                  // DT_SYMBOLIC, or DF_SYMBOLIC in DT_FLAGS
    std::vector<ElfSymbol> dynamicSymbols;  // .dynsym
    bool hasSymbolTable = false;            // a .symtab is present (the file is not stripped)
    std::vector<ElfSymbol> symbols;         // .symtab
    // Names of the .dynsym symbols that dynamic relocations refer to: the references the dynamic
    // linker binds at load time (Android's packed relocations included).
    std::set<std::string> relocatedSymbols;
};

// Reads `path`. Empty, with `error` set, when the file cannot be read or is not an ELF file.
std::optional<ElfImage> readElfImage(const std::string& path, std::string& error);

// "ELF64 x86-64", "ELF64 AArch64", "ELF32 i386": the target as the report names it.
std::string describeTarget(const ElfImage& image);

// The part of the framework a mangled name belongs to, for the twelve families: a member, the
// vtable or typeinfo of zevcam::PluginRegistry<T>, zevcam::AlgorithmPlugin<T> or a nested type of
// them, or zevcam::getName<T>(). Static data and their guard variables are told apart, since they
// are what plug-ins must share.
struct FrameworkSymbol {
    enum class Kind { kMember, kStaticData, kGuardVariable, kGetName };
    Kind kind;
    std::string family;  // "Hdr"
    // For static data, the object's mangled name; for a guard variable, that of the object it
    // guards.
    std::string object;
};
std::optional<FrameworkSymbol> classifyFrameworkSymbol(const std::string& mangled);

// The demangled name, or `mangled` itself when it is not a C++ name.
std::string demangle(const std::string& mangled);

enum class FindingKind {
    kTargetMismatch,     // ELF class, byte order or machine differ from libzevcam.so's
    kGnuUnique,          // framework static data bound STB_GNU_UNIQUE
    kPrivateCopy,        // framework static data defined but not exported (local or hidden)
    kSelfBound,          // exported framework static data whose references are bound to itself
    kOwnStaticData,      // framework static data defined by the plug-in (an older header)
    kGetNameDefinition,  // a definition of zevcam::getName<T>()
    kMissingNeeded,      // framework symbols used, libzevcam.so not in DT_NEEDED
    kNotExported,        // a framework symbol used that libzevcam.so does not export
};

// "target-mismatch", "gnu-unique", ...: the name reports and --json use.
const char* findingKindName(FindingKind kind);

struct Finding {
    FindingKind kind;
    std::string symbol;     // mangled; empty for findings about the whole file
    std::string demangled;  // empty for findings about the whole file
    std::string what;       // what was seen, one line
    std::string why;        // why it breaks sharing with libzevcam.so
    std::string fix;        // what to change
};

struct CheckReport {
    std::vector<Finding> findings;
    // Limits of what could be seen (a stripped file), not findings.
    std::vector<std::string> notes;
};

// Checks the plug-in `plugin` against `against`, an image of libzevcam.so. Each framework data
// object (with its guard variable) is reported once, under the first of these that applies:
// GNU unique, private copy, self-bound, own definition.
CheckReport checkPlugin(const ElfImage& plugin, const ElfImage& against);

}  // namespace zevcam::tool
