// The shaping of a running timestamp ("2027-01-03 12:00:07.033", 30 frames a second, a 40-pixel
// line of DejaVu Sans), each frame's text after the last: spliced into the kept shaping of the
// text before it, against the same shaper shaping every line whole, in separate loops. "First"
// is a new shaper's first line (its buffers not yet grown).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "text/fonts.h"

namespace {

using watermark::text::FontLibrary;
using watermark::text::ShapedLine;
using watermark::text::Shaper;

constexpr int32_t kLineHeight = 40;
constexpr int kFrames = 30 * 120;  // two minutes of texts, cycled through
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Timestamps {
    Timestamps() {
        fonts.push_back(library.open("shaping_bench", kFont));
        const watermark::text::Font& f = library.font(fonts.front());
        // The size a text mark shapes a line of this height at: 26.6 pixels per em.
        const double perEm =
            static_cast<double>(kLineHeight) * f.unitsPerEm / (f.ascender - f.descender);
        pixelsPerEm = static_cast<double>(std::lround(perEm * 64)) / 64;
        for (int i = 0; i < kFrames; ++i) {
            char text[64];
            const int ms = i * 1000 / 30;
            std::snprintf(text, sizeof text, "2027-01-03 12:%02d:%02d.%03d", ms / 60000 % 60,
                          ms / 1000 % 60, ms % 1000);
            texts.emplace_back();
            watermark::text::decodeUtf8(text, texts.back());
        }
    }

    FontLibrary library;
    std::vector<int32_t> fonts;
    double pixelsPerEm = 0.0;
    std::vector<std::vector<uint32_t>> texts;
};

Timestamps& timestamps() {
    static Timestamps t;
    return t;
}

void shapeFrames(benchmark::State& state, bool splices) {
    Timestamps& t = timestamps();
    if (t.fonts.front() < 0) {
        state.SkipWithError("DejaVu Sans is needed (fonts-dejavu-core)");
        return;
    }
    Shaper shaper(splices);
    ShapedLine line;
    std::vector<uint32_t> missing;
    size_t frame = 0;
    for (auto _ : state) {
        shaper.shape(t.library, t.fonts, t.texts[frame], t.pixelsPerEm, line, missing);
        benchmark::DoNotOptimize(line.glyphs.data());
        frame = (frame + 1) % t.texts.size();
    }
    state.counters["spliced"] = static_cast<double>(shaper.counts().spliced);
    state.counters["whole"] = static_cast<double>(shaper.counts().whole);
}

void BM_TimestampWhole(benchmark::State& state) {
    shapeFrames(state, false);
}
BENCHMARK(BM_TimestampWhole);

void BM_TimestampSpliced(benchmark::State& state) {
    shapeFrames(state, true);
}
BENCHMARK(BM_TimestampSpliced);

void BM_TimestampFirst(benchmark::State& state) {
    Timestamps& t = timestamps();
    ShapedLine line;
    std::vector<uint32_t> missing;
    size_t frame = 0;
    for (auto _ : state) {
        Shaper shaper;
        shaper.shape(t.library, t.fonts, t.texts[frame], t.pixelsPerEm, line, missing);
        benchmark::DoNotOptimize(line.glyphs.data());
        frame = (frame + 1) % t.texts.size();
    }
}
BENCHMARK(BM_TimestampFirst);

}  // namespace
