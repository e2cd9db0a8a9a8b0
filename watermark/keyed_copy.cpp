// The keyed luma copy: opaque picture samples replace the frame's, transparent ones (0, 16, 128)
// leave it. Written with intrinsics: neither GCC nor Clang reliably vectorises the plain loop at
// the library's optimisation level. x86_64 uses AVX2 where the CPU has it (chosen at run time)
// and SSE2 otherwise; aarch64 uses NEON; other targets the plain loop.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZEVCAM_KEYED_COPY_SSE2 1
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZEVCAM_KEYED_COPY_AVX2 1
#endif
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#define ZEVCAM_KEYED_COPY_NEON 1
#endif

#include "internal/watermark/compositor.h"

namespace watermark {
namespace {

[[maybe_unused]] constexpr size_t kBlock = 16;  // one SSE2 or NEON vector

// The vector forms test the three keys with two compares: 0, 16 and 128 are the values with no
// bit of 0x6f set, apart from 144. Checked here against the keys themselves.
constexpr uint8_t kNonKeyBits = 0x6f;
constexpr uint8_t kKeyLookalike = 144;

constexpr bool keyTestMatchesKeys() {
    for (int v = 0; v < 256; ++v) {
        const bool key = isTransparentLuma(static_cast<uint8_t>(v));
        if (key != ((v & kNonKeyBits) == 0 && v != kKeyLookalike)) return false;
    }
    return true;
}
static_assert(keyTestMatchesKeys(), "the vector key test must match the transparent keys");

void copyKeyedScalar(uint8_t* dst, const uint8_t* src, size_t count) {
    for (size_t j = 0; j < count; ++j) {
        const uint8_t v = src[j];
        if (!isTransparentLuma(v)) dst[j] = v;
    }
}

#if defined(ZEVCAM_KEYED_COPY_SSE2)
inline __m128i transparentKey(__m128i v) {
    const __m128i noOtherBits = _mm_cmpeq_epi8(
        _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(kNonKeyBits))), _mm_setzero_si128());
    const __m128i lookalike = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kKeyLookalike)));
    return _mm_andnot_si128(lookalike, noOtherBits);
}

inline void blend(uint8_t* dst, __m128i v, __m128i key) {
    __m128i* out = reinterpret_cast<__m128i*>(dst);
    const __m128i frame = _mm_loadu_si128(out);
    _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(key, frame), _mm_andnot_si128(key, v)));
}

inline void copyKeyedBlock(uint8_t* dst, const uint8_t* src) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i key = transparentKey(v);
    if (_mm_movemask_epi8(key) != 0xffff) blend(dst, v, key);
}

// Two blocks behind one branch: a logo row is mostly background, and fewer, longer skips are
// easier to predict than one per block.
inline void copyKeyedPair(uint8_t* dst, const uint8_t* src) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + kBlock));
    const __m128i k0 = transparentKey(v0);
    const __m128i k1 = transparentKey(v1);
    if (_mm_movemask_epi8(_mm_and_si128(k0, k1)) == 0xffff) return;  // all transparent
    blend(dst, v0, k0);
    blend(dst + kBlock, v1, k1);
}
#elif defined(ZEVCAM_KEYED_COPY_NEON)
// NEON tests bits directly, so it works with the opaque mask, the key's complement.
inline uint8x16_t opaqueMask(uint8x16_t v) {
    return vorrq_u8(vtstq_u8(v, vdupq_n_u8(kNonKeyBits)), vceqq_u8(v, vdupq_n_u8(kKeyLookalike)));
}

inline void blend(uint8_t* dst, uint8x16_t v, uint8x16_t opaque) {
    vst1q_u8(dst, vbslq_u8(opaque, v, vld1q_u8(dst)));
}

inline void copyKeyedBlock(uint8_t* dst, const uint8_t* src) {
    const uint8x16_t v = vld1q_u8(src);
    const uint8x16_t opaque = opaqueMask(v);
    if (vmaxvq_u8(opaque) != 0) blend(dst, v, opaque);
}

// Two blocks behind one branch, as above.
inline void copyKeyedPair(uint8_t* dst, const uint8_t* src) {
    const uint8x16_t v0 = vld1q_u8(src);
    const uint8x16_t v1 = vld1q_u8(src + kBlock);
    const uint8x16_t o0 = opaqueMask(v0);
    const uint8x16_t o1 = opaqueMask(v1);
    if (vmaxvq_u8(vorrq_u8(o0, o1)) == 0) return;  // all transparent
    blend(dst, v0, o0);
    blend(dst + kBlock, v1, o1);
}
#endif

#if defined(ZEVCAM_KEYED_COPY_AVX2)
#define ZEVCAM_AVX2 __attribute__((target("avx2")))

ZEVCAM_AVX2 inline void copyKeyedBlock32(uint8_t* dst, const uint8_t* src) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i noOtherBits =
        _mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(kNonKeyBits))),
                          _mm256_setzero_si256());
    const __m256i key = _mm256_andnot_si256(
        _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(kKeyLookalike))), noOtherBits);
    if (static_cast<uint32_t>(_mm256_movemask_epi8(key)) == 0xffffffffu) return;
    __m256i* out = reinterpret_cast<__m256i*>(dst);
    _mm256_storeu_si256(out, _mm256_blendv_epi8(v, _mm256_loadu_si256(out), key));
}

// Rows of at least 32 samples; the tail is one more block ending at the row's end.
ZEVCAM_AVX2 inline void copyKeyedRowAvx2(uint8_t* dst, const uint8_t* src, size_t count) {
    constexpr size_t kBlock32 = 32;
    size_t j = 0;
    for (; j + kBlock32 <= count; j += kBlock32) copyKeyedBlock32(dst + j, src + j);
    if (j < count) copyKeyedBlock32(dst + count - kBlock32, src + count - kBlock32);
}

// The rows of a region in one call, so that the row copy is inlined into the loop.
ZEVCAM_AVX2 void copyKeyedRegionAvx2(uint8_t* dst, int64_t dstPitch, const uint8_t* src,
                                     int64_t srcPitch, size_t count, int64_t rows) {
    for (int64_t i = 0; i < rows; ++i)
        copyKeyedRowAvx2(dst + i * dstPitch, src + i * srcPitch, count);
}

bool hasAvx2() {
    return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace

void copyKeyedRowBaseline(uint8_t* dst, const uint8_t* src, size_t count) {
#if defined(ZEVCAM_KEYED_COPY_SSE2) || defined(ZEVCAM_KEYED_COPY_NEON)
    if (count >= kBlock) {
        size_t j = 0;
        for (; j + 2 * kBlock <= count; j += 2 * kBlock) copyKeyedPair(dst + j, src + j);
        if (j + kBlock <= count) {
            copyKeyedBlock(dst + j, src + j);
            j += kBlock;
        }
        // The tail as one more block ending at the row's end. It overlaps samples already done,
        // which is harmless: the copy gives the same result when applied twice.
        if (j < count) copyKeyedBlock(dst + count - kBlock, src + count - kBlock);
        return;
    }
#endif
    copyKeyedScalar(dst, src, count);
}

namespace {

void copyKeyedRegionBaseline(uint8_t* dst, int64_t dstPitch, const uint8_t* src, int64_t srcPitch,
                             size_t count, int64_t rows) {
    for (int64_t i = 0; i < rows; ++i) {
        copyKeyedRowBaseline(dst + i * dstPitch, src + i * srcPitch, count);
    }
}

}  // namespace

void copyKeyedRow(uint8_t* dst, const uint8_t* src, size_t count) {
#if defined(ZEVCAM_KEYED_COPY_AVX2)
    if (count >= 32 && hasAvx2()) return copyKeyedRowAvx2(dst, src, count);
#endif
    copyKeyedRowBaseline(dst, src, count);
}

RegionCopy keyedRegionCopy(size_t count) {
#if defined(ZEVCAM_KEYED_COPY_AVX2)
    if (count >= 32 && hasAvx2()) return copyKeyedRegionAvx2;
#endif
    (void)count;
    return copyKeyedRegionBaseline;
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
    keyedRegionCopy(clip.count)(frame.yuv[0] + clip.row * pitch + clip.col, pitch,
                                src + clip.srcRow * int64_t{srcStride} + clip.srcCol, srcStride,
                                clip.count, clip.rows);
}

}  // namespace watermark
