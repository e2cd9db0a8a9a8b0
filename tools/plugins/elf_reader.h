// Reads a library's ELF file without loading it: its target, dynamic section, symbol tables and
// the symbols its dynamic relocations refer to. Only reads and validates; what the contents mean
// for a plug-in is elf_check's business.
//
// Works on files of any class, byte order and machine, so arm64 plug-ins can be read from an
// x86_64 host. A file is read only when every header and table it has lies inside it and every
// table can be read whole: a truncated or malformed file is refused, never half read.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zevcam::tool {

// One entry of a symbol table.
struct ElfSymbol {
    std::string name;
    unsigned char binding = 0;     // STB_*
    unsigned char type = 0;        // STT_*
    unsigned char visibility = 0;  // STV_*
    bool defined = false;          // st_shndx is not SHN_UNDEF
    std::uint64_t value = 0;       // st_value: for a shared library, the offset from its base
    std::uint64_t size = 0;        // st_size
};

// What is read from one ELF file.
struct ElfImage {
    std::string path;
    unsigned char elfClass = 0;             // ELFCLASS32 or ELFCLASS64
    unsigned char byteOrder = 0;            // ELFDATA2LSB or ELFDATA2MSB
    std::uint16_t machine = 0;              // EM_*
    std::uint16_t fileType = 0;             // ET_*: always ET_DYN for an image that was read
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

// The prefix of every error about a file that is an ELF file but no sound shared library.
inline constexpr char kNotLoadable[] = "not a loadable shared library: ";

// Why `path` must not be opened as a library: empty for a regular file (or a link to one), else
// "not a regular file (a FIFO)" and the like, or "cannot open: <reason>" when it does not exist.
// Looks only at the file's kind, so a FIFO or a device is refused before anything opens it.
std::string unreadableFileKind(const std::string& path);

// Reads `path`, an ELF shared object (ET_DYN). Empty, with `error` set, when the file cannot be
// read ("cannot open: ...", "not a regular file (a FIFO)"), is not an ELF file ("not an ELF
// file"), or is no sound shared library (kNotLoadable and what is wrong).
std::optional<ElfImage> readElfImage(const std::string& path, std::string& error);

// "ELF64 x86-64", "ELF64 AArch64", "ELF32 i386": the target as the reports name it.
std::string describeTarget(const ElfImage& image);

}  // namespace zevcam::tool
