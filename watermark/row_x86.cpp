// The x86_64 versions of the row kernels (row.h): SSE2, which every x86_64 CPU has, and AVX2,
// compiled for it function by function and run only where libyuv's CPU flags report it.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "internal/watermark/row.h"

#if defined(ZEVCAM_ROW_X86)
#include <emmintrin.h>
// GCC 12's AVX-512 intrinsics start from _mm512_undefined_epi32(), which its uninitialised-value
// checks take for a fault when inlined (fixed in GCC 13).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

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

// Premultiplied pixels `at` and `at` + 1 (low half) and `at` + 8 and `at` + 9 (high half), `at`
// counted in pixels of four values from `p`.
ZEVCAM_AVX2 inline __m256i pixelPairs256(const uint16_t* p) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load128(p)), load128(p + 32), 1);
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

namespace {

// Two blocks behind one branch where it can: a logo row is mostly background, and fewer, longer
// skips are easier to predict than one per block.
inline void keyedSpan16(uint8_t* dst, const uint8_t* src, size_t width) {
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
    auto block = [&](size_t at) {
        const __m128i v = load128(src + at);
        const __m128i key = transparentKey(v);
        if (_mm_movemask_epi8(key) != 0xffff) keyedStore(dst + at, v, key);
    };
    if (j + 16 <= width) {
        block(j);
        j += 16;
    }
    // The rest as the row's last block, over samples already done: a second copy changes nothing.
    if (j < width) block(width - 16);
}

}  // namespace

void copyKeyedRow_SSE2(uint8_t* dst, const uint8_t* src, size_t width) {
    keyedSpan16(dst, src, width);
}

void copyKeyedRows_SSE2(const KeyedRows& r) {
    copyKeyedRowsWith(r, [](uint8_t* dst, const uint8_t* src, size_t width) {
        if (width >= 16) return keyedSpan16(dst, src, width);
        copyKeyedRow_Any_SSE2(dst, src, width);
    });
}

namespace {

// Eight RGBA pixels' premultiplied luma (A * Y') and chroma (A * U', A * V'), and their alpha
// shifted into the high byte of each lane.
struct Colours8 {
    __m128i y, a8, u, v;
};

inline Colours8 colours8(const FixedConversion& k, const uint8_t* rgba) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i cap = splat16(kMaxSample256);
    // Three rounds of byte interleaving transpose 8 x 4 bytes into R0..R7 G0..G7 and B0..B7
    // A0..A7; interleaving with zeros below puts each byte in the high half of a 16-bit lane.
    const __m128i p0 = load128(rgba);
    const __m128i p1 = load128(rgba + 16);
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
    const __m128i cu = _mm_sub_epi16(_mm_add_epi16(splat16(k.uOffset), term(b8, k.ub)),
                                     _mm_add_epi16(term(r8, k.ur), term(g8, k.ug)));
    const __m128i cv = _mm_sub_epi16(_mm_add_epi16(splat16(k.vOffset), term(r8, k.vr)),
                                     _mm_add_epi16(term(g8, k.vg), term(b8, k.vb)));
    return Colours8{_mm_mulhi_epu16(a8, y), a8, _mm_mulhi_epu16(a8, min16(cu, cap)),
                    _mm_mulhi_epu16(a8, min16(cv, cap))};
}

}  // namespace

void colourPixelsRow_SSE2(const FixedConversion& k, const uint8_t* rgba, const ColourPixelsOut& out,
                          size_t width) {
    for (size_t x = 0; x < width; x += 8) {
        const Colours8 c = colours8(k, rgba + 4 * x);
        store128(out.mark + x, _mm_add_epi16(c.y, splat16(kBlendBias)));
        store128(out.frame + x, _mm_sub_epi16(splat16(kBlendFrameScale), c.a8));
        store128(out.alpha + x, _mm_srli_epi16(c.a8, 8));
        store128(out.u + x, c.u);
        store128(out.v + x, c.v);
    }
}

// Four pixels at a time: each 16-bit lane times its pixel's alpha (the alpha lane times 256).
void premultiplyRow_SSE2(const uint8_t* rgba, uint16_t* dst, size_t width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i colours = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alphaScale = _mm_set_epi16(256, 0, 0, 0, 256, 0, 0, 0);
    auto four = [&](__m128i p) {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xff), 0xff);
        const __m128i m = _mm_or_si128(_mm_and_si128(a, colours), alphaScale);
        return _mm_srli_epi16(_mm_mullo_epi16(p, m), 1);
    };
    for (size_t x = 0; x < width; x += 8) {
        const __m128i p0 = load128(rgba + 4 * x);
        const __m128i p1 = load128(rgba + 4 * x + 16);
        uint16_t* out = dst + kPixelValues * x;
        store128(out, four(_mm_unpacklo_epi8(p0, zero)));
        store128(out + 8, four(_mm_unpackhi_epi8(p0, zero)));
        store128(out + 16, four(_mm_unpacklo_epi8(p1, zero)));
        store128(out + 24, four(_mm_unpackhi_epi8(p1, zero)));
    }
}

// Two taps of four values at once: the pixels' values interleaved, times the two weights as
// one pair, summed in pairs (the values and weights fit 15 bits).
void resampleRow_SSE2(const uint16_t* src, const uint32_t* first, const int16_t* weights,
                      size_t taps, uint16_t* dst, size_t width) {
    auto pixel = [&](size_t j) {
        const uint16_t* from = src + kPixelValues * first[j];
        const int16_t* w = weights + j * taps;
        __m128i sum = _mm_set1_epi32(kTapUnit / 2);
        for (size_t t = 0; t < taps; t += 2) {
            const __m128i pair = _mm_unpacklo_epi16(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + kPixelValues * t)),
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + kPixelValues * (t + 1))));
            const auto both = static_cast<int32_t>(
                static_cast<uint16_t>(w[t]) | (uint32_t{static_cast<uint16_t>(w[t + 1])} << 16));
            sum = _mm_add_epi32(sum, _mm_madd_epi16(pair, _mm_set1_epi32(both)));
        }
        return _mm_srai_epi32(sum, kTapShift);
    };
    for (size_t j = 0; j < width; j += 2) {
        store128(dst + kPixelValues * j, _mm_packs_epi32(pixel(j), pixel(j + 1)));
    }
}

void resampleColumns_SSE2(const uint16_t* const* rows, const int16_t* weights, size_t taps,
                          size_t at, uint16_t* dst, size_t width) {
    const __m128i zero = _mm_setzero_si128();
    for (size_t j = at; j < at + width; j += 8) {
        __m128i lo = _mm_set1_epi32(kTapUnit / 2);
        __m128i hi = lo;
        for (size_t t = 0; t < taps; t += 2) {
            const __m128i a = load128(rows[t] + j);
            const bool pair = t + 1 < taps;
            const __m128i b = pair ? load128(rows[t + 1] + j) : zero;
            const uint32_t second = pair ? static_cast<uint16_t>(weights[t + 1]) : 0;
            const __m128i w = _mm_set1_epi32(
                static_cast<int32_t>(static_cast<uint16_t>(weights[t]) | (second << 16)));
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
        }
        store128(dst + j,
                 _mm_packs_epi32(_mm_srai_epi32(lo, kTapShift), _mm_srai_epi32(hi, kTapShift)));
    }
}

// Two pixels at a time: the premultiplied values of two rows interleaved, times their weights
// as one pair (as resampleColumns_SSE2), the rows premultiplied as premultiplyRow_SSE2 does it.
void premultiplyColumns_SSE2(const uint8_t* const* rgbaRows, const int16_t* weights, size_t taps,
                             size_t at, uint16_t* dst, size_t width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i colours = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alphaScale = _mm_set_epi16(256, 0, 0, 0, 256, 0, 0, 0);
    auto two = [&](const uint8_t* p) {
        const __m128i v =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xff), 0xff);
        const __m128i m = _mm_or_si128(_mm_and_si128(a, colours), alphaScale);
        return _mm_srli_epi16(_mm_mullo_epi16(v, m), 1);
    };
    for (size_t x = at; x < at + width; x += 2) {
        __m128i lo = _mm_set1_epi32(kTapUnit / 2);
        __m128i hi = lo;
        for (size_t t = 0; t < taps; t += 2) {
            const __m128i a = two(rgbaRows[t] + 4 * x);
            const bool pair = t + 1 < taps;
            const __m128i b = pair ? two(rgbaRows[t + 1] + 4 * x) : zero;
            const uint32_t second = pair ? static_cast<uint16_t>(weights[t + 1]) : 0;
            const __m128i w = _mm_set1_epi32(
                static_cast<int32_t>(static_cast<uint16_t>(weights[t]) | (second << 16)));
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
        }
        store128(dst + kPixelValues * x,
                 _mm_packs_epi32(_mm_srai_epi32(lo, kTapShift), _mm_srai_epi32(hi, kTapShift)));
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

// Eight pixels' values: [0] of each into `a`, [1] into `b`, [2] into `c`, [3] into `d`.
inline void deinterleave8(const uint16_t* p, __m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    // Pixels 0-1, 2-3, 4-5, 6-7; three rounds of interleaving transpose them.
    const __m128i p0 = load128(p);
    const __m128i p1 = load128(p + 8);
    const __m128i p2 = load128(p + 16);
    const __m128i p3 = load128(p + 24);
    const __m128i t0 = _mm_unpacklo_epi16(p0, p1);  // a0 a2 b0 b2 c0 c2 d0 d2
    const __m128i t1 = _mm_unpackhi_epi16(p0, p1);  // a1 a3 b1 b3 ...
    const __m128i t2 = _mm_unpacklo_epi16(p2, p3);
    const __m128i t3 = _mm_unpackhi_epi16(p2, p3);
    const __m128i u0 = _mm_unpacklo_epi16(t0, t1);  // a0 a1 a2 a3 b0 b1 b2 b3
    const __m128i u1 = _mm_unpackhi_epi16(t0, t1);  // c0 .. c3 d0 .. d3
    const __m128i u2 = _mm_unpacklo_epi16(t2, t3);  // a4 .. a7 b4 .. b7
    const __m128i u3 = _mm_unpackhi_epi16(t2, t3);
    a = _mm_unpacklo_epi64(u0, u2);
    b = _mm_unpackhi_epi64(u0, u2);
    c = _mm_unpacklo_epi64(u1, u3);
    d = _mm_unpackhi_epi64(u1, u3);
}

// The coefficients and outputs are read once, before the loop: the stores, of 16-bit values like
// the coefficients, would otherwise have them read again for every block.
void placedPixelsRow_SSE2(const FixedConversion& k, const uint16_t* pixels,
                          const ColourPixelsOut& out, size_t width) {
    const __m128i yr = splat16(k.yr), yg = splat16(k.yg), yb = splat16(k.yb);
    const __m128i yo = splat16(k.yOffset);
    const __m128i ur = splat16(k.ur), ug = splat16(k.ug), ub = splat16(k.ub);
    const __m128i uo = splat16(k.uOffset);
    const __m128i vr = splat16(k.vr), vg = splat16(k.vg), vb = splat16(k.vb);
    const __m128i vo = splat16(k.vOffset);
    const __m128i bias = splat16(kBlendBias);
    const __m128i scale = splat16(kBlendFrameScale);
    uint16_t* const mark = out.mark;
    uint16_t* const frame = out.frame;
    uint16_t* const alphas = out.alpha;
    uint16_t* const us = out.u;
    uint16_t* const vs = out.v;
    for (size_t x = 0; x < width; x += 8) {
        __m128i r, g, b, alpha;
        deinterleave8(pixels + kPixelValues * x, r, g, b, alpha);
        r = _mm_add_epi16(r, r);
        g = _mm_add_epi16(g, g);
        b = _mm_add_epi16(b, b);
        const __m128i a = _mm_add_epi16(alpha, alpha);
        const __m128i cap = _mm_sub_epi16(a, _mm_srli_epi16(a, 8));
        const __m128i y =
            _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epu16(a, yo), _mm_mulhi_epu16(r, yr)),
                          _mm_add_epi16(_mm_mulhi_epu16(g, yg), _mm_mulhi_epu16(b, yb)));
        const __m128i u =
            _mm_subs_epu16(_mm_add_epi16(_mm_mulhi_epu16(a, uo), _mm_mulhi_epu16(b, ub)),
                           _mm_add_epi16(_mm_mulhi_epu16(r, ur), _mm_mulhi_epu16(g, ug)));
        const __m128i v =
            _mm_subs_epu16(_mm_add_epi16(_mm_mulhi_epu16(a, vo), _mm_mulhi_epu16(r, vr)),
                           _mm_add_epi16(_mm_mulhi_epu16(g, vg), _mm_mulhi_epu16(b, vb)));
        store128(mark + x, _mm_add_epi16(y, bias));
        store128(frame + x, _mm_sub_epi16(scale, a));
        store128(alphas + x, alpha);
        store128(us + x, _mm_srli_epi16(min16(u, cap), 1));
        store128(vs + x, _mm_srli_epi16(min16(v, cap), 1));
    }
}

void placedBlocksRow_SSE2(const ColourBlocksIn& in, uint32_t rows, const ColourBlocksOut& out,
                          size_t width) {
    uint16_t* marks[2] = {out.u, out.v};
    for (size_t b = 0; b < width; b += 8) {
        const size_t at = 2 * b;
        auto vertical = [&](int ch, size_t h) {
            const __m128i t = load128(in.top[ch] + at + 8 * h);
            return rows == 1 ? t : _mm_avg_epu16(t, load128(in.bottom[ch] + at + 8 * h));
        };
        // The even lanes take the average with the odd lane after them.
        auto pairs = [&](int ch) {
            auto evens = [](__m128i x) { return _mm_avg_epu16(x, _mm_srli_epi32(x, 16)); };
            return narrow32(evens(vertical(ch, 0)), evens(vertical(ch, 1)));
        };
        const __m128i alpha = pairs(0);
        store128(out.frame + b,
                 _mm_sub_epi16(splat16(kBlendFrameScale), _mm_add_epi16(alpha, alpha)));
        for (int ch = 1; ch < 3; ++ch) {
            const __m128i avg = pairs(ch);
            store128(marks[ch - 1] + b, _mm_add_epi16(_mm_add_epi16(avg, avg), splat16(kBlendBias)));
        }
    }
}

// Sixteen blocks at a time, as placedBlocksRow_SSE2 does eight: AVX2 has the unsigned pack that
// SSE2 lacks, and a permute puts the in-lane pack's halves in order.
ZEVCAM_AVX2 void placedBlocksRow_AVX2(const ColourBlocksIn& in, uint32_t rows,
                                      const ColourBlocksOut& out, size_t width) {
    const __m256i low = _mm256_set1_epi32(0xffff);
    const __m256i scale = splat16x16(kBlendFrameScale);
    const __m256i bias = splat16x16(kBlendBias);
    const uint16_t* const top[3] = {in.top[0], in.top[1], in.top[2]};
    const uint16_t* const bottom[3] = {in.bottom[0], in.bottom[1], in.bottom[2]};
    uint16_t* const frame = out.frame;
    uint16_t* const u = out.u;
    uint16_t* const v = out.v;
    // Twice the averages of channel `ch`'s 16 blocks from block `b`.
    auto twice = [&](int ch, size_t b) ZEVCAM_AVX2 {
        auto vertical = [&](size_t at) ZEVCAM_AVX2 {
            const __m256i t = load256(top[ch] + at);
            return rows == 1 ? t : _mm256_avg_epu16(t, load256(bottom[ch] + at));
        };
        // The even lanes take the average with the odd lane after them.
        auto evens = [&](__m256i x) ZEVCAM_AVX2 {
            return _mm256_and_si256(_mm256_avg_epu16(x, _mm256_srli_epi32(x, 16)), low);
        };
        const __m256i avg = _mm256_permute4x64_epi64(
            _mm256_packus_epi32(evens(vertical(2 * b)), evens(vertical(2 * b + 16))), 0xd8);
        return _mm256_add_epi16(avg, avg);
    };
    for (size_t b = 0; b < width; b += 16) {
        store256(frame + b, _mm256_sub_epi16(scale, twice(0, b)));
        store256(u + b, _mm256_add_epi16(twice(1, b), bias));
        store256(v + b, _mm256_add_epi16(twice(2, b), bias));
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

namespace {

ZEVCAM_AVX2 inline void keyedSpan32(uint8_t* dst, const uint8_t* src, size_t width) {
    const __m256i nonKey = _mm256_set1_epi8(static_cast<char>(kNonKeyBits));
    const __m256i lookalike = _mm256_set1_epi8(static_cast<char>(kKeyLookalike));
    auto block = [&](size_t j) ZEVCAM_AVX2 {
        const __m256i v = load256(src + j);
        const __m256i key = _mm256_andnot_si256(
            _mm256_cmpeq_epi8(v, lookalike),
            _mm256_cmpeq_epi8(_mm256_and_si256(v, nonKey), _mm256_setzero_si256()));
        if (static_cast<uint32_t>(_mm256_movemask_epi8(key)) == 0xffffffffu) return;
        store256(dst + j, _mm256_blendv_epi8(v, load256(dst + j), key));
    };
    size_t j = 0;
    for (; j + 32 <= width; j += 32) block(j);
    // The rest as the row's last block, over samples already done: a second copy changes nothing.
    if (j < width) block(width - 32);
}

}  // namespace

ZEVCAM_AVX2 void copyKeyedRow_AVX2(uint8_t* dst, const uint8_t* src, size_t width) {
    keyedSpan32(dst, src, width);
}

// copyKeyedRowsWith's loop, written out: a row function for AVX2 is inlined only into a caller
// compiled for it.
ZEVCAM_AVX2 void copyKeyedRows_AVX2(const KeyedRows& r) {
    auto prefetch = [&](int64_t i) {
        prefetchForWrite(r.dst + i * r.dstPitch + r.begin[i], r.end[i] - r.begin[i]);
    };
    for (int64_t i = 0; i < std::min(kPrefetchRows, r.rows); ++i) prefetch(i);
    for (int64_t i = 0; i < r.rows; ++i) {
        if (i + kPrefetchRows < r.rows) prefetch(i + kPrefetchRows);
        const size_t b = r.begin[i];
        const size_t width = r.end[i] - b;
        uint8_t* const dst = r.dst + i * r.dstPitch + b;
        const uint8_t* const src = r.src + static_cast<size_t>(i) * r.srcPitch + b;
        if (width >= 32) {
            keyedSpan32(dst, src, width);
        } else if (width != 0) {
            copyKeyedRow_Any_AVX2(dst, src, width);
        }
    }
}

namespace {

// Sixteen RGBA pixels' premultiplied luma and chroma and their shifted alpha, as colours8 gives
// them, pixels 0-7 in the low half and 8-15 in the high one.
struct Colours16 {
    __m256i y, a8, u, v;
};

ZEVCAM_AVX2 inline Colours16 colours16(const FixedConversion& k, const uint8_t* rgba) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i cap = splat16x16(kMaxSample256);
    // Pixels 0-3 and 8-11, then 4-7 and 12-15: the SSE2 transpose in each half gives pixels
    // 0-7 in the low half, 8-15 in the high one.
    const __m256i p0 = quads256(rgba);
    const __m256i p1 = quads256(rgba + 16);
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
    const __m256i y = _mm256_add_epi16(_mm256_add_epi16(splat16x16(k.yOffset), term16x16(r8, k.yr)),
                                       _mm256_add_epi16(term16x16(g8, k.yg), term16x16(b8, k.yb)));
    const __m256i cu = _mm256_sub_epi16(_mm256_add_epi16(splat16x16(k.uOffset), term16x16(b8, k.ub)),
                                        _mm256_add_epi16(term16x16(r8, k.ur), term16x16(g8, k.ug)));
    const __m256i cv = _mm256_sub_epi16(_mm256_add_epi16(splat16x16(k.vOffset), term16x16(r8, k.vr)),
                                        _mm256_add_epi16(term16x16(g8, k.vg), term16x16(b8, k.vb)));
    return Colours16{_mm256_mulhi_epu16(a8, y), a8,
                     _mm256_mulhi_epu16(a8, _mm256_min_epu16(cu, cap)),
                     _mm256_mulhi_epu16(a8, _mm256_min_epu16(cv, cap))};
}

}  // namespace

ZEVCAM_AVX2 void colourPixelsRow_AVX2(const FixedConversion& k, const uint8_t* rgba,
                                      const ColourPixelsOut& out, size_t width) {
    for (size_t x = 0; x < width; x += 16) {
        const Colours16 c = colours16(k, rgba + 4 * x);
        store256(out.mark + x, _mm256_add_epi16(c.y, splat16x16(kBlendBias)));
        store256(out.frame + x, _mm256_sub_epi16(splat16x16(kBlendFrameScale), c.a8));
        store256(out.alpha + x, _mm256_srli_epi16(c.a8, 8));
        store256(out.u + x, c.u);
        store256(out.v + x, c.v);
    }
}

// Four pixels per half, as premultiplyRow_SSE2 does them.
ZEVCAM_AVX2 void premultiplyRow_AVX2(const uint8_t* rgba, uint16_t* dst, size_t width) {
    const __m256i colours =
        _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
    const __m256i alphaScale =
        _mm256_set_epi16(256, 0, 0, 0, 256, 0, 0, 0, 256, 0, 0, 0, 256, 0, 0, 0);
    auto four = [&](const uint8_t* at) ZEVCAM_AVX2 {
        const __m256i p = _mm256_cvtepu8_epi16(load128(at));
        const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(p, 0xff), 0xff);
        const __m256i m = _mm256_or_si256(_mm256_and_si256(a, colours), alphaScale);
        return _mm256_srli_epi16(_mm256_mullo_epi16(p, m), 1);
    };
    for (size_t x = 0; x < width; x += 16) {
        uint16_t* out = dst + kPixelValues * x;
        for (size_t q = 0; q < 4; ++q) store256(out + 16 * q, four(rgba + 4 * x + 16 * q));
    }
}

// Sixteen pixels, 0-7 in the low half and 8-15 in the high one: deinterleave8 in each half.
ZEVCAM_AVX2 void placedPixelsRow_AVX2(const FixedConversion& k, const uint16_t* pixels,
                                      const ColourPixelsOut& out, size_t width) {
    const __m256i yr = splat16x16(k.yr), yg = splat16x16(k.yg), yb = splat16x16(k.yb);
    const __m256i yo = splat16x16(k.yOffset);
    const __m256i ur = splat16x16(k.ur), ug = splat16x16(k.ug), ub = splat16x16(k.ub);
    const __m256i uo = splat16x16(k.uOffset);
    const __m256i vr = splat16x16(k.vr), vg = splat16x16(k.vg), vb = splat16x16(k.vb);
    const __m256i vo = splat16x16(k.vOffset);
    const __m256i bias = splat16x16(kBlendBias);
    const __m256i scale = splat16x16(kBlendFrameScale);
    uint16_t* const mark = out.mark;
    uint16_t* const frame = out.frame;
    uint16_t* const alphas = out.alpha;
    uint16_t* const us = out.u;
    uint16_t* const vs = out.v;
    for (size_t x = 0; x < width; x += 16) {
        const uint16_t* p = pixels + kPixelValues * x;
        const __m256i p0 = pixelPairs256(p);
        const __m256i p1 = pixelPairs256(p + 8);
        const __m256i p2 = pixelPairs256(p + 16);
        const __m256i p3 = pixelPairs256(p + 24);
        const __m256i t0 = _mm256_unpacklo_epi16(p0, p1);
        const __m256i t1 = _mm256_unpackhi_epi16(p0, p1);
        const __m256i t2 = _mm256_unpacklo_epi16(p2, p3);
        const __m256i t3 = _mm256_unpackhi_epi16(p2, p3);
        const __m256i u0 = _mm256_unpacklo_epi16(t0, t1);
        const __m256i u1 = _mm256_unpackhi_epi16(t0, t1);
        const __m256i u2 = _mm256_unpacklo_epi16(t2, t3);
        const __m256i u3 = _mm256_unpackhi_epi16(t2, t3);
        const __m256i alpha = _mm256_unpackhi_epi64(u1, u3);
        const __m256i r = _mm256_slli_epi16(_mm256_unpacklo_epi64(u0, u2), 1);
        const __m256i g = _mm256_slli_epi16(_mm256_unpackhi_epi64(u0, u2), 1);
        const __m256i b = _mm256_slli_epi16(_mm256_unpacklo_epi64(u1, u3), 1);
        const __m256i a = _mm256_slli_epi16(alpha, 1);
        const __m256i cap = _mm256_sub_epi16(a, _mm256_srli_epi16(a, 8));
        const __m256i y = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_mulhi_epu16(a, yo), _mm256_mulhi_epu16(r, yr)),
            _mm256_add_epi16(_mm256_mulhi_epu16(g, yg), _mm256_mulhi_epu16(b, yb)));
        const __m256i u = _mm256_subs_epu16(
            _mm256_add_epi16(_mm256_mulhi_epu16(a, uo), _mm256_mulhi_epu16(b, ub)),
            _mm256_add_epi16(_mm256_mulhi_epu16(r, ur), _mm256_mulhi_epu16(g, ug)));
        const __m256i v = _mm256_subs_epu16(
            _mm256_add_epi16(_mm256_mulhi_epu16(a, vo), _mm256_mulhi_epu16(r, vr)),
            _mm256_add_epi16(_mm256_mulhi_epu16(g, vg), _mm256_mulhi_epu16(b, vb)));
        store256(mark + x, _mm256_add_epi16(y, bias));
        store256(frame + x, _mm256_sub_epi16(scale, a));
        store256(alphas + x, alpha);
        store256(us + x, _mm256_srli_epi16(_mm256_min_epu16(u, cap), 1));
        store256(vs + x, _mm256_srli_epi16(_mm256_min_epu16(v, cap), 1));
    }
}

namespace {

// Four placed pixels at a time, two per half: a tap pair is one 16-byte load of two neighbouring
// pixels, its values paired up within the half. Two taps (a mark grown) read the weight pairs of
// placed pixels j and j + 1 in one load, and spread them to the halves with one permute.
ZEVCAM_AVX2 void resampleRowTwo(const uint16_t* src, const uint32_t* first, const int16_t* weights,
                                uint16_t* dst, size_t width) {
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    auto two = [&](size_t j) ZEVCAM_AVX2 {
        const __m256i v =
            _mm256_inserti128_si256(_mm256_castsi128_si256(load128(src + kPixelValues * first[j])),
                                    load128(src + kPixelValues * first[j + 1]), 1);
        const __m256i values = _mm256_unpacklo_epi16(v, _mm256_srli_si256(v, 8));
        const __m256i w = _mm256_castsi128_si256(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + 2 * j)));
        const __m256i sum =
            _mm256_add_epi32(_mm256_set1_epi32(kTapUnit / 2),
                             _mm256_madd_epi16(values, _mm256_permutevar8x32_epi32(w, spread)));
        return _mm256_srai_epi32(sum, kTapShift);
    };
    for (size_t j = 0; j < width; j += 4) {
        const __m256i packed = _mm256_packs_epi32(two(j), two(j + 2));
        store256(dst + kPixelValues * j, _mm256_permute4x64_epi64(packed, 0xd8));
    }
}

// Four taps: a placed pixel's four source pixels are one 256-bit load, its tap pairs the two
// halves, their values paired up by one in-half byte shuffle, and the halves added after the
// multiplications.
ZEVCAM_AVX2 void resampleRowFour(const uint16_t* src, const uint32_t* first, const int16_t* weights,
                                 uint16_t* dst, size_t width) {
    // [v0 of tap t, v1, v2, v3, v0 of tap t + 1, ...] to [v0 of t, v0 of t + 1, v1 of t, ...].
    const __m256i pairUp = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
    // Weight pairs 0 and 1 of placed pixel j (32-bit values 0 and 1 of the load) and j + 1 (2, 3).
    const __m256i spread[2] = {_mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1),
                               _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3)};
    const __m256i half = _mm256_set1_epi32(kTapUnit / 2);
    // Placed pixels j (low half) and j + 1 (high half).
    auto two = [&](size_t j) ZEVCAM_AVX2 {
        const __m256i w = _mm256_castsi128_si256(load128(weights + 4 * j));
        auto taps = [&](size_t k, __m256i pairs) ZEVCAM_AVX2 {
            const __m256i v = load256(src + kPixelValues * first[j + k]);
            return _mm256_madd_epi16(_mm256_shuffle_epi8(v, pairUp),
                                     _mm256_permutevar8x32_epi32(w, pairs));
        };
        const __m256i a = taps(0, spread[0]);
        const __m256i b = taps(1, spread[1]);
        return _mm256_add_epi32(_mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20),
                                                 _mm256_permute2x128_si256(a, b, 0x31)),
                                half);
    };
    for (size_t j = 0; j < width; j += 4) {
        const __m256i packed = _mm256_packs_epi32(_mm256_srai_epi32(two(j), kTapShift),
                                                  _mm256_srai_epi32(two(j + 2), kTapShift));
        store256(dst + kPixelValues * j, _mm256_permute4x64_epi64(packed, 0xd8));
    }
}

}  // namespace

ZEVCAM_AVX2 void resampleRow_AVX2(const uint16_t* src, const uint32_t* first,
                                  const int16_t* weights, size_t taps, uint16_t* dst, size_t width) {
    if (taps == 2) return resampleRowTwo(src, first, weights, dst, width);
    if (taps == 4) return resampleRowFour(src, first, weights, dst, width);
    auto pair = [&](size_t j, size_t t) {
        const int16_t* w = weights + j * taps + t;
        return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(w[0]) |
                                                   (uint32_t{static_cast<uint16_t>(w[1])} << 16)));
    };
    // Placed pixels j (low half) and j + 1 (high half), as four 32-bit sums each.
    auto two = [&](size_t j) ZEVCAM_AVX2 {
        const uint16_t* a = src + kPixelValues * first[j];
        const uint16_t* b = src + kPixelValues * first[j + 1];
        __m256i sum = _mm256_set1_epi32(kTapUnit / 2);
        for (size_t t = 0; t < taps; t += 2) {
            const __m256i v =
                _mm256_inserti128_si256(_mm256_castsi128_si256(load128(a + kPixelValues * t)),
                                        load128(b + kPixelValues * t), 1);
            const __m256i values = _mm256_unpacklo_epi16(v, _mm256_srli_si256(v, 8));
            const __m256i w =
                _mm256_inserti128_si256(_mm256_castsi128_si256(pair(j, t)), pair(j + 1, t), 1);
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(values, w));
        }
        return _mm256_srai_epi32(sum, kTapShift);
    };
    for (size_t j = 0; j < width; j += 4) {
        // Halves [j, j + 2] and [j + 1, j + 3] after the in-half pack; the permute orders them.
        const __m256i packed = _mm256_packs_epi32(two(j), two(j + 2));
        store256(dst + kPixelValues * j, _mm256_permute4x64_epi64(packed, 0xd8));
    }
}

ZEVCAM_AVX2 void resampleColumns_AVX2(const uint16_t* const* rows, const int16_t* weights,
                                      size_t taps, size_t at, uint16_t* dst, size_t width) {
    const __m256i zero = _mm256_setzero_si256();
    for (size_t j = at; j < at + width; j += 16) {
        __m256i lo = _mm256_set1_epi32(kTapUnit / 2);
        __m256i hi = lo;
        for (size_t t = 0; t < taps; t += 2) {
            const __m256i a = load256(rows[t] + j);
            const bool pair = t + 1 < taps;
            const __m256i b = pair ? load256(rows[t + 1] + j) : zero;
            const uint32_t second = pair ? static_cast<uint16_t>(weights[t + 1]) : 0;
            const __m256i w = _mm256_set1_epi32(
                static_cast<int32_t>(static_cast<uint16_t>(weights[t]) | (second << 16)));
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
        }
        // The in-lane unpacks and pack undo each other: the values stay in order.
        store256(dst + j, _mm256_packs_epi32(_mm256_srai_epi32(lo, kTapShift),
                                             _mm256_srai_epi32(hi, kTapShift)));
    }
}

namespace {

// Eight pixels at a time (premultiplyColumns_SSE2 does two), with no byte shuffles: each pixel's
// 32 bits hold its bytes R, G, B and A, and masks and shifts of two rows' words put the two
// rows' R (G, B, A) side by side in the 16-bit halves of each 32-bit lane, ready for the weight
// pair. A pixel's premultiplied values are those of premultiplyRow: (A * R) >> 1 for each
// colour, A << 7 for alpha. The sums are in pixel order by channel, and interleaved back to
// pixels when stored. The usual few taps (a shrink by up to 3) have loops of their own, their
// weight pairs made once per row.
struct PremultiplyColumnsAVX2 {
    static constexpr int kOdd = 0xaa;  // the high 16-bit half of each 32-bit lane

    struct Sums {
        __m256i r, g, b, a;
    };

    // Rows x and y (8 pixels each) weighed by the pair w, added to s.
    static ZEVCAM_AVX2 void add(__m256i x, __m256i y, __m256i w, Sums& s) {
        const __m256i bytes = _mm256_set1_epi16(0x00ff);
        const __m256i rg = _mm256_blend_epi16(x, _mm256_slli_epi32(y, 16), kOdd);
        const __m256i ba = _mm256_blend_epi16(_mm256_srli_epi32(x, 16), y, kOdd);
        const __m256i alpha = _mm256_srli_epi16(ba, 8);
        auto times = [&](__m256i c) ZEVCAM_AVX2 {
            return _mm256_madd_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(c, alpha), 1), w);
        };
        s.r = _mm256_add_epi32(s.r, times(_mm256_and_si256(rg, bytes)));
        s.g = _mm256_add_epi32(s.g, times(_mm256_srli_epi16(rg, 8)));
        s.b = _mm256_add_epi32(s.b, times(_mm256_and_si256(ba, bytes)));
        s.a = _mm256_add_epi32(s.a, _mm256_madd_epi16(_mm256_slli_epi16(alpha, 7), w));
    }

    static ZEVCAM_AVX2 __m256i pairOf(const int16_t* weights, size_t t, size_t taps) {
        const uint32_t second = t + 1 < taps ? static_cast<uint16_t>(weights[t + 1]) : 0;
        return _mm256_set1_epi32(
            static_cast<int32_t>(static_cast<uint16_t>(weights[t]) | (second << 16)));
    }

    static ZEVCAM_AVX2 void addRows(const uint8_t* const* rows, size_t t, size_t taps, size_t x,
                                    __m256i w, Sums& s) {
        const __m256i a = load256(rows[t] + 4 * x);
        const __m256i b = t + 1 < taps ? load256(rows[t + 1] + 4 * x) : _mm256_setzero_si256();
        add(a, b, w, s);
    }

    static ZEVCAM_AVX2 Sums start() {
        const __m256i half = _mm256_set1_epi32(kTapUnit / 2);
        return Sums{half, half, half, half};
    }

    // The sums rounded, as 8 pixels of four values.
    static ZEVCAM_AVX2 void store(uint16_t* dst, const Sums& s) {
        auto value = [&](__m256i sum) ZEVCAM_AVX2 { return _mm256_srai_epi32(sum, kTapShift); };
        // Half h: R and G, B and A of pixels 4h to 4h + 3.
        const __m256i rg = _mm256_packs_epi32(value(s.r), value(s.g));
        const __m256i ba = _mm256_packs_epi32(value(s.b), value(s.a));
        const __m256i rb = _mm256_unpacklo_epi16(rg, ba);
        const __m256i ga = _mm256_unpackhi_epi16(rg, ba);
        const __m256i p01 = _mm256_unpacklo_epi16(rb, ga);  // pixels 4h and 4h + 1
        const __m256i p23 = _mm256_unpackhi_epi16(rb, ga);  // 4h + 2 and 4h + 3
        store256(dst, _mm256_permute2x128_si256(p01, p23, 0x20));
        store256(dst + 16, _mm256_permute2x128_si256(p01, p23, 0x31));
    }

    template <size_t Taps>
    static ZEVCAM_AVX2 void fixed(const uint8_t* const* rows, const int16_t* weights, size_t at,
                                  uint16_t* dst, size_t width) {
        constexpr size_t kPairs = (Taps + 1) / 2;
        __m256i w[kPairs];
        for (size_t p = 0; p < kPairs; ++p) w[p] = pairOf(weights, 2 * p, Taps);
        for (size_t x = at; x < at + width; x += 8) {
            Sums s = start();
            for (size_t p = 0; p < kPairs; ++p) addRows(rows, 2 * p, Taps, x, w[p], s);
            store(dst + kPixelValues * x, s);
        }
    }

    static ZEVCAM_AVX2 void any(const uint8_t* const* rows, const int16_t* weights, size_t taps,
                                size_t at, uint16_t* dst, size_t width) {
        for (size_t x = at; x < at + width; x += 8) {
            Sums s = start();
            for (size_t t = 0; t < taps; t += 2) {
                addRows(rows, t, taps, x, pairOf(weights, t, taps), s);
            }
            store(dst + kPixelValues * x, s);
        }
    }
};

}  // namespace

ZEVCAM_AVX2 void premultiplyColumns_AVX2(const uint8_t* const* rgbaRows, const int16_t* weights,
                                         size_t taps, size_t at, uint16_t* dst, size_t width) {
    using K = PremultiplyColumnsAVX2;
    switch (taps) {
        case 1:
            return K::fixed<1>(rgbaRows, weights, at, dst, width);
        case 2:
            return K::fixed<2>(rgbaRows, weights, at, dst, width);
        case 3:
            return K::fixed<3>(rgbaRows, weights, at, dst, width);
        case 4:
            return K::fixed<4>(rgbaRows, weights, at, dst, width);
        default:
            return K::any(rgbaRows, weights, taps, at, dst, width);
    }
}

// ---------------------------------------------------------------------------------------------
// AVX-512BW: the AVX2 kernels' arithmetic, four 128-bit lanes' worth of it per instruction.

#define ZEVCAM_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))

namespace {

ZEVCAM_AVX512 inline __m512i load512(const void* p) {
    return _mm512_loadu_si512(p);
}
ZEVCAM_AVX512 inline void store512(void* p, __m512i v) {
    _mm512_storeu_si512(p, v);
}
ZEVCAM_AVX512 inline __m512i splat(uint32_t v) {
    return _mm512_set1_epi16(static_cast<short>(v));
}

// Sixteen pixels at a time, as PremultiplyColumnsAVX2 does eight.
struct PremultiplyColumnsAVX512 {
    static constexpr __mmask32 kOdd = 0xaaaaaaaa;  // the high 16-bit half of each 32-bit lane

    struct Sums {
        __m512i r, g, b, a;
    };

    // Rows x and y (16 pixels each) weighed by the pair w, added to s.
    static ZEVCAM_AVX512 void add(__m512i x, __m512i y, __m512i w, Sums& s) {
        const __m512i bytes = _mm512_set1_epi16(0x00ff);
        const __m512i rg = _mm512_mask_blend_epi16(kOdd, x, _mm512_slli_epi32(y, 16));
        const __m512i ba = _mm512_mask_blend_epi16(kOdd, _mm512_srli_epi32(x, 16), y);
        const __m512i alpha = _mm512_srli_epi16(ba, 8);
        auto times = [&](__m512i c) ZEVCAM_AVX512 {
            return _mm512_madd_epi16(_mm512_srli_epi16(_mm512_mullo_epi16(c, alpha), 1), w);
        };
        s.r = _mm512_add_epi32(s.r, times(_mm512_and_si512(rg, bytes)));
        s.g = _mm512_add_epi32(s.g, times(_mm512_srli_epi16(rg, 8)));
        s.b = _mm512_add_epi32(s.b, times(_mm512_and_si512(ba, bytes)));
        s.a = _mm512_add_epi32(s.a, _mm512_madd_epi16(_mm512_slli_epi16(alpha, 7), w));
    }

    static ZEVCAM_AVX512 __m512i pairOf(const int16_t* weights, size_t t, size_t taps) {
        const uint32_t second = t + 1 < taps ? static_cast<uint16_t>(weights[t + 1]) : 0;
        return _mm512_set1_epi32(
            static_cast<int32_t>(static_cast<uint16_t>(weights[t]) | (second << 16)));
    }

    static ZEVCAM_AVX512 void addRows(const uint8_t* const* rows, size_t t, size_t taps, size_t x,
                                      __m512i w, Sums& s) {
        const __m512i a = load512(rows[t] + 4 * x);
        const __m512i b = t + 1 < taps ? load512(rows[t + 1] + 4 * x) : _mm512_setzero_si512();
        add(a, b, w, s);
    }

    static ZEVCAM_AVX512 Sums start() {
        const __m512i half = _mm512_set1_epi32(kTapUnit / 2);
        return Sums{half, half, half, half};
    }

    // The sums rounded, as 16 pixels of four values.
    static ZEVCAM_AVX512 void store(uint16_t* dst, const Sums& s) {
        auto value = [&](__m512i sum) ZEVCAM_AVX512 { return _mm512_srai_epi32(sum, kTapShift); };
        // Lane k: R and G, B and A of pixels 4k to 4k + 3.
        const __m512i rg = _mm512_packs_epi32(value(s.r), value(s.g));
        const __m512i ba = _mm512_packs_epi32(value(s.b), value(s.a));
        const __m512i rb = _mm512_unpacklo_epi16(rg, ba);
        const __m512i ga = _mm512_unpackhi_epi16(rg, ba);
        const __m512i p01 = _mm512_unpacklo_epi16(rb, ga);  // pixels 4k and 4k + 1
        const __m512i p23 = _mm512_unpackhi_epi16(rb, ga);  // 4k + 2 and 4k + 3
        store512(dst,
                 _mm512_permutex2var_epi64(p01, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), p23));
        store512(dst + 32, _mm512_permutex2var_epi64(
                               p01, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), p23));
    }

    template <size_t Taps>
    static ZEVCAM_AVX512 void fixed(const uint8_t* const* rows, const int16_t* weights, size_t at,
                                    uint16_t* dst, size_t width) {
        constexpr size_t kPairs = (Taps + 1) / 2;
        __m512i w[kPairs];
        for (size_t p = 0; p < kPairs; ++p) w[p] = pairOf(weights, 2 * p, Taps);
        for (size_t x = at; x < at + width; x += 16) {
            Sums s = start();
            for (size_t p = 0; p < kPairs; ++p) addRows(rows, 2 * p, Taps, x, w[p], s);
            store(dst + kPixelValues * x, s);
        }
    }

    static ZEVCAM_AVX512 void any(const uint8_t* const* rows, const int16_t* weights, size_t taps,
                                  size_t at, uint16_t* dst, size_t width) {
        for (size_t x = at; x < at + width; x += 16) {
            Sums s = start();
            for (size_t t = 0; t < taps; t += 2) {
                addRows(rows, t, taps, x, pairOf(weights, t, taps), s);
            }
            store(dst + kPixelValues * x, s);
        }
    }
};

}  // namespace

ZEVCAM_AVX512 void premultiplyColumns_AVX512BW(const uint8_t* const* rgbaRows,
                                               const int16_t* weights, size_t taps, size_t at,
                                               uint16_t* dst, size_t width) {
    using K = PremultiplyColumnsAVX512;
    switch (taps) {
        case 1:
            return K::fixed<1>(rgbaRows, weights, at, dst, width);
        case 2:
            return K::fixed<2>(rgbaRows, weights, at, dst, width);
        case 3:
            return K::fixed<3>(rgbaRows, weights, at, dst, width);
        case 4:
            return K::fixed<4>(rgbaRows, weights, at, dst, width);
        default:
            return K::any(rgbaRows, weights, taps, at, dst, width);
    }
}

namespace {

// Sixteen 32-bit values: a, b, c and d, each four times.
ZEVCAM_AVX512 inline __m512i spread4x32(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const __m512i index = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const __m128i v = _mm_setr_epi32(static_cast<int32_t>(a), static_cast<int32_t>(b),
                                     static_cast<int32_t>(c), static_cast<int32_t>(d));
    return _mm512_permutexvar_epi32(index, _mm512_zextsi128_si512(v));
}

// Two weights of taps t and t + 1 as one 32-bit pair.
inline uint32_t weightPair(const int16_t* w) {
    return static_cast<uint16_t>(w[0]) | (uint32_t{static_cast<uint16_t>(w[1])} << 16);
}

// Taps t and t + 1 of placed pixels j to j + 3, one per 128-bit lane, their values paired up
// within the lane as resampleRow_AVX2 pairs them.
ZEVCAM_AVX512 inline __m512i tapPairs512(const uint16_t* src, const uint32_t* first, size_t t) {
    const __m256i low = _mm256_inserti128_si256(
        _mm256_castsi128_si256(load128(src + kPixelValues * (first[0] + t))),
        load128(src + kPixelValues * (first[1] + t)), 1);
    const __m256i high = _mm256_inserti128_si256(
        _mm256_castsi128_si256(load128(src + kPixelValues * (first[2] + t))),
        load128(src + kPixelValues * (first[3] + t)), 1);
    const __m512i v = _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
    return _mm512_unpacklo_epi16(v, _mm512_bsrli_epi128(v, 8));
}

// Eight placed pixels' sums, packed and put in order: the in-lane pack leaves pixels j + q and
// j + 4 + q in lane q.
ZEVCAM_AVX512 inline void storeEightPixels(uint16_t* dst, __m512i first4, __m512i next4) {
    const __m512i packed = _mm512_packs_epi32(_mm512_srai_epi32(first4, kTapShift),
                                              _mm512_srai_epi32(next4, kTapShift));
    const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    store512(dst, _mm512_permutexvar_epi64(order, packed));
}

// Two taps (a mark grown): the weight pairs of four placed pixels in one load, spread to their
// lanes with one permute.
ZEVCAM_AVX512 void resampleRowTwo512(const uint16_t* src, const uint32_t* first,
                                     const int16_t* weights, uint16_t* dst, size_t width) {
    const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const __m512i half = _mm512_set1_epi32(kTapUnit / 2);
    auto four = [&](size_t j) ZEVCAM_AVX512 {
        const __m512i w = _mm512_zextsi128_si512(load128(weights + 2 * j));
        return _mm512_add_epi32(half, _mm512_madd_epi16(tapPairs512(src, first + j, 0),
                                                        _mm512_permutexvar_epi32(spread, w)));
    };
    for (size_t j = 0; j < width; j += 8) {
        storeEightPixels(dst + kPixelValues * j, four(j), four(j + 4));
    }
}

// Four taps (a shrink by up to 3): a placed pixel's four source pixels are one 256-bit load, its
// tap pairs two 128-bit lanes, their values paired up by one in-lane byte shuffle; two placed
// pixels fill a register, and the two lanes of each are added after the multiplications.
ZEVCAM_AVX512 void resampleRowFour512(const uint16_t* src, const uint32_t* first,
                                      const int16_t* weights, uint16_t* dst, size_t width) {
    // [v0 of tap t, v1, v2, v3, v0 of tap t + 1, ...] to [v0 of t, v0 of t + 1, v1 of t, ...].
    const __m512i pairUp =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
    // Weight pair p of placed pixel j + q is 32-bit value 2 q + p of their load.
    const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const __m512i half = _mm512_set1_epi32(kTapUnit / 2);
    // Placed pixels j (lanes 0 and 1: taps 0-1 and 2-3) and j + 1 (lanes 2 and 3).
    auto two = [&](size_t j) ZEVCAM_AVX512 {
        const __m512i v =
            _mm512_inserti64x4(_mm512_castsi256_si512(load256(src + kPixelValues * first[j])),
                               load256(src + kPixelValues * first[j + 1]), 1);
        const __m512i w =
            _mm512_permutexvar_epi32(spread, _mm512_zextsi128_si512(load128(weights + 4 * j)));
        return _mm512_madd_epi16(_mm512_shuffle_epi8(v, pairUp), w);
    };
    // Placed pixels j to j + 3, one per lane.
    auto four = [&](size_t j) ZEVCAM_AVX512 {
        const __m512i a = two(j);
        const __m512i b = two(j + 2);
        const __m512i pairs01 = _mm512_shuffle_i64x2(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m512i pairs23 = _mm512_shuffle_i64x2(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        return _mm512_add_epi32(_mm512_add_epi32(pairs01, pairs23), half);
    };
    for (size_t j = 0; j < width; j += 8) {
        storeEightPixels(dst + kPixelValues * j, four(j), four(j + 4));
    }
}

}  // namespace

// Eight placed pixels at a time, one per 128-bit lane in each of two sums, as resampleRow_AVX2
// does one per half.
ZEVCAM_AVX512 void resampleRow_AVX512BW(const uint16_t* src, const uint32_t* first,
                                        const int16_t* weights, size_t taps, uint16_t* dst,
                                        size_t width) {
    if (taps == 2) return resampleRowTwo512(src, first, weights, dst, width);
    if (taps == 4) return resampleRowFour512(src, first, weights, dst, width);
    auto four = [&](size_t j) ZEVCAM_AVX512 {
        const int16_t* w = weights + j * taps;
        __m512i sum = _mm512_set1_epi32(kTapUnit / 2);
        for (size_t t = 0; t < taps; t += 2) {
            const __m512i pairs =
                spread4x32(weightPair(w + t), weightPair(w + taps + t),
                           weightPair(w + 2 * taps + t), weightPair(w + 3 * taps + t));
            sum = _mm512_add_epi32(sum, _mm512_madd_epi16(tapPairs512(src, first + j, t), pairs));
        }
        return sum;
    };
    for (size_t j = 0; j < width; j += 8) {
        storeEightPixels(dst + kPixelValues * j, four(j), four(j + 4));
    }
}

ZEVCAM_AVX512 void resampleColumns_AVX512BW(const uint16_t* const* rows, const int16_t* weights,
                                            size_t taps, size_t at, uint16_t* dst, size_t width) {
    const __m512i zero = _mm512_setzero_si512();
    for (size_t j = at; j < at + width; j += 32) {
        __m512i lo = _mm512_set1_epi32(kTapUnit / 2);
        __m512i hi = lo;
        for (size_t t = 0; t < taps; t += 2) {
            const __m512i a = load512(rows[t] + j);
            const bool pair = t + 1 < taps;
            const __m512i b = pair ? load512(rows[t + 1] + j) : zero;
            const uint32_t second = pair ? static_cast<uint16_t>(weights[t + 1]) : 0;
            const __m512i w = _mm512_set1_epi32(
                static_cast<int32_t>(static_cast<uint16_t>(weights[t]) | (second << 16)));
            lo = _mm512_add_epi32(lo, _mm512_madd_epi16(_mm512_unpacklo_epi16(a, b), w));
            hi = _mm512_add_epi32(hi, _mm512_madd_epi16(_mm512_unpackhi_epi16(a, b), w));
        }
        // The in-lane unpacks and pack undo each other: the values stay in order.
        store512(dst + j, _mm512_packs_epi32(_mm512_srai_epi32(lo, kTapShift),
                                             _mm512_srai_epi32(hi, kTapShift)));
    }
}

// Thirty-two pixels: value c of pixels 0-15 and then 16-31 gathered by two-source permutes.
ZEVCAM_AVX512 void placedPixelsRow_AVX512BW(const FixedConversion& k, const uint16_t* pixels,
                                            const ColourPixelsOut& out, size_t width) {
    const __m512i yr = splat(k.yr), yg = splat(k.yg), yb = splat(k.yb), yo = splat(k.yOffset);
    const __m512i ur = splat(k.ur), ug = splat(k.ug), ub = splat(k.ub), uo = splat(k.uOffset);
    const __m512i vr = splat(k.vr), vg = splat(k.vg), vb = splat(k.vb), vo = splat(k.vOffset);
    const __m512i bias = splat(kBlendBias);
    const __m512i scale = splat(kBlendFrameScale);
    // Values 0 and 1 (or 2 and 3) of sixteen pixels in two registers: 0 of each, then 1 of each.
    alignas(64) int16_t index[2][32];
    for (int16_t i = 0; i < 32; ++i) {
        index[0][i] = static_cast<int16_t>(i < 16 ? 4 * i : 4 * (i - 16) + 1);
        index[1][i] = static_cast<int16_t>(index[0][i] + 2);
    }
    const __m512i firstTwo = load512(index[0]);
    const __m512i lastTwo = load512(index[1]);
    uint16_t* const mark = out.mark;
    uint16_t* const frame = out.frame;
    uint16_t* const alphas = out.alpha;
    uint16_t* const us = out.u;
    uint16_t* const vs = out.v;
    for (size_t x = 0; x < width; x += 32) {
        const uint16_t* p = pixels + kPixelValues * x;
        const __m512i p0 = load512(p), p1 = load512(p + 32);
        const __m512i p2 = load512(p + 64), p3 = load512(p + 96);
        const __m512i rg0 = _mm512_permutex2var_epi16(p0, firstTwo, p1);
        const __m512i ba0 = _mm512_permutex2var_epi16(p0, lastTwo, p1);
        const __m512i rg1 = _mm512_permutex2var_epi16(p2, firstTwo, p3);
        const __m512i ba1 = _mm512_permutex2var_epi16(p2, lastTwo, p3);
        const __m512i alpha = _mm512_shuffle_i64x2(ba0, ba1, 0xee);
        const __m512i r = _mm512_slli_epi16(_mm512_shuffle_i64x2(rg0, rg1, 0x44), 1);
        const __m512i g = _mm512_slli_epi16(_mm512_shuffle_i64x2(rg0, rg1, 0xee), 1);
        const __m512i b = _mm512_slli_epi16(_mm512_shuffle_i64x2(ba0, ba1, 0x44), 1);
        const __m512i a = _mm512_slli_epi16(alpha, 1);
        const __m512i cap = _mm512_sub_epi16(a, _mm512_srli_epi16(a, 8));
        const __m512i y = _mm512_add_epi16(
            _mm512_add_epi16(_mm512_mulhi_epu16(a, yo), _mm512_mulhi_epu16(r, yr)),
            _mm512_add_epi16(_mm512_mulhi_epu16(g, yg), _mm512_mulhi_epu16(b, yb)));
        const __m512i u = _mm512_subs_epu16(
            _mm512_add_epi16(_mm512_mulhi_epu16(a, uo), _mm512_mulhi_epu16(b, ub)),
            _mm512_add_epi16(_mm512_mulhi_epu16(r, ur), _mm512_mulhi_epu16(g, ug)));
        const __m512i v = _mm512_subs_epu16(
            _mm512_add_epi16(_mm512_mulhi_epu16(a, vo), _mm512_mulhi_epu16(r, vr)),
            _mm512_add_epi16(_mm512_mulhi_epu16(g, vg), _mm512_mulhi_epu16(b, vb)));
        store512(mark + x, _mm512_add_epi16(y, bias));
        store512(frame + x, _mm512_sub_epi16(scale, a));
        store512(alphas + x, alpha);
        store512(us + x, _mm512_srli_epi16(_mm512_min_epu16(u, cap), 1));
        store512(vs + x, _mm512_srli_epi16(_mm512_min_epu16(v, cap), 1));
    }
}

}  // namespace watermark

#endif  // ZEVCAM_ROW_X86
