// The keyed luma copy: opaque picture samples replace the frame's, transparent ones (0, 16, 128)
// leave it. Sixteen samples at a time with SSE2 or NEON; neither GCC nor Clang reliably
// vectorises the plain loop at the library's optimisation level.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZEVCAM_KEYED_COPY_SSE2 1
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#define ZEVCAM_KEYED_COPY_NEON 1
#endif

#include "watermark/compositor.h"

namespace watermark {
namespace {

constexpr size_t kBlock = 16;

inline bool isTransparent(uint8_t v) {
    return v == kTransparentLuma[0] || v == kTransparentLuma[1] || v == kTransparentLuma[2];
}

void copyKeyedScalar(uint8_t* dst, const uint8_t* src, size_t count) {
    for (size_t j = 0; j < count; ++j) {
        const uint8_t v = src[j];
        if (!isTransparent(v)) dst[j] = v;
    }
}

#if defined(ZEVCAM_KEYED_COPY_SSE2)
inline void copyKeyedBlock(uint8_t* dst, const uint8_t* src) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i key = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kTransparentLuma[0]))),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kTransparentLuma[1])))),
        _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kTransparentLuma[2]))));
    const int transparent = _mm_movemask_epi8(key);
    if (transparent == 0xffff) return;  // the common case in a logo: nothing to write
    __m128i* out = reinterpret_cast<__m128i*>(dst);
    if (transparent == 0) {
        _mm_storeu_si128(out, v);
        return;
    }
    const __m128i frame = _mm_loadu_si128(out);
    _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(key, frame), _mm_andnot_si128(key, v)));
}
#elif defined(ZEVCAM_KEYED_COPY_NEON)
inline void copyKeyedBlock(uint8_t* dst, const uint8_t* src) {
    const uint8x16_t v = vld1q_u8(src);
    const uint8x16_t key = vorrq_u8(vorrq_u8(vceqq_u8(v, vdupq_n_u8(kTransparentLuma[0])),
                                             vceqq_u8(v, vdupq_n_u8(kTransparentLuma[1]))),
                                    vceqq_u8(v, vdupq_n_u8(kTransparentLuma[2])));
    if (vminvq_u8(key) == 0xff) return;  // all transparent
    if (vmaxvq_u8(key) == 0) {
        vst1q_u8(dst, v);
        return;
    }
    vst1q_u8(dst, vbslq_u8(key, vld1q_u8(dst), v));
}
#endif

}  // namespace

void copyKeyedRow(uint8_t* dst, const uint8_t* src, size_t count) {
#if defined(ZEVCAM_KEYED_COPY_SSE2) || defined(ZEVCAM_KEYED_COPY_NEON)
    if (count >= kBlock) {
        size_t j = 0;
        for (; j + kBlock <= count; j += kBlock) copyKeyedBlock(dst + j, src + j);
        // The tail as one more block ending at the row's end. It overlaps samples already done,
        // which is harmless: the copy gives the same result when applied twice.
        if (j < count) copyKeyedBlock(dst + count - kBlock, src + count - kBlock);
        return;
    }
#endif
    copyKeyedScalar(dst, src, count);
}

void copyKeyedLuma(const ImageBuffer& frame, int32_t x, int32_t y, const uint8_t* src,
                   int32_t srcStride, int32_t cols, int32_t rows) {
    if (frame.yuv[0] == nullptr || src == nullptr || cols <= 0 || rows <= 0) return;
    const int64_t pitch = frame.strides[0];
    // A row holds `width` samples, and never more than its pitch: a frame described with a pitch
    // below its width must not have one row written into the next.
    const int64_t rowSamples = std::min<int64_t>(frame.width, std::abs(pitch));
    const int64_t col0 = std::max<int64_t>(x, 0);
    const int64_t col1 = std::min<int64_t>(int64_t{x} + cols, rowSamples);
    const int64_t row0 = std::max<int64_t>(y, 0);
    const int64_t row1 = std::min<int64_t>(int64_t{y} + rows, frame.height);
    if (col0 >= col1 || row0 >= row1) return;

    const size_t count = static_cast<size_t>(col1 - col0);
    for (int64_t row = row0; row < row1; ++row) {
        uint8_t* dst = frame.yuv[0] + row * pitch + col0;
        const uint8_t* from = src + (row - y) * int64_t{srcStride} + (col0 - x);
        copyKeyedRow(dst, from, count);
    }
}

}  // namespace watermark
