// The shaper's splicing: a line shaped again around a change, spliced into the kept shaping of the
// text before it, must be the line a shaping from nothing gives, glyph for glyph and pixel for
// pixel, whatever the script does across the change (kerning, joining, reordering, fallback
// fonts, right-to-left runs).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/fonts.h"
#include "text/test_fonts.h"

namespace zevcam::test {
namespace {

using watermark::text::decodeUtf8;
using watermark::text::FontLibrary;
using watermark::text::ShapedGlyph;
using watermark::text::ShapedLine;
using watermark::text::Shaper;

std::vector<uint32_t> codePoints(const std::string& utf8) {
    std::vector<uint32_t> out;
    EXPECT_TRUE(decodeUtf8(utf8.c_str(), out)) << utf8;
    return out;
}

std::string describe(const std::vector<uint32_t>& text) {
    std::string out;
    char hex[16];
    for (const uint32_t cp : text) {
        std::snprintf(hex, sizeof hex, " %04X", static_cast<unsigned>(cp));
        out += hex;
    }
    return out;
}

// The shaper under test keeps its shapings from call to call; the fresh one, made for each text,
// shapes it from nothing.
struct Shapers {
    explicit Shapers(const std::vector<std::string>& files) {
        for (const std::string& f : files) fonts.push_back(library.open("shaping_test", f));
    }

    // Shapes `text` with both and expects the same line; false when they differ.
    bool same(const std::vector<uint32_t>& text, double pixelsPerEm) {
        ShapedLine line;
        std::vector<uint32_t> missing;
        kept.shape(library, fonts, text, pixelsPerEm, line, missing);
        Shaper fresh;
        ShapedLine whole;
        std::vector<uint32_t> wholeMissing;
        fresh.shape(library, fonts, text, pixelsPerEm, whole, wholeMissing);
        EXPECT_EQ(1u, fresh.counts().whole);
        const bool equal = line.advance == whole.advance && missing == wholeMissing &&
                           line.glyphs.size() == whole.glyphs.size();
        EXPECT_EQ(whole.advance, line.advance);
        EXPECT_EQ(wholeMissing, missing);
        EXPECT_EQ(whole.glyphs.size(), line.glyphs.size());
        if (!equal) return false;
        for (size_t g = 0; g < line.glyphs.size(); ++g) {
            const ShapedGlyph& a = line.glyphs[g];
            const ShapedGlyph& b = whole.glyphs[g];
            if (a.font != b.font || a.glyph != b.glyph || a.x != b.x || a.y != b.y) {
                ADD_FAILURE() << "glyph " << g << ": spliced font " << a.font << " glyph "
                              << a.glyph << " at (" << a.x << ", " << a.y << "), whole font "
                              << b.font << " glyph " << b.glyph << " at (" << b.x << ", " << b.y
                              << ")";
                return false;
            }
        }
        return true;
    }

    FontLibrary library;
    std::vector<int32_t> fonts;
    Shaper kept;
};

struct EditCase {
    const char* name;
    std::vector<std::string> fonts;   // primary first
    std::string start;                // the first text
    std::vector<std::string> pieces;  // what edits insert
    double pixelsPerEm;               // 26.6 sizes, as the marks shape at
};

// Random edits (up to three characters deleted and up to three pieces inserted at a random
// place), each shaped by splicing into the previous text's shaping: a splice at a place HarfBuzz
// marked unsafe, a piece not checked at its ends, a kerning pair, joining or conjunct across the
// cut, context left stale in a neighbouring run, a run change not noticed, positions shifted or
// rounded otherwise than a whole shaping does: each makes a line differ from the fresh one.
TEST(ShaperTest, SplicedLinesEqualWholeShapingsUnderRandomEdits) {
    REQUIRE_FONTS();
    const std::vector<EditCase> cases = {
        {"timestamp digits",
         {kDejaVu},
         "2027-01-03 12:00:07.033",
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", "."},
         37.640625},
        {"latin with kerning pairs and ligatures",
         {kDejaVu},
         "AVAWAY To Ta LT Yo fi ffl WAVE",
         {"A", "V", "W", "T", "o", "a", "Y", "L", "f", "i", "l", " ", ".", "e"},
         33.796875},
        {"arabic joining across the edit",
         {kArabic, kDejaVu},
         "مرحبا بالعالم سلام",
         {"ب", "ل", "ا", "م", "ع", "ه", "ـ", "لا", "ي", " ", "ّ", "َ"},
         31.25},
        {"arabic words split between two fonts, joined through the context",
         {kDejaVu, kArabic},
         "سلامہ بٱلعالمے",
         {"ب", "ل", "م", "ا", "ٱ", "ہ", "ے", "ۀ", " ", "ع"},
         32.5},
        {"devanagari conjuncts and reordering",
         {kDevanagari, kDejaVu},
         "नमस्ते क्षत्रिय दुनिया",
         {"क", "्", "ष", "त", "र", "ि", "ा", "ं", " ", "ी", "ज्ञ"},
         29.453125},
        {"a cjk fallback character inserted and removed",
         {kDejaVu, kCjk},
         "Shot on 山田 2027 To",
         {"山", "田", "東", "a", "T", "o", " ", "1", "V"},
         35.015625},
        {"mixed left to right and right to left",
         {kDejaVu, kArabic},
         "Hello مرحبا 123 world سلام AV",
         {"a", "ب", "1", " ", "م", "V", "ل", "A", "9", "ا"},
         30.0},
    };
    constexpr int kEdits = 400;
    constexpr size_t kLongest = 40;
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Shapers shapers(c.fonts);
        for (const int32_t f : shapers.fonts) ASSERT_GE(f, 0);
        std::vector<std::vector<uint32_t>> pieces;
        for (const std::string& p : c.pieces) pieces.push_back(codePoints(p));
        std::mt19937 random(20270103);
        std::vector<uint32_t> text = codePoints(c.start);
        ASSERT_TRUE(shapers.same(text, c.pixelsPerEm));
        for (int edit = 0; edit < kEdits; ++edit) {
            const std::string before = describe(text);
            const size_t at = random() % (text.size() + 1);
            const size_t erase = std::min<size_t>(random() % 4, text.size() - at);
            text.erase(text.begin() + static_cast<ptrdiff_t>(at),
                       text.begin() + static_cast<ptrdiff_t>(at + erase));
            size_t inserted = 0;
            for (size_t k = random() % 4; k > 0 && text.size() < kLongest; --k) {
                const std::vector<uint32_t>& p = pieces[random() % pieces.size()];
                text.insert(text.begin() + static_cast<ptrdiff_t>(at + inserted), p.begin(),
                            p.end());
                inserted += p.size();
            }
            if (text.empty()) text = pieces.front();
            SCOPED_TRACE("edit " + std::to_string(edit) + ":" + before + " ->" + describe(text));
            ASSERT_TRUE(shapers.same(text, c.pixelsPerEm));
        }
        const Shaper::Counts& counts = shapers.kept.counts();
        std::printf("[ %s ] %llu spliced, %llu whole, %llu neighbouring runs shaped again\n",
                    c.name, static_cast<unsigned long long>(counts.spliced),
                    static_cast<unsigned long long>(counts.whole),
                    static_cast<unsigned long long>(counts.runsReshaped));
        // Most edits keep the runs as they were: those must have been spliced, or the cases above
        // say nothing about splicing.
        EXPECT_GT(counts.spliced, static_cast<uint64_t>(kEdits / 4));
    }
}

// A running timestamp, and a second changing text beside it through the same shaper (as the
// marks of a batch share theirs): every frame after the first is spliced into its own text's
// shaping, and each line equals a whole shaping.
TEST(ShaperTest, RunningTimestampsAreSplicedFrameAfterFrame) {
    REQUIRE_FONTS();
    Shapers shapers({kDejaVu, kCjk});
    constexpr int kFrames = 400;
    constexpr int kMillisecondsPerFrame = 33;
    for (int frame = 0; frame < kFrames; ++frame) {
        const int ms = frame * kMillisecondsPerFrame;
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "2027-01-03 12:%02d:%02d.%03d", ms / 60000 % 60,
                      ms / 1000 % 60, ms % 1000);
        SCOPED_TRACE(stamp);
        ASSERT_TRUE(shapers.same(codePoints(stamp), 37.640625));
        const std::string counter = "第 " + std::to_string(frame * 7) + " 帧";
        SCOPED_TRACE(counter);
        ASSERT_TRUE(shapers.same(codePoints(counter), 37.640625));
    }
    const Shaper::Counts& counts = shapers.kept.counts();
    EXPECT_EQ(2u, counts.whole);
    EXPECT_EQ(static_cast<uint64_t>(2 * kFrames - 2), counts.spliced);
}

}  // namespace
}  // namespace zevcam::test
