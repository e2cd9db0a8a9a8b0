#include "tools/plugins/families.h"

#include <gtest/gtest.h>

#include "support/test_paths.h"
#include "tools/plugins/framework_symbols.h"
#include "tools/plugins/plugin_inspect.h"

namespace zevcam::tool {
namespace {

TEST(ToolFamilies, TwelveInRegistryOrder) {
    EXPECT_EQ(familyNames(),
              (std::vector<std::string>{"Fb", "Portrait", "Ldc", "Filter", "Mfnr", "Hdr", "Sn",
                                        "Eis", "Panorama", "Classify", "Dd", "Sat"}));
    for (const std::string& name : familyNames()) {
        SCOPED_TRACE(name);
        ASSERT_NE(familyByName(name), nullptr);
        EXPECT_EQ(familyByName(name)->name(), name);
        EXPECT_TRUE(familyByName(name)->entries().empty());
    }
    EXPECT_EQ(familyByName("hdr"), nullptr);  // case-sensitive
    EXPECT_EQ(familyByName(""), nullptr);
}

TEST(ToolFamilies, NothingLoadedFindsNothing) {
    EXPECT_FALSE(familyByName("Hdr")->find(16));
}

TEST(ToolFamilies, MissingLibraryIsNamed) {
    const LoadedLibrary loaded = loadPlugin(families(), "missing.so");
    EXPECT_EQ(nullptr, loaded.handle);
    // Only the prefix is compared, since the loader's own reason follows it. A bare file name is
    // tried as ./missing.so.
    EXPECT_EQ(loaded.error.rfind("cannot load missing.so: ./missing.so: ", 0), 0u) << loaded.error;
}

#ifdef ZEVCAM_TEST_HAVE_HDR_PLUGIN
TEST(ToolFamilies, LoadedPluginFillsItsRegistry) {
    const LoadedLibrary loaded = loadPlugin(families(), test::testPath("ZEVCAM_TEST_HDR_PLUGIN"));
    ASSERT_NE(nullptr, loaded.handle) << loaded.error;
    const Family* hdr = familyByName("Hdr");
    const std::vector<RegistryEntry> entries = hdr->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].position, 0u);
    EXPECT_EQ(entries[0].id, 16u);
    EXPECT_NE(entries[0].factory, nullptr);
    EXPECT_TRUE(hdr->find(16));
    // Lookup is not by equality: UINT64_MAX shares bit 4 with id 16 and finds the provider, while
    // bit 63 alone shares nothing with it.
    EXPECT_TRUE(hdr->find(UINT64_MAX));
    EXPECT_FALSE(hdr->find(uint64_t{1} << 63));
    EXPECT_TRUE(familyByName("Fb")->entries().empty());
}
#endif

}  // namespace
}  // namespace zevcam::tool
