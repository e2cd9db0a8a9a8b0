// An executable that defines its own copy of a registry (as every library built against the
// headers of earlier releases did) comes first in symbol search: libzevcam.so's addProvider and
// findProvider must reach that copy through the exported symbol, not through an address fixed
// inside the library.
#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <zevcam/plugin.h>

#include "plugin/plugin_test_support.h"
#include "support/test_paths.h"

// This executable's own Sn registry, defined as those headers defined it: a weak object with its
// guard variable, which the library's initialiser shares with ours.
#if defined(__cpp_lib_constexpr_vector)
template <typename T>
constinit std::vector<typename zevcam::PluginRegistry<T>::ConstructProviderEntry>
    zevcam::PluginRegistry<T>::sProviderRegistry{};
#else
// No vector is constant-initialised with libc++ before 15: the copy is set up at run time, by
// whichever initialiser or registration takes the shared guard first.
template <typename T>
std::vector<typename zevcam::PluginRegistry<T>::ConstructProviderEntry>
    zevcam::PluginRegistry<T>::sProviderRegistry;
#endif
template std::vector<zevcam::PluginRegistry<zevcam::Sn>::ConstructProviderEntry>
    zevcam::PluginRegistry<zevcam::Sn>::sProviderRegistry;

namespace zevcam::test {
namespace {

constexpr unsigned long long kInlineId = 4;
constexpr char kRegistrySymbol[] = "_ZN6zevcam14PluginRegistryINS_2SnEE17sProviderRegistryE";

std::shared_ptr<AlgorithmPlugin<Sn>::IProvider> makeInline() {
    return std::make_shared<LabelledProvider<Sn>>('i');
}

struct InlineRegistration {
    InlineRegistration() { PluginRegistry<Sn>::addProvider(&makeInline, kInlineId); }
} gInlineRegistration;

// A library bound to its own copy of the registry (-Bsymbolic, -fno-semantic-interposition,
// hidden or protected data, LTO across the access): it would find nothing.
TEST(PluginInlineRegistrationTest, LibraryFindProviderSeesTheExecutablesCopy) {
    const void* ours = &PluginRegistry<Sn>::sProviderRegistry;
    void* library = dlopen(testPath("ZEVCAM_TEST_LIBRARY"), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, library);
    EXPECT_NE(ours, dlsym(library, kRegistrySymbol)) << "this executable has no copy of its own";
    EXPECT_EQ(ours, dlsym(RTLD_DEFAULT, kRegistrySymbol));

    ASSERT_EQ(1u, PluginRegistry<Sn>::sProviderRegistry.size());
    const auto plugin = AlgorithmPlugin<Sn>::getInstance(0);
    EXPECT_EQ('i', labelOf<Sn>(plugin->findProvider(kInlineId)));
}

// Two initialisers for one object (this executable's and the library's) releasing it twice.
TEST(PluginInlineRegistrationTest, ExitReleasesTheSharedRegistryOnce) {
    EXPECT_EXIT(
        {
            for (unsigned long long id = 5; id < 40; ++id) {
                PluginRegistry<Sn>::addProvider(&makeInline, id);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zevcam::test
