// One registry per family across libraries: a plug-in loaded with dlopen() by an executable that
// links libzevcam.so must fill the registry that libzevcam.so's findProvider scans, whether it was
// built against this header (it defines none of the framework's data) or against the headers of
// earlier releases (it defines copies of its own, which must bind to the library's objects).
#include <dlfcn.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zevcam/plugin.h>

#include "plugin/plugin_test_support.h"
#include "plugin/test_hdr_plugin.h"
#include "support/test_paths.h"

namespace zevcam::test {
namespace {

struct Loading {
    const char* name;
    const char* path;
    unsigned long long id;
    int mode;
};

void PrintTo(const Loading& loading, std::ostream* out) {
    *out << loading.name;
}

const Loading kLoadings[] = {
    {"ThisHeaderLocal", testPath("ZEVCAM_TEST_HDR_PLUGIN"), kTestHdrPluginId, RTLD_LOCAL},
    {"ThisHeaderGlobal", testPath("ZEVCAM_TEST_HDR_PLUGIN"), kTestHdrPluginId, RTLD_GLOBAL},
    {"OlderHeaderLocal", testPath("ZEVCAM_TEST_LEGACY_HDR_PLUGIN"), 0x20, RTLD_LOCAL},
    {"OlderHeaderGlobal", testPath("ZEVCAM_TEST_LEGACY_HDR_PLUGIN"), 0x20, RTLD_GLOBAL},
};

class PluginCrossLibraryTest : public ::testing::TestWithParam<Loading> {};

// A plug-in whose copy of the static data stays its own (hidden visibility, GNU unique, symbolic
// binding in either library): the library would never see its registration.
TEST_P(PluginCrossLibraryTest, DlopenedPluginFillsTheLibraryRegistry) {
    const Loading& loading = GetParam();
    if (loading.path[0] == '\0') {
        GTEST_SKIP() << "no such plug-in with this C++ library: the earlier header needs a "
                        "constant-initialised vector";
    }
    ASSERT_TRUE(PluginRegistry<Hdr>::ofProvider().empty());
    void* handle = dlopen(loading.path, RTLD_NOW | loading.mode);
    ASSERT_NE(nullptr, handle) << dlerror();
    auto factoryOf =
        reinterpret_cast<ZevcamTestHdrFactory (*)()>(dlsym(handle, "zevcamTestHdrPluginFactory"));
    auto callsOf = reinterpret_cast<int (*)()>(dlsym(handle, "zevcamTestHdrPluginFactoryCalls"));
    ASSERT_NE(nullptr, factoryOf);
    ASSERT_NE(nullptr, callsOf);

    const auto& registry = PluginRegistry<Hdr>::ofProvider();
    ASSERT_EQ(1u, registry.size());
    EXPECT_EQ(factoryOf(), registry[0].factory);
    EXPECT_EQ(loading.id, registry[0].id);

    const auto plugin = AlgorithmPlugin<Hdr>::getInstance(1);
    EXPECT_NE(nullptr, plugin->findProvider(loading.id | 1));
    EXPECT_EQ(1, callsOf());
    EXPECT_EQ(nullptr, plugin->findProvider(1));
}

INSTANTIATE_TEST_SUITE_P(Loadings, PluginCrossLibraryTest, ::testing::ValuesIn(kLoadings),
                         [](const ::testing::TestParamInfo<Loading>& row) {
                             return std::string(row.param.name);
                         });

// A plug-in unloaded after it registered: without the library keeping it loaded, the registry
// would point into unmapped memory and this findProvider would crash.
TEST(PluginUnloadTest, RegisteredPluginOutlivesItsDlclose) {
    void* handle = dlopen(testPath("ZEVCAM_TEST_HDR_PLUGIN"), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    ASSERT_EQ(1u, PluginRegistry<Hdr>::ofProvider().size());
    ASSERT_EQ(0, dlclose(handle));

    void* stillLoaded = dlopen(testPath("ZEVCAM_TEST_HDR_PLUGIN"), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, stillLoaded) << "dlclose() unloaded a library whose factory is registered";
    auto callsOf =
        reinterpret_cast<int (*)()>(dlsym(stillLoaded, "zevcamTestHdrPluginFactoryCalls"));
    ASSERT_NE(nullptr, callsOf);

    EXPECT_NE(nullptr, AlgorithmPlugin<Hdr>::getInstance(1)->findProvider(kTestHdrPluginId));
    EXPECT_EQ(1, callsOf());
    dlclose(stillLoaded);
}

class PluginPinTest : public PluginTest {};

// A factory whose library cannot be pinned (here: one loaded into another linker namespace, which
// dlopen() from the library does not search) is still registered, and the log says that its
// library must stay loaded instead of a later lookup crashing without a word.
TEST_F(PluginPinTest, FactoryThatCannotBePinnedIsRegisteredWithAWarning) {
    void* elsewhere =
        dlmopen(LM_ID_NEWLM, testPath("ZEVCAM_TEST_ELSEWHERE_LIBRARY"), RTLD_NOW | RTLD_LOCAL);
    if (elsewhere == nullptr) GTEST_SKIP() << "no second linker namespace here: " << dlerror();
    void* code = dlsym(elsewhere, "zevcamTestElsewhere");
    ASSERT_NE(nullptr, code);
    const auto factory = reinterpret_cast<PluginRegistry<Dd>::Factory>(code);

    PluginRegistry<Dd>::addProvider(factory, 3);  // never called

    ASSERT_EQ(1u, PluginRegistry<Dd>::ofProvider().size());
    EXPECT_EQ(factory, PluginRegistry<Dd>::ofProvider()[0].factory);
    EXPECT_EQ(
        (std::vector<LogLine>{{ANDROID_LOG_WARN, kPluginTag,
                               "[addProvider] Dd: cannot keep " +
                                   std::string(testPath("ZEVCAM_TEST_ELSEWHERE_LIBRARY")) +
                                   " loaded (not found by dlopen): it must not be unloaded"}}),
        pluginLines());
}

}  // namespace
}  // namespace zevcam::test
