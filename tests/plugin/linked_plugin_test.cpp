// A plug-in the executable links at build time (a DT_NEEDED entry, no dlopen): its registration
// must reach the library's registry as well.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <zevcam/plugin.h>

#include "plugin/test_hdr_plugin.h"
#include "support/test_paths.h"

namespace zevcam::test {
namespace {

// A plug-in bound to a copy of the data of its own, or registering before the registry exists.
TEST(PluginLinkedPluginTest, LinkedPluginRegistersIntoTheLibraryRegistry) {
    const auto& registry = PluginRegistry<Hdr>::ofProvider();
    ASSERT_EQ(1u, registry.size());
    EXPECT_EQ(zevcamTestHdrPluginFactory(), registry[0].factory);
    EXPECT_EQ(kTestHdrPluginId, registry[0].id);
    EXPECT_EQ(static_cast<const void*>(&registry), zevcamTestHdrPluginRegistry());

    void* library = dlopen(testPath("ZEVCAM_TEST_LIBRARY"), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, library);
    EXPECT_EQ(dlsym(library, "_ZN6zevcam14PluginRegistryINS_3HdrEE17sProviderRegistryE"),
              zevcamTestHdrPluginRegistry());

    EXPECT_NE(nullptr, AlgorithmPlugin<Hdr>::getInstance(0)->findProvider(kTestHdrPluginId));
    EXPECT_EQ(1, zevcamTestHdrPluginFactoryCalls());
}

}  // namespace
}  // namespace zevcam::test
