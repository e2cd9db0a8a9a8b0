// Text marks against their floors, in the same run: a 1080p frame with a 40-pixel timestamp that
// changes every frame (shaping, layout and stamping) against a row-by-row memcpy of the text
// rectangle's luma and chroma; an unchanged text against a colour mark of its size. Each pair is
// timed alternately, hot (one frame, in the caches) and cold (the caches flushed, untimed, before
// each of the two), and reports subject / floor as "ratio".

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <zevcam/text.h>
#include <zevcam/watermark.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int32_t kLineHeight = 40;
// Written before each timed call of a cold run, to push the frame out of every cache level.
constexpr size_t kFlushBytes = size_t{64} << 20;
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

// The floor: the text rectangle's luma rows and the chroma rows under it, copied row by row.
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
    }

    WatermarkRect rect;
    std::vector<uint8_t> scratch;
};

// Evicts the caches' contents by writing more memory than they hold.
class CacheFlush {
public:
    explicit CacheFlush(bool cold) : mBytes(cold ? kFlushBytes : 0) {}
    void operator()() {
        if (mBytes.empty()) return;
        ++mValue;
        std::memset(mBytes.data(), mValue, mBytes.size());
        benchmark::ClobberMemory();
    }

private:
    std::vector<uint8_t> mBytes;
    uint8_t mValue = 0;
};

template <typename First, typename Second>
void alternate(benchmark::State& state, First first, Second second) {
    CacheFlush flush(state.range(0) != 0);
    Clock::duration a{};
    Clock::duration b{};
    int64_t i = 0;
    for (auto _ : state) {
        flush();
        const auto t0 = Clock::now();
        first(i);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        flush();
        const auto t2 = Clock::now();
        second(i);
        benchmark::ClobberMemory();
        b += Clock::now() - t2;
        a += t1 - t0;
        ++i;
    }
    state.counters["ratio"] = std::chrono::duration<double>(a) / std::chrono::duration<double>(b);
    state.counters["subject_us"] = benchmark::Counter(
        std::chrono::duration<double, std::micro>(a).count(), benchmark::Counter::kAvgIterations);
    state.counters["floor_us"] = benchmark::Counter(
        std::chrono::duration<double, std::micro>(b).count(), benchmark::Counter::kAvgIterations);
}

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
    alternate(
        state,
        [&](int64_t i) {
            watermark::ImageBuffer f = frames.frame(static_cast<size_t>(i));
            marks.setText(0, texts[static_cast<size_t>(i % 1000)].c_str());
            marks.stamp(&f);
        },
        [&](int64_t i) { floor.run(frames.frame(static_cast<size_t>(i))); });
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
    alternate(
        state,
        [&](int64_t i) {
            watermark::ImageBuffer f = frames.frame(static_cast<size_t>(i));
            text.stamp(&f);
        },
        [&](int64_t i) {
            watermark::ImageBuffer f = frames.frame(static_cast<size_t>(i));
            colour.stamp(&f);
        });
}
BENCHMARK(UnchangedTextOverColourMark)->Arg(0)->Arg(1)->ArgName("cold")->UseRealTime();

}  // namespace
