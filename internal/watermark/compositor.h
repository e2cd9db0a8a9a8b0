// Internals of the watermark compositor, shared by its sources and its tests. Nothing here is
// exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <zevcam/detail/export.h>
#include <zevcam/watermark.h>

#include "internal/watermark/row.h"

namespace watermark {

inline constexpr char kLogTag[] = "Watermark";

inline constexpr bool isPlanar(int32_t format) {
    return format == kFormatPlanar;
}
inline constexpr bool isSemiPlanar(int32_t format) {
    return format == kFormatSemiPlanarUV || format == kFormatSemiPlanarVU;
}
// The formats the compositor describes, scales and records; others are passed over.
inline constexpr bool isHandledFormat(int32_t format) {
    return isPlanar(format) || isSemiPlanar(format);
}

// The built-in logo as it lies in logo_88x320_i420.
inline constexpr int32_t kLogoWidth = 88;
inline constexpr int32_t kLogoHeight = 320;
inline constexpr size_t kLogoImageBytes = size_t{kLogoWidth} * kLogoHeight * 3 / 2;
inline constexpr size_t kLogoArrayBytes = 102000;

// libyuv's scalers take sources of 1 to 32768 columns and up to 32768 rows; a larger picture
// cannot be brought to another size.
inline constexpr int32_t kMaxScalerSide = 32768;

// Temporary scaled pictures are packed images whose size() and plane offsets are 32-bit values:
// a larger one cannot be described, and is not stamped.
inline constexpr int64_t kMaxScaledBytes = INT32_MAX;

// float to int32 by truncation toward zero, defined for every input: NaN gives 0, values beyond
// the range give its nearest end.
ZEVCAM_HIDDEN int32_t truncToInt32(float value);

// `value` clamped to the int32 range.
ZEVCAM_HIDDEN int32_t saturateToInt32(int64_t value);

// An odd `value` gains 1; INT32_MAX, which cannot, becomes INT32_MAX - 1.
ZEVCAM_HIDDEN int32_t roundUpToEven(int32_t value);

// Sets `scaledW` x `scaledH` (preset by the caller to the picture's size) from a reference
// length of the size anchor `anchorW` x `anchorH` or from `sizeSide` pixels, times `factor`.
// Setting a side of a picture whose own side is 0 gives an empty size.
ZEVCAM_HIDDEN void calcScaledSize(int32_t anchorW, int32_t anchorH, int32_t w, int32_t h,
                                  int32_t sizeAnchorSide, int32_t sizeSide, int32_t& scaledW,
                                  int32_t& scaledH, float factor);

// Fills `rect` with the placement of `wm` on `anchor`; not clamped to any frame. Coordinates
// beyond the 32-bit range saturate, which keeps them outside every frame.
ZEVCAM_HIDDEN void calcWatermarkRect(const Watermark& wm, const WatermarkAnchor& anchor,
                                     WatermarkRect& rect);

// The rectangle fusion stamps `wm` into on `anchor`: calcWatermarkRect's, its size rounded up to
// even. Returns false, with the rectangle as calcWatermarkRect left it, when it is empty (a side
// below 1).
ZEVCAM_HIDDEN bool placeRect(const Watermark& wm, const WatermarkAnchor& anchor,
                             WatermarkRect& rect);

// The part of a `cols` x `rows` region placed at (`x`, `y`) that lies on a frame's luma samples:
// `count` samples of `rows` rows from frame column `col` and row `row`, which are the region's
// column `srcCol` and row `srcRow`.
struct LumaClip {
    int64_t col;
    int64_t row;
    size_t count;
    int64_t rows;
    int64_t srcCol;
    int64_t srcRow;
};

// Clips the region to `frame`'s rows 0 to height - 1 and its columns 0 to width - 1, and never
// beyond its row pitch. Returns false when nothing of the region is left; only the frame's size
// and luma pitch are read.
ZEVCAM_HIDDEN bool clipToFrame(const ImageBuffer& frame, int32_t x, int32_t y, int32_t cols,
                               int32_t rows, LumaClip& clip);

// Copies the `cols` x `rows` luma samples of `src` (row pitch `srcStride`) whose value is not
// transparent into the luma plane of `frame` at (`x`, `y`), clipped as clipToFrame clips: nothing
// outside its rows and columns is written, nor past its row pitch. `src` points at the region's
// top-left.
ZEVCAM_HIDDEN void copyKeyedLuma(const ImageBuffer& frame, int32_t x, int32_t y, const uint8_t* src,
                                 int32_t srcStride, int32_t cols, int32_t rows);

// One row of the keyed copy: dst[j] = src[j] unless src[j] is transparent. Uses the widest
// kernel the CPU flags allow (rowKernels, row.h).
ZEVCAM_HIDDEN void copyKeyedRow(uint8_t* dst, const uint8_t* src, size_t count);

// The same with the vectors every CPU of the architecture has (SSE2, NEON), or the plain loop.
ZEVCAM_HIDDEN void copyKeyedRowBaseline(uint8_t* dst, const uint8_t* src, size_t count);

// The keyed copy of `rows` rows of `count` samples with the row kernel `copy`, row i from
// src + i * `srcPitch` to dst + i * `dstPitch`.
ZEVCAM_HIDDEN void copyKeyedPlane(CopyKeyedRowFn copy, uint8_t* dst, int64_t dstPitch,
                                  const uint8_t* src, int64_t srcPitch, size_t count, int64_t rows);

// Brings the luma plane of `picture` to `w` x `h` (both positive) at `dst`, pitch `w`, with
// libyuv's point sampling: the luma that I420Scale and NV12Scale give with filter mode 0. Chroma
// is not read: those scalers read ((width + 1) / 2) x ((height + 1) / 2) chroma samples, past the
// end of a packed picture of odd size. Returns what the scaler for the picture's format would:
// 0, -1 for a source it refuses (then nothing is written), -99 for an unhandled format.
ZEVCAM_HIDDEN int scalePictureLuma(const ImageBuffer& picture, uint8_t* dst, int32_t w, int32_t h);

using ScratchAllocator = void* (*)(size_t);

// One watermark placed, and its luma at the placed size: what the keyed copy takes.
struct PlacedLuma {
    WatermarkRect rect;             // the placement, with the even size once it was not empty
    const uint8_t* luma = nullptr;  // the region's top-left sample; null: nothing to copy
    int32_t stride = 0;
    int32_t cols = 0;
    int32_t rows = 0;
    uint8_t* scratch = nullptr;  // the scaled picture's buffer, for the caller to std::free
};

// Everything of fusion up to the copy: logs the frame and the picture, places the watermark on
// `anchor`, and scales its picture to the placed size (rounded up to even) if that differs, into
// a buffer from `allocate` (a null result stamps nothing). `frame` is only logged. An unscaled
// picture's luma is used where it lies: `height` rows of at most |`strides[0]`| samples.
ZEVCAM_HIDDEN PlacedLuma placeWatermark(const ImageBuffer& frame, const Watermark& wm,
                                        const WatermarkAnchor& anchor, ScratchAllocator allocate);

// What fusion does with a placed watermark.
enum class PlacementOutcome {
    kStamps,             // its opaque luma is copied (where the rectangle meets the frame)
    kEmpty,              // a side below 1: nothing is scaled or copied
    kTooLarge,           // the scaled picture could not be described: nothing is copied
    kScalerRefused,      // the scaler refuses the picture (size, missing planes)
    kUnsupportedFormat,  // a changed size, and a format the scalers do not take
    kNoLuma,             // an unscaled picture without a luma plane
};

struct PlannedPlacement {
    WatermarkRect rect;  // as placeWatermark hands it back
    PlacementOutcome outcome;
};

// The placement placeWatermark makes of `wm` on `anchor`, and what fusion would then do with it,
// without scaling or copying anything (and without placeWatermark's own log lines). Running out
// of memory for the scaled picture is the one outcome it cannot foresee.
ZEVCAM_HIDDEN PlannedPlacement planWatermark(const Watermark& wm, const WatermarkAnchor& anchor);

// Places one watermark, scales its picture to the placed size (rounded up to even) if that
// differs (placeWatermark), and key-copies its luma into `frame`. `result`, when given, receives
// the placement (with the even size once it was not empty). The scaled picture comes from
// `allocate` and is released with std::free; a null result from it stamps nothing.
ZEVCAM_HIDDEN void fusionWatermark(ImageBuffer* frame, const Watermark& wm,
                                   const WatermarkAnchor& anchor, WatermarkRect* result,
                                   ScratchAllocator allocate = std::malloc);

}  // namespace watermark
