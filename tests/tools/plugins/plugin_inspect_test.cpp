// Loading plug-ins as the tool does: which entries each load added to libzevcam.so's registries,
// the names of their factories, and registrations that went to a copy of a registry of the
// library's own instead.
#include "tools/plugins/plugin_inspect.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_paths.h"
#include "tools/plugins/framework_symbols.h"
#include "tools/plugins/registry_analysis.h"

namespace zevcam::tool {
namespace {

using Status = EntryAnalysis::Status;

const Family& hdr() {
    return *familyByName("Hdr");
}

std::size_t hdrIndex() {
    return static_cast<std::size_t>(&hdr() - families().data());
}

TEST(ToolPluginInspect, RegistrySymbols) {
    EXPECT_EQ("_ZN6zevcam14PluginRegistryINS_3HdrEE17sProviderRegistryE", registrySymbol("Hdr"));
    EXPECT_EQ("_ZN6zevcam14PluginRegistryINS_8PanoramaEE17sProviderRegistryE",
              registrySymbol("Panorama"));
}

// Loading a fixture adds its entries to libzevcam.so's registry, in its order, and each factory
// is named from the file's .symtab: they are local functions that dladdr cannot name.
TEST(ToolPluginInspect, LoadedEntriesAreAttributedAndNamed) {
    struct Case {
        const char* library;
        std::vector<const char*> factories;
        std::vector<uint64_t> ids;
        std::vector<Status> statuses;
    };
    const Case cases[] = {
        {test::testPath("ZEVCAM_TEST_ID_ZERO_FIRST"),
         {"(anonymous namespace)::makeCatchAll()", "(anonymous namespace)::makeSpecific()"},
         {0, 0x40},
         {Status::kCatchAll, Status::kHidden}},
        {test::testPath("ZEVCAM_TEST_OVERLAPPING_BITS"),
         {"(anonymous namespace)::makeLow()", "(anonymous namespace)::makeMiddle()",
          "(anonymous namespace)::makeCovered()"},
         {0x3, 0x6, 0x5},
         {Status::kChosen, Status::kPartlyShadowed, Status::kUnreachable}},
        {test::testPath("ZEVCAM_TEST_DUPLICATE"),
         {"(anonymous namespace)::makeTwice()", "(anonymous namespace)::makeTwice()"},
         {0x8, 0x8},
         {Status::kChosen, Status::kDuplicate}},
    };
    std::size_t start = hdr().entries().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        const LoadedLibrary loaded = loadPlugin(families(), c.library);
        ASSERT_NE(nullptr, loaded.handle) << loaded.error;
        std::vector<std::size_t> positions;
        for (std::size_t k = 0; k < c.ids.size(); ++k) positions.push_back(start + k);
        EXPECT_EQ(positions, loaded.added[hdrIndex()]);
        EXPECT_EQ(c.ids.size(), loaded.addedCount());
        EXPECT_TRUE(loaded.privateRegistries.empty());

        const std::vector<RegistryEntry> all = hdr().entries();
        // This case's entries alone, as if the family held nothing else.
        const std::vector<RegistryEntry> own(all.begin() + static_cast<std::ptrdiff_t>(start),
                                             all.end());
        const std::vector<EntryAnalysis> analyses = analyseRegistry(own);
        ASSERT_EQ(c.ids.size(), own.size());
        for (std::size_t k = 0; k < own.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(c.ids[k], own[k].id);
            EXPECT_STREQ(statusName(c.statuses[k]), statusName(analyses[k].status));
            const CodeLocation where = locate(own[k].factory);
            EXPECT_STREQ("symtab", sourceName(where.source));
            EXPECT_EQ(c.factories[k], where.symbol);
            EXPECT_EQ(c.library, where.library);
        }
        start = all.size();
    }
}

// A symbol of the dynamic symbol table is named by dladdr; an address in no loaded file is
// unknown; without a name, the library and offset are all there is.
TEST(ToolPluginInspect, LocatesExportedAndUnknownAddresses) {
    const CodeLocation exported = locate(reinterpret_cast<const void*>(&dlopen));
    EXPECT_STREQ("dynamic-symbol", sourceName(exported.source));
    EXPECT_EQ("dlopen", exported.symbol);
    const CodeLocation unknown = locate(reinterpret_cast<const void*>(std::uintptr_t{16}));
    EXPECT_STREQ("unknown", sourceName(unknown.source));
    EXPECT_EQ("an unknown address", describe(unknown));
    CodeLocation offsetOnly;
    offsetOnly.source = CodeLocation::Source::kOffset;
    offsetOnly.library = "/vendor/lib64/libfoo.so";
    offsetOnly.offset = 0x1234;
    EXPECT_EQ("libfoo.so+0x1234", describe(offsetOnly));
    CodeLocation named = offsetOnly;
    named.source = CodeLocation::Source::kSymbolTable;
    named.symbol = "makeProvider()";
    EXPECT_EQ("makeProvider() in libfoo.so", describe(named));
}

// A library whose registrations went to a copy of the registry of its own (linked with
// -Bsymbolic, or with the copy made local) adds nothing to libzevcam.so's registry; the copy and
// its entries are found instead, exported or not.
TEST(ToolPluginInspect, RegistrationsIntoAPrivateCopyAreFound) {
    if (!ZEVCAM_TEST_HAVE_NATIVE_FIXTURES) GTEST_SKIP() << "no fixtures for this architecture";
    struct Case {
        const char* fixture;
        bool exported;
    };
    const Case cases[] = {{"bsymbolic", true}, {"hidden", false}, {"version_script", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string path = std::string(test::testPath("ZEVCAM_TEST_FIXTURES")) + "/" +
                                 ZEVCAM_TEST_NATIVE_ARCH + "/lib" + c.fixture + ".so";
        const std::size_t before = hdr().entries().size();
        const LoadedLibrary loaded = loadPlugin(families(), path);
        ASSERT_NE(nullptr, loaded.handle) << loaded.error;
        EXPECT_EQ(0u, loaded.addedCount());
        EXPECT_EQ(before, hdr().entries().size());
        ASSERT_EQ(1u, loaded.privateRegistries.size());
        const PrivateRegistry& copy = loaded.privateRegistries[0];
        EXPECT_EQ(&hdr(), copy.family);
        EXPECT_EQ(c.exported, copy.exported);
        EXPECT_NE(hdr().registry(), copy.address);
        ASSERT_EQ(1u, copy.entries.size());
        EXPECT_EQ(4u, copy.entries[0].id);
        EXPECT_EQ("(anonymous namespace)::makeProvider()", locate(copy.entries[0].factory).symbol);
    }
}

// A plug-in built against the older header defines a copy too, but in the tool's process its
// references bind to libzevcam.so's registry first: its entry arrives there, and the empty copy
// is no finding of `plugins list`.
TEST(ToolPluginInspect, OlderHeaderPluginReachesTheRegistryHere) {
    if (!ZEVCAM_TEST_HAVE_NATIVE_FIXTURES) GTEST_SKIP() << "no fixtures for this architecture";
    const LoadedLibrary loaded =
        loadPlugin(families(), std::string(test::testPath("ZEVCAM_TEST_FIXTURES")) + "/" +
                                   ZEVCAM_TEST_NATIVE_ARCH + "/liblegacy.so");
    ASSERT_NE(nullptr, loaded.handle) << loaded.error;
    EXPECT_EQ(1u, loaded.addedCount());
    EXPECT_TRUE(loaded.privateRegistries.empty());
}

// A library that fails to load says which and why, and changes nothing.
TEST(ToolPluginInspect, LoadFailureIsReported) {
    const LoadedLibrary loaded = loadPlugin(families(), "missing.so");
    EXPECT_EQ(nullptr, loaded.handle);
    EXPECT_EQ(0u, loaded.error.rfind("cannot load missing.so: ./missing.so: ", 0)) << loaded.error;
    EXPECT_EQ(0u, loaded.addedCount());
}

}  // namespace
}  // namespace zevcam::tool
