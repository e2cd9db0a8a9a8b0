// The stamp command counts the samples each frame's stamp changed, within the marks' rectangles:
// the built-in logo's 106 x 384 at 1920 x 1080, row by row. Count is that count, sixteen bytes
// at a time; ByteCount the byte-at-a-time loop it replaced; Stamp the prepared logo's stamp of
// the same frame, the work being counted. Each is measured hot (the same frame again) and cold
// (frames in turn from a pool larger than the caches); the Over benchmarks run subject and
// baseline alternately in one loop and report their time ratio.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include <zevcam/watermark.h>

#include "tools/images/stamp_pipeline.h"
#include "tools/images/yuv_image.h"

namespace {

using zevcam::tool::ColourRange;
using zevcam::tool::YuvImage;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
// The logo's rectangle in a 1080p frame, as stamp reports it.
constexpr int32_t kLeft = 108;
constexpr int32_t kTop = 108;
constexpr int32_t kCols = 106;
constexpr int32_t kRows = 384;
// Frames in the cold pool: 96 frames of 3 MB, beyond any last-level cache here.
constexpr size_t kColdFrames = 96;

size_t byteCount(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) count += a[i] != b[i];
    return count;
}

// Frames stamped with the logo, and each one's rectangle as it was before the stamp.
struct Frames {
    explicit Frames(size_t count) : before(count) {
        for (size_t f = 0; f < count; ++f) {
            frames.push_back(YuvImage::filled(kWidth, kHeight, watermark::kFormatPlanar,
                                              ColourRange::kLimited, 60));
            before[f].resize(size_t{kCols} * kRows);
            for (int32_t r = 0; r < kRows; ++r) {
                std::memcpy(&before[f][size_t(r) * kCols],
                            &frames[f].bytes[size_t(kTop + r) * kWidth + kLeft], kCols);
            }
            const zevcam::ImageBuffer host = frames[f].hostDescriptor();
            marks.stamp(&host);
        }
    }

    template <typename Counter>
    size_t count(size_t f, Counter counter) const {
        size_t changed = 0;
        for (int32_t r = 0; r < kRows; ++r) {
            changed += counter(&before[f][size_t(r) * kCols],
                               &frames[f].bytes[size_t(kTop + r) * kWidth + kLeft], size_t{kCols});
        }
        return changed;
    }

    bool stamp(size_t f) {
        const zevcam::ImageBuffer host = frames[f].hostDescriptor();
        return marks.stamp(&host);
    }

    std::vector<YuvImage> frames;
    std::vector<std::vector<uint8_t>> before;
    watermark::PreparedMarks marks = watermark::PreparedMarks::logo(
        YuvImage::filled(kWidth, kHeight, watermark::kFormatPlanar, ColourRange::kLimited, 0)
            .hostDescriptor());
};

Frames& pool(bool cold) {
    static Frames hot(1);
    static Frames coldPool(kColdFrames);
    return cold ? coldPool : hot;
}

void Count(benchmark::State& state) {
    Frames& frames = pool(state.range(0) != 0);
    size_t f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(frames.count(f, zevcam::tool::countChangedSamples));
        f = (f + 1) % frames.frames.size();
    }
}
BENCHMARK(Count)->Arg(0)->Arg(1);

void ByteCount(benchmark::State& state) {
    Frames& frames = pool(state.range(0) != 0);
    size_t f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(frames.count(f, byteCount));
        f = (f + 1) % frames.frames.size();
    }
}
BENCHMARK(ByteCount)->Arg(0)->Arg(1);

void Stamp(benchmark::State& state) {
    Frames& frames = pool(state.range(0) != 0);
    size_t f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(frames.stamp(f));
        benchmark::ClobberMemory();
        f = (f + 1) % frames.frames.size();
    }
}
BENCHMARK(Stamp)->Arg(0)->Arg(1);

using Clock = std::chrono::steady_clock;

// Runs `first` and `second` alternately on the same frame and reports first's time over second's.
template <typename First, typename Second>
void alternate(benchmark::State& state, First first, Second second) {
    Frames& frames = pool(state.range(0) != 0);
    Clock::duration a{};
    Clock::duration b{};
    size_t f = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        first(frames, f);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        second(frames, f);
        benchmark::ClobberMemory();
        b += Clock::now() - t1;
        a += t1 - t0;
        f = (f + 1) % frames.frames.size();
    }
    state.counters["ratio"] = std::chrono::duration<double>(a) / std::chrono::duration<double>(b);
}

void countOnce(Frames& frames, size_t f) {
    benchmark::DoNotOptimize(frames.count(f, zevcam::tool::countChangedSamples));
}

void CountOverByteCount(benchmark::State& state) {
    alternate(state, countOnce, [](Frames& frames, size_t f) {
        benchmark::DoNotOptimize(frames.count(f, byteCount));
    });
}
BENCHMARK(CountOverByteCount)->Arg(0)->Arg(1);

void CountOverStamp(benchmark::State& state) {
    alternate(state, countOnce,
              [](Frames& frames, size_t f) { benchmark::DoNotOptimize(frames.stamp(f)); });
}
BENCHMARK(CountOverStamp)->Arg(0)->Arg(1);

}  // namespace
