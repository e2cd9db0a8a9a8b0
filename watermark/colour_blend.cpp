// The blend of colour marks in 16-bit lanes: two high-half multiplications and one addition per
// sample (colour_blend.h). Written with intrinsics, as the keyed copy is: x86_64 uses AVX2 where
// the CPU has it (chosen at run time) and SSE2 otherwise; aarch64 uses NEON; other targets the
// plain loop. Rows are blended in blocks of 16 samples and a plain tail: a blend applied twice
// is not the blend, so the tail cannot overlap the last block as the keyed copy's does.

#include "internal/watermark/colour_blend.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZEVCAM_BLEND_SSE2 1
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZEVCAM_BLEND_AVX2 1
#endif
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#define ZEVCAM_BLEND_NEON 1
#endif

namespace watermark {
namespace {

[[maybe_unused]] constexpr size_t kBlock = 16;

inline void blendScalar(uint8_t* dst, const uint16_t* mark, const uint16_t* frameWeight,
                        size_t count) {
    for (size_t j = 0; j < count; ++j) dst[j] = blendSample(mark[j], frameWeight[j], dst[j]);
}

#if defined(ZEVCAM_BLEND_SSE2)
inline __m128i load16(const uint16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Eight samples: f8 holds the frame samples shifted into the high byte of each lane.
inline __m128i blend8(__m128i f8, const uint16_t* mark, const uint16_t* frameWeight) {
    const __m128i x = _mm_add_epi16(load16(mark), _mm_mulhi_epu16(load16(frameWeight), f8));
    return _mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(kDivide255)));
}

inline void blendBlock(uint8_t* dst, const uint16_t* mark, const uint16_t* frameWeight) {
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = blend8(_mm_unpacklo_epi8(zero, f), mark, frameWeight);
    const __m128i hi = blend8(_mm_unpackhi_epi8(zero, f), mark + 8, frameWeight + 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(lo, hi));
}
#elif defined(ZEVCAM_BLEND_NEON)
// Eight samples: the high halves of weight * (f << 8), then the division as in the scalar form,
// x * 257 >> 16 being (x + (x >> 8)) >> 8 for the sums a blend makes.
inline uint8x8_t blend8(uint8x8_t f, const uint16_t* mark, const uint16_t* frameWeight) {
    const uint16x8_t f8 = vshll_n_u8(f, 8);
    const uint16x8_t w = vld1q_u16(frameWeight);
    const uint32x4_t lo = vmull_u16(vget_low_u16(w), vget_low_u16(f8));
    const uint32x4_t hi = vmull_high_u16(w, f8);
    const uint16x8_t term = vuzp2q_u16(vreinterpretq_u16_u32(lo), vreinterpretq_u16_u32(hi));
    const uint16x8_t x = vaddq_u16(vld1q_u16(mark), term);
    return vshrn_n_u16(vsraq_n_u16(x, x, 8), 8);
}

inline void blendBlock(uint8_t* dst, const uint16_t* mark, const uint16_t* frameWeight) {
    const uint8x16_t f = vld1q_u8(dst);
    vst1q_u8(dst, vcombine_u8(blend8(vget_low_u8(f), mark, frameWeight),
                              blend8(vget_high_u8(f), mark + 8, frameWeight + 8)));
}
#endif

#if defined(ZEVCAM_BLEND_AVX2)
#define ZEVCAM_AVX2 __attribute__((target("avx2")))

ZEVCAM_AVX2 inline __m256i load16x16(const uint16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ZEVCAM_AVX2 inline void blendBlockAvx2(uint8_t* dst, const uint16_t* mark,
                                       const uint16_t* frameWeight) {
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    const __m256i f8 = _mm256_slli_epi16(_mm256_cvtepu8_epi16(f), 8);
    const __m256i x =
        _mm256_add_epi16(load16x16(mark), _mm256_mulhi_epu16(load16x16(frameWeight), f8));
    const __m256i out = _mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(kDivide255)));
    const __m128i packed =
        _mm_packus_epi16(_mm256_castsi256_si128(out), _mm256_extracti128_si256(out, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), packed);
}

ZEVCAM_AVX2 inline void blendRowAvx2(uint8_t* dst, const uint16_t* mark,
                                     const uint16_t* frameWeight, size_t count) {
    size_t j = 0;
    for (; j + kBlock <= count; j += kBlock) blendBlockAvx2(dst + j, mark + j, frameWeight + j);
    blendScalar(dst + j, mark + j, frameWeight + j, count - j);
}

ZEVCAM_AVX2 void blendRegionAvx2(uint8_t* dst, int64_t dstPitch, const uint16_t* mark,
                                 const uint16_t* frameWeight, size_t count, int64_t rows) {
    for (int64_t i = 0; i < rows; ++i) {
        const size_t at = static_cast<size_t>(i) * count;
        blendRowAvx2(dst + i * dstPitch, mark + at, frameWeight + at, count);
    }
}

bool hasAvx2() {
    return __builtin_cpu_supports("avx2");
}
#endif

void blendRegionBaseline(uint8_t* dst, int64_t dstPitch, const uint16_t* mark,
                         const uint16_t* frameWeight, size_t count, int64_t rows) {
    for (int64_t i = 0; i < rows; ++i) {
        const size_t at = static_cast<size_t>(i) * count;
        blendRowBaseline(dst + i * dstPitch, mark + at, frameWeight + at, count);
    }
}

}  // namespace

void blendRowBaseline(uint8_t* dst, const uint16_t* mark, const uint16_t* frameWeight,
                      size_t count) {
    size_t j = 0;
#if defined(ZEVCAM_BLEND_SSE2) || defined(ZEVCAM_BLEND_NEON)
    for (; j + kBlock <= count; j += kBlock) blendBlock(dst + j, mark + j, frameWeight + j);
#endif
    blendScalar(dst + j, mark + j, frameWeight + j, count - j);
}

void blendRow(uint8_t* dst, const uint16_t* mark, const uint16_t* frameWeight, size_t count) {
#if defined(ZEVCAM_BLEND_AVX2)
    if (hasAvx2()) return blendRowAvx2(dst, mark, frameWeight, count);
#endif
    blendRowBaseline(dst, mark, frameWeight, count);
}

BlendRegion blendRegion() {
#if defined(ZEVCAM_BLEND_AVX2)
    if (hasAvx2()) return blendRegionAvx2;
#endif
    return blendRegionBaseline;
}

}  // namespace watermark
