// The compositor's entry points: a batch of watermarks anchored to the frame or to one another,
// and the built-in logo stamped with fixed parameters.

#include <cstdint>
#include <cstdio>
#include <vector>

#include <android/log.h>

#include <zevcam/detail/log.h>
#include <zevcam/watermark.h>

#include "watermark/compositor.h"

namespace {

using zevcam::detail::log;

constexpr char kFunction[] = "fusionWatermarks";

// The built-in watermark: the logo's longer side a fifth of the frame's longer side, its top-left
// corner inset by a tenth of the frame's shorter side on both axes.
constexpr float kLogoSizeFactor = 0.2f;
constexpr float kLogoInsetFactor = 0.1f;
constexpr char kLogoLabel[] = "varlo";

}  // namespace

extern "C" void fusionWatermarks(watermark::ImageBuffer* image, const Watermark* watermarks,
                                 int32_t count) {
    if (count == 0) return;
    if (count < 0) {
        log(ANDROID_LOG_WARN, watermark::kLogTag, "[%s] invalid count %d", kFunction, count);
        return;
    }
    if (image == nullptr || watermarks == nullptr) return;

    // Entry 0 is the frame; entry k the rectangle handed back for watermark k - 1.
    std::vector<WatermarkRect> anchors(static_cast<size_t>(count), WatermarkRect{});
    anchors[0] = WatermarkRect{0, 0, image->width, image->height};

    for (int32_t i = 0; i < count; ++i) {
        const Watermark& wm = watermarks[i];
        if (wm.sizeAnchor < 0 || wm.sizeAnchor > i) {
            log(ANDROID_LOG_ERROR, watermark::kLogTag, "[%s] invalid size anchor at %d from %d",
                kFunction, wm.sizeAnchor, i);
            break;
        }
        if (wm.pivotAnchor < 0 || wm.pivotAnchor > i) {
            log(ANDROID_LOG_ERROR, watermark::kLogTag, "[%s] invalid pivot anchor at %d from %d",
                kFunction, wm.pivotAnchor, i);
            break;
        }
        const WatermarkRect& pivot = anchors[static_cast<size_t>(wm.pivotAnchor)];
        const WatermarkRect& size = anchors[static_cast<size_t>(wm.sizeAnchor)];
        log(ANDROID_LOG_DEBUG, watermark::kLogTag, "[%s] fusion[%d] anchor %d-%d, %dx%d", kFunction,
            i, pivot.x, pivot.y, pivot.width, pivot.height);

        const WatermarkAnchor anchor{pivot, size.width, size.height};
        WatermarkRect result{};
        watermark::fusionWatermark(image, wm, anchor, &result);
        if (i + 1 < count) anchors[static_cast<size_t>(i) + 1] = result;
    }
}

void addWatermark(const zevcam::ImageBuffer* image) {
    if (image == nullptr) return;

    watermark::ImageBuffer frame{};
    for (int k = 0; k < 3; ++k) {
        frame.yuv[k] = image->yuv[k];
        frame.strides[k] = image->strides[k];
    }
    frame.width = image->width;
    frame.height = image->height;
    frame.format = watermark::isHandledFormat(image->format) ? image->format : 0;

    Watermark wm{};
    std::snprintf(wm.label, sizeof(wm.label), "%s", kLogoLabel);
    wm.image.yuv[0] = logo_88x320_i420;
    wm.image.format = watermark::kFormatPlanar;
    wm.image.width = watermark::kLogoWidth;
    wm.image.height = watermark::kLogoHeight;
    wm.image.info(false);
    wm.image.data();
    wm.sizeAnchor = 0;
    wm.sizeAnchorSide = watermark::kSideLonger;  // the frame's longer side ...
    wm.sizeSide = watermark::kSideLonger;        // ... sets the logo's longer side
    wm.sizeSideFactor = kLogoSizeFactor;
    wm.pivotX = watermark::kSideWidth;  // the logo's top-left corner ...
    wm.pivotFactorX = 0.0f;
    wm.pivotY = watermark::kSideHeight;
    wm.pivotFactorY = 0.0f;
    wm.pivotAnchor = 0;
    // ... on a point inset by the frame's shorter side times the factor
    wm.anchorPivotX = watermark::kSideShorter;
    wm.anchorPivotFactorX = kLogoInsetFactor;
    wm.anchorPivotY = watermark::kSideShorter;
    wm.anchorPivotFactorY = kLogoInsetFactor;

    fusionWatermarks(&frame, &wm, 1);
}
