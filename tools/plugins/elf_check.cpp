/*
 * Judges whether a plug-in library shares the framework's static data with the framework library
 * or carries copies of its own, reading only the ELF symbols, relocations and dynamic entries
 * already parsed into ElfImage. checkLibraries reads the framework library once and runs
 * checkPlugin on each path that can be read. checkPlugin first sorts the plug-in's symbols into a
 * PluginNames, which the later rules share, then appends findings and, last, warnings to one
 * CheckReport. The warnings must come after the findings, because they leave out names a finding
 * has already covered.
 */
#include "tools/plugins/elf_check.h"

#include <elf.h>

#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace zevcam::tool {
namespace {

// The result is a view into `path`, so callers copy it into a string before the path can go away.
// "out/lib/libx.so" gives "libx.so", a path without a slash comes back whole, and one ending in a
// slash gives an empty view.
std::string_view baseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The soname comes first because that is what the linker records in DT_NEEDED of a library linked
// against this one, and needs() compares with those entries. The file name stands in only when
// there is no soname.
std::string libraryName(const ElfImage& image) {
    return image.soname.empty() ? std::string(baseName(image.path)) : image.soname;
}

// Defined and visible to other libraries: in .dynsym, not local, not hidden or internal.
bool exports(const ElfSymbol& symbol) {
    // Global, weak and GNU unique bindings all pass. An undefined entry fails even when it is
    // global, so a library's imports do not count as its exports.
    return symbol.defined && symbol.binding != STB_LOCAL &&
           (symbol.visibility == STV_DEFAULT || symbol.visibility == STV_PROTECTED);
}

// Shared ending of the advice in all four data findings. It is a plain pointer, so it has to be
// wrapped in std::string before it can be appended to a literal.
const char* const kUseCurrentHeaders =
    "build it against the current zevcam headers with zevcam_add_plugin(): they declare the "
    "framework's static data and leave its one definition to libzevcam.so, so the plug-in "
    "defines no copy at all";

// What the check knows about one name of the plug-in, merged from .dynsym and .symtab.
struct NameState {
    bool present = false;
    bool defined = false;   // defined in either table
    bool exported = false;  // exported through .dynsym
    bool unique = false;    // bound STB_GNU_UNIQUE in either table
    bool protectedVisibility = false;
    bool relocated = false;  // a dynamic relocation refers to it
};

// One static data object together with the guard variable of its initialisation. They are judged
// as a pair because a problem with either one splits the plug-in's state from the framework's.
struct DataObject {
    std::string name;  // the object's mangled name
    NameState object;
    NameState guard;

    // A name of the pair that is defined but kept from other libraries.
    bool privateCopy() const {
        // The two halves are tested separately: an exported object with a hidden guard still
        // counts as private. A half that is not defined at all does not count.
        return (object.defined && !object.exported) || (guard.defined && !guard.exported);
    }
    // Takes a pointer to a NameState flag, so any(&NameState::unique) is true when the object or
    // its guard has that flag set.
    bool any(bool NameState::*field) const { return object.*field || guard.*field; }
};

// Adds one table entry to what is known about a name. Flags are only ever set, not cleared, so a
// name listed in both tables ends up with the union of the two whichever is visited first.
// `exported` and `relocated` are taken from .dynsym entries only, since the dynamic linker does
// not read .symtab.
void merge(NameState& state, const ElfSymbol& symbol, bool dynamic, bool relocated) {
    state.present = true;
    if (!symbol.defined) return;
    state.defined = true;
    if (symbol.binding == STB_GNU_UNIQUE) state.unique = true;
    if (symbol.visibility == STV_PROTECTED) state.protectedVisibility = true;
    if (dynamic && exports(symbol)) state.exported = true;
    if (dynamic && relocated) state.relocated = true;
}

// Findings carry the object's name even when only its guard caused them. addWarnings relies on
// this when it derives the guard's name from the object's.
Finding dataFinding(FindingKind kind, const std::string& object, std::string what, std::string why,
                    std::string fix) {
    return Finding{kind, object, demangle(object), std::move(what), std::move(why), std::move(fix)};
}

// The rules run from the most specific cause to the most general and the first match wins, so an
// object gets at most one finding. Any copy the plug-in defines yields one, because the last
// return has no condition.
std::optional<Finding> checkDataObject(const DataObject& data, bool symbolic,
                                       const std::string& againstName) {
    if (!data.object.defined && !data.guard.defined) return std::nullopt;  // only referenced
    // Tested before the visibility and relocation rules, so a unique symbol is reported by its
    // binding even when one of those would match as well.
    if (data.any(&NameState::unique)) {
        return dataFinding(
            FindingKind::kGnuUnique, data.name,
            "defined with the GNU unique binding (STB_GNU_UNIQUE)",
            "Android's dynamic linker has no GNU unique binding, so there this copy is not bound "
            "to " +
                againstName +
                "'s and the plug-in's registrations stay in its own copy; on "
                "glibc the binding also keeps the plug-in from ever being unloaded",
            "compile with -fno-gnu-unique (GCC's default makes template static data unique), "
            "or " +
                std::string(kUseCurrentHeaders));
    }
    // Has to come before the self-bound rule: a hidden copy normally has no dynamic relocation by
    // name either, and would otherwise be described as exported.
    if (data.privateCopy()) {
        return dataFinding(
            FindingKind::kPrivateCopy, data.name,
            "defined but not exported: hidden or internal visibility, a version script's local:, "
            "--exclude-libs or a local binding kept it from other libraries",
            "no other library can bind to this copy and the plug-in's own code uses it, so its "
            "registrations go to a private registry that " +
                againstName + " never scans",
            "keep the framework's names exported: do not hide the header's export attributes, "
            "and let no version script or --exclude-libs localise zevcam:: symbols; or " +
                std::string(kUseCurrentHeaders));
    }
    // One relocated half is enough to pass the last test. With the object relocated and the guard
    // not, the pair falls through to the own-static-data finding.
    if (symbolic || data.any(&NameState::protectedVisibility) || !data.any(&NameState::relocated)) {
        // Only the first cause that applies is named: a library linked with -Bsymbolic whose data
        // is also protected is described by -Bsymbolic alone.
        std::string what =
            symbolic ? "defined in a library linked with -Bsymbolic (DF_SYMBOLIC)"
            : data.any(&NameState::protectedVisibility)
                ? "defined with protected visibility"
                : "exported, but no dynamic relocation refers to it: its references were "
                  "resolved to this copy at link time (for example by a --dynamic-list that does "
                  "not name it)";
        return dataFinding(
            FindingKind::kSelfBound, data.name, std::move(what),
            "the plug-in's own references are bound to its own copy before any other library's, "
            "so its registrations go to a registry that " +
                againstName + " never scans",
            "link without -Bsymbolic, protected visibility or a --dynamic-list for the "
            "framework's data; or " +
                std::string(kUseCurrentHeaders));
    }
    // What is left is a copy that is exported with default visibility and reached through a
    // dynamic relocation. Which definition the plug-in binds to then depends on the loader's
    // lookup order, hence the condition in the explanation.
    return dataFinding(
        FindingKind::kOwnStaticData, data.name,
        "defined by the plug-in itself: it was built against an older zevcam header",
        "where the loader keeps " + againstName +
            " out of the global scope (the plug-in dlopen()ed RTLD_LOCAL by a library that was "
            "itself loaded locally), the plug-in's references bind to this copy first and "
            "capture its registrations, which " +
            againstName + " never sees",
        kUseCurrentHeaders);
}

// The plug-in's names, sorted into what the rules look at.
struct PluginNames {
    std::vector<DataObject> objects;  // in order of first appearance, guards folded in
    std::vector<std::string> getNameDefinitions;
    std::vector<std::string> used;           // undefined zevcam symbols of .dynsym, in order
    std::vector<std::string> uniqueSymbols;  // defined GNU unique symbols, in order
};

// Walks both symbol tables once and sorts each name into at most one of data, name functions or
// uses; GNU unique names are listed in addition. The sets drop repeats, as an exported symbol
// normally appears in .dynsym and again in .symtab.
PluginNames sortNames(const ElfImage& plugin) {
    PluginNames names;
    std::map<std::string, std::size_t> objectIndex;
    std::set<std::string> seen;
    std::set<std::string> uniqueSeen;
    auto visit = [&](const ElfSymbol& symbol, bool dynamic) {
        // Done before the names are classified, so unique symbols that have nothing to do with the
        // framework are collected too. They can keep the library from being unloaded just the
        // same, and addWarnings reports them.
        if (symbol.defined && symbol.binding == STB_GNU_UNIQUE &&
            uniqueSeen.insert(symbol.name).second) {
            names.uniqueSymbols.push_back(symbol.name);
        }
        if (!symbol.defined) {
            // Undefined names count as uses only when they come from .dynsym, because those are
            // the ones the loader has to resolve.
            if (dynamic && isZevcamSymbol(symbol.name) && seen.insert(symbol.name).second) {
                names.used.push_back(symbol.name);
            }
            return;
        }
        // A compiler's local part of a function (GCC's "name.cold", "name.part.0", "name.isra.0")
        // is not a definition of its own: the function it belongs to is listed already.
        if (!dynamic && symbol.name.find('.') != std::string::npos) return;
        const std::optional<FrameworkSymbol> framework = classifyFrameworkSymbol(symbol.name);
        if (!framework) return;
        switch (framework->kind) {
            case FrameworkSymbol::Kind::kStaticData:
            case FrameworkSymbol::Kind::kGuardVariable: {
                // The map holds positions in names.objects. If an object is met first it gets,
                // say, index 0, and its guard, classified under the same object name, finds 0
                // again instead of adding an entry. The reference is taken after push_back, which
                // may move the vector's elements.
                auto [it, inserted] = objectIndex.emplace(framework->object, names.objects.size());
                if (inserted) names.objects.push_back(DataObject{framework->object, {}, {}});
                DataObject& data = names.objects[it->second];
                const bool isGuard = framework->kind == FrameworkSymbol::Kind::kGuardVariable;
                merge(isGuard ? data.guard : data.object, symbol, dynamic,
                      plugin.relocatedSymbols.count(symbol.name) != 0);
                break;
            }
            case FrameworkSymbol::Kind::kGetName:
                // Definitions from either table count, so a name function made hidden or local is
                // still found through .symtab.
                if (seen.insert(symbol.name).second)
                    names.getNameDefinitions.push_back(symbol.name);
                break;
            case FrameworkSymbol::Kind::kMember:
                break;
        }
    };
    // .dynsym goes first, so its names lead the lists. That order shows in the reports: checkUses
    // and checkLinkedIn name the front element as their example.
    for (const ElfSymbol& symbol : plugin.dynamicSymbols) visit(symbol, true);
    for (const ElfSymbol& symbol : plugin.symbols) visit(symbol, false);
    return names;
}

// All three properties must agree. x86-64 and little-endian AArch64 share class and byte order and
// differ only in the machine, while 32-bit Arm and AArch64 already differ in class.
std::optional<Finding> checkTarget(const ElfImage& plugin, const ElfImage& against) {
    if (plugin.elfClass == against.elfClass && plugin.machine == against.machine &&
        plugin.byteOrder == against.byteOrder) {
        return std::nullopt;
    }
    const std::string againstName = libraryName(against);
    return Finding{
        FindingKind::kTargetMismatch,
        {},
        {},
        "built for " + describeTarget(plugin) + ", but " + against.path + " is " +
            describeTarget(against),
        "the dynamic linker refuses to load a library built for another target into the "
        "process that runs this " +
            againstName,
        "build it with the toolchain of the target it will run on (for Android arm64 the "
        "NDK's arm64-v8a, for Linux arm64 aarch64-linux-gnu-g++), or check it --against the " +
            againstName + " of its own target"};
}

Finding getNameFinding(const std::string& name, const std::string& againstName) {
    return Finding{FindingKind::kGetNameDefinition,
                   name,
                   demangle(name),
                   "the plug-in defines a family's name function itself",
                   "getName<T>() is defined once, in " + againstName +
                       "; this definition takes its place for the plug-in (and for every library "
                       "loaded after it, when the plug-in is in the global scope)",
                   "remove the definition: the header declares the twelve names and " +
                       againstName + " defines them"};
}

// The match is exact: an entry "libzevcam.so.1" does not satisfy "libzevcam.so".
bool needs(const ElfImage& plugin, const std::string& againstName) {
    for (const std::string& entry : plugin.needed) {
        if (entry == againstName) return true;
    }
    return false;
}

// The zevcam symbols the plug-in uses: all must come from libzevcam.so, which must be needed.
void checkUses(const ElfImage& plugin, const ElfImage& against, const PluginNames& names,
               CheckReport& report) {
    const std::string againstName = libraryName(against);
    const std::vector<std::string>& used = names.used;
    // A missing DT_NEEDED entry gives a single finding however many symbols are used, with the
    // first one as the example. A plug-in that uses no framework symbol does not need the entry.
    if (!used.empty() && !needs(plugin, againstName)) {
        std::string what = "uses " + std::to_string(used.size()) + " framework symbol" +
                           (used.size() == 1 ? "" : "s") + " but does not list " + againstName +
                           " in DT_NEEDED";
        report.findings.push_back(Finding{
            FindingKind::kMissingNeeded, used.front(), demangle(used.front()), std::move(what),
            "its references then resolve only when whoever loads it has put " + againstName +
                " into the global scope already; loaded by a library that was itself "
                "dlopen()ed RTLD_LOCAL, it fails to load with an undefined symbol",
            "link it against " + againstName +
                " (target_link_libraries(... zevcam::zevcam), or zevcam_add_plugin()); with "
                "--as-needed the library must come after the objects that use it"});
    }
    // Built once from the framework library's dynamic symbols, so each used name costs one lookup.
    // Unlike the rule above, the loop below adds a finding for every name that is absent.
    std::set<std::string> exported;
    for (const ElfSymbol& symbol : against.dynamicSymbols) {
        if (exports(symbol)) exported.insert(symbol.name);
    }
    for (const std::string& name : used) {
        if (exported.count(name) != 0) continue;
        report.findings.push_back(Finding{
            FindingKind::kNotExported, name, demangle(name),
            "the plug-in uses it, but " + against.path + " does not export it",
            "the plug-in fails to load with an undefined symbol (or, bound lazily, aborts on "
            "the first call)",
            "build it against the headers of the libzevcam.so it will run with, and use only "
            "the twelve families it compiles"});
    }
}

// checkPlugin passes the same report as `findings` and `report`. That works because the findings
// are only read here and the new entries go to the separate warnings list.
void addWarnings(const ElfImage& plugin, const PluginNames& names, const CheckReport& findings,
                 CheckReport& report) {
    std::set<std::string> reported;
    for (const Finding& finding : findings.findings) reported.insert(finding.symbol);
    // "_ZGV" replaces the leading "_Z" of the mangled object name: "_ZN6zevcam1xE" becomes
    // "_ZGVN6zevcam1xE". Without this step a unique guard would get a warning on top of the
    // finding for its object.
    for (const DataObject& data : names.objects) {
        // A guard variable shares its object's finding.
        if (reported.count(data.name) != 0) reported.insert("_ZGV" + data.name.substr(2));
    }
    for (const std::string& name : names.uniqueSymbols) {
        if (reported.count(name) != 0) continue;
        report.warnings.push_back(Warning{
            WarningKind::kGnuUniqueSymbol, name, demangle(name),
            "bound GNU unique (STB_GNU_UNIQUE): glibc then never unloads the plug-in, and "
            "Android's linker, which has no such binding, gives it a copy of its own; compile "
            "with -fno-gnu-unique"});
    }
    if (!plugin.hasSymbolTable) {
        report.warnings.push_back(Warning{
            WarningKind::kStripped,
            {},
            {},
            "no .symtab (stripped): copies of the framework's data made local or hidden cannot "
            "be seen, so a private-copy fault would go unreported; check the unstripped build"});
    }
}

// The framework's own definitions, linked into the plug-in: zevcam::getName<T>() of more than one
// family, which only libzevcam.so's one framework source defines (for all twelve).
std::optional<Finding> checkLinkedIn(const ElfImage& plugin, const PluginNames& names,
                                     const std::string& againstName) {
    // A single definition is left to getNameFinding, which treats it as one the plug-in wrote
    // itself. From two on, they are taken as the framework's own object code.
    if (names.getNameDefinitions.size() < 2) return std::nullopt;
    const std::string name(baseName(plugin.path));
    return Finding{
        FindingKind::kFrameworkLinkedIn,
        names.getNameDefinitions.front(),
        demangle(names.getNameDefinitions.front()),
        "libzevcam's own code is linked into " + name + ": it defines zevcam::getName<T>() of " +
            std::to_string(names.getNameDefinitions.size()) +
            " families with the framework's members and static data, as linking the framework's "
            "object (plugin.cpp.o) or an archive of it does, hidden or not (--exclude-libs)",
        "the plug-in's registrations and lookups then go to its own copy of the framework, whose "
        "registries " +
            againstName + " never scans",
        "link " + againstName +
            " instead: take the framework's objects and archives out of the plug-in's link "
            "(target_link_libraries(... zevcam::zevcam), or zevcam_add_plugin())"};
}

}  // namespace

// The linker takes a member out of a static archive only when it resolves a symbol still
// undefined. An object whose sole purpose is to register itself at start-up resolves none and is
// silently left out.
const char kNoFrameworkReferenceFix[] =
    "if its registration object comes from a static archive, the linker dropped it because "
    "nothing referenced it: link the archive between -Wl,--whole-archive and "
    "-Wl,--no-whole-archive, or reference the registration object from the library's own code";

// Definitions and references both count, in either table. True for a stripped file means "cannot
// tell": it suppresses the no-reference warning in checkPlugin, and addWarnings reports the
// missing table instead.
bool referencesFramework(const ElfImage& plugin) {
    // A stripped file's local names are gone: what it holds cannot be told.
    if (!plugin.hasSymbolTable) return true;
    for (const std::vector<ElfSymbol>* table : {&plugin.dynamicSymbols, &plugin.symbols}) {
        for (const ElfSymbol& symbol : *table) {
            if (isZevcamSymbol(symbol.name)) return true;
        }
    }
    return false;
}

const char* findingKindName(FindingKind kind) {
    // Without a default label, compilers that check switches over enums can point out a new kind
    // that has no name here. "unknown" is reached only by a value outside the listed cases.
    switch (kind) {
        case FindingKind::kTargetMismatch:
            return "target-mismatch";
        case FindingKind::kGnuUnique:
            return "gnu-unique";
        case FindingKind::kPrivateCopy:
            return "private-copy";
        case FindingKind::kSelfBound:
            return "self-bound";
        case FindingKind::kOwnStaticData:
            return "own-static-data";
        case FindingKind::kGetNameDefinition:
            return "getname-definition";
        case FindingKind::kMissingNeeded:
            return "missing-needed";
        case FindingKind::kNotExported:
            return "not-exported";
        case FindingKind::kFrameworkLinkedIn:
            return "framework-linked-in";
    }
    return "unknown";
}

const char* warningKindName(WarningKind kind) {
    switch (kind) {
        case WarningKind::kStripped:
            return "stripped";
        case WarningKind::kGnuUniqueSymbol:
            return "gnu-unique-symbol";
        case WarningKind::kNoFrameworkReference:
            return "no-framework-reference";
    }
    return "unknown";
}

CheckReport checkPlugin(const ElfImage& plugin, const ElfImage& against) {
    CheckReport report;
    const std::string againstName = libraryName(against);
    // The framework library defines all the data and names that the rules look for, so checking it
    // against itself would report its own definitions. A file without a soname is still checked,
    // even if its file name matches.
    if (!plugin.soname.empty() && plugin.soname == againstName) {
        report.notes.push_back("this is " + againstName + " itself, not a plug-in");
        return report;
    }
    // A mismatch does not end the check. The later rules compare names and flags rather than
    // machine code, so their findings are reported alongside it.
    if (std::optional<Finding> mismatch = checkTarget(plugin, against)) {
        report.findings.push_back(std::move(*mismatch));
    }
    const PluginNames names = sortNames(plugin);
    if (std::optional<Finding> linkedIn = checkLinkedIn(plugin, names, againstName)) {
        // One finding: the copies of the framework's data and names are what linking it in
        // makes, and their fixes would change nothing.
        report.findings.push_back(std::move(*linkedIn));
    } else {
        // Reached only when fewer than two name functions are defined, so this branch adds at most
        // one getName finding, after those for the data.
        for (const DataObject& data : names.objects) {
            if (std::optional<Finding> finding =
                    checkDataObject(data, plugin.symbolic, againstName)) {
                report.findings.push_back(std::move(*finding));
            }
        }
        for (const std::string& name : names.getNameDefinitions) {
            report.findings.push_back(getNameFinding(name, againstName));
        }
    }
    // Runs in the linked-in case too: a plug-in may contain some framework code and still import
    // other symbols, which have to be provided.
    checkUses(plugin, against, names, report);
    // Must follow every step that adds a finding, since the names found so far decide which unique
    // symbols still get a warning.
    addWarnings(plugin, names, report, report);
    if (!referencesFramework(plugin)) {
        report.warnings.push_back(
            Warning{WarningKind::kNoFrameworkReference,
                    {},
                    {},
                    "references no zevcam symbol at all, so nothing in it registers a provider; " +
                        std::string(kNoFrameworkReferenceFix)});
    }
    return report;
}

}  // namespace zevcam::tool

namespace zevcam::tool {

// Warnings and notes do not count: a library whose only entry is the stripped warning leaves this
// false. So does one that could not be read, as its report stays empty.
bool CheckRun::anyFinding() const {
    for (const CheckedLibrary& library : libraries) {
        if (!library.report.findings.empty()) return true;
    }
    return false;
}

bool CheckRun::anyUnreadable() const {
    // If the framework library could not be read, no plug-in was examined and the list is empty,
    // so this case needs its own test.
    if (!against) return true;
    for (const CheckedLibrary& library : libraries) {
        // Goes by the error text alone, so readElfImage has to leave a message for each file it
        // cannot read.
        if (!library.error.empty()) return true;
    }
    return false;
}

CheckRun checkLibraries(const std::vector<std::string>& libraries, const std::string& againstPath) {
    CheckRun run;
    run.againstPath = againstPath;
    run.against = readElfImage(againstPath, run.againstError);
    // Nothing can be compared without the framework library, so the run ends with an empty list
    // and the reason in againstError.
    if (!run.against) return run;
    for (const std::string& path : libraries) {
        CheckedLibrary checked;
        checked.path = path;
        // An unreadable file does not stop the run. It keeps its place in the result with its path
        // and error but no target, so there is one entry for each path given, in the same order.
        if (const std::optional<ElfImage> plugin = readElfImage(path, checked.error)) {
            checked.target = describeTarget(*plugin);
            checked.report = checkPlugin(*plugin, *run.against);
        }
        run.libraries.push_back(std::move(checked));
    }
    return run;
}

}  // namespace zevcam::tool
