// The plug-in rules: what, in a plug-in library's ELF file (read by elf_reader, never loaded),
// keeps its registrations from reaching libzevcam.so's registries or keeps it from loading with
// the libzevcam.so it is checked against. Copies of the framework's static data that no other
// library binds to, references bound to such copies at link time, zevcam symbols the library does
// not export, a missing DT_NEEDED, another target.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/plugins/elf_reader.h"
#include "tools/plugins/framework_symbols.h"

namespace zevcam::tool {

enum class FindingKind {
    kTargetMismatch,     // ELF class, byte order or machine differ from libzevcam.so's
    kGnuUnique,          // framework static data bound STB_GNU_UNIQUE
    kPrivateCopy,        // framework static data defined but not exported (local or hidden)
    kSelfBound,          // exported framework static data whose references are bound to itself
    kOwnStaticData,      // framework static data defined by the plug-in (an older header)
    kGetNameDefinition,  // a definition of zevcam::getName<T>()
    kMissingNeeded,      // zevcam symbols used, libzevcam.so not in DT_NEEDED
    kNotExported,        // a zevcam symbol used that libzevcam.so does not export
    kFrameworkLinkedIn,  // the framework's own code (plugin.cpp.o, or an archive of it) linked in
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

// Not a fault of sharing, but something the author should know; alone it does not fail a check.
enum class WarningKind {
    kStripped,              // no .symtab: local and hidden copies cannot be seen
    kGnuUniqueSymbol,       // a symbol bound STB_GNU_UNIQUE: glibc never unloads the library
    kNoFrameworkReference,  // no zevcam symbol at all: its registration object was left out
};

// "stripped", "gnu-unique-symbol", "no-framework-reference".
const char* warningKindName(WarningKind kind);

struct Warning {
    WarningKind kind;
    std::string symbol;     // mangled; empty for warnings about the whole file
    std::string demangled;  // empty for warnings about the whole file
    std::string text;       // one sentence
};

struct CheckReport {
    std::vector<Finding> findings;
    std::vector<Warning> warnings;
    // Facts about the file that are neither ("this is libzevcam.so itself").
    std::vector<std::string> notes;
};

// Checks the plug-in `plugin` against `against`, an image of libzevcam.so. Each framework data
// object (with its guard variable) is reported once, under the first of these that applies:
// GNU unique, private copy, self-bound, own definition.
CheckReport checkPlugin(const ElfImage& plugin, const ElfImage& against);

// Whether the library names any zevcam symbol, defined or used, in either symbol table: one that
// names none cannot register a provider (its registration object was left out of the link). A
// stripped file counts as naming one: its local names cannot be seen.
bool referencesFramework(const ElfImage& plugin);
// The advice for a library that references no zevcam symbol, one sentence.
extern const char kNoFrameworkReferenceFix[];

}  // namespace zevcam::tool

namespace zevcam::tool {

// One library of a check: read, then judged, or why it could not be read.
struct CheckedLibrary {
    std::string path;
    std::string error;   // empty when it was read
    std::string target;  // describeTarget() of it, when read
    CheckReport report;
};

struct CheckRun {
    std::string againstPath;
    std::optional<ElfImage> against;
    std::string againstError;  // why `against` could not be read
    std::vector<CheckedLibrary> libraries;
    bool anyFinding() const;
    bool anyUnreadable() const;
};

// Reads `againstPath` and each library, and checks every one that could be read against it.
// Nothing is checked when `againstPath` cannot be read.
CheckRun checkLibraries(const std::vector<std::string>& libraries, const std::string& againstPath);

}  // namespace zevcam::tool
