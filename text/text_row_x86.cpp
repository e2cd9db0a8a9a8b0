// The x86_64 versions of the text marks' row kernels (text_row.h): SSE2, which every x86_64 CPU
// has, and AVX2, compiled for it function by function and run only where libyuv's CPU flags
// report it.

#include <cstddef>
#include <cstdint>

#include "text/text_row.h"

#if defined(ZEVCAM_ROW_X86)
#include <emmintrin.h>
#include <immintrin.h>

namespace watermark::text {

namespace {

#define ZEVCAM_AVX2 __attribute__((target("avx2")))

inline __m128i load128(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline __m128i load64(const void* p) {
    return _mm_loadl_epi64(static_cast<const __m128i*>(p));
}
inline void store128(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// The outputs of eight samples from their four channels.
inline void storeChannels8(const ColourPixelsOut& out, size_t x, const __m128i c[kChannels]) {
    store128(out.mark + x, _mm_add_epi16(_mm_slli_epi16(c[kChannelY], 2),
                                         _mm_set1_epi16(static_cast<short>(kBlendBias))));
    store128(out.frame + x, _mm_sub_epi16(_mm_set1_epi16(static_cast<short>(kBlendFrameScale)),
                                          _mm_slli_epi16(c[kChannelAlpha], 2)));
    store128(out.alpha + x, _mm_slli_epi16(c[kChannelAlpha], 1));
    store128(out.u + x, _mm_slli_epi16(c[kChannelU], 1));
    store128(out.v + x, _mm_slli_epi16(c[kChannelV], 1));
}

// (d * t + 16384) >> 15 in each lane, from the two halves of the 32-bit product (SSE2 has no
// rounding multiply): 2 hi + (lo + 16384) >> 15, the last as ((lo >> 1) + 8192) >> 14 to stay in
// 16 bits.
inline __m128i scaleRounded8(__m128i d, __m128i t) {
    const __m128i hi = _mm_mulhi_epi16(d, t);
    const __m128i lo = _mm_mullo_epi16(d, t);
    const __m128i carry =
        _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(lo, 1), _mm_set1_epi16(8192)), 14);
    return _mm_add_epi16(_mm_slli_epi16(hi, 1), carry);
}

// c * 128 + c / 2 in each lane.
inline __m128i weight8(__m128i c) {
    return _mm_add_epi16(_mm_slli_epi16(c, 7), _mm_srli_epi16(c, 1));
}

ZEVCAM_AVX2 inline void store256(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

ZEVCAM_AVX2 inline __m256i weight16(__m256i c) {
    return _mm256_add_epi16(_mm256_slli_epi16(c, 7), _mm256_srli_epi16(c, 1));
}

}  // namespace

void textPixelsRow_SSE2(const TextComposite& k, const uint8_t* fill, const uint8_t* outline,
                        const ColourPixelsOut& out, size_t width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(static_cast<short>(kCompositeOne));
    __m128i base[kChannels], baseSlope[kChannels], fills[kChannels], fillSlope[kChannels];
    __m128i clear[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
        base[ch] = _mm_set1_epi16(k.base[ch]);
        baseSlope[ch] = _mm_set1_epi16(k.baseSlope[ch]);
        fills[ch] = _mm_set1_epi16(k.fill[ch]);
        fillSlope[ch] = _mm_set1_epi16(k.fillSlope[ch]);
        clear[ch] = _mm_max_epi16(_mm_min_epi16(base[ch], one), zero);
    }
    for (size_t x = 0; x < width; x += 8) {
        // The last block overlaps the one before it: the same samples, the same outputs.
        if (x + 8 > width) x = width - 8;
        const __m128i f8 = load64(fill + x);
        const __m128i o8 = load64(outline + x);
        __m128i c[kChannels];
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(f8, o8), zero)) == 0xffff) {
            // Outside every glyph and outline (most of a line): the corner itself.
            for (int ch = 0; ch < kChannels; ++ch) c[ch] = clear[ch];
        } else {
            const __m128i tf = weight8(_mm_unpacklo_epi8(f8, zero));
            const __m128i to = weight8(_mm_unpacklo_epi8(o8, zero));
            for (int ch = 0; ch < kChannels; ++ch) {
                const __m128i p0 = _mm_add_epi16(base[ch], scaleRounded8(baseSlope[ch], to));
                const __m128i d = _mm_add_epi16(fills[ch], scaleRounded8(fillSlope[ch], to));
                const __m128i v = _mm_add_epi16(p0, scaleRounded8(d, tf));
                c[ch] = _mm_max_epi16(_mm_min_epi16(v, one), zero);
            }
        }
        storeChannels8(out, x, c);
    }
}

ZEVCAM_AVX2 void textPixelsRow_AVX2(const TextComposite& k, const uint8_t* fill,
                                    const uint8_t* outline, const ColourPixelsOut& out,
                                    size_t width) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi16(static_cast<short>(kCompositeOne));
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(kBlendBias));
    const __m256i scale = _mm256_set1_epi16(static_cast<short>(kBlendFrameScale));
    __m256i base[kChannels], baseSlope[kChannels], fills[kChannels], fillSlope[kChannels];
    __m256i clear[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
        base[ch] = _mm256_set1_epi16(k.base[ch]);
        baseSlope[ch] = _mm256_set1_epi16(k.baseSlope[ch]);
        fills[ch] = _mm256_set1_epi16(k.fill[ch]);
        fillSlope[ch] = _mm256_set1_epi16(k.fillSlope[ch]);
        clear[ch] = _mm256_max_epi16(_mm256_min_epi16(base[ch], one), zero);
    }
    for (size_t x = 0; x < width; x += 16) {
        // The last block overlaps the one before it: the same samples, the same outputs.
        if (x + 16 > width) x = width - 16;
        const __m128i f8 = load128(fill + x);
        const __m128i o8 = load128(outline + x);
        __m256i c[kChannels];
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(f8, o8), _mm_setzero_si128())) == 0xffff) {
            // Outside every glyph and outline (most of a line): the corner itself.
            for (int ch = 0; ch < kChannels; ++ch) c[ch] = clear[ch];
        } else {
            const __m256i tf = weight16(_mm256_cvtepu8_epi16(f8));
            const __m256i to = weight16(_mm256_cvtepu8_epi16(o8));
            for (int ch = 0; ch < kChannels; ++ch) {
                const __m256i p0 =
                    _mm256_add_epi16(base[ch], _mm256_mulhrs_epi16(baseSlope[ch], to));
                const __m256i d =
                    _mm256_add_epi16(fills[ch], _mm256_mulhrs_epi16(fillSlope[ch], to));
                const __m256i v = _mm256_add_epi16(p0, _mm256_mulhrs_epi16(d, tf));
                c[ch] = _mm256_max_epi16(_mm256_min_epi16(v, one), zero);
            }
        }
        store256(out.mark + x, _mm256_add_epi16(_mm256_slli_epi16(c[kChannelY], 2), bias));
        store256(out.frame + x, _mm256_sub_epi16(scale, _mm256_slli_epi16(c[kChannelAlpha], 2)));
        store256(out.alpha + x, _mm256_slli_epi16(c[kChannelAlpha], 1));
        store256(out.u + x, _mm256_slli_epi16(c[kChannelU], 1));
        store256(out.v + x, _mm256_slli_epi16(c[kChannelV], 1));
    }
}

void addCoverageRow_SSE2(uint8_t* dst, const uint8_t* src, size_t width) {
    // The last block, overlapping the one before it, is added to the row as it was and stored
    // last, so that no sample is added twice.
    const size_t at = width - 16;
    const __m128i last = _mm_adds_epu8(load128(dst + at), load128(src + at));
    for (size_t x = 0; x + 16 <= width; x += 16) {
        store128(dst + x, _mm_adds_epu8(load128(dst + x), load128(src + x)));
    }
    store128(dst + at, last);
}

void mergePairsRow_SSE2(const uint16_t* first, const uint16_t* second, uint16_t* pairs,
                        size_t width) {
    for (size_t x = 0; x < width; x += 8) {
        // The last block overlaps the one before it: the same pairs again.
        if (x + 8 > width) x = width - 8;
        const __m128i a = load128(first + x);
        const __m128i b = load128(second + x);
        store128(pairs + 2 * x, _mm_unpacklo_epi16(a, b));
        store128(pairs + 2 * x + 8, _mm_unpackhi_epi16(a, b));
    }
}

}  // namespace watermark::text

#endif  // ZEVCAM_ROW_X86
