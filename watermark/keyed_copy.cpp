// The keyed luma copy: opaque picture samples replace the frame's, transparent ones (0, 16, 128)
// leave it, row by row with the keyed copy's row kernels (row.h).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "internal/watermark/compositor.h"
#include "internal/watermark/row.h"

namespace watermark {

void copyKeyedRow(uint8_t* dst, const uint8_t* src, size_t count) {
    rowKernels().copyKeyed(dst, src, count);
}

void copyKeyedRowBaseline(uint8_t* dst, const uint8_t* src, size_t count) {
    baselineRowKernels().copyKeyed(dst, src, count);
}

void copyKeyedPlane(CopyKeyedRowFn copy, uint8_t* dst, int64_t dstPitch, const uint8_t* src,
                    int64_t srcPitch, size_t count, int64_t rows) {
    for (int64_t i = 0; i < rows; ++i) copy(dst + i * dstPitch, src + i * srcPitch, count);
}

bool clipToFrame(const ImageBuffer& frame, int32_t x, int32_t y, int32_t cols, int32_t rows,
                 LumaClip& clip) {
    if (cols <= 0 || rows <= 0) return false;
    const int64_t pitch = frame.strides[0];
    // A row holds `width` samples, and never more than its pitch: a frame described with a pitch
    // below its width must not have one row written into the next.
    const int64_t rowSamples = std::min<int64_t>(frame.width, std::abs(pitch));
    const int64_t col0 = std::max<int64_t>(x, 0);
    const int64_t col1 = std::min<int64_t>(int64_t{x} + cols, rowSamples);
    const int64_t row0 = std::max<int64_t>(y, 0);
    const int64_t row1 = std::min<int64_t>(int64_t{y} + rows, frame.height);
    if (col0 >= col1 || row0 >= row1) return false;
    clip = LumaClip{col0, row0, static_cast<size_t>(col1 - col0), row1 - row0, col0 - x, row0 - y};
    return true;
}

void copyKeyedLuma(const ImageBuffer& frame, int32_t x, int32_t y, const uint8_t* src,
                   int32_t srcStride, int32_t cols, int32_t rows) {
    LumaClip clip{};
    if (frame.yuv[0] == nullptr || src == nullptr || !clipToFrame(frame, x, y, cols, rows, clip)) {
        return;
    }
    const int64_t pitch = frame.strides[0];
    copyKeyedPlane(rowKernels().copyKeyed, frame.yuv[0] + clip.row * pitch + clip.col, pitch,
                   src + clip.srcRow * int64_t{srcStride} + clip.srcCol, srcStride, clip.count,
                   clip.rows);
}

}  // namespace watermark
