// Registration from an initialiser that runs before libzevcam.so's own: an executable's
// .preinit_array runs before any shared library's initialisers. The registry must need no
// construction, or the library's initialiser would wipe the entry.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include <zevcam/plugin.h>

#include "plugin/plugin_test_support.h"
#include "support/test_paths.h"

// The library's one-time flag for the Eis registry, read directly to see who ran first.
extern "C++" char gEisRegistryGuard __asm__(
    "_ZGVN6zevcam14PluginRegistryINS_3EisEE17sProviderRegistryE");

namespace zevcam::test {
namespace {

constexpr unsigned long long kEarlyId = 2;

struct EarlyState {
    bool ran;
    char guardBefore;  // the library's flag when the early registration ran
    char name[16];     // getName<Eis>() as seen that early
};
constinit EarlyState gEarly{};

std::shared_ptr<AlgorithmPlugin<Eis>::IProvider> makeEarly() {
    return std::make_shared<LabelledProvider<Eis>>('e');
}

void registerEarly() {
    gEarly.guardBefore = gEisRegistryGuard;
    PluginRegistry<Eis>::addProvider(&makeEarly, kEarlyId);
    const std::string& name = getName<Eis>();
    std::strncpy(gEarly.name, name.c_str(), sizeof(gEarly.name) - 1);
    gEarly.ran = true;
}

__attribute__((section(".preinit_array"), used)) void (*const gEarlyHook)() = &registerEarly;

// An initialiser that constructs the registry (and so empties it) after the early entry, or
// names that only exist once the library's initialisers have run.
TEST(PluginEarlyRegistrationTest, EntryAddedBeforeTheLibraryInitialisersSurvivesThem) {
    ASSERT_TRUE(gEarly.ran);
    EXPECT_EQ(0, gEarly.guardBefore) << "the early hook did not run before the library's init";
    EXPECT_NE(0, gEisRegistryGuard);
    EXPECT_STREQ("Eis", gEarly.name);

    const auto& registry = PluginRegistry<Eis>::ofProvider();
    ASSERT_EQ(1u, registry.size());
    EXPECT_EQ(&makeEarly, registry[0].factory);
    EXPECT_EQ(kEarlyId, registry[0].id);
    // The entry went into the library's own object, not a copy in this executable.
    void* library = dlopen(testPath("ZEVCAM_TEST_LIBRARY"), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, library);
    EXPECT_EQ(dlsym(library, "_ZN6zevcam14PluginRegistryINS_3EisEE17sProviderRegistryE"),
              static_cast<const void*>(&registry));

    EXPECT_EQ('e', labelOf<Eis>(AlgorithmPlugin<Eis>::getInstance(0)->findProvider(kEarlyId)));
}

// A release at exit that runs twice (a double free aborts the process) or crashes on an entry
// registered before the library's initialisers.
TEST(PluginEarlyRegistrationTest, ExitReleasesTheRegistryOnce) {
    EXPECT_EXIT(
        {
            for (unsigned long long id = 3; id < 40; ++id) {
                PluginRegistry<Eis>::addProvider(&makeEarly, id);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zevcam::test
