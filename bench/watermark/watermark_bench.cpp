// addWatermark on camera-sized frames beside its floor (the scale of the logo alone plus a memcpy
// of the rows it touches), the keyed copy beside a memcpy of the same rows, the prepared logo
// beside the floor of stamping (a memcpy of its placed rectangle's rows) and beside addWatermark,
// and colour marks stamped beside a memcpy of their rectangle's luma and chroma rows and prepared
// beside addWatermark.
//
//   taskset -c N watermark_bench --benchmark_filter=Over --benchmark_repetitions=5
//
// The *Over* cases time the subject and its floor each in a loop of its own, in turns within one
// run, so that drift on a shared machine hits both sides alike and neither evicts the other's
// data between two calls; they report subject / floor as the counter "ratio" (the lowest of the
// rounds of each side). A Cold case flushes the frame's lines the job touches from every cache
// level before each call (clflush, dc civac), as a frame the image processor has just written
// is in none; the weights and sources stay where the last call left them.
// Goals: KeyedCopy within 2.5x MemcpyRows; AddWatermark within 1.15x Floor at each frame size;
// PreparedStamp within 1.5x StampFloor (1.3x cold at 3840 x 2160), and PrepareLogo no dearer
// than AddWatermark, on 3840 x 2160 and 4000 x 3000; ColourStamp within 2.2x its floor hot and
// 2x cold; PrepareColour within 8x (shrunk), 5x (grown) AddWatermark at 1920 x 1080, 3x and
// 1.5x at 3840 x 2160.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include <zevcam/watermark.h>

#include "common/timing.h"
#include "internal/watermark/compositor.h"
#include "support/packed_frame.h"

namespace {

using zevcam::bench::PlaneRows;
using zevcam::bench::separateLoops;
using zevcam::test::packedI420;
using zevcam::test::packedI420Bytes;

struct Frame {
    Frame(int32_t width, int32_t height) : pixels(packedI420Bytes(width, height), 90) {
        const watermark::ImageBuffer packed = packedI420(pixels.data(), width, height);
        image.format = packed.format;
        image.width = width;
        image.height = height;
        for (int k = 0; k < 3; ++k) {
            image.strides[k] = packed.strides[k];
            image.yuv[k] = packed.yuv[k];
        }
    }
    std::vector<uint8_t> pixels;
    zevcam::ImageBuffer image{};
};

// The logo scaled with point sampling into a packed I420 buffer of `w` x `h`.
void scaleLogo(uint8_t* dst, int32_t w, int32_t h) {
    zevcam::test::pointScale(zevcam::test::logoPicture(), packedI420(dst, w, h));
}

// What any implementation must do and nothing else: scale the logo to where it lands (no
// placement, allocation or log calls) and memcpy its rows into the frame.
class FloorJob {
public:
    FloorJob(int32_t width, int32_t height) : mFrame(width, height) {
        // The built-in placement: 220 x 800 at (300, 300) in 4000 x 3000, 106 x 384 at
        // (108, 108) in 1920 x 1080.
        const bool large = width == 4000;
        mX = large ? 300 : 108;
        mW = large ? 220 : 106;
        mH = large ? 800 : 384;
        mScaled.resize(packedI420Bytes(mW, mH));
    }
    void run() {
        scaleLogo(mScaled.data(), mW, mH);
        const size_t pitch = static_cast<size_t>(mFrame.image.strides[0]);
        for (int32_t r = 0; r < mH; ++r) {
            std::memcpy(mFrame.image.yuv[0] + (mX + r) * pitch + mX,
                        mScaled.data() + static_cast<size_t>(r) * mW, static_cast<size_t>(mW));
        }
    }

private:
    Frame mFrame;
    int32_t mX, mW, mH;
    std::vector<uint8_t> mScaled;
};

// The 220 x 800 region of a 4000 x 3000 frame, with the scaled logo to copy into it.
class RegionJob {
public:
    RegionJob() : mFrame(4000, 3000), mScaled(packedI420Bytes(220, 800)) {
        scaleLogo(mScaled.data(), 220, 800);
        mTarget.yuv[0] = mFrame.image.yuv[0];
        mTarget.strides[0] = 4000;
        mTarget.width = 4000;
        mTarget.height = 3000;
    }
    void keyed() { watermark::copyKeyedLuma(mTarget, 300, 300, mScaled.data(), 220, 220, 800); }
    void memcpyRows() {
        for (size_t r = 0; r < 800; ++r) {
            std::memcpy(mFrame.image.yuv[0] + (300 + r) * 4000 + 300, mScaled.data() + r * 220, 220);
        }
    }

private:
    Frame mFrame;
    std::vector<uint8_t> mScaled;
    watermark::ImageBuffer mTarget{};
};

void AddWatermark(benchmark::State& state) {
    Frame frame(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    for (auto _ : state) {
        addWatermark(&frame.image);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(AddWatermark)->Args({4000, 3000})->Args({3840, 2160})->Args({1920, 1080});

void Floor(benchmark::State& state) {
    FloorJob job(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    for (auto _ : state) {
        job.run();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Floor)->Args({4000, 3000})->Args({1920, 1080});

void KeyedCopy(benchmark::State& state) {
    RegionJob job;
    for (auto _ : state) {
        job.keyed();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(KeyedCopy);

void MemcpyRows(benchmark::State& state) {
    RegionJob job;
    for (auto _ : state) {
        job.memcpyRows();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MemcpyRows);

void AddWatermarkOverFloor(benchmark::State& state) {
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    Frame frame(width, height);
    FloorJob floor(width, height);
    separateLoops(
        state, [&] { addWatermark(&frame.image); }, [&] { floor.run(); });
}
BENCHMARK(AddWatermarkOverFloor)->Args({4000, 3000})->Args({1920, 1080});

void KeyedCopyOverMemcpy(benchmark::State& state) {
    RegionJob keyed;
    RegionJob copied;
    separateLoops(
        state, [&] { keyed.keyed(); }, [&] { copied.memcpyRows(); });
}
BENCHMARK(KeyedCopyOverMemcpy);

// The built-in logo's placed rectangle, its size rounded to even, in the frames of the prepared
// benchmarks (the logo lies inside both frames, so nothing is clipped).
struct LogoPlacement {
    int32_t width, height;  // the frame
    int32_t x, y, w, h;
};
constexpr LogoPlacement kLogoPlacements[] = {
    {4000, 3000, 300, 300, 220, 800},
    {3840, 2160, 216, 216, 212, 768},
};

const LogoPlacement& logoPlacement(const benchmark::State& state) {
    for (const auto& p : kLogoPlacements) {
        if (p.width == state.range(0) && p.height == state.range(1)) return p;
    }
    std::abort();
}

// The floor of any stamping: a memcpy of each row of the placed rectangle's luma (the scaled
// logo, already at hand) into the frame.
class StampFloorJob {
public:
    explicit StampFloorJob(const LogoPlacement& p)
        : mPlacement(p), mFrame(p.width, p.height), mScaled(packedI420Bytes(p.w, p.h)) {
        scaleLogo(mScaled.data(), p.w, p.h);
    }
    void run() {
        const LogoPlacement& p = mPlacement;
        const auto pitch = static_cast<size_t>(mFrame.image.strides[0]);
        for (int32_t r = 0; r < p.h; ++r) {
            std::memcpy(mFrame.image.yuv[0] + static_cast<size_t>(p.y + r) * pitch + p.x,
                        mScaled.data() + static_cast<size_t>(r) * p.w, static_cast<size_t>(p.w));
        }
    }
    std::vector<PlaneRows> lines() const { return placedRows(mFrame, mPlacement); }

    // The luma rows of `frame` under the logo placed at `p`.
    static std::vector<PlaneRows> placedRows(const Frame& frame, const LogoPlacement& p) {
        const auto pitch = static_cast<size_t>(frame.image.strides[0]);
        return {PlaneRows{frame.image.yuv[0] + static_cast<size_t>(p.y) * pitch + p.x, pitch,
                          static_cast<size_t>(p.w), static_cast<size_t>(p.h)}};
    }

private:
    LogoPlacement mPlacement;
    Frame mFrame;
    std::vector<uint8_t> mScaled;
};

void PreparedStamp(benchmark::State& state) {
    Frame frame(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    const watermark::PreparedMarks logo = watermark::PreparedMarks::logo(frame.image);
    for (auto _ : state) {
        logo.stamp(&frame.image);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PreparedStamp)->Args({3840, 2160})->Args({4000, 3000});

void StampFloor(benchmark::State& state) {
    StampFloorJob job(logoPlacement(state));
    for (auto _ : state) {
        job.run();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(StampFloor)->Args({3840, 2160})->Args({4000, 3000});

void PrepareLogo(benchmark::State& state) {
    Frame frame(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    for (auto _ : state) {
        watermark::PreparedMarks logo = watermark::PreparedMarks::logo(frame.image);
        benchmark::DoNotOptimize(&logo);
    }
}
BENCHMARK(PrepareLogo)->Args({3840, 2160})->Args({4000, 3000});

// Arguments: frame width, height, and 1 for a cold frame.
void PreparedStampOverStampFloor(benchmark::State& state) {
    Frame frame(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    const watermark::PreparedMarks logo = watermark::PreparedMarks::logo(frame.image);
    StampFloorJob floor(logoPlacement(state));
    separateLoops(
        state, [&] { logo.stamp(&frame.image); }, [&] { floor.run(); }, state.range(2) != 0,
        StampFloorJob::placedRows(frame, logoPlacement(state)), floor.lines());
}
BENCHMARK(PreparedStampOverStampFloor)
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Args({4000, 3000, 0})
    ->Args({4000, 3000, 1});

void PrepareLogoOverAddWatermark(benchmark::State& state) {
    Frame prepared(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    Frame stamped(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    separateLoops(
        state,
        [&] {
            watermark::PreparedMarks logo = watermark::PreparedMarks::logo(prepared.image);
            benchmark::DoNotOptimize(&logo);
        },
        [&] { addWatermark(&stamped.image); });
}
BENCHMARK(PrepareLogoOverAddWatermark)->Args({3840, 2160})->Args({4000, 3000});

// AddWatermark over the prepared stamp: what preparing saves per frame.
void AddWatermarkOverPreparedStamp(benchmark::State& state) {
    Frame stamped(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    Frame prepared(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    const watermark::PreparedMarks logo = watermark::PreparedMarks::logo(prepared.image);
    separateLoops(
        state, [&] { addWatermark(&stamped.image); }, [&] { logo.stamp(&prepared.image); });
}
BENCHMARK(AddWatermarkOverPreparedStamp)->Args({3840, 2160})->Args({4000, 3000});

// Colour marks: a 400 x 160 mark placed at (200, 100), prepared from a picture of its own size,
// of 2.5 times its size (shrunk) or of half its size (grown); stamped into an I420 or NV12 frame
// beside the floor of any stamping (a memcpy of each row of the placed rectangle's luma and
// chroma), and prepared beside addWatermark on the same frame size.

constexpr int32_t kColourMarkW = 400;
constexpr int32_t kColourMarkH = 160;
constexpr int32_t kColourMarkX = 200;
constexpr int32_t kColourMarkY = 100;

// A badge: colours varying over the picture, opaque inside an ellipse with a soft edge of a few
// pixels, transparent outside.
std::vector<uint8_t> badgeRgba(int32_t w, int32_t h) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int32_t r = 0; r < h; ++r) {
        for (int32_t c = 0; c < w; ++c) {
            uint8_t* p = rgba.data() + (static_cast<size_t>(r) * w + c) * 4;
            p[0] = static_cast<uint8_t>(255 * c / w);
            p[1] = static_cast<uint8_t>(255 * r / h);
            p[2] = static_cast<uint8_t>(255 - 255 * (c + r) / (w + h));
            const double dx = (c + 0.5 - w / 2.0) / (w / 2.0);
            const double dy = (r + 0.5 - h / 2.0) / (h / 2.0);
            const double edge = (1.0 - (dx * dx + dy * dy)) * 20.0;
            p[3] = static_cast<uint8_t>(edge <= 0 ? 0 : edge >= 1 ? 255 : edge * 255);
        }
    }
    return rgba;
}

struct ColourJob {
    ColourJob(int32_t width, int32_t height, int32_t format, int32_t width0)
        : frame(width, height),
          pictureW(width0),
          pictureH(width0 * kColourMarkH / kColourMarkW),
          rgba(badgeRgba(pictureW, pictureH)) {
        geometry.format = format;
        geometry.width = width;
        geometry.height = height;
        const int32_t chromaW = (width + 1) / 2;
        geometry.yuv[0] = frame.image.yuv[0];
        geometry.yuv[1] = frame.image.yuv[1];
        geometry.yuv[2] = format == watermark::kFormatPlanar ? frame.image.yuv[2] : geometry.yuv[1];
        geometry.strides[0] = width;
        geometry.strides[1] = geometry.strides[2] =
            format == watermark::kFormatPlanar ? chromaW : 2 * chromaW;
        picture = watermark::RgbaPicture{rgba.data(), pictureW, pictureH, 4 * pictureW};
        record.image.width = pictureW;
        record.image.height = pictureH;
        record.sizeAnchorSide = watermark::kSideWidth;
        record.sizeSide = kColourMarkW;  // the mark's width in pixels; its height follows
        record.sizeSideFactor = 1.0f;
        record.pivotFactorX = record.pivotFactorY = 1.0f;
        record.anchorPivotX = kColourMarkX;
        record.anchorPivotY = kColourMarkY;
        record.anchorPivotFactorX = record.anchorPivotFactorY = 1.0f;
    }

    watermark::PreparedColourMarks prepare() const {
        return watermark::PreparedColourMarks(geometry, watermark::ColourMatrix::kBt709,
                                              watermark::ColourRange::kLimited, &record, &picture,
                                              1);
    }

    // The floor: each row of the placed rectangle's luma and chroma copied from packed copies.
    void floor() {
        const bool planar = geometry.format == watermark::kFormatPlanar;
        const auto lumaPitch = static_cast<size_t>(geometry.strides[0]);
        const auto chromaPitch = static_cast<size_t>(geometry.strides[1]);
        for (size_t r = 0; r < kColourMarkH; ++r) {
            std::memcpy(geometry.yuv[0] + (kColourMarkY + r) * lumaPitch + kColourMarkX,
                        floorSource.data() + r * kColourMarkW, kColourMarkW);
        }
        const size_t chromaBytes = planar ? kColourMarkW / 2 : kColourMarkW;
        for (int plane = 1; plane <= (planar ? 2 : 1); ++plane) {
            for (size_t r = 0; r < kColourMarkH / 2; ++r) {
                std::memcpy(geometry.yuv[plane] + (kColourMarkY / 2 + r) * chromaPitch +
                                (planar ? kColourMarkX / 2 : kColourMarkX),
                            floorSource.data() + r * chromaBytes, chromaBytes);
            }
        }
    }

    // The rows of the placed rectangle's luma and chroma in the frame.
    std::vector<PlaneRows> lines() const {
        const bool planar = geometry.format == watermark::kFormatPlanar;
        std::vector<PlaneRows> planes{PlaneRows{
            geometry.yuv[0] + kColourMarkY * static_cast<size_t>(geometry.strides[0]) + kColourMarkX,
            static_cast<size_t>(geometry.strides[0]), kColourMarkW, kColourMarkH}};
        for (int plane = 1; plane <= (planar ? 2 : 1); ++plane) {
            const auto pitch = static_cast<size_t>(geometry.strides[plane]);
            planes.push_back(PlaneRows{geometry.yuv[plane] + kColourMarkY / 2 * pitch +
                                           (planar ? kColourMarkX / 2 : kColourMarkX),
                                       pitch, planar ? kColourMarkW / 2u : kColourMarkW,
                                       kColourMarkH / 2});
        }
        return planes;
    }

    Frame frame;
    int32_t pictureW, pictureH;
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> floorSource = std::vector<uint8_t>(kColourMarkW * kColourMarkH, 77);
    watermark::RgbaPicture picture{};
    watermark::ImageBuffer geometry{};
    Watermark record{};
};

int32_t formatArg(const benchmark::State& state) {
    return static_cast<int32_t>(state.range(2));
}

void ColourStamp(benchmark::State& state) {
    ColourJob job(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                  formatArg(state), kColourMarkW);
    const watermark::PreparedColourMarks marks = job.prepare();
    for (auto _ : state) {
        marks.stamp(&job.geometry);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ColourStamp)->Args({3840, 2160, 1})->Args({1920, 1080, 1})->Args({1920, 1080, 3});

void ColourStampFloor(benchmark::State& state) {
    ColourJob job(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                  formatArg(state), kColourMarkW);
    for (auto _ : state) {
        job.floor();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ColourStampFloor)->Args({3840, 2160, 1})->Args({1920, 1080, 1})->Args({1920, 1080, 3});

// Arguments: frame width, height, format (1 I420, 3 NV12) and 1 for a cold frame.
void ColourStampOverFloor(benchmark::State& state) {
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    ColourJob stamped(width, height, formatArg(state), kColourMarkW);
    ColourJob copied(width, height, formatArg(state), kColourMarkW);
    const watermark::PreparedColourMarks marks = stamped.prepare();
    separateLoops(
        state, [&] { marks.stamp(&stamped.geometry); }, [&] { copied.floor(); },
        state.range(3) != 0, stamped.lines(), copied.lines());
}
BENCHMARK(ColourStampOverFloor)
    ->ArgsProduct({{1920}, {1080}, {1, 3}, {0, 1}})
    ->ArgsProduct({{3840}, {2160}, {1, 3}, {0, 1}});

// Arguments: frame width, height, picture width (400: its own size, 1000: shrunk, 200: grown).
void PrepareColour(benchmark::State& state) {
    ColourJob job(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                  watermark::kFormatPlanar, static_cast<int32_t>(state.range(2)));
    for (auto _ : state) {
        watermark::PreparedColourMarks marks = job.prepare();
        benchmark::DoNotOptimize(&marks);
    }
}
BENCHMARK(PrepareColour)->ArgsProduct({{1920}, {1080}, {400, 1000, 200}});

void PrepareColourOverAddWatermark(benchmark::State& state) {
    ColourJob job(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                  watermark::kFormatPlanar, static_cast<int32_t>(state.range(2)));
    Frame stamped(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    separateLoops(
        state,
        [&] {
            watermark::PreparedColourMarks marks = job.prepare();
            benchmark::DoNotOptimize(&marks);
        },
        [&] { addWatermark(&stamped.image); });
}
BENCHMARK(PrepareColourOverAddWatermark)
    ->ArgsProduct({{1920}, {1080}, {400, 1000, 200}})
    ->ArgsProduct({{3840}, {2160}, {400, 1000, 200}});

}  // namespace
