// Placement: calcScaledSize and calcWatermarkRect, including inputs whose plain arithmetic would
// be undefined (float-to-int of NaN and out-of-range values, signed overflow, division by 0).

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/watermark.h>

#include "internal/watermark/compositor.h"
#include "placement_cases.h"
#include "support/log_capture.h"
#include "support/watermark_frame.h"

namespace zevcam::test {
namespace {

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

// Catches wrong side resolution (longer/shorter), truncation of the derived side done before
// the multiplication, and the inset taken from the wrong side. The 960 x 120 rectangle reaches
// past the frame and is returned unclamped.
TEST(WatermarkPlacementTest, BuiltInWatermarkInFramesOfManySizes) {
    for (const auto& c : kBuiltInPlacements) {
        SCOPED_TRACE(c.name);
        WatermarkRect rect{-1, -1, -1, -1};
        watermark::calcWatermarkRect(builtInWatermark(), frameAnchor(c.frameW, c.frameH), rect);
        EXPECT_EQ(c.expected.x, rect.x);
        EXPECT_EQ(c.expected.y, rect.y);
        EXPECT_EQ(c.expected.width, rect.width);
        EXPECT_EQ(c.expected.height, rect.height);
    }
}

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
    expectScaledSizes(kScaledSizeRules);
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

// Catches pivot codes resolved against the wrong rectangle, pixel pivots (and values below -4)
// not used as lengths, and the anchor's corner left out; positions beyond the 32-bit range
// saturate instead of overflowing, which keeps them outside every frame.
TEST(WatermarkPlacementTest, PivotPointsAndPositions) {
    for (const auto& c : kPivotPlacements) {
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
