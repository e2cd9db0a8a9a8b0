// The batch walk that fusionWatermarks, the prepared marks and planning share: the anchor list,
// its checks and log lines, the prepared batches' geometry check, and the built-in logo's record.
// Part of the compositor's internal object library, so that tools plan a batch with the very walk
// that stamps it.

#include <cstdint>
#include <cstdio>
#include <vector>

#include <android/log.h>

#include <zevcam/detail/log.h>
#include <zevcam/watermark.h>

#include "internal/watermark/batch.h"
#include "internal/watermark/compositor.h"

namespace {

using watermark::kLogTag;
using zevcam::detail::log;

constexpr char kFunction[] = "fusionWatermarks";

// The built-in watermark: the logo's longer side a fifth of the frame's longer side, its top-left
// corner inset by a tenth of the frame's shorter side on both axes.
constexpr float kLogoSizeFactor = 0.2f;
constexpr float kLogoInsetFactor = 0.1f;
constexpr char kLogoLabel[] = "varlo";

// The batch's step when planning: each watermark placed as fusion places it, nothing stamped.
class PlanStep final : public watermark::BatchStep {
public:
    explicit PlanStep(watermark::BatchPlan& plan) : mPlan(plan) {}

    WatermarkRect place(const Watermark& wm, const WatermarkAnchor& anchor) override {
        mPlan.placements.push_back(watermark::planWatermark(wm, anchor));
        return mPlan.placements.back().rect;
    }

    void stop(int32_t index, watermark::BatchStop why) override {
        mPlan.stoppedAt = index;
        mPlan.stop = why;
    }

    bool logs() const override { return false; }

private:
    watermark::BatchPlan& mPlan;
};

}  // namespace

namespace watermark {

void runBatch(const ImageBuffer* frame, const Watermark* marks, int32_t count, BatchStep& step) {
    if (count == 0) return;
    const bool logs = step.logs();
    if (count < 0) {
        if (logs) log(ANDROID_LOG_WARN, kLogTag, "[%s] invalid count %d", kFunction, count);
        return;
    }
    if (frame == nullptr || marks == nullptr) return;

    // Entry 0 is the frame; entry k the rectangle handed back for watermark k - 1.
    std::vector<WatermarkRect> anchors(static_cast<size_t>(count), WatermarkRect{});
    anchors[0] = WatermarkRect{0, 0, frame->width, frame->height};

    for (int32_t i = 0; i < count; ++i) {
        const Watermark& wm = marks[i];
        if (wm.sizeAnchor < 0 || wm.sizeAnchor > i) {
            if (logs) {
                log(ANDROID_LOG_ERROR, kLogTag, "[%s] invalid size anchor at %d from %d", kFunction,
                    wm.sizeAnchor, i);
            }
            step.stop(i, BatchStop::kSizeAnchor);
            break;
        }
        if (wm.pivotAnchor < 0 || wm.pivotAnchor > i) {
            if (logs) {
                log(ANDROID_LOG_ERROR, kLogTag, "[%s] invalid pivot anchor at %d from %d",
                    kFunction, wm.pivotAnchor, i);
            }
            step.stop(i, BatchStop::kPivotAnchor);
            break;
        }
        const WatermarkRect& pivot = anchors[static_cast<size_t>(wm.pivotAnchor)];
        const WatermarkRect& size = anchors[static_cast<size_t>(wm.sizeAnchor)];
        if (logs) {
            log(ANDROID_LOG_DEBUG, kLogTag, "[%s] fusion[%d] anchor %d-%d, %dx%d", kFunction, i,
                pivot.x, pivot.y, pivot.width, pivot.height);
        }

        const WatermarkRect result = step.place(wm, WatermarkAnchor{pivot, size.width, size.height});
        if (i + 1 < count) anchors[static_cast<size_t>(i) + 1] = result;
    }
}

ImageBuffer describeHostFrame(const zevcam::ImageBuffer& host) {
    ImageBuffer frame{};
    for (int k = 0; k < 3; ++k) {
        frame.yuv[k] = host.yuv[k];
        frame.strides[k] = host.strides[k];
    }
    frame.width = host.width;
    frame.height = host.height;
    frame.format = isHandledFormat(host.format) ? host.format : 0;
    return frame;
}

Watermark logoWatermark() {
    Watermark wm{};
    std::snprintf(wm.label, sizeof(wm.label), "%s", kLogoLabel);
    wm.image.yuv[0] = logo_88x320_i420;
    wm.image.format = kFormatPlanar;
    wm.image.width = kLogoWidth;
    wm.image.height = kLogoHeight;
    wm.image.info(false);
    wm.image.data();
    wm.sizeAnchor = 0;
    wm.sizeAnchorSide = kSideLonger;  // the frame's longer side ...
    wm.sizeSide = kSideLonger;        // ... sets the logo's longer side
    wm.sizeSideFactor = kLogoSizeFactor;
    wm.pivotX = kSideWidth;  // the logo's top-left corner ...
    wm.pivotFactorX = 0.0f;
    wm.pivotY = kSideHeight;
    wm.pivotFactorY = 0.0f;
    wm.pivotAnchor = 0;
    // ... on a point inset by the frame's shorter side times the factor
    wm.anchorPivotX = kSideShorter;
    wm.anchorPivotFactorX = kLogoInsetFactor;
    wm.anchorPivotY = kSideShorter;
    wm.anchorPivotFactorY = kLogoInsetFactor;
    return wm;
}

BatchPlan planBatch(int32_t width, int32_t height, const Watermark* marks, int32_t count) {
    BatchPlan plan;
    PlanStep step(plan);
    ImageBuffer frame{};
    frame.width = width;
    frame.height = height;
    runBatch(&frame, marks, count, step);
    return plan;
}

bool matchesPreparedGeometry(const char* function, const ImageBuffer& frame,
                             const ImageBuffer& prepared) {
    const ImageBuffer& f = frame;
    const ImageBuffer& g = prepared;
    if (f.format == g.format && f.width == g.width && f.height == g.height &&
        f.strides[0] == g.strides[0] && f.strides[1] == g.strides[1] &&
        f.strides[2] == g.strides[2]) {
        return true;
    }
    log(ANDROID_LOG_WARN, kLogTag,
        "[%s] frame format: %d, size: %dx%d, strides[%d-%d-%d] is not the prepared format: %d, "
        "size: %dx%d, strides[%d-%d-%d]",
        function, f.format, f.width, f.height, f.strides[0], f.strides[1], f.strides[2], g.format,
        g.width, g.height, g.strides[0], g.strides[1], g.strides[2]);
    return false;
}

bool acceptsColourFrame(const char* function, const ImageBuffer* prepared, bool refused,
                        const ImageBuffer* frame) {
    if (prepared == nullptr) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] nothing prepared: moved from", function);
        return false;
    }
    if (refused) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] nothing prepared: geometry refused", function);
        return false;
    }
    if (frame == nullptr) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] no frame", function);
        return false;
    }
    if (!matchesPreparedGeometry(function, *frame, *prepared)) return false;
    if (frame->yuv[0] == nullptr || frame->yuv[1] == nullptr ||
        (isPlanar(prepared->format) && frame->yuv[2] == nullptr)) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] frame without a plane of format %d", function,
            prepared->format);
        return false;
    }
    return true;
}

bool acceptsColourGeometry(const char* function, const char* kind, const ImageBuffer& geometry,
                           ColourMatrix matrix, ColourRange range) {
    const ImageBuffer& g = geometry;
    const int64_t chroma = (int64_t{g.width} + 1) / 2;
    const bool fits = isHandledFormat(g.format) && g.width >= 1 && g.height >= 1 &&
                      g.strides[0] >= g.width &&
                      (isPlanar(g.format) ? g.strides[1] >= chroma && g.strides[2] >= chroma
                                          : g.strides[1] >= 2 * chroma);
    if (!fits) {
        log(ANDROID_LOG_WARN, kLogTag,
            "[%s] geometry format: %d, size: %dx%d, strides[%d-%d-%d] cannot take %s", function,
            g.format, g.width, g.height, g.strides[0], g.strides[1], g.strides[2], kind);
        return false;
    }
    if (matrix != ColourMatrix::kBt601 && matrix != ColourMatrix::kBt709) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] unknown colour matrix %d", function,
            static_cast<int>(matrix));
        return false;
    }
    if (range != ColourRange::kLimited && range != ColourRange::kFull) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] unknown colour range %d", function,
            static_cast<int>(range));
        return false;
    }
    return true;
}

}  // namespace watermark
