// A decided read with a step hit makes two provider reads; it should cost little more than the
// two reads themselves. isDecimal compiles its pattern once; compiling per call is the baseline.
#include <regex>
#include <string>

#include <benchmark/benchmark.h>

#include <zevcam/tuning.h>

#include <zevcfg_ini/ini_provider.h>

namespace {

constexpr char kTag[] = "TuningBench";

// Section and parameter names of the lengths plug-ins use: short ones fit a string's inline
// buffer, long ones make every key text allocate.
struct Names {
    const char* base;
    const char* step;
    const char* name;
};
constexpr Names kShort = {"nr", "nr_400", "gain"};  // keys of 7 and 11
constexpr Names kLong = {"mfnr_luma_base", "mfnr_luma_iso400", "temporal_strength"};  // 32, 34

zevcfg::ini::ProviderHandle loadTuning() {
    std::string text;
    for (const Names& n : {kShort, kLong}) {
        text += std::string("[") + n.base + "]\n" + n.name + " = 5\nother = 1\n";
        text += std::string("[") + n.step + "]\nstep_iso = 400\n" + n.name + " = 9\n";
    }
    // Realistic neighbours in the same table.
    for (int i = 0; i < 50; ++i) {
        text += "[filler" + std::to_string(i) + "]\nstrength = " + std::to_string(i) + "\n";
    }
    return zevcfg::ini::loadString(text, "bench.ini");
}

const Names& namesFor(const benchmark::State& state) {
    return state.range(0) == 0 ? kShort : kLong;
}

void BM_DecidedInt32StepHit(benchmark::State& state) {
    const Names& n = namesFor(state);
    auto ini = loadTuning();
    StepTable table{{100, "filler1"}, {400, n.step}, {1600, "filler2"}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(decidedInt32(kTag, ini, table, 400, n.base, n.name, 0));
    }
}
BENCHMARK(BM_DecidedInt32StepHit)->Arg(0)->Arg(1);

// The two reads a decided read makes, with the keys already built.
void BM_TwoGetInt32PrebuiltKeys(benchmark::State& state) {
    const Names& n = namesFor(state);
    auto ini = loadTuning();
    const std::string baseKey = std::string(n.base) + "." + n.name;
    const std::string stepKey = std::string(n.step) + "." + n.name;
    for (auto _ : state) {
        const int32_t base = ini->getInt32(baseKey, 0);
        benchmark::DoNotOptimize(ini->getInt32(stepKey, base));
    }
}
BENCHMARK(BM_TwoGetInt32PrebuiltKeys)->Arg(0)->Arg(1);

// The two reads as a caller writes them without this library: keys built from literals.
void BM_TwoGetInt32LiteralKeys(benchmark::State& state) {
    const Names& n = namesFor(state);
    auto ini = loadTuning();
    const std::string baseKey = std::string(n.base) + "." + n.name;
    const std::string stepKey = std::string(n.step) + "." + n.name;
    const char* baseLiteral = baseKey.c_str();
    const char* stepLiteral = stepKey.c_str();
    for (auto _ : state) {
        const int32_t base = ini->getInt32(baseLiteral, 0);
        benchmark::DoNotOptimize(ini->getInt32(stepLiteral, base));
    }
}
BENCHMARK(BM_TwoGetInt32LiteralKeys)->Arg(0)->Arg(1);

const char* const kDecimalTexts[] = {"-12.5", "1e5", "400", "+.25", "0x10"};

void BM_IsDecimal(benchmark::State& state) {
    const std::string text = kDecimalTexts[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(isDecimal(text));
}
BENCHMARK(BM_IsDecimal)->DenseRange(0, 4);

void BM_IsDecimalCompilingEachCall(benchmark::State& state) {
    const std::string text = kDecimalTexts[state.range(0)];
    for (auto _ : state) {
        const std::regex pattern("[-+]?[0-9]*\\.?[0-9]*");
        benchmark::DoNotOptimize(std::regex_match(text, pattern));
    }
}
BENCHMARK(BM_IsDecimalCompilingEachCall)->DenseRange(0, 4);

}  // namespace
