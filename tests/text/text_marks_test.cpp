// Text marks against an independent rendering (support in text_reference.h), the batch walk with
// texts that change, the glyph cache's bound, refusals and their log lines, and stamping from
// several threads.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/text.h>
#include <zevcam/watermark.h>

#include "support/log_capture.h"
#include "support/watermark_frame.h"
#include "text/test_fonts.h"
#include "text/text_reference.h"

namespace zevcam::test {
namespace {

using watermark::ColourMatrix;
using watermark::ColourRange;
using watermark::PreparedTextMarks;
using watermark::TextColour;
using watermark::TextMark;

// A frame whose every plane ends on a guard page and carries guard bytes after each row and
// guard rows around it.
struct TextFrame {
    TextFrame(int32_t format, int32_t width, int32_t height)
        : luma(width, height, 3),
          first(format == watermark::kFormatPlanar ? (width + 1) / 2 : 2 * ((width + 1) / 2),
                (height + 1) / 2, 2),
          second(format == watermark::kFormatPlanar ? (width + 1) / 2 : 1, (height + 1) / 2, 2) {
        image.format = format;
        image.width = width;
        image.height = height;
        image.yuv[0] = luma.plane();
        image.strides[0] = luma.stride;
        image.yuv[1] = first.plane();
        image.strides[1] = first.stride;
        if (format == watermark::kFormatPlanar) {
            image.yuv[2] = second.plane();
            image.strides[2] = second.stride;
        }
    }

    static std::vector<uint8_t> samples(const GuardedPlane& p) {
        return std::vector<uint8_t>(p.plane(), p.plane() + static_cast<size_t>(p.stride) * p.height);
    }

    // Every byte outside the planes' samples still holds the guard value.
    static void expectGuards(const GuardedPlane& p, const char* what) {
        const std::vector<uint8_t> bytes = p.bytes();
        size_t bad = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            const auto row = static_cast<int64_t>(i / static_cast<size_t>(p.stride)) - 2;
            const auto col = static_cast<int64_t>(i % static_cast<size_t>(p.stride));
            const bool sample = row >= 0 && row < p.height && col < p.width;
            if (!sample && bytes[i] != kWatermarkGuard) ++bad;
        }
        EXPECT_EQ(0u, bad) << what << ": guard bytes written";
    }

    GuardedPlane luma;
    GuardedPlane first;
    GuardedPlane second;
    watermark::ImageBuffer image{};
};

// A record that puts the mark's top-left corner at (`x`, `y`) of the frame.
Watermark recordAt(int32_t x, int32_t y) {
    Watermark wm{};
    wm.sizeAnchor = 0;
    wm.sizeAnchorSide = watermark::kSideHeight;
    wm.sizeSide = watermark::kSideHeight;
    wm.sizeSideFactor = 1.0f;
    wm.pivotX = x >= 0 ? 0 : -x;
    wm.pivotFactorX = 1.0f;
    wm.pivotY = y >= 0 ? 0 : -y;
    wm.pivotFactorY = 1.0f;
    wm.pivotAnchor = 0;
    wm.anchorPivotX = x >= 0 ? x : 0;
    wm.anchorPivotFactorX = 1.0f;
    wm.anchorPivotY = y >= 0 ? y : 0;
    wm.anchorPivotFactorY = 1.0f;
    return wm;
}

constexpr TextColour kWhite{255, 255, 255, 255};
constexpr TextColour kNone{0, 0, 0, 0};

struct RenderCase {
    const char* name;
    std::string text;
    std::vector<std::string> fonts;  // the library's: primary, then fallbacks
    std::vector<ReferenceRun> runs;  // the reference's, in visual order
    int32_t lineHeight;
    TextColour fill;
    TextColour outline;
    float outlineWidth;  // with boxPadding, a fraction of the line height, as TextMark takes it
    TextColour box;
    float boxPadding;
    int32_t format;
    ColourMatrix matrix;
    ColourRange range;
    int32_t frameWidth, frameHeight;
    int32_t x, y;
};

// A case of `text` in `fonts` (the reference's runs as `runs`), white, unoutlined, boxless, in an
// I420 240 x 72 BT.601 limited-range frame at (`x`, `y`); the table below changes what it tests.
RenderCase renderCase(const char* name, const std::string& text, std::vector<std::string> fonts,
                      std::vector<ReferenceRun> runs, int32_t lineHeight, int32_t x, int32_t y) {
    RenderCase c{};
    c.name = name;
    c.text = text;
    c.fonts = std::move(fonts);
    c.runs = std::move(runs);
    c.lineHeight = lineHeight;
    c.fill = kWhite;
    c.format = watermark::kFormatPlanar;
    c.matrix = ColourMatrix::kBt601;
    c.range = ColourRange::kLimited;
    c.frameWidth = 240;
    c.frameHeight = 72;
    c.x = x;
    c.y = y;
    return c;
}

std::vector<RenderCase> renderCases() {
    const std::string latin = "AVAWAY Ta To";
    const std::vector<ReferenceRun> latinRuns = {
        {kDejaVu, latin, HB_DIRECTION_LTR, HB_SCRIPT_LATIN}};
    const std::string arabic = "مرحبا بالعالم";
    const std::vector<ReferenceRun> arabicRuns = {
        {kArabic, arabic, HB_DIRECTION_RTL, HB_SCRIPT_ARABIC}};
    const std::string hindi = "नमस्ते क्षत्रिय";
    const TextColour yellow{250, 220, 20, 255};
    const TextColour halfBlue{20, 40, 200, 128};
    const TextColour black{0, 0, 0, 255};
    const TextColour pinkish{230, 90, 140, 200};
    std::vector<RenderCase> cases;

    cases.push_back(renderCase("latin with kerning", latin, {kDejaVu}, latinRuns, 24, 5, 7));

    RenderCase c =
        renderCase("arabic joins, right to left", arabic, {kArabic}, arabicRuns, 26, 3, 3);
    c.fill = yellow;
    c.format = watermark::kFormatSemiPlanarUV;
    c.matrix = ColourMatrix::kBt709;
    c.range = ColourRange::kFull;
    cases.push_back(c);

    c = renderCase("devanagari reorders and forms conjuncts", hindi, {kDevanagari},
                   {{kDevanagari, hindi, HB_DIRECTION_LTR, HB_SCRIPT_DEVANAGARI}}, 24, 10, 21);
    c.fill = pinkish;
    c.format = watermark::kFormatSemiPlanarVU;
    c.range = ColourRange::kFull;
    cases.push_back(c);

    c = renderCase("cjk from the fallback", "Tokyo 東京", {kDejaVu, kCjk},
                   {{kDejaVu, "Tokyo ", HB_DIRECTION_LTR, HB_SCRIPT_LATIN},
                    {kCjk, "東京", HB_DIRECTION_LTR, HB_SCRIPT_HAN}},
                   22, 9, 11);
    c.matrix = ColourMatrix::kBt709;
    cases.push_back(c);

    c = renderCase("outline and box", "Shot on Zev 4", {kDejaVu},
                   {{kDejaVu, "Shot on Zev 4", HB_DIRECTION_LTR, HB_SCRIPT_LATIN}}, 20, 7, 5);
    c.fill = yellow;
    c.outline = black;
    c.outlineWidth = 0.1f;
    c.box = halfBlue;
    c.boxPadding = 0.15f;
    c.matrix = ColourMatrix::kBt709;
    cases.push_back(c);

    c = renderCase("clipped at the left edge", latin, {kDejaVu}, latinRuns, 24, -13, 9);
    c.fill = pinkish;
    c.outline = black;
    c.outlineWidth = 0.0625f;
    c.format = watermark::kFormatSemiPlanarUV;
    cases.push_back(c);

    c = renderCase("clipped at the top edge", latin, {kDejaVu}, latinRuns, 24, 31, -9);
    c.box = halfBlue;
    c.boxPadding = 0.08f;
    c.format = watermark::kFormatSemiPlanarVU;
    c.matrix = ColourMatrix::kBt709;
    c.range = ColourRange::kFull;
    cases.push_back(c);

    c = renderCase("clipped at the right edge", latin, {kDejaVu}, latinRuns, 24, 171, 33);
    c.outline = black;
    c.outlineWidth = 0.05f;
    c.range = ColourRange::kFull;
    cases.push_back(c);

    c = renderCase("clipped at the bottom edge of an odd frame", latin, {kDejaVu}, latinRuns, 24,
                   141, 57);
    c.fill = yellow;
    c.box = halfBlue;
    c.boxPadding = 0.07f;
    c.frameWidth = 239;
    c.frameHeight = 71;
    cases.push_back(c);

    c = renderCase("clipped at the right and bottom of an odd semi-planar frame", arabic, {kArabic},
                   arabicRuns, 24, 113, 27);
    c.outline = black;
    c.outlineWidth = 0.05f;
    c.format = watermark::kFormatSemiPlanarUV;
    c.matrix = ColourMatrix::kBt709;
    c.frameWidth = 201;
    c.frameHeight = 45;
    cases.push_back(c);
    return cases;
}

// Catches a wrong glyph position, a glyph from the wrong font, an outline over a fill, a wrong
// colour conversion or chroma average, and a clip that writes outside the frame.
TEST(TextMarksTest, StampsAsTheReferenceRenderingWithinTwo) {
    REQUIRE_FONTS();
    ReferenceRenderer reference;
    for (const RenderCase& c : renderCases()) {
        SCOPED_TRACE(c.name);
        TextFrame frame(c.format, c.frameWidth, c.frameHeight);
        std::vector<uint8_t> luma = TextFrame::samples(frame.luma);
        std::vector<uint8_t> first = TextFrame::samples(frame.first);
        std::vector<uint8_t> second = TextFrame::samples(frame.second);

        std::vector<const char*> fonts;
        for (const std::string& f : c.fonts) fonts.push_back(f.c_str());
        TextMark text{c.text.c_str(), fonts.data(), static_cast<int32_t>(fonts.size()),
                      c.lineHeight,   c.fill,       c.outline,
                      c.outlineWidth, c.box,        c.boxPadding};
        const Watermark wm = recordAt(c.x, c.y);
        PreparedTextMarks marks(frame.image, c.matrix, c.range, &wm, nullptr, &text, 1);
        ASSERT_TRUE(marks.stamp(&frame.image));

        // The style's lengths are fractions of the line height.
        const auto height = static_cast<float>(c.lineHeight);
        const ReferenceMark mark =
            reference.render({c.fonts.front(), c.lineHeight, c.fill, c.outline,
                              c.outlineWidth * height, c.box, c.boxPadding * height},
                             c.runs, c.matrix, c.range);
        WatermarkRect placed{};
        ASSERT_TRUE(marks.placement(0, &placed));
        EXPECT_EQ(c.x, placed.x);
        EXPECT_EQ(c.y, placed.y);
        EXPECT_EQ(mark.width, placed.width);
        EXPECT_EQ(mark.height, placed.height);
        blendReference(mark, c.x, c.y, frame.image, luma, frame.luma.stride, first, second);

        auto compare = [](const std::vector<uint8_t>& expected, const GuardedPlane& plane,
                          const char* what) {
            const std::vector<uint8_t> got = TextFrame::samples(plane);
            int worst = 0;
            size_t changed = 0;
            for (int32_t r = 0; r < plane.height; ++r) {
                for (int32_t col = 0; col < plane.width; ++col) {
                    const size_t i = plane.offset(r, col);
                    worst = std::max(worst, std::abs(int{got[i]} - int{expected[i]}));
                    changed += got[i] != plane.sample(r, col) ? 1 : 0;
                }
            }
            EXPECT_LE(worst, 2) << what;
            EXPECT_GT(changed, 0u) << what << ": nothing stamped";
            TextFrame::expectGuards(plane, what);
        };
        compare(luma, frame.luma, "luma");
        compare(first, frame.first, "chroma");
        if (c.format == watermark::kFormatPlanar) compare(second, frame.second, "V");
    }
}

TextMark styleOf(const char* text, const char* const* fonts, int32_t count, int32_t lineHeight) {
    return TextMark{text,  fonts, count, lineHeight, kWhite, TextColour{0, 0, 0, 255},
                    0.06f, kNone, 0.0f};
}

// Catches a changed text that keeps glyphs or weights of the old one, in the columns and rows a
// change recomposes or beside them, or the spans of the rows it crosses: each text given through
// setText, in turn, stamps as one prepared with it (a timestamp ticking, a digit changing in the
// middle, a text of another width), with and without a box, at odd positions, in each format, on
// an odd frame and clipped at its edges (where a change reaches chroma blocks of one column or
// row, and columns off the frame).
TEST(TextMarksTest, ChangedTextStampsAsOnePreparedWithIt) {
    REQUIRE_FONTS();
    const char* fonts[] = {kDejaVu.c_str(), kCjk.c_str()};
    struct Layout {
        const char* name;
        int32_t format, width, height, x, y;
        bool box;
    };
    const Layout layouts[] = {
        {"box, semi-planar", watermark::kFormatSemiPlanarUV, 200, 48, 5, 6, true},
        {"no box, odd position", watermark::kFormatSemiPlanarUV, 200, 48, 7, 3, false},
        {"no box, planar, odd frame", watermark::kFormatPlanar, 201, 47, 4, 9, false},
        {"box, V first, odd frame", watermark::kFormatSemiPlanarVU, 199, 45, 3, 5, true},
        {"clipped at the right and bottom", watermark::kFormatPlanar, 121, 33, 41, 11, false},
        {"clipped at the left and top", watermark::kFormatSemiPlanarVU, 151, 41, -9, -7, true},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        const Watermark wm = recordAt(l.x, l.y);
        TextMark first = styleOf("00:00:00", fonts, 2, 30);
        if (l.box) {
            first.box = TextColour{10, 20, 30, 90};
            first.boxPadding = 0.1f;
        }
        TextFrame a(l.format, l.width, l.height);
        PreparedTextMarks changed(a.image, ColourMatrix::kBt601, ColourRange::kLimited, &wm,
                                  nullptr, &first, 1);
        for (const char* text : {"00:00:01", "00:00:02", "00:09:02", "10:09:02", "10:09:02", "1:1",
                                 "AVAV 東", "AVAW 東", "AVAW 東.", "12:34:56", "12:3g:56", ""}) {
            SCOPED_TRACE(text);
            ASSERT_TRUE(changed.setText(0, text));
            TextFrame b(l.format, l.width, l.height);
            TextMark direct = first;
            direct.text = text;
            const PreparedTextMarks prepared(b.image, ColourMatrix::kBt601, ColourRange::kLimited,
                                             &wm, nullptr, &direct, 1);
            TextFrame stamped(l.format, l.width, l.height);
            ASSERT_TRUE(changed.stamp(&stamped.image));
            ASSERT_TRUE(prepared.stamp(&b.image));
            EXPECT_EQ(b.luma.bytes(), stamped.luma.bytes());
            EXPECT_EQ(b.first.bytes(), stamped.first.bytes());
            EXPECT_EQ(b.second.bytes(), stamped.second.bytes());
        }
    }
}

// Catches a later mark that keeps its place when the text it is anchored to grows or shrinks: a
// mark to the right of a text moves by the text's growth, and a picture anchored to it is stamped
// there; a new text of the same width leaves it where it is.
TEST(TextMarksTest, MarksAnchoredToATextFollowItsSize) {
    REQUIRE_FONTS();
    const char* fonts[] = {kDejaVu.c_str()};
    Watermark records[2] = {recordAt(2, 2), {}};
    Watermark& logo = records[1];
    logo.image.width = 4;
    logo.image.height = 4;
    logo.sizeAnchor = 0;
    logo.sizeAnchorSide = watermark::kSideWidth;
    logo.sizeSide = 0;
    logo.sizeSideFactor = 1.0f;
    logo.pivotAnchor = 1;  // the text: the picture's left edge on its right edge
    logo.pivotX = 0;
    logo.pivotFactorX = 1.0f;
    logo.pivotY = 0;
    logo.pivotFactorY = 1.0f;
    logo.anchorPivotX = watermark::kSideWidth;
    logo.anchorPivotFactorX = 1.0f;
    logo.anchorPivotY = 0;
    logo.anchorPivotFactorY = 1.0f;
    const uint8_t red[4 * 4 * 4] = {
#define ZEVCAM_RED 255, 0, 0, 255
        ZEVCAM_RED, ZEVCAM_RED, ZEVCAM_RED, ZEVCAM_RED, ZEVCAM_RED, ZEVCAM_RED,
        ZEVCAM_RED, ZEVCAM_RED, ZEVCAM_RED, ZEVCAM_RED, ZEVCAM_RED, ZEVCAM_RED,
        ZEVCAM_RED, ZEVCAM_RED, ZEVCAM_RED, ZEVCAM_RED,
#undef ZEVCAM_RED
    };
    const watermark::RgbaPicture pictures[2] = {{}, {red, 4, 4, 16}};
    TextMark texts[2] = {styleOf("ab", fonts, 1, 16), {}};
    TextFrame frame(watermark::kFormatPlanar, 200, 40);
    PreparedTextMarks marks(frame.image, ColourMatrix::kBt601, ColourRange::kFull, records,
                            pictures, texts, 2);
    WatermarkRect text{}, picture{};
    ASSERT_TRUE(marks.placement(0, &text));
    ASSERT_TRUE(marks.placement(1, &picture));
    EXPECT_EQ(text.x + text.width, picture.x);
    const int32_t before = text.width;

    ASSERT_TRUE(marks.setText(0, "abcdefgh"));
    ASSERT_TRUE(marks.placement(0, &text));
    ASSERT_TRUE(marks.placement(1, &picture));
    EXPECT_GT(text.width, before);
    EXPECT_EQ(text.x + text.width, picture.x);
    ASSERT_TRUE(marks.stamp(&frame.image));
    // Full-range BT.601 red: luma 76.
    EXPECT_EQ(76, frame.luma.plane()[frame.luma.offset(picture.y + 1, picture.x + 1)]);

    // A text of the same width keeps the picture where it is; a shorter one after it brings the
    // picture back.
    const WatermarkRect grown = text;
    ASSERT_TRUE(marks.setText(0, "hgfedcba"));
    ASSERT_TRUE(marks.placement(0, &text));
    ASSERT_TRUE(marks.placement(1, &picture));
    EXPECT_EQ(grown.width, text.width);
    EXPECT_EQ(text.x + text.width, picture.x);
    ASSERT_TRUE(marks.setText(0, "ab"));
    ASSERT_TRUE(marks.placement(0, &text));
    ASSERT_TRUE(marks.placement(1, &picture));
    EXPECT_EQ(before, text.width);
    EXPECT_EQ(text.x + text.width, picture.x);
    TextFrame again(watermark::kFormatPlanar, 200, 40);
    ASSERT_TRUE(marks.stamp(&again.image));
    EXPECT_EQ(76, again.luma.plane()[again.luma.offset(picture.y + 1, picture.x + 1)]);
}

// Catches a cache that grows without bound under a text that changes every frame: 10,000
// distinct strings of CJK characters, each bringing a glyph not seen before, keep it within its
// bound.
TEST(TextMarksTest, GlyphCacheStaysWithinItsBound) {
    REQUIRE_FONTS();
    const char* fonts[] = {kDejaVu.c_str(), kCjk.c_str()};
    const Watermark wm = recordAt(0, 0);
    TextMark text = styleOf("x", fonts, 2, 40);
    TextFrame frame(watermark::kFormatPlanar, 480, 64);
    PreparedTextMarks marks(frame.image, ColourMatrix::kBt601, ColourRange::kLimited, &wm, nullptr,
                            &text, 1);
    size_t largest = 0;
    for (uint32_t i = 0; i < 10000; ++i) {
        std::string s;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t cp = 0x4E00 + (i + k) % 0x5000;
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
        ASSERT_TRUE(marks.setText(0, s.c_str())) << i;
        largest = std::max(largest, marks.cachedGlyphBytes());
        ASSERT_LE(marks.cachedGlyphBytes(), PreparedTextMarks::kGlyphCacheBytes) << i;
    }
    EXPECT_GT(largest, PreparedTextMarks::kGlyphCacheBytes / 2);  // the bound was reached
    EXPECT_TRUE(marks.stamp(&frame.image));
}

class TextMarksLogTest : public LogCaptureTest {};

// Catches a stamp into a frame of another geometry, and a refusal that logs more or less than
// its one line.
TEST_F(TextMarksLogTest, FrameOfAnotherGeometryIsRefusedWithOneWarning) {
    REQUIRE_FONTS();
    const char* fonts[] = {kDejaVu.c_str()};
    const Watermark wm = recordAt(0, 0);
    TextMark text = styleOf("12", fonts, 1, 12);
    TextFrame prepared(watermark::kFormatPlanar, 64, 32);
    TextFrame other(watermark::kFormatPlanar, 66, 32);
    const PreparedTextMarks marks(prepared.image, ColourMatrix::kBt601, ColourRange::kLimited, &wm,
                                  nullptr, &text, 1);
    const std::vector<uint8_t> before = other.luma.bytes();
    clearLog();
    EXPECT_FALSE(marks.stamp(&other.image));
    EXPECT_EQ(before, other.luma.bytes());
    const std::string expected =
        "[PreparedTextMarks::stamp] frame format: 1, size: 66x32, strides[69-35-35] is not the "
        "prepared format: 1, size: 64x32, strides[67-34-34]";
    EXPECT_EQ((std::vector<LogLine>{{ANDROID_LOG_WARN, "Watermark", expected}}),
              logLines("Watermark"));
}

// Catches a text with a line break, invalid UTF-8 or beyond the length limit that is drawn (or
// that replaces the text drawn), and the refusal's line.
TEST_F(TextMarksLogTest, RefusedTextsKeepTheMarkAsItWas) {
    REQUIRE_FONTS();
    const char* fonts[] = {kDejaVu.c_str()};
    const Watermark wm = recordAt(1, 1);
    TextMark text = styleOf("kept", fonts, 1, 14);
    TextFrame frame(watermark::kFormatPlanar, 96, 24);
    PreparedTextMarks marks(frame.image, ColourMatrix::kBt601, ColourRange::kLimited, &wm, nullptr,
                            &text, 1);
    WatermarkRect kept{};
    ASSERT_TRUE(marks.placement(0, &kept));
    const std::string tooLong(PreparedTextMarks::kMaxTextCharacters + 1, 'x');
    struct Refused {
        const char* name;
        const char* text;
    } const cases[] = {
        {"a line break", "two\nlines"},
        {"a carriage return", "two\rlines"},
        {"a lone continuation byte", "bad \x80 byte"},
        {"an overlong form", "\xC0\xAF"},
        {"a surrogate", "\xED\xA0\x80"},
        {"a truncated sequence", "\xE6\x9D"},
        {"too long", tooLong.c_str()},
        {"null", nullptr},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        EXPECT_FALSE(marks.setText(0, c.text));
        EXPECT_EQ((std::vector<LogLine>{
                      {ANDROID_LOG_WARN, "Watermark",
                       "[PreparedTextMarks::setText] mark 0: the text is not one line of at most "
                       "1024 characters of UTF-8"}}),
                  logLines("Watermark"));
        WatermarkRect now{};
        ASSERT_TRUE(marks.placement(0, &now));
        EXPECT_EQ(kept.width, now.width);
    }
    clearLog();
    EXPECT_FALSE(marks.setText(1, "x"));
    EXPECT_EQ((std::vector<LogLine>{{ANDROID_LOG_WARN, "Watermark",
                                     "[PreparedTextMarks::setText] mark 1 is not a text mark"}}),
              logLines("Watermark"));
    EXPECT_TRUE(marks.setText(0, std::string(PreparedTextMarks::kMaxTextCharacters, 'i').c_str()));
}

// Catches a missing character logged on every frame (or never), or drawn from a fallback that
// lacks it.
TEST_F(TextMarksLogTest, CharacterNoFontHasIsLoggedOnce) {
    REQUIRE_FONTS();
    const char* fonts[] = {kDejaVu.c_str(), kCjk.c_str()};
    const Watermark wm = recordAt(0, 0);
    TextMark text = styleOf("a\xF4\x8F\xBF\xBD", fonts, 2, 14);  // U+10FFFD, private use
    TextFrame frame(watermark::kFormatPlanar, 64, 24);
    clearLog();
    PreparedTextMarks marks(frame.image, ColourMatrix::kBt601, ColourRange::kLimited, &wm, nullptr,
                            &text, 1);
    ASSERT_TRUE(marks.setText(0, "b\xF4\x8F\xBF\xBD"));
    ASSERT_TRUE(marks.setText(0, "c\xF4\x8F\xBF\xBD"));
    std::vector<LogLine> warnings;
    for (const LogLine& line : logLines("Watermark")) {
        if (line.priority >= ANDROID_LOG_WARN) warnings.push_back(line);
    }
    EXPECT_EQ((std::vector<LogLine>{
                  {ANDROID_LOG_WARN, "Watermark",
                   "[PreparedTextMarks] mark 0: U+10FFFD is in none of its 2 fonts; drawn as " +
                       kDejaVu + "'s missing glyph"}}),
              warnings);
}

// Catches a font file that is not a font being used, and its line.
TEST_F(TextMarksLogTest, FileThatIsNotAFontLeavesTheMarkOut) {
    const std::string path = ::testing::TempDir() + "not_a_font.ttf";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fputs("not a font\n", f);
    std::fclose(f);
    const char* fonts[] = {path.c_str()};
    const Watermark wm = recordAt(0, 0);
    TextMark text = styleOf("x", fonts, 1, 14);
    TextFrame frame(watermark::kFormatPlanar, 32, 16);
    const std::vector<uint8_t> before = frame.luma.bytes();
    clearLog();
    PreparedTextMarks marks(frame.image, ColourMatrix::kBt601, ColourRange::kLimited, &wm, nullptr,
                            &text, 1);
    std::vector<LogLine> warnings;
    for (const LogLine& line : logLines("Watermark")) {
        if (line.priority >= ANDROID_LOG_WARN) warnings.push_back(line);
    }
    EXPECT_EQ((std::vector<LogLine>{
                  {ANDROID_LOG_WARN, "Watermark",
                   "[PreparedTextMarks] " + path + ": not a font file FreeType reads (error 2)"}}),
              warnings);
    EXPECT_TRUE(marks.stamp(&frame.image));
    EXPECT_EQ(before, frame.luma.bytes());
    std::remove(path.c_str());
}

// Catches shared state written by a const stamp: eight threads stamping frames of their own give
// what one stamp gives (and TSan sees no race).
TEST(TextMarksTest, StampsFromEightThreadsAtOnce) {
    REQUIRE_FONTS();
    const char* fonts[] = {kDejaVu.c_str(), kCjk.c_str()};
    const Watermark wm = recordAt(3, 3);
    TextMark text = styleOf("2027-01-03 12:00:07 東京", fonts, 2, 20);
    TextFrame model(watermark::kFormatSemiPlanarVU, 320, 32);
    const PreparedTextMarks marks(model.image, ColourMatrix::kBt709, ColourRange::kLimited, &wm,
                                  nullptr, &text, 1);
    ASSERT_TRUE(marks.stamp(&model.image));
    constexpr int kThreads = 8;
    std::vector<std::unique_ptr<TextFrame>> frames;
    for (int i = 0; i < kThreads; ++i) {
        frames.push_back(std::make_unique<TextFrame>(watermark::kFormatSemiPlanarVU, 320, 32));
    }
    std::vector<std::thread> threads;
    std::vector<int> results(kThreads, 0);
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 20; ++k) {
                TextFrame& f = *frames[static_cast<size_t>(i)];
                if (k > 0) {
                    // Back to the untouched frame, then stamped again.
                    for (int32_t r = 0; r < f.luma.height; ++r) {
                        for (int32_t c = 0; c < f.luma.width; ++c) {
                            f.luma.plane()[f.luma.offset(r, c)] = GuardedPlane::sample(r, c);
                        }
                    }
                    for (int32_t r = 0; r < f.first.height; ++r) {
                        for (int32_t c = 0; c < f.first.width; ++c) {
                            f.first.plane()[f.first.offset(r, c)] = GuardedPlane::sample(r, c);
                        }
                    }
                }
                results[static_cast<size_t>(i)] += marks.stamp(&f.image) ? 1 : 0;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(20, results[static_cast<size_t>(i)]);
        EXPECT_EQ(model.luma.bytes(), frames[static_cast<size_t>(i)]->luma.bytes());
        EXPECT_EQ(model.first.bytes(), frames[static_cast<size_t>(i)]->first.bytes());
    }
}

}  // namespace
}  // namespace zevcam::test
