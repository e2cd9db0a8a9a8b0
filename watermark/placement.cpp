// Watermark placement: the scaled size from a reference length, and the rectangle that puts the
// watermark's pivot point on its anchor's pivot point. Nothing is clamped to the frame here.

#include <algorithm>
#include <cstdint>

#include <android/log.h>

#include <zevcam/detail/log.h>
#include <zevcam/watermark.h>

#include "internal/watermark/compositor.h"

namespace watermark {
namespace {

using zevcam::detail::log;

// Turns the shorter/longer codes into the width or height code of a `w` x `h` rectangle; ties
// resolve to the width. Other values are returned as they are.
int32_t resolveSideCode(int32_t code, int32_t w, int32_t h) {
    if (code == kSideLonger) return w >= h ? kSideWidth : kSideHeight;
    if (code == kSideShorter) return w <= h ? kSideWidth : kSideHeight;
    return code;
}

// A pivot value as a length inside a `w` x `h` rectangle: side codes become that side's length,
// anything else (pixels, or a value below kSideLonger) stays.
int32_t resolvePivot(int32_t pivot, int32_t w, int32_t h) {
    switch (pivot) {
        case kSideWidth:
            return w;
        case kSideHeight:
            return h;
        case kSideShorter:
            return std::min(w, h);
        case kSideLonger:
            return std::max(w, h);
        default:
            return pivot;
    }
}

int32_t scaleLength(int32_t length, float factor) {
    return truncToInt32(static_cast<float>(length) * factor);
}

// trunc(`other` x `set` / `own`): the dependent side following the aspect ratio. A picture whose
// own side is 0 has no aspect ratio; it comes out empty instead of dividing by zero.
int32_t followAspect(int32_t other, int32_t set, int32_t own) {
    if (own == 0) return 0;
    return truncToInt32(static_cast<float>(other) * static_cast<float>(set) /
                        static_cast<float>(own));
}

}  // namespace

void calcScaledSize(int32_t anchorW, int32_t anchorH, int32_t w, int32_t h, int32_t sizeAnchorSide,
                    int32_t sizeSide, int32_t& scaledW, int32_t& scaledH, float factor) {
    log(ANDROID_LOG_DEBUG, kLogTag,
        "[%s] anchorSize: %dx%d, size: %dx%d, sizeAnchorSide: %d, sizeSide: %d, "
        "sizeSideFactor: %.2f, scaledSize: %dx%d",
        "calcScaledSize", anchorW, anchorH, w, h, sizeAnchorSide, sizeSide,
        static_cast<double>(factor), scaledW, scaledH);

    const int32_t anchorSide = resolveSideCode(sizeAnchorSide, anchorW, anchorH);
    const int32_t side = resolveSideCode(sizeSide, w, h);

    auto setWidth = [&](int32_t length) {
        scaledW = scaleLength(length, factor);
        scaledH = followAspect(h, scaledW, w);
    };
    auto setHeight = [&](int32_t length) {
        scaledH = scaleLength(length, factor);
        scaledW = followAspect(w, scaledH, h);
    };

    if (side == 0) {
        scaledW = scaleLength(w, factor);
        scaledH = scaleLength(h, factor);
    } else if (side > 0) {
        if (anchorSide == kSideWidth) {
            setWidth(side);
        } else if (anchorSide == kSideHeight) {
            setHeight(side);
        }
    } else if (side == kSideWidth || side == kSideHeight) {
        if (anchorSide == kSideWidth || anchorSide == kSideHeight) {
            const int32_t length = anchorSide == kSideWidth ? anchorW : anchorH;
            if (side == kSideWidth) {
                setWidth(length);
            } else {
                setHeight(length);
            }
        }
    }

    log(ANDROID_LOG_DEBUG, kLogTag, "[%s] scaledSize: %dx%d", "calcScaledSize", scaledW, scaledH);
}

void calcWatermarkRect(const Watermark& wm, const WatermarkAnchor& anchor, WatermarkRect& rect) {
    log(ANDROID_LOG_DEBUG, kLogTag,
        "[%s] sizeAnchor sizeAnchorSide sizeSide sizeSideFactor: %d %d %d %.2f", "calcWatermarkRect",
        wm.sizeAnchor, wm.sizeAnchorSide, wm.sizeSide, static_cast<double>(wm.sizeSideFactor));

    int32_t scaledW = wm.image.width;
    int32_t scaledH = wm.image.height;
    calcScaledSize(anchor.width, anchor.height, wm.image.width, wm.image.height, wm.sizeAnchorSide,
                   wm.sizeSide, scaledW, scaledH, wm.sizeSideFactor);

    const int32_t pivotX = resolvePivot(wm.pivotX, scaledW, scaledH);
    const int32_t pivotY = resolvePivot(wm.pivotY, scaledW, scaledH);
    const int32_t anchorPivotX =
        resolvePivot(wm.anchorPivotX, anchor.rect.width, anchor.rect.height);
    const int32_t anchorPivotY =
        resolvePivot(wm.anchorPivotY, anchor.rect.width, anchor.rect.height);
    const int32_t pointX = scaleLength(pivotX, wm.pivotFactorX);
    const int32_t pointY = scaleLength(pivotY, wm.pivotFactorY);
    const int32_t anchorPointX = scaleLength(anchorPivotX, wm.anchorPivotFactorX);
    const int32_t anchorPointY = scaleLength(anchorPivotY, wm.anchorPivotFactorY);

    log(ANDROID_LOG_DEBUG, kLogTag,
        "[%s] before pivot: %d %d, factor: %.2f %.2f, anchor pivot factor: %d %d %.2f %.2f @ %d",
        "calcWatermarkRect", wm.pivotX, wm.pivotY, static_cast<double>(wm.pivotFactorX),
        static_cast<double>(wm.pivotFactorY), wm.anchorPivotX, wm.anchorPivotY,
        static_cast<double>(wm.anchorPivotFactorX), static_cast<double>(wm.anchorPivotFactorY),
        wm.pivotAnchor);
    log(ANDROID_LOG_DEBUG, kLogTag,
        "[%s] after  pivot: %d-%d, point: %d-%d, anchor pivot: %d-%d, point: %d-%d",
        "calcWatermarkRect", pivotX, pivotY, pointX, pointY, anchorPivotX, anchorPivotY,
        anchorPointX, anchorPointY);

    // In 64 bits, saturated: a corner beyond the 32-bit range is far outside every frame anyway.
    const int32_t x = saturateToInt32(int64_t{anchor.rect.x} + anchorPointX - pointX);
    const int32_t y = saturateToInt32(int64_t{anchor.rect.y} + anchorPointY - pointY);
    log(ANDROID_LOG_DEBUG, kLogTag, "[%s] diagonal start %d-%d end %d-%d", "calcWatermarkRect", x,
        y, saturateToInt32(int64_t{x} + scaledW), saturateToInt32(int64_t{y} + scaledH));

    rect = WatermarkRect{x, y, scaledW, scaledH};
}

}  // namespace watermark
