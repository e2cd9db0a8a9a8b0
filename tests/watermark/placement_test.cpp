// Placement: calcScaledSize and calcWatermarkRect, including inputs whose plain arithmetic would
// be undefined (float-to-int of NaN and out-of-range values, signed overflow, division by 0).

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/watermark.h>

#include "support/log_capture.h"
#include "support/watermark_frame.h"
#include "watermark/compositor.h"

namespace zevcam::test {
namespace {

using watermark::kFormatPlanar;
using watermark::kSideHeight;
using watermark::kSideLonger;
using watermark::kSideShorter;
using watermark::kSideWidth;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The record addWatermark builds for the logo, written out here from its description.
Watermark builtInWatermark() {
    Watermark wm{};
    wm.image.format = kFormatPlanar;
    wm.image.width = 88;
    wm.image.height = 320;
    wm.sizeAnchorSide = kSideLonger;
    wm.sizeSide = kSideLonger;
    wm.sizeSideFactor = 0.2f;
    wm.pivotX = kSideWidth;
    wm.pivotY = kSideHeight;
    wm.anchorPivotX = kSideShorter;
    wm.anchorPivotFactorX = 0.1f;
    wm.anchorPivotY = kSideShorter;
    wm.anchorPivotFactorY = 0.1f;
    return wm;
}

struct RectCase {
    const char* name;
    int32_t frameW, frameH;
    WatermarkRect expected;
};

// Catches wrong side resolution (longer/shorter), truncation of the derived side done before
// the multiplication, and the inset taken from the wrong side. The 960 x 120 rectangle reaches
// past the frame and is returned unclamped.
TEST(WatermarkPlacementTest, BuiltInWatermarkInFramesOfManySizes) {
    const RectCase cases[] = {
        {"4000x3000", 4000, 3000, {300, 300, 220, 800}},
        {"3000x4000", 3000, 4000, {300, 300, 220, 800}},
        {"1920x1080", 1920, 1080, {108, 108, 105, 384}},
        {"640x480", 640, 480, {48, 48, 35, 128}},
        {"4096x3072", 4096, 3072, {307, 307, 225, 819}},
        {"960x120", 960, 120, {12, 12, 52, 192}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WatermarkRect rect{-1, -1, -1, -1};
        watermark::calcWatermarkRect(builtInWatermark(), frameAnchor(c.frameW, c.frameH), rect);
        EXPECT_EQ(c.expected.x, rect.x);
        EXPECT_EQ(c.expected.y, rect.y);
        EXPECT_EQ(c.expected.width, rect.width);
        EXPECT_EQ(c.expected.height, rect.height);
    }
}

struct SizeCase {
    const char* name;
    int32_t anchorW, anchorH, w, h, sizeAnchorSide, sizeSide;
    float factor;
    int32_t wantW, wantH;
};

// Runs calcScaledSize on each row, the scaled size preset to the picture's own as callers do.
template <size_t N>
void expectScaledSizes(const SizeCase (&cases)[N]) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t w = c.w, h = c.h;
        watermark::calcScaledSize(c.anchorW, c.anchorH, c.w, c.h, c.sizeAnchorSide, c.sizeSide, w,
                                  h, c.factor);
        EXPECT_EQ(c.wantW, w);
        EXPECT_EQ(c.wantH, h);
    }
}

// Catches each branch of the size rules: both sides scaled, pixel lengths applied to the side
// the size anchor names, anchor sides picking the length, values below kSideLonger and unknown
// anchor codes leaving the size alone, and ties of the shorter/longer codes resolving to the width.
TEST(WatermarkPlacementTest, ScaledSizeRules) {
    const SizeCase cases[] = {
        {"sizeSide 0 scales both", 4000, 3000, 88, 320, kSideLonger, 0, 0.5f, 44, 160},
        {"sizeSide 0 ignores the anchor", 7, 9, 88, 320, 0, 0, 0.5f, 44, 160},
        {"pixels onto the width", 4000, 3000, 88, 320, kSideWidth, 150, 1.0f, 150, 545},
        {"pixels times factor", 4000, 3000, 88, 320, kSideWidth, 150, 0.5f, 75, 272},
        {"pixels onto the height", 4000, 3000, 88, 320, kSideHeight, 150, 1.0f, 41, 150},
        {"pixels, longer side of a tall anchor", 100, 200, 88, 320, kSideLonger, 150, 1.0f, 41, 150},
        {"pixels, longer side of a wide anchor", 200, 100, 88, 320, kSideLonger, 150, 1.0f, 150,
         545},
        {"pixels, shorter side of a wide anchor", 200, 100, 88, 320, kSideShorter, 150, 1.0f, 41,
         150},
        {"pixels, anchor side 0 changes nothing", 4000, 3000, 88, 320, 0, 150, 1.0f, 88, 320},
        {"anchor width onto the width", 400, 300, 88, 320, kSideWidth, kSideWidth, 0.5f, 200, 727},
        {"anchor height onto the width", 400, 300, 88, 320, kSideHeight, kSideWidth, 0.5f, 150, 545},
        {"anchor width onto the height", 400, 300, 88, 320, kSideWidth, kSideHeight, 0.5f, 55, 200},
        {"anchor side -5 changes nothing", 400, 300, 88, 320, -5, kSideWidth, 0.5f, 88, 320},
        {"sizeSide -5 changes nothing", 400, 300, 88, 320, kSideWidth, -5, 0.5f, 88, 320},
        {"square picture, shorter side", 400, 300, 50, 50, kSideHeight, kSideShorter, 0.5f, 150,
         150},
        {"square picture, longer side", 400, 300, 50, 50, kSideWidth, kSideLonger, 0.5f, 200, 200},
        {"square anchor, shorter is its width", 300, 300, 40, 80, kSideShorter, kSideWidth, 0.5f,
         150, 300},
        {"square anchor, longer is its width", 300, 300, 40, 80, kSideLonger, kSideHeight, 1.0f,
         150, 300},
    };
    expectScaledSizes(cases);
}

// Catches undefined float-to-int conversions and a division by a picture side of 0: every such
// size comes out as a defined value, and a zero side gives an empty size (which fusion skips).
TEST(WatermarkPlacementTest, ScaledSizeOfUnsafeInputsIsDefined) {
    const SizeCase cases[] = {
        {"zero-width picture, width set", 400, 300, 0, 320, kSideWidth, kSideWidth, 1.0f, 400, 0},
        {"zero-height picture, height set", 400, 300, 88, 0, kSideWidth, kSideHeight, 1.0f, 0, 400},
        {"zero picture, both scaled", 400, 300, 0, 0, kSideWidth, 0, 1.0f, 0, 0},
        {"NaN factor", 400, 300, 88, 320, kSideWidth, 0, kNaN, 0, 0},
        {"NaN factor on a side", 400, 300, 88, 320, kSideWidth, kSideWidth, kNaN, 0, 0},
        {"infinite factor", 400, 300, 88, 320, kSideWidth, 0, kInf, INT32_MAX, INT32_MAX},
        {"infinite factor on a side", 400, 300, 88, 320, kSideWidth, kSideWidth, kInf, INT32_MAX,
         INT32_MAX},
        {"negative infinite factor", 400, 300, 88, 320, kSideWidth, 0, -kInf, INT32_MIN, INT32_MIN},
        {"factor beyond the range", 400, 300, 88, 320, kSideWidth, 0, 1e30f, INT32_MAX, INT32_MAX},
        {"derived side beyond the range", 400, 300, 1, INT32_MAX, kSideWidth, kSideWidth, 1.0f, 400,
         INT32_MAX},
    };
    expectScaledSizes(cases);
}

struct PivotCase {
    const char* name;
    Watermark wm;
    WatermarkAnchor anchor;
    WatermarkRect expected;
};

Watermark pivoted(int32_t pivotX, float fx, int32_t pivotY, float fy, int32_t anchorX, float ax,
                  int32_t anchorY, float ay) {
    Watermark wm{};
    wm.image.format = kFormatPlanar;
    wm.image.width = 88;
    wm.image.height = 320;
    wm.sizeSide = 0;
    wm.sizeSideFactor = 1.0f;
    wm.pivotX = pivotX;
    wm.pivotFactorX = fx;
    wm.pivotY = pivotY;
    wm.pivotFactorY = fy;
    wm.anchorPivotX = anchorX;
    wm.anchorPivotFactorX = ax;
    wm.anchorPivotY = anchorY;
    wm.anchorPivotFactorY = ay;
    return wm;
}

// Catches pivot codes resolved against the wrong rectangle, pixel pivots (and values below -4)
// not used as lengths, and the anchor's corner left out; positions beyond the 32-bit range
// saturate instead of overflowing, which keeps them outside every frame.
TEST(WatermarkPlacementTest, PivotPointsAndPositions) {
    const PivotCase cases[] = {
        {"centred on the frame",
         pivoted(kSideWidth, 0.5f, kSideHeight, 0.5f, kSideWidth, 0.5f, kSideHeight, 0.5f),
         frameAnchor(640, 480),
         {276, 80, 88, 320}},
        {"right edge to right edge",
         pivoted(kSideWidth, 1.0f, kSideHeight, 0.0f, kSideWidth, 1.0f, kSideHeight, 0.0f),
         frameAnchor(640, 480),
         {552, 0, 88, 320}},
        {"pivot -5 is a length of -5",
         pivoted(-5, 1.0f, kSideHeight, 0.0f, 0, 1.0f, 0, 1.0f),
         frameAnchor(640, 480),
         {5, 0, 88, 320}},
        {"shorter and longer sides",
         pivoted(kSideShorter, 1.0f, kSideLonger, 0.5f, kSideShorter, 1.0f, kSideLonger, 1.0f),
         frameAnchor(640, 480),
         {392, 480, 88, 320}},
        {"pixel offsets on an anchor rectangle",
         pivoted(10, 1.0f, 0, 1.0f, 7, 2.0f, 3, 1.0f),
         WatermarkAnchor{{100, 200, 50, 60}, 640, 480},
         {104, 203, 88, 320}},
        {"beyond INT32_MAX",
         pivoted(0, 1.0f, 0, 1.0f, 100, 1.0f, 0, 1.0f),
         WatermarkAnchor{{INT32_MAX - 10, INT32_MIN + 5, 10, 10}, 640, 480},
         {INT32_MAX, INT32_MIN + 5, 88, 320}},
        {"below INT32_MIN",
         pivoted(100, 1.0f, 100, 1.0f, 0, 1.0f, 0, 1.0f),
         WatermarkAnchor{{INT32_MIN + 5, INT32_MIN, 10, 10}, 640, 480},
         {INT32_MIN, INT32_MIN, 88, 320}},
        {"NaN and infinite pivot factors",
         pivoted(kSideWidth, kNaN, kSideHeight, kInf, kSideWidth, -kInf, kSideHeight, 0.0f),
         frameAnchor(640, 480),
         {INT32_MIN, INT32_MIN + 1, 88, 320}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WatermarkRect rect{};
        watermark::calcWatermarkRect(c.wm, c.anchor, rect);
        EXPECT_EQ(c.expected.x, rect.x);
        EXPECT_EQ(c.expected.y, rect.y);
        EXPECT_EQ(c.expected.width, rect.width);
        EXPECT_EQ(c.expected.height, rect.height);
    }
}

class WatermarkPlacementLogTest : public LogCaptureTest {};

// Catches any change in the DEBUG lines (wording, blanks, argument order, values as stored
// versus resolved, the caller's preset scaled size).
TEST_F(WatermarkPlacementLogTest, LogsEveryStepExactly) {
    WatermarkRect rect{};
    watermark::calcWatermarkRect(builtInWatermark(), frameAnchor(1920, 1080), rect);
    const std::vector<LogLine> expected = {
        {ANDROID_LOG_DEBUG, "Watermark",
         "[calcWatermarkRect] sizeAnchor sizeAnchorSide sizeSide sizeSideFactor: 0 -4 -4 0.20"},
        {ANDROID_LOG_DEBUG, "Watermark",
         "[calcScaledSize] anchorSize: 1920x1080, size: 88x320, sizeAnchorSide: -4, sizeSide: -4, "
         "sizeSideFactor: 0.20, scaledSize: 88x320"},
        {ANDROID_LOG_DEBUG, "Watermark", "[calcScaledSize] scaledSize: 105x384"},
        {ANDROID_LOG_DEBUG, "Watermark",
         "[calcWatermarkRect] before pivot: -1 -2, factor: 0.00 0.00, anchor pivot factor: -3 -3 "
         "0.10 0.10 @ 0"},
        {ANDROID_LOG_DEBUG, "Watermark",
         "[calcWatermarkRect] after  pivot: 105-384, point: 0-0, anchor pivot: 1080-1080, point: "
         "108-108"},
        {ANDROID_LOG_DEBUG, "Watermark", "[calcWatermarkRect] diagonal start 108-108 end 213-492"},
    };
    EXPECT_EQ(expected, logLines());
}

// Catches signed overflow of x + scaledW in the "diagonal" line: the end saturates.
TEST_F(WatermarkPlacementLogTest, DiagonalEndSaturates) {
    WatermarkRect rect{};
    watermark::calcWatermarkRect(pivoted(0, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f),
                                 WatermarkAnchor{{INT32_MAX - 10, -5, 10, 10}, 640, 480}, rect);
    const std::vector<LogLine> lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ((LogLine{ANDROID_LOG_DEBUG, "Watermark",
                       "[calcWatermarkRect] diagonal start 2147483637--5 end 2147483647-315"}),
              lines.back());
}

// The conversion helpers themselves, at their edges.
TEST(WatermarkPlacementTest, ConversionHelpersAreDefinedEverywhere) {
    EXPECT_EQ(0, watermark::truncToInt32(kNaN));
    EXPECT_EQ(INT32_MAX, watermark::truncToInt32(kInf));
    EXPECT_EQ(INT32_MIN, watermark::truncToInt32(-kInf));
    EXPECT_EQ(INT32_MAX, watermark::truncToInt32(2147483648.0f));
    EXPECT_EQ(INT32_MIN, watermark::truncToInt32(-2147483648.0f));
    EXPECT_EQ(2147483520, watermark::truncToInt32(2147483520.0f));
    EXPECT_EQ(-1, watermark::truncToInt32(-1.9f));
    EXPECT_EQ(1, watermark::truncToInt32(1.9f));
    EXPECT_EQ(INT32_MAX, watermark::saturateToInt32(int64_t{INT32_MAX} + 1));
    EXPECT_EQ(INT32_MIN, watermark::saturateToInt32(int64_t{INT32_MIN} - 1));
    EXPECT_EQ(106, watermark::roundUpToEven(105));
    EXPECT_EQ(-2, watermark::roundUpToEven(-3));
    EXPECT_EQ(INT32_MAX - 1, watermark::roundUpToEven(INT32_MAX));
    EXPECT_EQ(INT32_MIN, watermark::roundUpToEven(INT32_MIN));
}

}  // namespace
}  // namespace zevcam::test
