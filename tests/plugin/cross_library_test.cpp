// One registry per family across libraries: a plug-in loaded with dlopen(RTLD_LOCAL) that
// instantiates the templates itself must fill the registry that libzevcam.so's findProvider scans.
#include <dlfcn.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <zevcam/plugin.h>

#include "plugin/plugin_library_members.h"
#include "plugin/plugin_test_support.h"
#include "plugin/test_hdr_plugin.h"

ZEVCAM_TEST_USE_LIBRARY_MEMBERS(Hdr)

namespace zevcam::test {
namespace {

// A plug-in whose copy of the static data stays its own (hidden visibility, GNU unique, symbolic
// binding in either library): the library would never see its registration.
TEST(PluginCrossLibraryTest, DlopenedPluginFillsTheLibraryRegistry) {
    ASSERT_TRUE(PluginRegistry<Hdr>::ofProvider().empty());
    void* handle = dlopen(ZEVCAM_TEST_HDR_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    auto factoryOf =
        reinterpret_cast<ZevcamTestHdrFactory (*)()>(dlsym(handle, "zevcamTestHdrPluginFactory"));
    auto callsOf = reinterpret_cast<int (*)()>(dlsym(handle, "zevcamTestHdrPluginFactoryCalls"));
    ASSERT_NE(nullptr, factoryOf);
    ASSERT_NE(nullptr, callsOf);

    const auto& registry = PluginRegistry<Hdr>::ofProvider();
    ASSERT_EQ(1u, registry.size());
    EXPECT_EQ(factoryOf(), registry[0].factory);
    EXPECT_EQ(kTestHdrPluginId, registry[0].id);

    const auto plugin = AlgorithmPlugin<Hdr>::getInstance(1);
    EXPECT_NE(nullptr, plugin->findProvider(kTestHdrPluginId | 1));
    EXPECT_EQ(1, callsOf());
    EXPECT_EQ(nullptr, plugin->findProvider(1));
    // The plug-in stays loaded: the registry keeps its factory's address.
}

}  // namespace
}  // namespace zevcam::test
