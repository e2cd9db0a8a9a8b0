// The placement tables of the compositor's tests: the rows that the placement tests check
// against their expected rectangles and sizes, and that the prepared-marks tests stamp both ways.
#pragma once

#include <cstdint>
#include <limits>

#include <zevcam/watermark.h>

#include "support/watermark_frame.h"

namespace zevcam::test {

using watermark::kFormatPlanar;
using watermark::kSideHeight;
using watermark::kSideLonger;
using watermark::kSideShorter;
using watermark::kSideWidth;

inline constexpr float kInf = std::numeric_limits<float>::infinity();
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The built-in watermark in frames of many sizes: the rectangle before rounding to even.
struct RectCase {
    const char* name;
    int32_t frameW, frameH;
    WatermarkRect expected;
};

inline const RectCase kBuiltInPlacements[] = {
    {"4000x3000", 4000, 3000, {300, 300, 220, 800}},
    {"3000x4000", 3000, 4000, {300, 300, 220, 800}},
    {"1920x1080", 1920, 1080, {108, 108, 105, 384}},
    {"640x480", 640, 480, {48, 48, 35, 128}},
    {"4096x3072", 4096, 3072, {307, 307, 225, 819}},
    {"960x120", 960, 120, {12, 12, 52, 192}},
};

// calcScaledSize's inputs (the size anchor, the picture's size, the side fields and the factor)
// and the scaled size they give.
struct SizeCase {
    const char* name;
    int32_t anchorW, anchorH, w, h, sizeAnchorSide, sizeSide;
    float factor;
    int32_t wantW, wantH;
};

// One row per branch of the size rules.
inline const SizeCase kScaledSizeRules[] = {
    {"sizeSide 0 scales both", 4000, 3000, 88, 320, kSideLonger, 0, 0.5f, 44, 160},
    {"sizeSide 0 ignores the anchor", 7, 9, 88, 320, 0, 0, 0.5f, 44, 160},
    {"pixels onto the width", 4000, 3000, 88, 320, kSideWidth, 150, 1.0f, 150, 545},
    {"pixels times factor", 4000, 3000, 88, 320, kSideWidth, 150, 0.5f, 75, 272},
    {"pixels onto the height", 4000, 3000, 88, 320, kSideHeight, 150, 1.0f, 41, 150},
    {"pixels, longer side of a tall anchor", 100, 200, 88, 320, kSideLonger, 150, 1.0f, 41, 150},
    {"pixels, longer side of a wide anchor", 200, 100, 88, 320, kSideLonger, 150, 1.0f, 150, 545},
    {"pixels, shorter side of a wide anchor", 200, 100, 88, 320, kSideShorter, 150, 1.0f, 41, 150},
    {"pixels, anchor side 0 changes nothing", 4000, 3000, 88, 320, 0, 150, 1.0f, 88, 320},
    {"anchor width onto the width", 400, 300, 88, 320, kSideWidth, kSideWidth, 0.5f, 200, 727},
    {"anchor height onto the width", 400, 300, 88, 320, kSideHeight, kSideWidth, 0.5f, 150, 545},
    {"anchor width onto the height", 400, 300, 88, 320, kSideWidth, kSideHeight, 0.5f, 55, 200},
    {"anchor side -5 changes nothing", 400, 300, 88, 320, -5, kSideWidth, 0.5f, 88, 320},
    {"sizeSide -5 changes nothing", 400, 300, 88, 320, kSideWidth, -5, 0.5f, 88, 320},
    {"square picture, shorter side", 400, 300, 50, 50, kSideHeight, kSideShorter, 0.5f, 150, 150},
    {"square picture, longer side", 400, 300, 50, 50, kSideWidth, kSideLonger, 0.5f, 200, 200},
    {"square anchor, shorter is its width", 300, 300, 40, 80, kSideShorter, kSideWidth, 0.5f, 150,
     300},
    {"square anchor, longer is its width", 300, 300, 40, 80, kSideLonger, kSideHeight, 1.0f, 150,
     300},
};

// A record placed on an anchor, and the rectangle it gives.
struct PivotCase {
    const char* name;
    Watermark wm;
    WatermarkAnchor anchor;
    WatermarkRect expected;
};

// An 88 x 320 record at its own size with the given pivot fields.
inline Watermark pivoted(int32_t pivotX, float fx, int32_t pivotY, float fy, int32_t anchorX,
                         float ax, int32_t anchorY, float ay) {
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

// Pivot points and positions, up to the ends of the 32-bit range.
inline const PivotCase kPivotPlacements[] = {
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

}  // namespace zevcam::test
