// An executable that instantiates the registration inline has its own copy of the registry's
// static data, and that copy comes first in symbol search: libzevcam.so's findProvider must reach
// it through the exported symbol, not through an address fixed inside the library.
#include <dlfcn.h>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include <zevcam/plugin.h>

#include "plugin/plugin_test_support.h"

// Only the instance side comes from the library; PluginRegistry<Sn> is instantiated here.
extern template class zevcam::AlgorithmPlugin<zevcam::Sn>;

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
    void* library = dlopen(ZEVCAM_TEST_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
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
