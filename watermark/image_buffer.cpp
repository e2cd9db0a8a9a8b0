// The three exported operations of watermark::ImageBuffer.

#include <cstdint>

#include <zevcam/watermark.h>

#include "internal/watermark/compositor.h"

namespace watermark {
namespace {

// `base` + `offset` as an address computation. The chroma addresses of a descriptor are derived
// whatever yuv[0] is (null, or a base the dimensions do not fit), so this is done on integers
// rather than as pointer arithmetic, which would be undefined there. The cast back to a pointer
// is the point, whatever it costs the optimiser.
uint8_t* offsetAddress(uint8_t* base, int64_t offset) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(base) +
                                      static_cast<uintptr_t>(offset));
}

}  // namespace

int32_t ImageBuffer::size() const {
    // Exact in 64 bits: width * height * 3 would overflow 32 bits long before the halved size.
    return saturateToInt32(int64_t{width} * height * 3 / 2);
}

void ImageBuffer::info(bool roundUp) {
    if (roundUp) {
        width = roundUpToEven(width);
        height = roundUpToEven(height);
    }
    if (isSemiPlanar(format)) {
        strides[0] = strides[1] = strides[2] = width;
    } else if (isPlanar(format)) {
        strides[0] = width;
        strides[1] = strides[2] = width / 2;
    }
}

void ImageBuffer::data() {
    const int64_t lumaBytes = int64_t{width} * height;
    if (isSemiPlanar(format)) {
        yuv[1] = yuv[2] = offsetAddress(yuv[0], lumaBytes);
    } else if (isPlanar(format)) {
        yuv[1] = offsetAddress(yuv[0], lumaBytes);
        yuv[2] = offsetAddress(yuv[1], lumaBytes / 4);
    }
}

}  // namespace watermark
