// Text marks against their floors, in the same run: a 1080p frame with a 40-pixel timestamp that
// changes every frame (shaping, layout and stamping) against a row-by-row memcpy of the text
// rectangle's luma and chroma; an unchanged text against a colour mark of its size.
//
//   taskset -c N text_bench --benchmark_repetitions=5
//
// Subject and floor are timed each in a loop of its own, in turns (common/timing.h), and the
// counter "ratio" is subject / floor of the lowest round of each. Hot: the frame in the caches;
// cold: the frame's lines each side touches flushed before each call, as a frame the image
// processor has just written is in none (the marks' own state stays where the last call left it).
// Goals: a changing timestamp within 3x its memcpy, an unchanged text no dearer than the colour
// mark, hot and cold.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <zevcam/text.h>
#include <zevcam/watermark.h>

#include "common/timing.h"

namespace {

using zevcam::bench::PlaneRows;
using zevcam::bench::separateLoops;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int32_t kLineHeight = 40;
const char* const kFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

struct Frames {
    explicit Frames(int count)
        : bytes(static_cast<size_t>(count), std::vector<uint8_t>(kWidth * kHeight * 3 / 2, 90)) {}

    watermark::ImageBuffer frame(size_t i) {
        watermark::ImageBuffer d{};
        d.yuv[0] = bytes[i % bytes.size()].data();
        d.format = watermark::kFormatSemiPlanarUV;
        d.width = kWidth;
        d.height = kHeight;
        d.info(false);
        d.data();
        return d;
    }

    std::vector<std::vector<uint8_t>> bytes;
};

Watermark timestampRecord() {
    Watermark wm{};
    wm.sizeAnchor = 0;
    wm.sizeAnchorSide = watermark::kSideHeight;
    wm.sizeSide = watermark::kSideHeight;
    wm.sizeSideFactor = 1.0f;
    wm.pivotFactorX = wm.pivotFactorY = 1.0f;
    wm.anchorPivotX = 64;
    wm.anchorPivotY = kHeight - 96;
    wm.anchorPivotFactorX = wm.anchorPivotFactorY = 1.0f;
    return wm;
}

watermark::TextMark timestampStyle(const char* text) {
    return watermark::TextMark{
        text,  kFonts,       1,   kLineHeight, {255, 255, 255, 255}, {0, 0, 0, 255},
        0.06f, {0, 0, 0, 0}, 0.0f};
}

// "2027-01-03 12:00:07.033" for frame `i` at 30 frames a second.
std::string timestamp(int64_t i) {
    char text[64];
    const int64_t ms = i * 1000 / 30;
    std::snprintf(text, sizeof(text), "2027-01-03 12:%02lld:%02lld.%03lld",
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

// The rows of `rect` in the luma and chroma of a semi-planar frame `f` (as Frames makes them).
std::vector<PlaneRows> rectRows(const watermark::ImageBuffer& f, const WatermarkRect& rect) {
    const int32_t c0 = rect.x / 2;
    const int32_t c1 = (rect.x + rect.width + 1) / 2;
    const int32_t r0 = rect.y / 2;
    const int32_t r1 = (rect.y + rect.height + 1) / 2;
    return {PlaneRows{f.yuv[0] + static_cast<size_t>(rect.y) * f.strides[0] + rect.x,
                      static_cast<size_t>(f.strides[0]), static_cast<size_t>(rect.width),
                      static_cast<size_t>(rect.height)},
            PlaneRows{f.yuv[1] + static_cast<size_t>(r0) * f.strides[1] + 2 * c0,
                      static_cast<size_t>(f.strides[1]), static_cast<size_t>(2 * (c1 - c0)),
                      static_cast<size_t>(r1 - r0)}};
}

// The floor: the text rectangle's luma rows and the chroma rows under it, copied row by row out
// of the frame.
struct CopyFloor {
    CopyFloor(const WatermarkRect& r) : rect(r), scratch(kWidth * kHeight * 3 / 2) {}

    void run(const watermark::ImageBuffer& f) {
        for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
            std::memcpy(scratch.data() + static_cast<size_t>(y) * kWidth + rect.x,
                        f.yuv[0] + static_cast<size_t>(y) * f.strides[0] + rect.x,
                        static_cast<size_t>(rect.width));
        }
        for (int32_t y = rect.y / 2; y < (rect.y + rect.height) / 2; ++y) {
            std::memcpy(scratch.data() + static_cast<size_t>(y) * kWidth + rect.x,
                        f.yuv[1] + static_cast<size_t>(y) * f.strides[1] + rect.x,
                        static_cast<size_t>(rect.width));
        }
        benchmark::DoNotOptimize(scratch.data());
    }

    WatermarkRect rect;
    std::vector<uint8_t> scratch;
};

// A changing timestamp (setText and stamp) over the memcpy of its rectangle.
void ChangingTimestampOverMemcpy(benchmark::State& state) {
    Frames frames(1);
    const Watermark wm = timestampRecord();
    const std::string first = timestamp(0);
    const watermark::TextMark style = timestampStyle(first.c_str());
    watermark::ImageBuffer geometry = frames.frame(0);
    watermark::PreparedTextMarks marks(geometry, watermark::ColourMatrix::kBt709,
                                       watermark::ColourRange::kLimited, &wm, nullptr, &style, 1);
    // The glyphs of every digit are in the cache before timing, as after a few frames.
    for (int64_t i = 0; i < 40; ++i) marks.setText(0, timestamp(i * 37).c_str());
    WatermarkRect rect{};
    marks.placement(0, &rect);
    CopyFloor floor(rect);
    std::vector<std::string> texts;
    for (int64_t i = 0; i < 1000; ++i) texts.push_back(timestamp(i));
    watermark::ImageBuffer frame = frames.frame(0);
    size_t next = 0;
    separateLoops(
        state,
        [&] {
            marks.setText(0, texts[next++ % texts.size()].c_str());
            marks.stamp(&frame);
        },
        [&] { floor.run(frame); }, state.range(0) != 0, rectRows(frame, rect),
        rectRows(frame, rect));
}
BENCHMARK(ChangingTimestampOverMemcpy)->Arg(0)->Arg(1)->ArgName("cold")->UseRealTime();

// An unchanged text's stamp over a colour mark of its size (opaque where the text's glyphs are,
// transparent elsewhere, as a rendered picture of it would be).
void UnchangedTextOverColourMark(benchmark::State& state) {
    Frames frames(1);
    const Watermark wm = timestampRecord();
    const std::string words = timestamp(1234);
    const watermark::TextMark style = timestampStyle(words.c_str());
    watermark::ImageBuffer geometry = frames.frame(0);
    const watermark::PreparedTextMarks text(geometry, watermark::ColourMatrix::kBt709,
                                            watermark::ColourRange::kLimited, &wm, nullptr, &style,
                                            1);
    WatermarkRect rect{};
    text.placement(0, &rect);
    std::vector<uint8_t> rgba(static_cast<size_t>(rect.width) * rect.height * 4);
    for (size_t p = 0; p < rgba.size() / 4; ++p) {
        const bool ink = (p / 3) % 3 == 0;
        rgba[p * 4 + 0] = rgba[p * 4 + 1] = rgba[p * 4 + 2] = 255;
        rgba[p * 4 + 3] = ink ? 255 : 0;
    }
    Watermark pictureRecord = wm;
    pictureRecord.image.width = rect.width;
    pictureRecord.image.height = rect.height;
    pictureRecord.sizeSide = 0;
    const watermark::RgbaPicture picture{rgba.data(), rect.width, rect.height, rect.width * 4};
    const watermark::PreparedColourMarks colour(geometry, watermark::ColourMatrix::kBt709,
                                                watermark::ColourRange::kLimited, &pictureRecord,
                                                &picture, 1);
    watermark::ImageBuffer frame = frames.frame(0);
    separateLoops(
        state, [&] { text.stamp(&frame); }, [&] { colour.stamp(&frame); }, state.range(0) != 0,
        rectRows(frame, rect), rectRows(frame, rect));
}
BENCHMARK(UnchangedTextOverColourMark)->Arg(0)->Arg(1)->ArgName("cold")->UseRealTime();

}  // namespace
