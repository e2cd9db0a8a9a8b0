// Family names and provider registries: what plug-ins rely on when they register and when an
// instance chooses among the entries.
#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include <zevcam/plugin.h>

#include "plugin/plugin_test_support.h"
#include "support/test_paths.h"

namespace zevcam::test {
namespace {

using HdrRegistry = PluginRegistry<Hdr>;
using HdrEntry = HdrRegistry::ConstructProviderEntry;
using HdrProvider = AlgorithmPlugin<Hdr>::IProvider;

// Catches a registry that would need a constructor: this only compiles if an empty registry
// can be constant-initialised, i.e. is all-zero storage that no initialiser has to set up. No
// vector can be with libc++ before 15; PluginEarlyRegistrationTest holds the guarantee there.
#if defined(__cpp_lib_constexpr_vector)
constinit std::vector<HdrEntry> gConstantInitialisedProbe{};
#endif

static_assert(std::is_trivially_copyable_v<HdrEntry> && std::is_trivially_destructible_v<HdrEntry>,
              "a registry entry owns nothing and is copied bit for bit");
static_assert(std::is_same_v<decltype(HdrEntry::id), unsigned long long>,
              "ids are unsigned long long in the exported symbols");
static_assert(std::is_same_v<decltype(HdrRegistry::ofProvider()), std::vector<HdrEntry>&>,
              "ofProvider hands out the live list, not a copy");

template <typename T>
class PluginNameTest : public ::testing::Test {};
TYPED_TEST_SUITE(PluginNameTest, AllFamilies);

// A name spelled unlike its tag, or a fresh string per call (a name built per call would dangle
// in callers that keep the reference).
TYPED_TEST(PluginNameTest, NameIsSpelledLikeTheTagAndIsOneObject) {
    const std::string& name = getName<TypeParam>();
    EXPECT_EQ(spelledName<TypeParam>(), name);
    EXPECT_EQ(std::strlen(spelledName<TypeParam>()), name.size());
    EXPECT_EQ(&name, &getName<TypeParam>());
#if ZEVCAM_TEST_CONSTANT_NAMES
    // Constant data in the library's image, not a string built at run time on the heap.
    Dl_info info{};
    ASSERT_NE(0, dladdr(&name, &info));
    EXPECT_STREQ(testPath("ZEVCAM_TEST_LIBRARY"), info.dli_fname);
#endif
}

// The edge case as written: Portrait, of length 8, the same object every time.
TEST(PluginRegistryTest, PortraitNameHasLengthEight) {
    EXPECT_EQ("Portrait", getName<Portrait>());
    EXPECT_EQ(8u, getName<Portrait>().size());
    EXPECT_EQ(&getName<Portrait>(), &getName<Portrait>());
}

// Registries that share storage across families, or that do not start empty.
TEST(PluginRegistryTest, EachFamilyHasItsOwnRegistry) {
    Families::forEach([]<typename T>() {
        SCOPED_TRACE(getName<T>());
        EXPECT_TRUE(PluginRegistry<T>::ofProvider().empty());
    });
    // Family number i gets i + 1 entries; any sharing shows in the counts.
    size_t entries = 0;
    Families::forEach([&entries]<typename T>() {
        ++entries;
        for (size_t i = 0; i < entries; ++i) PluginRegistry<T>::addProvider(&makeLabelled<T, 'x'>);
    });
    size_t expected = 0;
    Families::forEach([&expected]<typename T>() {
        SCOPED_TRACE(getName<T>());
        ++expected;
        EXPECT_EQ(expected, PluginRegistry<T>::ofProvider().size());
        EXPECT_EQ(&PluginRegistry<T>::sProviderRegistry, &PluginRegistry<T>::ofProvider());
    });
}

// Lost ids, reordering, or a check that drops duplicates.
TEST(PluginRegistryTest, AddProviderAppendsInCallOrderKeepingDuplicates) {
    const HdrEntry one(&makeLabelled<Hdr, 'f'>);
    EXPECT_EQ((&makeLabelled<Hdr, 'f'>), one.factory);
    EXPECT_EQ(0u, one.id);
    const HdrEntry two(&makeLabelled<Hdr, 'f'>, 6);
    EXPECT_EQ(6u, two.id);

    HdrRegistry::addProvider(&makeLabelled<Hdr, 'f'>);
    HdrRegistry::addProvider(&makeLabelled<Hdr, 'f'>, 6);
    HdrRegistry::addProvider(&makeLabelled<Hdr, 'f'>, 6);
    HdrRegistry::addProvider(&makeLabelled<Hdr, 'g'>, ~0ULL);
    const std::vector<HdrEntry>& registry = HdrRegistry::ofProvider();
    ASSERT_EQ(4u, registry.size());
    const struct {
        HdrRegistry::Factory factory;
        unsigned long long id;
    } expected[] = {{&makeLabelled<Hdr, 'f'>, 0},
                    {&makeLabelled<Hdr, 'f'>, 6},
                    {&makeLabelled<Hdr, 'f'>, 6},
                    {&makeLabelled<Hdr, 'g'>, ~0ULL}};
    for (size_t i = 0; i < registry.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].factory, registry[i].factory);
        EXPECT_EQ(expected[i].id, registry[i].id);
    }
}

// Growth that loses or reorders entries once the buffer has to move.
TEST(PluginRegistryTest, GrowthKeepsEveryEntryInOrder) {
    constexpr unsigned long long kEntries = 100;
    for (unsigned long long id = 1; id <= kEntries; ++id) {
        HdrRegistry::addProvider(&makeLabelled<Hdr, 'g'>, id);
    }
    const std::vector<HdrEntry>& registry = HdrRegistry::ofProvider();
    ASSERT_EQ(kEntries, registry.size());
    for (unsigned long long id = 1; id <= kEntries; ++id) EXPECT_EQ(id, registry[id - 1].id);
}

class PluginFindProviderTest : public PluginTest {};

// Matching faults: an id-0 entry not hiding later ones, a later duplicate chosen, a requested 0
// treated as "anything", a match on equality instead of a shared bit, ids logged through %d.
TEST_F(PluginFindProviderTest, FirstEntryWithIdZeroOrASharedBitIsChosen) {
    struct Registration {
        HdrRegistry::Factory factory;
        unsigned long long id;
    };
    struct Case {
        const char* what;
        std::vector<Registration> registry;
        unsigned long long requested;
        char expected;  // label of the chosen factory, '-' for none
    };
    const auto a = &makeLabelled<Hdr, 'A'>;
    const auto b = &makeLabelled<Hdr, 'B'>;
    const auto c = &makeLabelled<Hdr, 'C'>;
    const auto d = &makeLabelled<Hdr, 'D'>;
    const Case cases[] = {
        {"A4 then B0, exact", {{a, 4}, {b, 0}}, 4, 'A'},
        {"A4 then B0, one shared bit", {{a, 4}, {b, 0}}, 6, 'A'},
        {"A4 then B0, no shared bit", {{a, 4}, {b, 0}}, 1, 'B'},
        {"A4 then B0, request 0", {{a, 4}, {b, 0}}, 0, 'B'},
        {"B0 then A4, exact", {{b, 0}, {a, 4}}, 4, 'B'},
        {"B0 then A4, shared bit", {{b, 0}, {a, 4}}, 6, 'B'},
        {"B0 then A4, no shared bit", {{b, 0}, {a, 4}}, 1, 'B'},
        {"B0 then A4, request 0", {{b, 0}, {a, 4}}, 0, 'B'},
        {"request 0 matches only id 0", {{a, 4}, {c, 8}}, 0, '-'},
        {"empty registry", {}, 5, '-'},
        {"no entry shares a bit", {{a, 4}, {c, 8}}, 3, '-'},
        {"two bits, first entry wins", {{a, 4}, {c, 8}}, 12, 'A'},
        {"second entry's bit", {{a, 4}, {c, 8}}, 8, 'C'},
        {"later duplicate id never chosen", {{a, 4}, {d, 4}}, 4, 'A'},
        {"top bit", {{c, 1}, {d, 1ULL << 63}}, ~0ULL - 1, 'D'},
    };
    AlgorithmPlugin<Hdr> plugin(1);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        HdrRegistry::ofProvider().clear();
        for (const Registration& r : row.registry) HdrRegistry::addProvider(r.factory, r.id);
        clearLog();

        EXPECT_EQ(row.expected, labelOf<Hdr>(plugin.findProvider(row.requested)));

        std::vector<LogLine> expected = {debugLine(
            format("[findProvider] Hdr, id: %llu, algorithm count: %zu, instance count: 0",
                   row.requested, row.registry.size()))};
        if (row.expected == '-') {
            expected.push_back(
                errorLine(format("[findProvider] not found algorithm at Hdr %llu", row.requested)));
        }
        EXPECT_EQ(expected, pluginLines());
    }
}

std::shared_ptr<HdrProvider> makeNothing() {
    return nullptr;
}

int gCountedCalls = 0;
std::shared_ptr<HdrProvider> makeCounted() {
    ++gCountedCalls;
    return std::make_shared<LabelledProvider<Hdr>>('n');
}

// A factory result cached by the framework itself, or an empty factory result reported as
// "not found".
TEST_F(PluginFindProviderTest, FactoryRunsOnEveryCallAndItsResultIsPassedThrough) {
    HdrRegistry::addProvider(&makeCounted, 2);
    HdrRegistry::addProvider(&makeNothing, 1);
    AlgorithmPlugin<Hdr> plugin(1);
    clearLog();

    const std::shared_ptr<HdrProvider> first = plugin.findProvider(2);
    const std::shared_ptr<HdrProvider> second = plugin.findProvider(2);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(2, gCountedCalls);
    EXPECT_EQ(1, first.use_count());  // the caller's reference is the only owner

    EXPECT_EQ(nullptr, plugin.findProvider(1));
    const std::string counts = "algorithm count: 2, instance count: 0";
    EXPECT_EQ((std::vector<LogLine>{
                  debugLine("[findProvider] Hdr, id: 2, " + counts),
                  debugLine("[findProvider] Hdr, id: 2, " + counts),
                  debugLine("[findProvider] Hdr, id: 1, " + counts),
              }),
              pluginLines());
}

// An instance extension that fills the cache the framework only reads.
class CachingPlugin : public AlgorithmPlugin<Hdr> {
public:
    using AlgorithmPlugin<Hdr>::AlgorithmPlugin;
    void store(unsigned long long id, std::shared_ptr<IProvider> provider) {
        mProviders[id] = std::move(provider);
    }
};

// A cache looked up by the requested id instead of the chosen entry's id, or a cached provider
// handed out without a new reference.
TEST_F(PluginFindProviderTest, CachedProviderIsFoundUnderTheChosenEntryId) {
    HdrRegistry::addProvider(&makeCounted, 4);
    CachingPlugin plugin(1);
    const auto cached = std::make_shared<LabelledProvider<Hdr>>('c');
    plugin.store(4, cached);
    plugin.store(6, std::make_shared<LabelledProvider<Hdr>>('w'));  // under a requested id
    clearLog();

    for (unsigned long long requested : {6ULL, 4ULL, 12ULL}) {
        SCOPED_TRACE(requested);
        const std::shared_ptr<HdrProvider> found = plugin.findProvider(requested);
        EXPECT_EQ(cached.get(), found.get());
    }
    EXPECT_EQ(0, gCountedCalls);
    EXPECT_EQ(2, cached.use_count());
    EXPECT_EQ(debugLine("[findProvider] Hdr, id: 6, algorithm count: 1, instance count: 2"),
              pluginLines().front());
}

}  // namespace
}  // namespace zevcam::test
