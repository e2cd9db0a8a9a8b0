// The x86_64 versions of the row kernels (row.h): SSE2, which every x86_64 CPU has, and AVX2,
// compiled for it function by function and run only where libyuv's CPU flags report it.

#include <cstddef>
#include <cstdint>

#include "internal/watermark/row.h"

#if defined(ZEVCAM_ROW_X86)
#include <emmintrin.h>
#include <immintrin.h>

namespace watermark {

namespace {

#define ZEVCAM_AVX2 __attribute__((target("avx2")))

// The vector key test: 0, 16 and 128 are the values with no bit of 0x6f set, apart from 144.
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

inline __m128i load128(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void store128(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
inline __m128i splat16(uint32_t v) {
    return _mm_set1_epi16(static_cast<short>(v));
}

// Eight samples: f8 holds the frame samples shifted into the high byte of each lane.
inline __m128i blend8(__m128i f8, __m128i mark, __m128i frame) {
    const __m128i x = _mm_add_epi16(mark, _mm_mulhi_epu16(frame, f8));
    return _mm_mulhi_epu16(x, splat16(kDivide255));
}

inline __m128i transparentKey(__m128i v) {
    const __m128i noOtherBits = _mm_cmpeq_epi8(
        _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(kNonKeyBits))), _mm_setzero_si128());
    const __m128i lookalike = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kKeyLookalike)));
    return _mm_andnot_si128(lookalike, noOtherBits);
}

inline void keyedStore(uint8_t* dst, __m128i v, __m128i key) {
    store128(dst, _mm_or_si128(_mm_and_si128(key, load128(dst)), _mm_andnot_si128(key, v)));
}

// min(x, cap) for unsigned lanes, which SSE2 lacks.
inline __m128i min16(__m128i x, __m128i cap) {
    return _mm_sub_epi16(x, _mm_subs_epu16(x, cap));
}

// The low 16 bits of each 32-bit lane of `a` and then of `b`, as eight lanes.
inline __m128i narrow32(__m128i a, __m128i b) {
    auto extend = [](__m128i x) { return _mm_srai_epi32(_mm_slli_epi32(x, 16), 16); };
    return _mm_packs_epi32(extend(a), extend(b));
}

ZEVCAM_AVX2 inline __m256i load256(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
ZEVCAM_AVX2 inline void store256(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}
ZEVCAM_AVX2 inline __m256i splat16x16(uint32_t v) {
    return _mm256_set1_epi16(static_cast<short>(v));
}

// Sixteen samples, the frame's as bytes.
ZEVCAM_AVX2 inline __m256i blend16(__m128i f, __m256i mark, __m256i frame) {
    const __m256i f8 = _mm256_slli_epi16(_mm256_cvtepu8_epi16(f), 8);
    const __m256i x = _mm256_add_epi16(mark, _mm256_mulhi_epu16(frame, f8));
    return _mm256_mulhi_epu16(x, splat16x16(kDivide255));
}

// Two rows of sixteen lanes as 32 bytes in order.
ZEVCAM_AVX2 inline __m256i pack32(__m256i lo, __m256i hi) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xd8);
}

// Eight frame weights, each twice, as sixteen lanes.
ZEVCAM_AVX2 inline __m256i twice16(const uint16_t* frame) {
    const __m256i w = _mm256_cvtepu16_epi32(load128(frame));
    return _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
}

ZEVCAM_AVX2 inline __m256i term16x16(__m256i c8, uint16_t coefficient) {
    return _mm256_mulhi_epu16(c8, splat16x16(coefficient));
}

// Pixels `at` to `at` + 3 and `at` + 8 to `at` + 11.
ZEVCAM_AVX2 inline __m256i quads256(const uint8_t* at) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load128(at)), load128(at + 32), 1);
}

}  // namespace

void blendRow_SSE2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    const __m128i zero = _mm_setzero_si128();
    for (size_t j = 0; j < width; j += 16) {
        const __m128i f = load128(dst + j);
        const __m128i lo = blend8(_mm_unpacklo_epi8(zero, f), load128(mark + j), load128(frame + j));
        const __m128i hi =
            blend8(_mm_unpackhi_epi8(zero, f), load128(mark + j + 8), load128(frame + j + 8));
        store128(dst + j, _mm_packus_epi16(lo, hi));
    }
}

void blendUVRow_SSE2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    const __m128i zero = _mm_setzero_si128();
    for (size_t j = 0; j < width; j += 8) {
        const __m128i f = load128(dst + 2 * j);
        const __m128i w = load128(frame + j);
        const __m128i lo =
            blend8(_mm_unpacklo_epi8(zero, f), load128(mark + 2 * j), _mm_unpacklo_epi16(w, w));
        const __m128i hi =
            blend8(_mm_unpackhi_epi8(zero, f), load128(mark + 2 * j + 8), _mm_unpackhi_epi16(w, w));
        store128(dst + 2 * j, _mm_packus_epi16(lo, hi));
    }
}

// Two blocks behind one branch where it can: a logo row is mostly background, and fewer, longer
// skips are easier to predict than one per block.
void copyKeyedRow_SSE2(uint8_t* dst, const uint8_t* src, size_t width) {
    size_t j = 0;
    for (; j + 32 <= width; j += 32) {
        const __m128i v0 = load128(src + j);
        const __m128i v1 = load128(src + j + 16);
        const __m128i k0 = transparentKey(v0);
        const __m128i k1 = transparentKey(v1);
        if (_mm_movemask_epi8(_mm_and_si128(k0, k1)) == 0xffff) continue;  // all transparent
        keyedStore(dst + j, v0, k0);
        keyedStore(dst + j + 16, v1, k1);
    }
    if (j < width) {
        const __m128i v = load128(src + j);
        const __m128i key = transparentKey(v);
        if (_mm_movemask_epi8(key) != 0xffff) keyedStore(dst + j, v, key);
    }
}

void colourPixelsRow_SSE2(const FixedConversion& k, const uint8_t* rgba, const ColourPixelsOut& out,
                          size_t width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i cap = splat16(kMaxSample256);
    for (size_t x = 0; x < width; x += 8) {
        // Three rounds of byte interleaving transpose 8 x 4 bytes into R0..R7 G0..G7 and B0..B7
        // A0..A7; interleaving with zeros below puts each byte in the high half of a 16-bit lane.
        const __m128i p0 = load128(rgba + 4 * x);
        const __m128i p1 = load128(rgba + 4 * x + 16);
        const __m128i t0 = _mm_unpacklo_epi8(p0, p1);
        const __m128i t1 = _mm_unpackhi_epi8(p0, p1);
        const __m128i u0 = _mm_unpacklo_epi8(t0, t1);
        const __m128i u1 = _mm_unpackhi_epi8(t0, t1);
        const __m128i rg = _mm_unpacklo_epi8(u0, u1);
        const __m128i ba = _mm_unpackhi_epi8(u0, u1);
        const __m128i r8 = _mm_unpacklo_epi8(zero, rg);
        const __m128i g8 = _mm_unpackhi_epi8(zero, rg);
        const __m128i b8 = _mm_unpacklo_epi8(zero, ba);
        const __m128i a8 = _mm_unpackhi_epi8(zero, ba);
        auto term = [](__m128i c8, uint16_t coefficient) {
            return _mm_mulhi_epu16(c8, splat16(coefficient));
        };
        const __m128i y = _mm_add_epi16(_mm_add_epi16(splat16(k.yOffset), term(r8, k.yr)),
                                        _mm_add_epi16(term(g8, k.yg), term(b8, k.yb)));
        store128(out.mark + x, _mm_add_epi16(_mm_mulhi_epu16(a8, y), splat16(kBlendBias)));
        store128(out.frame + x, _mm_sub_epi16(splat16(kBlendFrameScale), a8));
        store128(out.alpha + x, _mm_srli_epi16(a8, 8));
        const __m128i cu = _mm_sub_epi16(_mm_add_epi16(splat16(k.uOffset), term(b8, k.ub)),
                                         _mm_add_epi16(term(r8, k.ur), term(g8, k.ug)));
        store128(out.u + x, _mm_mulhi_epu16(a8, min16(cu, cap)));
        const __m128i cv = _mm_sub_epi16(_mm_add_epi16(splat16(k.vOffset), term(r8, k.vr)),
                                         _mm_add_epi16(term(g8, k.vg), term(b8, k.vb)));
        store128(out.v + x, _mm_mulhi_epu16(a8, min16(cv, cap)));
    }
}

void colourBlocksRow_SSE2(const ColourBlocksIn& in, uint32_t rows, const ColourBlocksOut& out,
                          size_t width) {
    const uint32_t full = 255 * 2 * rows;
    const int frameShift = rows == 2 ? 6 : 7;  // 256 / samples
    const __m128i ones = splat16(1);
    uint16_t* marks[2] = {out.u, out.v};
    for (size_t b = 0; b < width; b += 8) {
        const size_t at = 2 * b;
        // Sixteen samples of channel `ch` from `at`, summed (alpha) or averaged (chroma) over
        // the block's rows.
        auto vertical = [&](int ch, size_t h) {
            const __m128i t = load128(in.top[ch] + at + 8 * h);
            if (rows == 1) return t;
            const __m128i d = load128(in.bottom[ch] + at + 8 * h);
            return ch == 0 ? _mm_add_epi16(t, d) : _mm_avg_epu16(t, d);
        };
        // Neighbouring lanes summed (the sums stay below 32768) for alpha.
        const __m128i alpha = _mm_packs_epi32(_mm_madd_epi16(vertical(0, 0), ones),
                                              _mm_madd_epi16(vertical(0, 1), ones));
        store128(out.frame + b,
                 _mm_sll_epi16(_mm_sub_epi16(splat16(full), alpha), _mm_cvtsi32_si128(frameShift)));
        for (int ch = 1; ch < 3; ++ch) {
            // The even lanes take the average with the odd lane after them.
            auto evens = [](__m128i x) { return _mm_avg_epu16(x, _mm_srli_epi32(x, 16)); };
            const __m128i avg = narrow32(evens(vertical(ch, 0)), evens(vertical(ch, 1)));
            store128(marks[ch - 1] + b, _mm_add_epi16(avg, splat16(kBlendBias)));
        }
    }
}

ZEVCAM_AVX2 void blendRow_AVX2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                               size_t width) {
    for (size_t j = 0; j < width; j += 32) {
        const __m256i lo = blend16(load128(dst + j), load256(mark + j), load256(frame + j));
        const __m256i hi =
            blend16(load128(dst + j + 16), load256(mark + j + 16), load256(frame + j + 16));
        store256(dst + j, pack32(lo, hi));
    }
}

ZEVCAM_AVX2 void blendUVRow_AVX2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                 size_t width) {
    for (size_t j = 0; j < width; j += 16) {
        const __m256i lo = blend16(load128(dst + 2 * j), load256(mark + 2 * j), twice16(frame + j));
        const __m256i hi =
            blend16(load128(dst + 2 * j + 16), load256(mark + 2 * j + 16), twice16(frame + j + 8));
        store256(dst + 2 * j, pack32(lo, hi));
    }
}

ZEVCAM_AVX2 void copyKeyedRow_AVX2(uint8_t* dst, const uint8_t* src, size_t width) {
    const __m256i nonKey = _mm256_set1_epi8(static_cast<char>(kNonKeyBits));
    const __m256i lookalike = _mm256_set1_epi8(static_cast<char>(kKeyLookalike));
    for (size_t j = 0; j < width; j += 32) {
        const __m256i v = load256(src + j);
        const __m256i key = _mm256_andnot_si256(
            _mm256_cmpeq_epi8(v, lookalike),
            _mm256_cmpeq_epi8(_mm256_and_si256(v, nonKey), _mm256_setzero_si256()));
        if (static_cast<uint32_t>(_mm256_movemask_epi8(key)) == 0xffffffffu) continue;
        store256(dst + j, _mm256_blendv_epi8(v, load256(dst + j), key));
    }
}

ZEVCAM_AVX2 void colourPixelsRow_AVX2(const FixedConversion& k, const uint8_t* rgba,
                                      const ColourPixelsOut& out, size_t width) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i cap = splat16x16(kMaxSample256);
    for (size_t x = 0; x < width; x += 16) {
        // Pixels 0-3 and 8-11, then 4-7 and 12-15: the SSE2 transpose in each half gives pixels
        // 0-7 in the low half, 8-15 in the high one.
        const __m256i p0 = quads256(rgba + 4 * x);
        const __m256i p1 = quads256(rgba + 4 * x + 16);
        const __m256i t0 = _mm256_unpacklo_epi8(p0, p1);
        const __m256i t1 = _mm256_unpackhi_epi8(p0, p1);
        const __m256i u0 = _mm256_unpacklo_epi8(t0, t1);
        const __m256i u1 = _mm256_unpackhi_epi8(t0, t1);
        const __m256i rg = _mm256_unpacklo_epi8(u0, u1);
        const __m256i ba = _mm256_unpackhi_epi8(u0, u1);
        const __m256i r8 = _mm256_unpacklo_epi8(zero, rg);
        const __m256i g8 = _mm256_unpackhi_epi8(zero, rg);
        const __m256i b8 = _mm256_unpacklo_epi8(zero, ba);
        const __m256i a8 = _mm256_unpackhi_epi8(zero, ba);
        const __m256i y =
            _mm256_add_epi16(_mm256_add_epi16(splat16x16(k.yOffset), term16x16(r8, k.yr)),
                             _mm256_add_epi16(term16x16(g8, k.yg), term16x16(b8, k.yb)));
        store256(out.mark + x, _mm256_add_epi16(_mm256_mulhi_epu16(a8, y), splat16x16(kBlendBias)));
        store256(out.frame + x, _mm256_sub_epi16(splat16x16(kBlendFrameScale), a8));
        store256(out.alpha + x, _mm256_srli_epi16(a8, 8));
        const __m256i cu =
            _mm256_sub_epi16(_mm256_add_epi16(splat16x16(k.uOffset), term16x16(b8, k.ub)),
                             _mm256_add_epi16(term16x16(r8, k.ur), term16x16(g8, k.ug)));
        store256(out.u + x, _mm256_mulhi_epu16(a8, _mm256_min_epu16(cu, cap)));
        const __m256i cv =
            _mm256_sub_epi16(_mm256_add_epi16(splat16x16(k.vOffset), term16x16(r8, k.vr)),
                             _mm256_add_epi16(term16x16(g8, k.vg), term16x16(b8, k.vb)));
        store256(out.v + x, _mm256_mulhi_epu16(a8, _mm256_min_epu16(cv, cap)));
    }
}

}  // namespace watermark

#endif  // ZEVCAM_ROW_X86
