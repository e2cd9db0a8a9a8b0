// The plug-in check: which framework names it recognises, what each fault looks like in an ELF
// file, and fixture plug-ins of both architectures, each built in one wrong way, checked from the
// host without loading them.
#include "tools/plugins/elf_check.h"

#include <elf.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace zevcam::tool {
namespace {

const char kRegistry[] = "zevcam::PluginRegistry<zevcam::Hdr>::sProviderRegistry";
const char kHdrName[] =
    "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const& "
    "zevcam::getName<zevcam::Hdr>()";

struct Expected {
    FindingKind kind;
    std::string demangled;  // empty for findings about the whole file

    bool operator==(const Expected&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Expected& expected) {
    return os << findingKindName(expected.kind) << " " << expected.demangled;
}

std::vector<Expected> summarise(const CheckReport& report) {
    std::vector<Expected> seen;
    for (const Finding& finding : report.findings)
        seen.push_back({finding.kind, finding.demangled});
    return seen;
}

ElfImage read(const std::string& path) {
    std::string error;
    std::optional<ElfImage> image = readElfImage(path, error);
    EXPECT_TRUE(image.has_value()) << path << ": " << error;
    return image.value_or(ElfImage{});
}

std::string fixture(const std::string& arch, const std::string& name) {
    return std::string(test::testPath("ZEVCAM_TEST_FIXTURES")) + "/" + arch + "/lib" + name + ".so";
}

bool haveArch(const std::string& arch) {
    return arch == "x86_64" ? ZEVCAM_TEST_HAVE_X86_64 : ZEVCAM_TEST_HAVE_AARCH64;
}

// The libzevcam.so an architecture's fixtures were linked against.
std::string frameworkLibrary(const std::string& arch) {
    if (arch == ZEVCAM_TEST_NATIVE_ARCH) return test::testPath("ZEVCAM_TEST_LIBRARY");
    return arch == "x86_64" ? test::testPath("ZEVCAM_TEST_FRAMEWORK_X86_64")
                            : test::testPath("ZEVCAM_TEST_FRAMEWORK_AARCH64");
}

// ---- Names ------------------------------------------------------------------------------------

// A name of the framework not recognised (its data would go unchecked), another library's name
// taken for the framework's, or a guard variable not tied to the object it guards.
TEST(ToolElfCheckNames, FrameworkNamesAreToldApart) {
    using Kind = FrameworkSymbol::Kind;
    struct Case {
        const char* mangled;
        bool framework;
        Kind kind;
        const char* family;
        const char* object;
    };
    const Case cases[] = {
        {"_ZN6zevcam14PluginRegistryINS_3HdrEE17sProviderRegistryE", true, Kind::kStaticData, "Hdr",
         "_ZN6zevcam14PluginRegistryINS_3HdrEE17sProviderRegistryE"},
        {"_ZGVN6zevcam14PluginRegistryINS_3HdrEE17sProviderRegistryE", true, Kind::kGuardVariable,
         "Hdr", "_ZN6zevcam14PluginRegistryINS_3HdrEE17sProviderRegistryE"},
        {"_ZN6zevcam15AlgorithmPluginINS_8PortraitEE10mInstancesE", true, Kind::kStaticData,
         "Portrait", "_ZN6zevcam15AlgorithmPluginINS_8PortraitEE10mInstancesE"},
        {"_ZN6zevcam15AlgorithmPluginINS_3SatEE15mInstancesMutexE", true, Kind::kStaticData, "Sat",
         "_ZN6zevcam15AlgorithmPluginINS_3SatEE15mInstancesMutexE"},
        {"_ZN6zevcam15AlgorithmPluginINS_2FbEE11getInstanceEi", true, Kind::kMember, "Fb", ""},
        {"_ZN6zevcam14PluginRegistryINS_2DdEE11addProviderEPFSt10shared_ptrINS_"
         "15AlgorithmPluginIS1_"
         "E9IProviderEEvEy",
         true, Kind::kMember, "Dd", ""},
        {"_ZTVN6zevcam15AlgorithmPluginINS_3EisEE9IProviderE", true, Kind::kMember, "Eis", ""},
        {"_ZTIN6zevcam15AlgorithmPluginINS_8ClassifyEEE", true, Kind::kMember, "Classify", ""},
        {"_ZN6zevcam7getNameINS_8PanoramaEEERKNSt7__cxx1112basic_stringIcSt11char_"
         "traitsIcESaIcEEEv",
         true, Kind::kGetName, "Panorama", ""},
        // The standard library's instantiations over framework types are not the framework's.
        {"_ZNSt6vectorIN6zevcam14PluginRegistryINS0_3HdrEE22ConstructProviderEntryESaIS4_EE9push_"
         "backEOS4_",
         false,
         {},
         "",
         ""},
        // Another family-like tag, or a name of the library outside the two templates.
        {"_ZN6zevcam14PluginRegistryINS_5OtherEE17sProviderRegistryE", false, {}, "", ""},
        {"_ZN9watermark11ImageBuffer4sizeEv", false, {}, "", ""},
        {"_ZN6zevcam11ImageBufferC1Ev", false, {}, "", ""},
        // A function-local static inside a member is not one of the shared static data.
        {"_ZGVZN6zevcam15AlgorithmPluginINS_3HdrEE11getInstanceEiE5cache", false, {}, "", ""},
        {"property_get_int32", false, {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mangled);
        const std::optional<FrameworkSymbol> symbol = classifyFrameworkSymbol(c.mangled);
        ASSERT_EQ(c.framework, symbol.has_value());
        if (!symbol) continue;
        EXPECT_EQ(c.kind, symbol->kind);
        EXPECT_EQ(c.family, symbol->family);
        EXPECT_EQ(c.object, symbol->object);
    }
}

TEST(ToolElfCheckNames, DemanglesOrKeepsTheName) {
    EXPECT_EQ("guard variable for zevcam::PluginRegistry<zevcam::Hdr>::sProviderRegistry",
              demangle("_ZGVN6zevcam14PluginRegistryINS_3HdrEE17sProviderRegistryE"));
    EXPECT_EQ("property_get", demangle("property_get"));
}

// ---- Rules, on images made up in the test ---------------------------------------------------

ElfSymbol symbol(const std::string& name, unsigned char binding, bool defined = true) {
    ElfSymbol entry;
    entry.name = name;
    entry.binding = binding;
    entry.type = STT_OBJECT;
    entry.defined = defined;
    return entry;
}

ElfImage image(const char* soname) {
    ElfImage made;
    made.path = std::string("/made/up/") + soname;
    made.soname = soname;
    made.elfClass = ELFCLASS64;
    made.byteOrder = ELFDATA2LSB;
    made.machine = EM_X86_64;
    made.fileType = ET_DYN;
    made.hasSymbolTable = true;
    return made;
}

const std::string kRegistryObject = "_ZN6zevcam14PluginRegistryINS_3HdrEE17sProviderRegistryE";
const std::string kRegistryGuard = "_ZGVN6zevcam14PluginRegistryINS_3HdrEE17sProviderRegistryE";
const std::string kHdrNameSymbol =
    "_ZN6zevcam7getNameINS_3HdrEEERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEv";

// The worst fault of an object hides the milder ones, and the object and its guard variable are
// one finding: a report that repeats itself per symbol buries the fix.
TEST(ToolElfCheckRules, EachObjectIsReportedOnceUnderItsWorstFault) {
    struct Case {
        const char* what;
        unsigned char binding;  // in .dynsym; STB_LOCAL means "only in .symtab"
        bool relocated;
        bool symbolic;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"weak, relocated", STB_WEAK, true, false, {{FindingKind::kOwnStaticData, kRegistry}}},
        {"unique and symbolic", STB_GNU_UNIQUE, false, true, {{FindingKind::kGnuUnique, kRegistry}}},
        {"local", STB_LOCAL, false, true, {{FindingKind::kPrivateCopy, kRegistry}}},
        {"weak, symbolic", STB_WEAK, true, true, {{FindingKind::kSelfBound, kRegistry}}},
        {"weak, not relocated", STB_WEAK, false, false, {{FindingKind::kSelfBound, kRegistry}}},
    };
    const ElfImage against = image("libzevcam.so");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ElfImage plugin = image("libplugin.so");
        plugin.symbolic = c.symbolic;
        for (const std::string& name : {kRegistryObject, kRegistryGuard}) {
            if (c.binding != STB_LOCAL) plugin.dynamicSymbols.push_back(symbol(name, c.binding));
            plugin.symbols.push_back(symbol(name, c.binding));
            if (c.relocated) plugin.relocatedSymbols.insert(name);
        }
        EXPECT_EQ(c.expected, summarise(checkPlugin(plugin, against)));
    }
}

// A plug-in that only refers to the framework's data defines no copy: nothing to report.
TEST(ToolElfCheckRules, ReferencesAloneAreNoCopy) {
    ElfImage plugin = image("libplugin.so");
    plugin.needed = {"libzevcam.so"};
    plugin.dynamicSymbols.push_back(symbol(kRegistryObject, STB_GLOBAL, false));
    ElfImage against = image("libzevcam.so");
    against.dynamicSymbols.push_back(symbol(kRegistryObject, STB_WEAK));
    const CheckReport report = checkPlugin(plugin, against);
    EXPECT_TRUE(report.findings.empty());
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_TRUE(report.notes.empty());
}

// Without DT_NEEDED the finding names the first framework symbol and how many there are.
TEST(ToolElfCheckRules, MissingNeededCountsTheFrameworkSymbolsUsed) {
    ElfImage plugin = image("libplugin.so");
    plugin.needed = {"libc.so.6"};
    plugin.dynamicSymbols.push_back(symbol("malloc", STB_GLOBAL, false));
    plugin.dynamicSymbols.push_back(symbol(kHdrNameSymbol, STB_GLOBAL, false));
    plugin.dynamicSymbols.push_back(symbol(kRegistryObject, STB_GLOBAL, false));
    ElfImage against = image("libzevcam.so");
    against.dynamicSymbols.push_back(symbol(kHdrNameSymbol, STB_GLOBAL));
    against.dynamicSymbols.push_back(symbol(kRegistryObject, STB_WEAK));
    const CheckReport report = checkPlugin(plugin, against);
    ASSERT_EQ(1u, report.findings.size());
    EXPECT_EQ(FindingKind::kMissingNeeded, report.findings[0].kind);
    EXPECT_EQ(kHdrNameSymbol, report.findings[0].symbol);
    EXPECT_EQ("uses 2 framework symbols but does not list libzevcam.so in DT_NEEDED",
              report.findings[0].what);
}

// A stripped plug-in hides local copies: the report warns that it could not see them, and a
// warning alone is no finding.
TEST(ToolElfCheckRules, StrippedFileIsAWarning) {
    ElfImage plugin = image("libplugin.so");
    plugin.hasSymbolTable = false;
    const CheckReport report = checkPlugin(plugin, image("libzevcam.so"));
    EXPECT_TRUE(report.findings.empty());
    ASSERT_EQ(1u, report.warnings.size());
    EXPECT_EQ(WarningKind::kStripped, report.warnings[0].kind);
    EXPECT_EQ(
        "no .symtab (stripped): copies of the framework's data made local or hidden cannot "
        "be seen, so a private-copy fault would go unreported; check the unstripped build",
        report.warnings[0].text);
}

// A copy that another library cannot bind to is private however it was kept from them: a local
// binding, hidden or internal visibility in .dynsym, or only its object (not its guard) hidden.
TEST(ToolElfCheckRules, EveryWayOfHidingACopyIsAPrivateCopy) {
    struct Case {
        const char* what;
        unsigned char objectBinding;
        unsigned char objectVisibility;
        bool objectInDynsym;
    };
    const Case cases[] = {
        {"hidden in .dynsym", STB_GLOBAL, STV_HIDDEN, true},
        {"internal in .dynsym", STB_WEAK, STV_INTERNAL, true},
        {"local in .dynsym", STB_LOCAL, STV_DEFAULT, true},
        {"object only in .symtab, guard exported", STB_LOCAL, STV_DEFAULT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ElfImage plugin = image("libplugin.so");
        ElfSymbol object = symbol(kRegistryObject, c.objectBinding);
        object.visibility = c.objectVisibility;
        if (c.objectInDynsym) plugin.dynamicSymbols.push_back(object);
        plugin.symbols.push_back(object);
        plugin.dynamicSymbols.push_back(symbol(kRegistryGuard, STB_WEAK));
        plugin.relocatedSymbols = {kRegistryObject, kRegistryGuard};
        EXPECT_EQ((std::vector<Expected>{{FindingKind::kPrivateCopy, kRegistry}}),
                  summarise(checkPlugin(plugin, image("libzevcam.so"))));
    }
}

// Every undefined zevcam symbol must come from the library, whatever it names; other libraries'
// names are not the check's business.
TEST(ToolElfCheckRules, EveryZevcamSymbolMustBeExported) {
    ElfImage plugin = image("libplugin.so");
    plugin.needed = {"libzevcam.so"};
    for (const char* name : {"_ZN6zevcam13retiredHelperEi",
                             "_ZN6zevcam14PluginRegistryIN6vendor5DepthEE11addProviderEPFSt10"
                             "shared_ptrINS_15AlgorithmPluginIS2_E9IProviderEEvEy",
                             "_ZTVN6zevcam11ImageBufferE", "_ZN9watermark5applyEv", "malloc"}) {
        plugin.dynamicSymbols.push_back(symbol(name, STB_GLOBAL, false));
    }
    ElfImage against = image("libzevcam.so");
    against.dynamicSymbols.push_back(symbol("_ZTVN6zevcam11ImageBufferE", STB_GLOBAL));
    const std::vector<Expected> expected = {
        {FindingKind::kNotExported, "zevcam::retiredHelper(int)"},
        {FindingKind::kNotExported,
         "zevcam::PluginRegistry<vendor::Depth>::addProvider(std::shared_ptr<zevcam::"
         "AlgorithmPlugin<vendor::Depth>::IProvider> (*)(), unsigned long long)"},
    };
    EXPECT_EQ(expected, summarise(checkPlugin(plugin, against)));
}

// A GNU unique symbol of any kind is a warning that names it; the framework's data bound so is
// the gnu-unique finding, and not warned of again.
TEST(ToolElfCheckRules, GnuUniqueSymbolsAreWarnings) {
    ElfImage plugin = image("libplugin.so");
    const std::string tag = "_ZZNSt19_Sp_make_shared_tag5_S_tiEvE5__tag";
    plugin.dynamicSymbols.push_back(symbol(tag, STB_GNU_UNIQUE));
    plugin.dynamicSymbols.push_back(symbol(kRegistryObject, STB_GNU_UNIQUE));
    plugin.dynamicSymbols.push_back(symbol(kRegistryGuard, STB_GNU_UNIQUE));
    const CheckReport report = checkPlugin(plugin, image("libzevcam.so"));
    EXPECT_EQ((std::vector<Expected>{{FindingKind::kGnuUnique, kRegistry}}), summarise(report));
    ASSERT_EQ(1u, report.warnings.size());
    EXPECT_EQ(WarningKind::kGnuUniqueSymbol, report.warnings[0].kind);
    EXPECT_EQ(tag, report.warnings[0].symbol);
    EXPECT_EQ("std::_Sp_make_shared_tag::_S_ti()::__tag", report.warnings[0].demangled);
}

// ---- Files ------------------------------------------------------------------------------------

TEST(ToolElfCheckFiles, ReadsTheLibrarysTarget) {
    const ElfImage library = read(test::testPath("ZEVCAM_TEST_LIBRARY"));
    EXPECT_EQ("libzevcam.so", library.soname);
    EXPECT_EQ(ET_DYN, library.fileType);
    EXPECT_EQ(std::string(ZEVCAM_TEST_NATIVE_ARCH) == "aarch64" ? "ELF64 AArch64" : "ELF64 x86-64",
              describeTarget(library));
}

// libzevcam.so defines every framework object itself: checked as a plug-in, it is recognised
// instead of being reported 36 times.
TEST(ToolElfCheckFiles, TheLibraryItselfIsNoPlugin) {
    const ElfImage library = read(test::testPath("ZEVCAM_TEST_LIBRARY"));
    const CheckReport report = checkPlugin(library, library);
    EXPECT_TRUE(report.findings.empty());
    EXPECT_EQ(std::vector<std::string>{"this is libzevcam.so itself, not a plug-in"}, report.notes);
}

// The plug-in built as the package builds plug-ins reports nothing.
TEST(ToolElfCheckFiles, CorrectPluginIsClean) {
    const CheckReport report = checkPlugin(read(test::testPath("ZEVCAM_TEST_CORRECT_PLUGIN")),
                                           read(test::testPath("ZEVCAM_TEST_LIBRARY")));
    EXPECT_EQ(std::vector<Expected>{}, summarise(report));
    EXPECT_TRUE(report.notes.empty());
}

// Each fixture shows one fault and is reported for exactly that, once; the correct one for
// nothing. Run per architecture, each against the libzevcam.so of its own architecture.
void checkFixtures(const std::string& arch) {
    struct Case {
        const char* fixture;
        std::vector<Expected> expected;
    };
    std::vector<Case> cases = {
        {"correct", {}},
        {"legacy", {{FindingKind::kOwnStaticData, kRegistry}}},
        {"gnu_unique", {{FindingKind::kGnuUnique, kRegistry}}},
        {"hidden", {{FindingKind::kPrivateCopy, kRegistry}}},
        {"version_script", {{FindingKind::kPrivateCopy, kRegistry}}},
        {"bsymbolic", {{FindingKind::kSelfBound, kRegistry}}},
        {"dynamic_list", {{FindingKind::kSelfBound, kRegistry}}},
        {"getname", {{FindingKind::kGetNameDefinition, kHdrName}}},
        {"not_needed", {{FindingKind::kMissingNeeded, kHdrName}}},
        {"unknown_member",
         {{FindingKind::kNotExported, "zevcam::PluginRegistry<zevcam::Hdr>::removeAll()"}}},
        {"unknown_function", {{FindingKind::kNotExported, "zevcam::retiredHelper(int)"}}},
        {"version_script_object", {{FindingKind::kPrivateCopy, kRegistry}}},
        {"hidden_stripped", {}},
        {"unique_inline", {}},
    };
    if (ZEVCAM_TEST_HAVE_LLD)
        cases.push_back({"packed", {{FindingKind::kOwnStaticData, kRegistry}}});
    if (ZEVCAM_TEST_HAVE_CLANG) {
        cases.push_back({"clang_correct", {}});
        cases.push_back({"clang_legacy", {{FindingKind::kOwnStaticData, kRegistry}}});
        cases.push_back({"clang_hidden", {{FindingKind::kPrivateCopy, kRegistry}}});
    }
    const ElfImage against = read(frameworkLibrary(arch));
    for (const Case& c : cases) {
        SCOPED_TRACE(arch + " " + c.fixture);
        const CheckReport report = checkPlugin(read(fixture(arch, c.fixture)), against);
        EXPECT_EQ(c.expected, summarise(report));
        for (const Finding& finding : report.findings) {
            EXPECT_FALSE(finding.what.empty());
            EXPECT_FALSE(finding.why.empty());
            EXPECT_FALSE(finding.fix.empty());
        }
    }
}

TEST(ToolElfCheckFixtures, X86_64) {
    if (!haveArch("x86_64")) GTEST_SKIP() << "no x86_64-linux-gnu-g++: x86_64 fixtures not built";
    checkFixtures("x86_64");
}

TEST(ToolElfCheckFixtures, Aarch64) {
    if (!haveArch("aarch64")) {
        GTEST_SKIP() << "no aarch64-linux-gnu-g++: aarch64 fixtures not built";
    }
    checkFixtures("aarch64");
}

// The packed relocations are read, not skipped: the loader-bound references are all found.
TEST(ToolElfCheckFixtures, PackedRelocationsAreRead) {
    if (!ZEVCAM_TEST_HAVE_LLD || !haveArch(ZEVCAM_TEST_NATIVE_ARCH)) {
        GTEST_SKIP() << "no ld.lld: no fixture with packed relocations";
    }
    const ElfImage packed = read(fixture(ZEVCAM_TEST_NATIVE_ARCH, "packed"));
    for (const std::string& name : {kRegistryObject, kRegistryGuard}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(1u, packed.relocatedSymbols.count(name));
    }
}

// A plug-in of one architecture checked against the library of another: one finding, which names
// both targets.
TEST(ToolElfCheckFixtures, OtherTargetsAreRefused) {
    struct Case {
        std::string plugin;
        std::string against;
        const char* pluginTarget;
        const char* againstTarget;
        bool available;
    };
    const Case cases[] = {
        {fixture("x86_64", "correct"), frameworkLibrary("aarch64"), "ELF64 x86-64", "ELF64 AArch64",
         haveArch("x86_64") && haveArch("aarch64")},
        {fixture("aarch64", "correct"), frameworkLibrary("x86_64"), "ELF64 AArch64", "ELF64 x86-64",
         haveArch("x86_64") && haveArch("aarch64")},
        {std::string(test::testPath("ZEVCAM_TEST_FIXTURES")) + "/elf32/libelf32.so",
         frameworkLibrary("x86_64"), "ELF32 i386", "ELF64 x86-64",
         ZEVCAM_TEST_HAVE_ELF32 && haveArch("x86_64")},
    };
    int checked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin + " against " + c.against);
        if (!c.available) continue;
        ++checked;
        const CheckReport report = checkPlugin(read(c.plugin), read(c.against));
        ASSERT_EQ((std::vector<Expected>{{FindingKind::kTargetMismatch, ""}}), summarise(report));
        EXPECT_EQ(std::string("built for ") + c.pluginTarget + ", but " + c.against + " is " +
                      c.againstTarget,
                  report.findings[0].what);
    }
    if (checked == 0) GTEST_SKIP() << "needs fixtures of two targets";
}

}  // namespace
}  // namespace zevcam::tool
