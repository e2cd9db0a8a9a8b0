// Row functions of text marks, laid out as the compositor's own (internal/watermark/row.h): a plain
// C version of each (text_row_common.cpp), which is the reference, vector versions in one file per
// architecture (text_row_x86.cpp: SSE2 and AVX2; text_row_neon64.cpp: NEON) that take any width of
// their block (the number beside them) or more, and _Any wrappers (text_row_any.cpp) for every
// width. textRowKernels() picks the widest of each that libyuv's TestCpuFlag allows, once.
//
// A text mark is a box, the glyphs' outlines over it and their fills over those, each in one
// colour. At a sample of fill coverage f and outline coverage o (0..255) its premultiplied colour
// and its opacity are bilinear in f and o: the fill's alpha is linear in f, the outline's in o,
// and each layer is a linear blend over the one below. So each is known everywhere from its value
// at the four corners f, o in {0, 255}, which TextComposite holds, and a sample costs three
// interpolations per channel in 16-bit lanes, exact at the corners (where most samples of a line
// are: outside every glyph or inside one).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "internal/watermark/row.h"

namespace watermark::text {

// The channels of the composite, each on 0..kCompositeOne: the premultiplied Y, U and V of the
// frame's colour space times 255 / 4 (so 4 y + kBlendBias is the blend's mark weight), and the
// opacity times kCompositeOne (so 65280 - 4 alpha is its frame weight).
inline constexpr int kChannelY = 0;
inline constexpr int kChannelAlpha = 1;
inline constexpr int kChannelU = 2;
inline constexpr int kChannelV = 3;
inline constexpr int kChannels = 4;
inline constexpr int32_t kCompositeOne = 16320;  // 255 * 64
// The largest difference the interpolation takes exactly.
inline constexpr int32_t kMaxSlope = 16383;

// A channel at (f, o) is p0 + (d * tf) / 32768 with p0 = base + (baseSlope * to) / 32768 and
// d = fill + (fillSlope * to) / 32768, where tf and to are f and o on 0..32767
// (c * 128 + c / 2) and each quotient is rounded half up. Every constant and every d lies within
// +-16383, where the quotient of d and 32767 rounds back to d: the corners come out exactly.
struct TextComposite {
    int16_t base[kChannels];       // at f = 0, o = 0
    int16_t baseSlope[kChannels];  // at f = 0, o = 255, less base
    int16_t fill[kChannels];       // at f = 255, o = 0, less base
    int16_t fillSlope[kChannels];  // at f = 255, o = 255, less the three others as a bilinear form
};

// A layer's colour in the frame's colour space: Y, U and V on 0..255, alpha on 0..1.
struct LayerColour {
    double y, u, v, alpha;
};

// The constants of the composite of `fill` over `outline` over `box` (an outline of alpha 0 when
// the mark has none). Its corners are rounded from their exact values; a cross term of colours
// and opacities on 0..255 and 0..1 lies within +-kCompositeOne, and rounding moves it by 2 at
// most.
inline TextComposite textCompositeOf(const LayerColour& fill, const LayerColour& outline,
                                     const LayerColour& box) {
    int32_t corners[4][kChannels];
    for (int c = 0; c < 4; ++c) {
        const double af = (c & 2) != 0 ? fill.alpha : 0.0;
        const double ao = (c & 1) != 0 ? outline.alpha : 0.0;
        auto over = [&](double f, double o, double b) {
            return af * f + (1 - af) * (ao * o + (1 - ao) * box.alpha * b);
        };
        const double channel[kChannels] = {
            over(fill.y, outline.y, box.y) * 255 / 4,
            (1 - (1 - af) * (1 - ao) * (1 - box.alpha)) * kCompositeOne,
            over(fill.u, outline.u, box.u) * 255 / 4, over(fill.v, outline.v, box.v) * 255 / 4};
        for (int ch = 0; ch < kChannels; ++ch) {
            corners[c][ch] = std::clamp(static_cast<int32_t>(std::lround(channel[ch])), int32_t{0},
                                        kCompositeOne);
        }
    }
    TextComposite k{};
    for (int ch = 0; ch < kChannels; ++ch) {
        k.base[ch] = static_cast<int16_t>(corners[0][ch]);
        k.baseSlope[ch] = static_cast<int16_t>(corners[1][ch] - corners[0][ch]);
        k.fill[ch] = static_cast<int16_t>(corners[2][ch] - corners[0][ch]);
        k.fillSlope[ch] = static_cast<int16_t>(
            std::clamp(corners[3][ch] - corners[1][ch] - corners[2][ch] + corners[0][ch],
                       -kMaxSlope, kMaxSlope));
    }
    return k;
}

// c on 0..255 as a fraction on 0..32767 of the interpolation.
inline constexpr int32_t interpolationWeight(uint32_t c) {
    return static_cast<int32_t>(c * 128 + (c >> 1));
}

// (d * t + 16384) >> 15, as every version computes it (the rounding multiply of SSSE3, AVX2 and
// NEON's doubling one).
inline constexpr int32_t scaleRounded(int32_t d, int32_t t) {
    return (d * t + 16384) >> 15;
}

// The channels of `width` samples of fill coverage `fill` and outline coverage `outline` (each
// clamped to 0..kCompositeOne): luma weights into out.mark (4 y + kBlendBias) and out.frame
// (65280 - 4 alpha), and, for placedBlocksRow (row.h), 2 alpha, 2 u and 2 v into out.alpha,
// out.u and out.v.
using TextPixelsRowFn = void (*)(const TextComposite& k, const uint8_t* fill,
                                 const uint8_t* outline, const ColourPixelsOut& out, size_t width);
ZEVCAM_HIDDEN void textPixelsRow_C(const TextComposite& k, const uint8_t* fill,
                                   const uint8_t* outline, const ColourPixelsOut& out, size_t width);

// dst[j] = min(dst[j] + src[j], 255): glyphs' coverage added where they overlap. The vector
// versions take any width of a block or more: the last block overlaps the one before it, added
// to the row as it was.
using AddCoverageRowFn = void (*)(uint8_t* dst, const uint8_t* src, size_t width);
ZEVCAM_HIDDEN void addCoverageRow_C(uint8_t* dst, const uint8_t* src, size_t width);

// pairs[2 j] = first[j], pairs[2 j + 1] = second[j]: the chroma weights of a semi-planar frame's
// pairs, in the order of the frame's samples. The vector versions take any width of a block or
// more.
using MergePairsRowFn = void (*)(const uint16_t* first, const uint16_t* second, uint16_t* pairs,
                                 size_t width);
ZEVCAM_HIDDEN void mergePairsRow_C(const uint16_t* first, const uint16_t* second, uint16_t* pairs,
                                   size_t width);

#if defined(ZEVCAM_ROW_X86)
ZEVCAM_HIDDEN void textPixelsRow_SSE2(const TextComposite& k, const uint8_t* fill,
                                      const uint8_t* outline, const ColourPixelsOut& out,
                                      size_t width);  // 8
ZEVCAM_HIDDEN void textPixelsRow_AVX2(const TextComposite& k, const uint8_t* fill,
                                      const uint8_t* outline, const ColourPixelsOut& out,
                                      size_t width);                                     // 16
ZEVCAM_HIDDEN void addCoverageRow_SSE2(uint8_t* dst, const uint8_t* src, size_t width);  // 16
ZEVCAM_HIDDEN void textPixelsRow_Any_SSE2(const TextComposite& k, const uint8_t* fill,
                                          const uint8_t* outline, const ColourPixelsOut& out,
                                          size_t width);
ZEVCAM_HIDDEN void textPixelsRow_Any_AVX2(const TextComposite& k, const uint8_t* fill,
                                          const uint8_t* outline, const ColourPixelsOut& out,
                                          size_t width);
ZEVCAM_HIDDEN void addCoverageRow_Any_SSE2(uint8_t* dst, const uint8_t* src, size_t width);
ZEVCAM_HIDDEN void mergePairsRow_SSE2(const uint16_t* first, const uint16_t* second,
                                      uint16_t* pairs, size_t width);  // 8
ZEVCAM_HIDDEN void mergePairsRow_Any_SSE2(const uint16_t* first, const uint16_t* second,
                                          uint16_t* pairs, size_t width);
#endif

#if defined(ZEVCAM_ROW_NEON)
ZEVCAM_HIDDEN void textPixelsRow_NEON(const TextComposite& k, const uint8_t* fill,
                                      const uint8_t* outline, const ColourPixelsOut& out,
                                      size_t width);                                     // 8
ZEVCAM_HIDDEN void addCoverageRow_NEON(uint8_t* dst, const uint8_t* src, size_t width);  // 16
ZEVCAM_HIDDEN void textPixelsRow_Any_NEON(const TextComposite& k, const uint8_t* fill,
                                          const uint8_t* outline, const ColourPixelsOut& out,
                                          size_t width);
ZEVCAM_HIDDEN void addCoverageRow_Any_NEON(uint8_t* dst, const uint8_t* src, size_t width);
ZEVCAM_HIDDEN void mergePairsRow_NEON(const uint16_t* first, const uint16_t* second,
                                      uint16_t* pairs, size_t width);  // 8
ZEVCAM_HIDDEN void mergePairsRow_Any_NEON(const uint16_t* first, const uint16_t* second,
                                          uint16_t* pairs, size_t width);
#endif

// One kernel of each kind for every width. The coverage add and the merge have no AVX2 version:
// a glyph's rows are mostly narrower than a block of 32, a change's chroma rows than one of 16.
struct TextRowKernels {
    TextPixelsRowFn textPixels;
    AddCoverageRowFn addCoverage;
    MergePairsRowFn mergePairs;
};

// The widest _Any kernels that libyuv's TestCpuFlag allows (MaskCpuFlags narrows the choice).
ZEVCAM_HIDDEN TextRowKernels textRowKernels();

// The _Any kernels every CPU of the architecture has (SSE2, NEON), or the C ones elsewhere.
ZEVCAM_HIDDEN TextRowKernels baselineTextRowKernels();

// The C kernels.
ZEVCAM_HIDDEN TextRowKernels referenceTextRowKernels();

}  // namespace watermark::text
