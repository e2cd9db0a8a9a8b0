// Plug-ins loaded the way a camera process loads them: this host does not link libzevcam.so; it
// dlopen()s the HAL with RTLD_LOCAL, the HAL links libzevcam.so and dlopen()s every plug-in with
// RTLD_LOCAL. libzevcam.so is then in no global scope and each plug-in is the root of its own
// lookup group: a plug-in that defines copies of the framework's data binds to them, registers
// into them, and the library's own findProvider never sees the entry.
#include <dlfcn.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/test_hal.h"
#include "support/test_paths.h"

namespace {

using zevcam::test::testPath;

struct PluginBuild {
    const char* name;
    const char* path;     // empty when this build could not make it
    const char* missing;  // why not
    unsigned long long id;
};

// The same plug-in source (test_hdr_plugin.cpp) built by each compiler, each with its own id;
// where each lies, or why it is missing, comes from the test's environment.
const PluginBuild kBuilds[] = {
    {"ThisBuild", testPath("ZEVCAM_TEST_HDR_PLUGIN"), "", 0x10},
    {"GccNoGnuUnique", testPath("ZEVCAM_TEST_PLUGIN_GCC_NO_GNU_UNIQUE"),
     testPath("ZEVCAM_TEST_PLUGIN_GCC_NO_GNU_UNIQUE_MISSING"), 0x100},
    {"GccDefaults", testPath("ZEVCAM_TEST_PLUGIN_GCC_DEFAULTS"),
     testPath("ZEVCAM_TEST_PLUGIN_GCC_DEFAULTS_MISSING"), 0x200},
    {"Clang", testPath("ZEVCAM_TEST_PLUGIN_CLANG"), testPath("ZEVCAM_TEST_PLUGIN_CLANG_MISSING"),
     0x400},
    {"Device", testPath("ZEVCAM_TEST_PLUGIN_DEVICE"), testPath("ZEVCAM_TEST_PLUGIN_DEVICE_MISSING"),
     0x800},
};

constexpr char kHdrRegistrySymbol[] = "_ZN6zevcam14PluginRegistryINS_3HdrEE17sProviderRegistryE";

bool built(const PluginBuild& build) {
    return build.path[0] != '\0';
}

void PrintTo(const PluginBuild& build, std::ostream* out) {
    *out << build.name;
}

template <typename Function>
Function entryPoint(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

// Loads the HAL and, through it, every plug-in this build could make.
class PluginHalTopologyTest : public ::testing::TestWithParam<PluginBuild> {
protected:
    void SetUp() override {
        void* hal = dlopen(testPath("ZEVCAM_TEST_HAL"), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, hal) << dlerror();
        ASSERT_EQ(nullptr, dlsym(RTLD_DEFAULT, "property_get_int32"))
            << "libzevcam.so is in the global scope: this is not the HAL's topology";
        mLoad = entryPoint<decltype(&zevcamTestHalLoad)>(hal, "zevcamTestHalLoad");
        mUnload = entryPoint<decltype(&zevcamTestHalUnload)>(hal, "zevcamTestHalUnload");
        mFinds = entryPoint<decltype(&zevcamTestHalFindsHdr)>(hal, "zevcamTestHalFindsHdr");
        mEntries = entryPoint<decltype(&zevcamTestHalHdrEntries)>(hal, "zevcamTestHalHdrEntries");
        ASSERT_TRUE(mLoad != nullptr && mUnload != nullptr && mFinds != nullptr &&
                    mEntries != nullptr);
        for (const PluginBuild& build : kBuilds) {
            if (!built(build)) continue;
            SCOPED_TRACE(build.name);
            char error[512] = "";
            void* handle = mLoad(build.path, error, sizeof(error));
            ASSERT_NE(nullptr, handle) << error;
            if (build.id == GetParam().id) mHandle = handle;
            ++mLoaded;
        }
    }

    // The plug-in's own entry points, through a handle of our own (the HAL's may be closed).
    static int factoryCalls(const PluginBuild& build) {
        void* plugin = dlopen(build.path, RTLD_NOW | RTLD_NOLOAD);
        if (plugin == nullptr) return -1;
        auto calls = entryPoint<int (*)()>(plugin, "zevcamTestHdrPluginFactoryCalls");
        const int result = calls != nullptr ? calls() : -1;
        dlclose(plugin);
        return result;
    }

    decltype(&zevcamTestHalLoad) mLoad = nullptr;
    decltype(&zevcamTestHalUnload) mUnload = nullptr;
    decltype(&zevcamTestHalFindsHdr) mFinds = nullptr;
    decltype(&zevcamTestHalHdrEntries) mEntries = nullptr;
    void* mHandle = nullptr;  // the HAL's handle of this test's plug-in
    size_t mLoaded = 0;
};

// Measured before the header stopped defining the data: 0 of the plug-ins were found, whichever
// compiler built them.
TEST_P(PluginHalTopologyTest, RegistrationIsFoundByTheLibrarysFindProvider) {
    const PluginBuild& build = GetParam();
    if (!built(build)) GTEST_SKIP() << build.missing;

    EXPECT_EQ(mLoaded, mEntries()) << "every plug-in registers once, into the library's registry";
    const int calls = factoryCalls(build);
    EXPECT_TRUE(mFinds(build.id));
    EXPECT_EQ(calls + 1, factoryCalls(build));

    // The plug-in's references bind to the library's object, not to a copy of its own.
    void* library = dlopen(testPath("ZEVCAM_TEST_LIBRARY"), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, library);
    void* plugin = dlopen(build.path, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, plugin);
    auto registry = entryPoint<const void* (*)()>(plugin, "zevcamTestHdrPluginRegistry");
    ASSERT_NE(nullptr, registry);
    EXPECT_EQ(dlsym(library, kHdrRegistrySymbol), registry());
    EXPECT_EQ(dlsym(library, kHdrRegistrySymbol), dlsym(plugin, kHdrRegistrySymbol));
    dlclose(plugin);
    dlclose(library);
}

// A plug-in unloaded after it registered: the registry still holds its factory's address, and
// the next lookup would jump into unmapped memory. The library keeps it loaded instead.
TEST_P(PluginHalTopologyTest, UnloadedPluginStaysLoadedAndItsProviderIsFound) {
    const PluginBuild& build = GetParam();
    if (!built(build)) GTEST_SKIP() << build.missing;
    ASSERT_NE(nullptr, mHandle);

    ASSERT_EQ(0, mUnload(mHandle));
    const int calls = factoryCalls(build);
    ASSERT_NE(-1, calls) << "dlclose() unloaded the plug-in";
    EXPECT_TRUE(mFinds(build.id));
    EXPECT_EQ(calls + 1, factoryCalls(build));
}

INSTANTIATE_TEST_SUITE_P(Builds, PluginHalTopologyTest, ::testing::ValuesIn(kBuilds),
                         [](const ::testing::TestParamInfo<PluginBuild>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
