// The stamp command counts the samples each frame's stamp changed, within the marks' rectangles:
// the built-in logo's 106 x 384 at 1920 x 1080, row by row. Count is that count, sixteen bytes
// at a time; ByteCount the byte-at-a-time loop it replaced; Stamp the prepared logo's stamp of
// the same frame, the work being counted. Each is measured hot (the same frame again) and cold
// (frames in turn from a pool larger than the caches). The Over benchmarks time subject and
// baseline in loops of their own, in turns, on one frame (cold: the lines each touches flushed
// before each call) and report the ratio of their lowest rounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include <zevcam/watermark.h>

#include "common/timing.h"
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

// The lines a count reads (the rectangle before the stamp and in the frame) and those a stamp
// touches (the frame's rectangle; the logo stamps luma only).
std::vector<zevcam::bench::PlaneRows> countLines(const Frames& frames) {
    return {{frames.before[0].data(), size_t{kCols}, size_t{kCols}, size_t{kRows}},
            {&frames.frames[0].bytes[size_t{kTop} * kWidth + kLeft], size_t{kWidth}, size_t{kCols},
             size_t{kRows}}};
}

std::vector<zevcam::bench::PlaneRows> stampLines(const Frames& frames) {
    return {{&frames.frames[0].bytes[size_t{kTop} * kWidth + kLeft], size_t{kWidth}, size_t{kCols},
             size_t{kRows}}};
}

void CountOverByteCount(benchmark::State& state) {
    Frames& frames = pool(false);
    const std::vector<zevcam::bench::PlaneRows> lines = countLines(frames);
    zevcam::bench::separateLoops(
        state, [&] { benchmark::DoNotOptimize(frames.count(0, zevcam::tool::countChangedSamples)); },
        [&] { benchmark::DoNotOptimize(frames.count(0, byteCount)); }, state.range(0) != 0, lines,
        lines);
}
BENCHMARK(CountOverByteCount)->Arg(0)->Arg(1)->ArgName("cold");

void CountOverStamp(benchmark::State& state) {
    Frames& frames = pool(false);
    zevcam::bench::separateLoops(
        state, [&] { benchmark::DoNotOptimize(frames.count(0, zevcam::tool::countChangedSamples)); },
        [&] { benchmark::DoNotOptimize(frames.stamp(0)); }, state.range(0) != 0, countLines(frames),
        stampLines(frames));
}
BENCHMARK(CountOverStamp)->Arg(0)->Arg(1)->ArgName("cold");

}  // namespace
