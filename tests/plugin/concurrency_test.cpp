// Threads racing getInstance, copies and drops on the same keys: no deadlock, no crash, no data
// race (run under TSan), and every caller of a live key gets the one instance.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zevcam/plugin.h>

#include "plugin/plugin_test_support.h"

namespace zevcam::test {
namespace {

using Plugin = AlgorithmPlugin<Panorama>;

constexpr int kThreads = 8;
constexpr int kRounds = 400;
constexpr auto kDeadline = std::chrono::seconds(60);  // generous for TSan and qemu

// Runs `body(thread)` on kThreads threads started together. Threads that do not all finish in
// time are a deadlock: the process ends with a message instead of hanging.
template <typename Body>
void runTogether(Body body) {
    std::atomic<bool> go{false};
    std::vector<std::future<void>> done;
    for (int t = 0; t < kThreads; ++t) {
        done.push_back(std::async(std::launch::async, [&go, &body, t] {
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            body(t);
        }));
    }
    go.store(true, std::memory_order_release);
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    for (auto& f : done) {
        if (f.wait_until(deadline) != std::future_status::ready) {
            // The futures would wait for the stuck threads forever: end the process instead.
            std::fprintf(stderr, "threads still running after %lld s: deadlock\n",
                         static_cast<long long>(kDeadline.count()));
            std::_Exit(1);
        }
    }
}

class PluginConcurrencyTest : public PluginTest {};

// Two instances for one live key (a lookup and insert not under one lock), or a caller that sees
// an instance die under it.
TEST_F(PluginConcurrencyTest, CallersOfALiveKeyShareOneInstance) {
    const auto held = Plugin::getInstance(1);
    std::atomic<int> mismatches{0};
    runTogether([&](int) {
        for (int round = 0; round < kRounds; ++round) {
            const auto got = Plugin::getInstance(1);
            std::shared_ptr<Plugin> copy = got;
            if (copy != held) mismatches.fetch_add(1);
        }
    });
    EXPECT_EQ(0, mismatches.load());
    EXPECT_EQ(1, held.use_count());  // every thread dropped its references
}

// Deadlocks (a last reference dropped under the family lock), double removal, or a crash while
// instances of the same keys are created, copied across threads, dropped and re-created, and
// directly constructed instances with the same hashes die in between.
TEST_F(PluginConcurrencyTest, RacingCreationsCopiesAndDropsStayConsistent) {
    // Two calls here may rightly return different instances: an instance whose destructor has
    // not yet taken the lock is replaced, and that destructor then removes its key's entry by key
    // alone, successor included; direct instances with the same hash do the same on purpose.
    // Sharing is checked on a held key above; here only consistency and liveness count.
    constexpr int kKeys = 6;
    constexpr int kDirectKeys = 3;  // keys from here on also see directly constructed instances
    std::shared_ptr<Plugin> shared[kKeys];
    std::mutex sharedMutex;  // guards the slots, not the instances
    std::atomic<int> nullResults{0};
    runTogether([&](int thread) {
        for (int round = 0; round < kRounds; ++round) {
            const int key = (thread + round) % kKeys;
            auto first = Plugin::getInstance(key);
            auto second = Plugin::getInstance(key);
            if (first == nullptr || second == nullptr) nullResults.fetch_add(1);
            {
                // Hand a reference to the other threads, and take back whatever was there; it
                // is dropped after the slot lock, maybe as the last one.
                std::shared_ptr<Plugin> previous;
                {
                    std::lock_guard<std::mutex> lock(sharedMutex);
                    previous = std::exchange(shared[key], round % 3 == 0 ? nullptr : first);
                }
            }
            if (key >= kDirectKeys && round % 2 == 0) {
                Plugin direct(key);  // its destructor removes the key's entry, whatever it holds
            }
            // Another family at the same time: families never block one another.
            auto other = AlgorithmPlugin<Classify>::getInstance(key);
            second.reset();
            first.reset();
        }
    });
    EXPECT_EQ(0, nullResults.load());
    for (auto& slot : shared) slot.reset();

    // Every instance is gone: each constructed one logged its dtor, and the table is empty.
    size_t ctors = 0;
    size_t dtors = 0;
    for (const LogLine& line : pluginLines()) {
        if (line.message.find("[AlgorithmPlugin] Panorama: ctor(") == 0) ++ctors;
        if (line.message.find("[~AlgorithmPlugin] Panorama: dtor(") == 0) ++dtors;
    }
    EXPECT_GT(ctors, 0u);
    EXPECT_EQ(ctors, dtors);
    std::lock_guard<std::mutex> lock(Plugin::mInstancesMutex);
    EXPECT_TRUE(Plugin::mInstances.empty());
}

}  // namespace
}  // namespace zevcam::test
