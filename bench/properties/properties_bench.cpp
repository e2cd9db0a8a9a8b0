// The typed property readers beside what they cannot avoid: the store read into a zeroed
// 92-byte buffer and the conversion itself, in the process's locale. The difference is the
// readers' own work, the switch of the thread to the "C" locale and back above all, paid by
// every getInstance (two integer switches).
#include <sys/system_properties.h>

#include <cstdlib>
#include <cstring>

#include <benchmark/benchmark.h>

#include <zevcam/properties.h>

namespace {

constexpr char kIntKey[] = "vendor.bench.zevcam.int";
constexpr char kFloatKey[] = "vendor.bench.zevcam.float";

void setValues() {
    __system_property_set(kIntKey, "1");
    __system_property_set(kFloatKey, "1.5");
}

void BM_PropertyGetInt32(benchmark::State& state) {
    setValues();
    for (auto _ : state) benchmark::DoNotOptimize(property_get_int32(kIntKey, 0));
}
BENCHMARK(BM_PropertyGetInt32);

void BM_PropertyGetInt32Baseline(benchmark::State& state) {
    setValues();
    for (auto _ : state) {
        char value[PROP_VALUE_MAX];
        std::memset(value, 0, sizeof(value));
        __system_property_get(kIntKey, value);
        benchmark::DoNotOptimize(std::strtoll(value, nullptr, 10));
    }
}
BENCHMARK(BM_PropertyGetInt32Baseline);

void BM_PropertyGetFloat(benchmark::State& state) {
    setValues();
    for (auto _ : state) benchmark::DoNotOptimize(property_get_float(kFloatKey, 0.0f));
}
BENCHMARK(BM_PropertyGetFloat);

void BM_PropertyGetFloatBaseline(benchmark::State& state) {
    setValues();
    for (auto _ : state) {
        char value[PROP_VALUE_MAX];
        std::memset(value, 0, sizeof(value));
        __system_property_get(kFloatKey, value);
        benchmark::DoNotOptimize(std::strtof(value, nullptr));
    }
}
BENCHMARK(BM_PropertyGetFloatBaseline);

}  // namespace
