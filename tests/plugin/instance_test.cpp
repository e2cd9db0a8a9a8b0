// Keyed plug-in instances: sharing per key, the two switches, the instance table kept by the
// constructor and destructor, and every line they log.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/plugin.h>

#include "plugin/plugin_test_support.h"

namespace zevcam::test {
namespace {

using FbPlugin = AlgorithmPlugin<Fb>;

const void* address(const void* p) {
    return p;
}

// Addresses of objects that are gone by the time the expected lines are compared: only printed,
// never dereferenced. The empty asm hides the value's origin from GCC's dangling-pointer check.
const void* asPointer(std::uintptr_t value) {
    asm volatile("" : "+r"(value));
    return reinterpret_cast<const void*>(value);
}

std::string ctorText(const void* p, int hash) {
    return format("[AlgorithmPlugin] Fb: ctor(%p), hash:%d", p, hash);
}
std::string createText(const void* p, int hash, int uniqueKey, size_t size) {
    return format("[getInstance] Fb: create plugin(%p), hash:%d, uniqueKey:%d, mInstances size:%zu",
                  p, hash, uniqueKey, size);
}
std::string dtorText(const void* p) {
    return format("[~AlgorithmPlugin] Fb: dtor(%p)", p);
}
std::string removeText(const void* p, int hash, size_t size) {
    return format("[~AlgorithmPlugin] remove plugin(%p), hash:%d, mInstances size:%zu", p, hash,
                  size);
}
std::string uniqueKeyText(int uniqueKey) {
    return format("[getInstance] Fb: uniqueKey:%d", uniqueKey);
}

class PluginInstanceTest : public PluginTest {};

// A second instance for a live key, a create line on reuse, or keys that are not kept apart.
TEST_F(PluginInstanceTest, LiveKeyIsSharedAndOnlyTheFirstCallCreates) {
    const auto first = FbPlugin::getInstance(7);
    const auto again = FbPlugin::getInstance(7);
    const auto other = FbPlugin::getInstance(8);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    EXPECT_EQ((std::vector<LogLine>{
                  debugLine(uniqueKeyText(7)),
                  infoLine(ctorText(first.get(), 7)),
                  infoLine(createText(first.get(), 7, 7, 1)),
                  debugLine(uniqueKeyText(7)),
                  debugLine(uniqueKeyText(8)),
                  infoLine(ctorText(other.get(), 8)),
                  infoLine(createText(other.get(), 8, 8, 2)),
              }),
              pluginLines());
}

// The multi-instance switch misread: a value other than 1 taken as "off", a non-number not
// falling back to the default, or the caller's key logged instead of the chosen one (or back).
TEST_F(PluginInstanceTest, MultiInstanceSwitchChoosesTheKey) {
    struct Case {
        const char* value;  // nullptr: unset
        bool keyed;
    };
    const Case cases[] = {{nullptr, true}, {"1", true},   {"5", true},   {"abc", true},
                          {"0", false},    {"-1", false}, {" 0", false}, {"0x7", false}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.value ? row.value : "(unset)");
        setSwitch(kMultiInstanceProperty, row.value);
        clearLog();
        const auto seven = FbPlugin::getInstance(7);
        const auto eight = FbPlugin::getInstance(8);
        const int sevenKey = row.keyed ? 7 : 0;
        std::vector<LogLine> expected = {
            debugLine(uniqueKeyText(7)), infoLine(ctorText(seven.get(), sevenKey)),
            infoLine(createText(seven.get(), sevenKey, 7, 1)), debugLine(uniqueKeyText(8))};
        if (row.keyed) {
            EXPECT_NE(seven, eight);
            expected.push_back(infoLine(ctorText(eight.get(), 8)));
            expected.push_back(infoLine(createText(eight.get(), 8, 8, 2)));
        } else {
            EXPECT_EQ(seven, eight);
        }
        EXPECT_EQ(expected, pluginLines());
    }
}

// getInstance(0) keyed apart from the shared instance that callers get with the switch off.
TEST_F(PluginInstanceTest, KeyZeroIsTheInstanceEveryoneSharesWhenSwitchedOff) {
    const auto zero = FbPlugin::getInstance(0);
    setSwitch(kMultiInstanceProperty, "0");
    EXPECT_EQ(zero, FbPlugin::getInstance(5));
    EXPECT_EQ(zero, FbPlugin::getInstance(-9));
}

// A cached switch: turning multiple instances off must take effect on the next call, while the
// keyed instance stays listed until it dies.
TEST_F(PluginInstanceTest, SwitchIsReadOnEveryCall) {
    const auto keyed = FbPlugin::getInstance(7);
    setSwitch(kMultiInstanceProperty, "0");
    clearLog();
    const auto shared = FbPlugin::getInstance(7);
    EXPECT_NE(keyed, shared);
    EXPECT_EQ((std::vector<LogLine>{debugLine(uniqueKeyText(7)), infoLine(ctorText(shared.get(), 0)),
                                    infoLine(createText(shared.get(), 0, 7, 2))}),
              pluginLines());
    setSwitch(kMultiInstanceProperty, "1");
    EXPECT_EQ(keyed, FbPlugin::getInstance(7));
}

// Negative keys folded, clamped or treated as "no key".
TEST_F(PluginInstanceTest, NegativeKeyIsAnOrdinaryKey) {
    const auto negative = FbPlugin::getInstance(-3);
    EXPECT_EQ(negative, FbPlugin::getInstance(-3));
    EXPECT_NE(negative, FbPlugin::getInstance(3));
    EXPECT_EQ(infoLine(createText(negative.get(), -3, -3, 1)), pluginLines().at(2));
}

// The debug switch removing more than the two DEBUG lines, or not removing them.
TEST_F(PluginInstanceTest, DebugLevelSwitchesOnlyTheTwoDebugLines) {
    struct Case {
        const char* value;  // nullptr: unset
        bool debug;
    };
    const Case cases[] = {{nullptr, true}, {"1", true},  {"3", true},
                          {"x", true},     {"0", false}, {"-4", false}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.value ? row.value : "(unset)");
        setSwitch(kDebugLevelProperty, row.value);
        clearLog();
        std::vector<LogLine> expected;
        {
            const auto plugin = FbPlugin::getInstance(4);
            EXPECT_EQ(nullptr, plugin->findProvider(9));
            if (row.debug) expected.push_back(debugLine(uniqueKeyText(4)));
            expected.push_back(infoLine(ctorText(plugin.get(), 4)));
            expected.push_back(infoLine(createText(plugin.get(), 4, 4, 1)));
            if (row.debug) {
                expected.push_back(
                    debugLine("[findProvider] Fb, id: 9, algorithm count: 0, instance count: 0"));
            }
            expected.push_back(errorLine("[findProvider] not found algorithm at Fb 9"));
            expected.push_back(infoLine(dtorText(plugin.get())));
            expected.push_back(infoLine(removeText(nullptr, 4, 0)));
        }
        EXPECT_EQ(expected, pluginLines());
    }
}

// An entry left behind by a dead instance being reused, a missing remove line, or a remove line
// that names the dying instance instead of the null the expired entry yields.
TEST_F(PluginInstanceTest, LastReferenceRemovesTheEntryAndTheNextCallRecreates) {
    auto seven = FbPlugin::getInstance(7);
    const auto eight = FbPlugin::getInstance(8);
    const void* dying = address(seven.get());
    clearLog();
    seven.reset();
    EXPECT_EQ((std::vector<LogLine>{infoLine(dtorText(dying)), infoLine(removeText(nullptr, 7, 1))}),
              pluginLines());

    clearLog();
    const auto recreated = FbPlugin::getInstance(7);
    EXPECT_EQ(
        (std::vector<LogLine>{debugLine(uniqueKeyText(7)), infoLine(ctorText(recreated.get(), 7)),
                              infoLine(createText(recreated.get(), 7, 7, 2))}),
        pluginLines());
}

// A constructor that enters the table or takes the lock, a destructor that removes an entry by
// instance rather than by key, or one that keeps a stale entry alive.
TEST_F(PluginInstanceTest, DirectInstanceWithTheSameHashRemovesTheLiveEntry) {
    auto live = FbPlugin::getInstance(5);
    clearLog();
    std::uintptr_t directAddress = 0;
    {
        std::unique_lock<std::mutex> held(FbPlugin::mInstancesMutex);  // the ctor must not lock
        FbPlugin direct(5);
        held.unlock();
        directAddress = reinterpret_cast<std::uintptr_t>(&direct);
    }
    EXPECT_EQ((std::vector<LogLine>{infoLine(ctorText(asPointer(directAddress), 5)),
                                    infoLine(dtorText(asPointer(directAddress))),
                                    infoLine(removeText(live.get(), 5, 0))}),
              pluginLines());
    EXPECT_EQ(1, live.use_count());  // still alive for its holder, no longer listed

    clearLog();
    auto replacement = FbPlugin::getInstance(5);
    EXPECT_NE(live, replacement);
    EXPECT_EQ(infoLine(createText(replacement.get(), 5, 5, 1)), pluginLines().at(2));

    // Removal is by key alone: the old instance's death takes the replacement's entry with it.
    clearLog();
    const void* oldAddress = live.get();
    live.reset();
    EXPECT_EQ((std::vector<LogLine>{infoLine(dtorText(oldAddress)),
                                    infoLine(removeText(replacement.get(), 5, 0))}),
              pluginLines());
}

// A destructor that logs a remove line although the table has no entry for its hash.
TEST_F(PluginInstanceTest, DirectInstanceWithoutEntryLogsNoRemoveLine) {
    std::uintptr_t directAddress = 0;
    {
        FbPlugin direct(11);
        directAddress = reinterpret_cast<std::uintptr_t>(&direct);
    }
    EXPECT_EQ((std::vector<LogLine>{infoLine(ctorText(asPointer(directAddress), 11)),
                                    infoLine(dtorText(asPointer(directAddress)))}),
              pluginLines());
}

// Lines that print another family's name, or that mix up the families' tables.
template <typename T>
class PluginFamilyInstanceTest : public PluginTest {};
TYPED_TEST_SUITE(PluginFamilyInstanceTest, AllFamilies);

TYPED_TEST(PluginFamilyInstanceTest, EveryFamilyLogsItsOwnName) {
    const char* name = spelledName<TypeParam>();
    const void* address = nullptr;
    {
        const auto plugin = AlgorithmPlugin<TypeParam>::getInstance(3);
        address = plugin.get();
        EXPECT_EQ(nullptr, plugin->findProvider(1));
    }
    EXPECT_EQ((std::vector<LogLine>{
                  debugLine(format("[getInstance] %s: uniqueKey:3", name)),
                  infoLine(format("[AlgorithmPlugin] %s: ctor(%p), hash:3", name, address)),
                  infoLine(format("[getInstance] %s: create plugin(%p), hash:3, uniqueKey:3, "
                                  "mInstances size:1",
                                  name, address)),
                  debugLine(format("[findProvider] %s, id: 1, algorithm count: 0, instance "
                                   "count: 0",
                                   name)),
                  errorLine(format("[findProvider] not found algorithm at %s 1", name)),
                  infoLine(format("[~AlgorithmPlugin] %s: dtor(%p)", name, address)),
                  infoLine(format("[~AlgorithmPlugin] remove plugin(%p), hash:3, "
                                  "mInstances size:0",
                                  static_cast<const void*>(nullptr))),
              }),
              this->pluginLines());
}

// A provider whose destructor reports whether the family lock is free, so the destructor's
// first step (emptying the cache without the lock, before the dtor line) is visible.
struct LockProbeProvider : AlgorithmPlugin<Ldc>::IProvider {
    ~LockProbeProvider() override {
        const bool free = AlgorithmPlugin<Ldc>::mInstancesMutex.try_lock();
        if (free) AlgorithmPlugin<Ldc>::mInstancesMutex.unlock();
        __android_log_print(ANDROID_LOG_INFO, "test", "provider released, lock %s",
                            free ? "free" : "held");
    }
};

class CachingLdcPlugin : public AlgorithmPlugin<Ldc> {
public:
    using AlgorithmPlugin<Ldc>::AlgorithmPlugin;
    void store(unsigned long long id, std::shared_ptr<IProvider> provider) {
        mProviders[id] = std::move(provider);
    }
};

// A cache emptied after the dtor line, under the lock, or not at all.
TEST_F(PluginInstanceTest, DestructorEmptiesTheCacheFirstAndWithoutTheLock) {
    std::uintptr_t pluginAddress = 0;
    {
        CachingLdcPlugin plugin(2);
        plugin.store(1, std::make_shared<LockProbeProvider>());
        pluginAddress =
            reinterpret_cast<std::uintptr_t>(static_cast<AlgorithmPlugin<Ldc>*>(&plugin));
        clearLog();
    }
    EXPECT_EQ((std::vector<LogLine>{
                  {ANDROID_LOG_INFO, "test", "provider released, lock free"},
                  infoLine(format("[~AlgorithmPlugin] Ldc: dtor(%p)", asPointer(pluginAddress))),
              }),
              allLines());
}

// The reference the destructor notes under the lock must be dropped after the unlock: when it is
// the last one, dropping it runs the other instance's destructor, which takes the same lock. The
// logger drops the holder's reference while the "remove plugin" line is written under the lock.
std::shared_ptr<AlgorithmPlugin<Mfnr>>* gDropOnRemoveLine = nullptr;
std::vector<std::string>* gHookedLines = nullptr;

void droppingLogger(const __android_logger_data* data, const char* message) {
    if (data->tag == nullptr || std::strcmp(data->tag, kPluginTag) != 0) return;
    gHookedLines->push_back(message);
    if (gDropOnRemoveLine != nullptr && std::strstr(message, "remove plugin(") != nullptr) {
        gDropOnRemoveLine->reset();
        gDropOnRemoveLine = nullptr;
    }
}

TEST(PluginInstanceLockTest, NotedReferenceIsDroppedAfterTheUnlock) {
    alarm(30);  // a reference dropped under the lock deadlocks: fail instead of hanging
    std::vector<std::string> lines;
    gHookedLines = &lines;
    __android_log_set_logger(&droppingLogger);
    __android_log_set_minimum_priority(ANDROID_LOG_INFO);

    auto live = AlgorithmPlugin<Mfnr>::getInstance(5);
    const void* liveAddress = live.get();
    std::uintptr_t directAddress = 0;
    lines.clear();
    {
        AlgorithmPlugin<Mfnr> direct(5);
        directAddress = reinterpret_cast<std::uintptr_t>(&direct);
        gDropOnRemoveLine = &live;
    }
    EXPECT_EQ(nullptr, live);
    __android_log_set_logger(__android_log_stderr_logger);
    gHookedLines = nullptr;
    EXPECT_EQ(
        (std::vector<std::string>{
            format("[AlgorithmPlugin] Mfnr: ctor(%p), hash:5", asPointer(directAddress)),
            format("[~AlgorithmPlugin] Mfnr: dtor(%p)", asPointer(directAddress)),
            format("[~AlgorithmPlugin] remove plugin(%p), hash:5, mInstances size:0", liveAddress),
            format("[~AlgorithmPlugin] Mfnr: dtor(%p)", liveAddress),
        }),
        lines);
    alarm(0);
}

}  // namespace
}  // namespace zevcam::test
