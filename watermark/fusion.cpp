// Fusion of one watermark: place it, bring its picture to the placed size with libyuv's point
// sampling, and key-copy the picture's luma into the frame.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <android/log.h>

#include <libyuv/scale.h>

#include <zevcam/detail/log.h>
#include <zevcam/watermark.h>

#include "internal/watermark/compositor.h"

namespace watermark {
namespace {

using zevcam::detail::log;

constexpr char kFunction[] = "fusionWatermark";
// Reported as the scale status of a picture format the scalers do not take.
constexpr int kUnsupportedFormat = -99;

const void* address(const uint8_t* p) {
    return p;
}

// libyuv's scalers take sources of 1 to kMaxScalerSide columns and up to as many rows (a negative
// count is a bottom-up image) with every plane present, and refuse anything else with -1 before
// reading.
constexpr int kScalerRefused = -1;

// The status I420Scale (planar) or NV12Scale (semi-planar) returns for `picture` scaled to a
// positive size, without calling it.
int scalerStatus(const ImageBuffer& picture) {
    bool planes = false;
    if (isPlanar(picture.format)) {
        planes = picture.yuv[0] != nullptr && picture.yuv[1] != nullptr && picture.yuv[2] != nullptr;
    } else if (isSemiPlanar(picture.format)) {
        planes = picture.yuv[0] != nullptr && picture.yuv[1] != nullptr;
    } else {
        return kUnsupportedFormat;
    }
    const bool size = picture.width > 0 && picture.width <= kMaxScalerSide && picture.height != 0 &&
                      picture.height <= kMaxScalerSide;
    return planes && size ? 0 : kScalerRefused;
}

// Bytes of the packed scaled picture of `w` x `h` (both even and positive). In 64 bits:
// (w * h * 3) / 2 overflows 32 bits for placed sizes a caller can ask for, and a short buffer
// would let the scaler write past it. w * h is even and below 2^62, so halving first is exact and
// the product cannot overflow 64 bits either.
int64_t scaledBytes(int32_t w, int32_t h) {
    return int64_t{w} * h / 2 * 3;
}

// Scales `picture` to `w` x `h` (both even and positive) into a buffer from `allocate`, which
// `mark` takes as its scratch; `mark` gets the scaled luma unless the scaler refuses the picture.
void scale(const ImageBuffer& picture, int32_t w, int32_t h, ScratchAllocator allocate,
           PlacedLuma& mark) {
    const int64_t lumaBytes = int64_t{w} * h;
    const int64_t bytes = scaledBytes(w, h);
    if (bytes > kMaxScaledBytes) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] scaled size %dx%d is too large", kFunction, w, h);
        return;
    }
    auto* buffer = static_cast<uint8_t*>(allocate(static_cast<size_t>(bytes)));
    if (buffer == nullptr) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] no memory for a scaled picture of %dx%d", kFunction, w,
            h);
        return;
    }
    mark.scratch = buffer;

    // The buffer is laid out as a packed image of the picture's format, as logged; only its luma
    // is filled, since only luma is ever copied.
    ImageBuffer scaled{};
    scaled.yuv[0] = buffer;
    if (isPlanar(picture.format)) {
        scaled.yuv[1] = buffer + lumaBytes;
        scaled.yuv[2] = scaled.yuv[1] + lumaBytes / 4;
        scaled.strides[0] = w;
        scaled.strides[1] = scaled.strides[2] = w / 2;
    } else if (isSemiPlanar(picture.format)) {
        scaled.yuv[1] = scaled.yuv[2] = buffer + lumaBytes;
        scaled.strides[0] = scaled.strides[1] = scaled.strides[2] = w;
    }
    const int status = scalePictureLuma(picture, buffer, w, h);
    log(ANDROID_LOG_DEBUG, kLogTag,
        "[%s] scaled %d, format: %d, size: %dx%d, strides[%d-%d-%d], yuv[%p-%p-%p]", kFunction,
        status, picture.format, w, h, scaled.strides[0], scaled.strides[1], scaled.strides[2],
        address(scaled.yuv[0]), address(scaled.yuv[1]), address(scaled.yuv[2]));

    if (status == 0) {
        mark.luma = buffer;
        mark.stride = w;
        mark.cols = w;
        mark.rows = h;
    }
}

}  // namespace

bool placeRect(const Watermark& wm, const WatermarkAnchor& anchor, WatermarkRect& rect) {
    calcWatermarkRect(wm, anchor, rect);
    if (rect.width < 1 || rect.height < 1) return false;
    rect.width = roundUpToEven(rect.width);
    rect.height = roundUpToEven(rect.height);
    return true;
}

int scalePictureLuma(const ImageBuffer& picture, uint8_t* dst, int32_t w, int32_t h) {
    const int status = scalerStatus(picture);
    if (status == 0) {
        libyuv::ScalePlane(picture.yuv[0], picture.strides[0], picture.width, picture.height, dst,
                           w, w, h, libyuv::kFilterNone);
    }
    return status;
}

PlacedLuma placeWatermark(const ImageBuffer& frame, const Watermark& wm,
                          const WatermarkAnchor& anchor, ScratchAllocator allocate) {
    const ImageBuffer& picture = wm.image;
    // Literal formats at each call, so that the compiler checks them against their arguments.
    log(ANDROID_LOG_DEBUG, kLogTag,
        "[%s] image     format: %d, size: %dx%d, strides[%d-%d-%d], yuv[%p-%p-%p]", kFunction,
        frame.format, frame.width, frame.height, frame.strides[0], frame.strides[1],
        frame.strides[2], address(frame.yuv[0]), address(frame.yuv[1]), address(frame.yuv[2]));
    log(ANDROID_LOG_DEBUG, kLogTag,
        "[%s] watermark format: %d, size: %dx%d, strides[%d-%d-%d], yuv[%p-%p-%p]", kFunction,
        picture.format, picture.width, picture.height, picture.strides[0], picture.strides[1],
        picture.strides[2], address(picture.yuv[0]), address(picture.yuv[1]),
        address(picture.yuv[2]));

    PlacedLuma mark{};
    if (!placeRect(wm, anchor, mark.rect)) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] scale is empty", kFunction);
        return mark;
    }

    const bool isSizeChanged =
        mark.rect.width != picture.width || mark.rect.height != picture.height;
    log(ANDROID_LOG_DEBUG, kLogTag, "[%s] scale isSizeChanged: %d, size change to %dx%d", kFunction,
        isSizeChanged ? 1 : 0, mark.rect.width, mark.rect.height);

    if (isSizeChanged) {
        scale(picture, mark.rect.width, mark.rect.height, allocate, mark);
    } else if (picture.yuv[0] != nullptr) {
        // The picture's luma is `height` rows of `strides[0]` bytes: a row shorter than the width
        // gives only the samples it holds, so the last row is not read past the plane's end.
        mark.luma = picture.yuv[0];
        mark.stride = picture.strides[0];
        mark.cols = static_cast<int32_t>(
            std::min<int64_t>(picture.width, std::abs(int64_t{picture.strides[0]})));
        mark.rows = picture.height;
    }
    return mark;
}

PlannedPlacement planWatermark(const Watermark& wm, const WatermarkAnchor& anchor) {
    const ImageBuffer& picture = wm.image;
    PlannedPlacement plan{};
    calcWatermarkRect(wm, anchor, plan.rect);
    if (plan.rect.width < 1 || plan.rect.height < 1) {
        plan.outcome = PlacementOutcome::kEmpty;
        return plan;
    }
    plan.rect.width = roundUpToEven(plan.rect.width);
    plan.rect.height = roundUpToEven(plan.rect.height);
    if (plan.rect.width == picture.width && plan.rect.height == picture.height) {
        plan.outcome =
            picture.yuv[0] != nullptr ? PlacementOutcome::kStamps : PlacementOutcome::kNoLuma;
        return plan;
    }
    if (scaledBytes(plan.rect.width, plan.rect.height) > kMaxScaledBytes) {
        plan.outcome = PlacementOutcome::kTooLarge;
        return plan;
    }
    const int status = scalerStatus(picture);
    plan.outcome = status == 0                    ? PlacementOutcome::kStamps
                   : status == kUnsupportedFormat ? PlacementOutcome::kUnsupportedFormat
                                                  : PlacementOutcome::kScalerRefused;
    return plan;
}

void fusionWatermark(ImageBuffer* frame, const Watermark& wm, const WatermarkAnchor& anchor,
                     WatermarkRect* result, ScratchAllocator allocate) {
    const PlacedLuma mark = placeWatermark(*frame, wm, anchor, allocate);
    if (mark.luma != nullptr) {
        copyKeyedLuma(*frame, mark.rect.x, mark.rect.y, mark.luma, mark.stride, mark.cols,
                      mark.rows);
    }
    std::free(mark.scratch);
    if (result != nullptr) *result = mark.rect;
}

}  // namespace watermark
