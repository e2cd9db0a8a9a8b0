// What a plug-in pays per call: getInstance on a live key beside the work it cannot avoid (two
// property reads, an uncontended lock and a map lookup), and findProvider over a 16-entry
// registry whose match is the last entry beside calling that entry's factory directly.
//
// The DEBUG lines are switched off through the debug-level property (0), as on a device where
// nobody debugs; the *DefaultDebugLevel variants leave it at its default of 1 and let liblog's
// priority filter drop the lines instead.
#include <sys/system_properties.h>

#include <map>
#include <memory>
#include <mutex>

#include <benchmark/benchmark.h>

#include <zevcam/plugin.h>
#include <zevcam/properties.h>

namespace {

using zevcam::AlgorithmPlugin;
using zevcam::Fb;
using zevcam::Hdr;

constexpr char kMultiInstance[] = "vendor.debug.camera.zev.plugin.enable.multiinst";
constexpr char kDebugLevel[] = "vendor.debug.camera.zev.plugin.debug.level";
constexpr int kLiveKey = 7;
constexpr int kRegistryEntries = 16;

void setDebugLevel(const char* value) {
    __system_property_set(kDebugLevel, value);
}

void BM_GetInstanceLiveKey(benchmark::State& state) {
    setDebugLevel("0");
    const auto held = AlgorithmPlugin<Fb>::getInstance(kLiveKey);
    for (auto _ : state) {
        auto instance = AlgorithmPlugin<Fb>::getInstance(kLiveKey);
        benchmark::DoNotOptimize(instance);
    }
    setDebugLevel("");
}
BENCHMARK(BM_GetInstanceLiveKey);

void BM_GetInstanceLiveKeyDefaultDebugLevel(benchmark::State& state) {
    setDebugLevel("");
    const auto held = AlgorithmPlugin<Fb>::getInstance(kLiveKey);
    for (auto _ : state) {
        auto instance = AlgorithmPlugin<Fb>::getInstance(kLiveKey);
        benchmark::DoNotOptimize(instance);
    }
}
BENCHMARK(BM_GetInstanceLiveKeyDefaultDebugLevel);

// The unavoidable part of getInstance: both switches, the lock and the lookup in a table of the
// same shape, without the weak-to-shared conversion and the log call.
void getInstanceBaseline(benchmark::State& state) {
    std::mutex mutex;
    std::map<int, std::weak_ptr<AlgorithmPlugin<Fb>>> table;
    const auto held = AlgorithmPlugin<Fb>::getInstance(kLiveKey);
    table[kLiveKey] = held;
    for (auto _ : state) {
        const int multi = property_get_int32(kMultiInstance, 1);
        const int debug = property_get_int32(kDebugLevel, 1);
        benchmark::DoNotOptimize(multi);
        benchmark::DoNotOptimize(debug);
        std::lock_guard<std::mutex> lock(mutex);
        auto found = table.find(multi >= 1 ? kLiveKey : 0);
        benchmark::DoNotOptimize(found);
    }
}

void BM_GetInstanceBaseline(benchmark::State& state) {
    setDebugLevel("0");
    getInstanceBaseline(state);
    setDebugLevel("");
}
BENCHMARK(BM_GetInstanceBaseline);

void BM_GetInstanceBaselineDefaultDebugLevel(benchmark::State& state) {
    setDebugLevel("");
    getInstanceBaseline(state);
}
BENCHMARK(BM_GetInstanceBaselineDefaultDebugLevel);

std::shared_ptr<AlgorithmPlugin<Hdr>::IProvider> makeProvider() {
    struct Provider : AlgorithmPlugin<Hdr>::IProvider {};
    return std::make_shared<Provider>();
}

// Entries with one bit each; the request shares a bit only with the last one.
unsigned long long fillRegistry() {
    auto& registry = zevcam::PluginRegistry<Hdr>::ofProvider();
    registry.clear();
    for (int bit = 0; bit < kRegistryEntries; ++bit) {
        zevcam::PluginRegistry<Hdr>::addProvider(&makeProvider, 1ULL << bit);
    }
    return 1ULL << (kRegistryEntries - 1);
}

void BM_FindProviderLastOf16(benchmark::State& state) {
    setDebugLevel("0");
    const unsigned long long id = fillRegistry();
    const auto plugin = AlgorithmPlugin<Hdr>::getInstance(1);
    for (auto _ : state) {
        auto provider = plugin->findProvider(id);
        benchmark::DoNotOptimize(provider);
    }
    setDebugLevel("");
}
BENCHMARK(BM_FindProviderLastOf16);

void BM_FindProviderLastOf16DefaultDebugLevel(benchmark::State& state) {
    setDebugLevel("");
    const unsigned long long id = fillRegistry();
    const auto plugin = AlgorithmPlugin<Hdr>::getInstance(1);
    for (auto _ : state) {
        auto provider = plugin->findProvider(id);
        benchmark::DoNotOptimize(provider);
    }
}
BENCHMARK(BM_FindProviderLastOf16DefaultDebugLevel);

void BM_FactoryAlone(benchmark::State& state) {
    fillRegistry();
    const auto factory = zevcam::PluginRegistry<Hdr>::ofProvider().back().factory;
    benchmark::DoNotOptimize(factory);
    for (auto _ : state) {
        auto provider = factory();
        benchmark::DoNotOptimize(provider);
    }
}
BENCHMARK(BM_FactoryAlone);

}  // namespace
