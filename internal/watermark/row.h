// Row functions of the compositor, laid out as libyuv lays out its own: each kernel has a plain C
// version (row_common.cpp), which is the reference, and vector versions in one file per
// architecture (row_x86.cpp: SSE2 and AVX2; row_neon64.cpp: NEON). A vector version takes widths
// that are a multiple of its block (the MASK + 1 beside it); its _Any wrapper (row_any.cpp) takes
// every width, running the last part block through a copy in a small buffer. rowKernels() picks
// the widest of each that libyuv's TestCpuFlag allows, once, for whoever runs many rows.
//
// Part of the internal static library zevcam_watermark_rows: hidden, position-independent, linked
// into libzevcam.so and into any in-tree library that blends with the same weights. Nothing here
// is exported; the CPU flags come from the libyuv that libzevcam.so exports.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <zevcam/detail/export.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZEVCAM_ROW_X86 1
#elif defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define ZEVCAM_ROW_NEON 1
#endif

namespace watermark {

// Luma values of a picture that leave the frame's sample as it is.
inline constexpr uint8_t kTransparentLuma[] = {0, 16, 128};
inline constexpr bool isTransparentLuma(uint8_t v) {
    return v == kTransparentLuma[0] || v == kTransparentLuma[1] || v == kTransparentLuma[2];
}

// ---------------------------------------------------------------------------------------------
// The blend's weights. A prepared mark sample is a pair of 16-bit weights, so that a blend is two
// multiplications and one addition in 16-bit lanes:
//   mark  = 255 * a * m + kBlendBias    a in [0, 1] the mark's alpha, m in [0, 255] its value
//   frame = 65280 * (1 - a)             that is 256 * (255 - a * 255)
// and out = (mark + ((frame * f) >> 8)) * 257 >> 16 for a frame sample f. For an 8-bit alpha A
// (a = A / 255) and an 8-bit value m this is exactly (A * m + (255 - A) * f + 127) / 255; a scaled
// mark keeps the fractions of its averaged alpha and colour instead of rounding them to 8 bits.
// A transparent sample (mark kBlendBias, frame kBlendFrameScale) leaves f as it is.
inline constexpr uint32_t kBlendBias = 128;          // 127 to round, 1 for the division below
inline constexpr uint32_t kBlendFrameScale = 65280;  // 255 * 256
inline constexpr uint32_t kBlendMaxMark = 65025;     // 255 * 255, before the bias

// (x * 257) >> 16 is floor((x - 1) / 255) for every x from 1 to 65535 that a blend makes
// (x = mark + frame term <= 65025 + kBlendBias): the division by 255 as one 16-bit
// multiplication keeping the high half.
inline constexpr uint32_t kDivide255 = 257;

inline constexpr uint8_t blendSample(uint16_t mark, uint16_t frameWeight, uint8_t f) {
    const uint32_t x = mark + ((uint32_t{frameWeight} * (uint32_t{f} << 8)) >> 16);
    return static_cast<uint8_t>((x * kDivide255) >> 16);
}

// ---------------------------------------------------------------------------------------------
// Straight 8-bit RGBA to the blend's weights in 16-bit integers. A value times 256 is offset +
// the sum of mulhi(channel << 8, c) over the channels, mulhi(a, b) being (a * b) >> 16 and c a
// coefficient times 65536; U and V subtract two of their terms and are capped at kMaxSample256.
// Premultiplying is mulhi(alpha << 8, value * 256), A times the value.
struct FixedConversion {
    uint16_t yr, yg, yb, yOffset;  // Y' = yOffset + R yr + G yg + B yb
    uint16_t ur, ug, ub, uOffset;  // U' = uOffset - R ur - G ug + B ub
    uint16_t vr, vg, vb, vOffset;  // V' = vOffset + R vr - G vg - B vb
};

// The largest chroma value times 256 (full range reaches 255.5 and is capped there).
inline constexpr uint32_t kMaxSample256 = 255 * 256;

// ---------------------------------------------------------------------------------------------
// The kernels. `width` counts samples (pixels for colourPixelsRow, chroma blocks for
// colourBlocksRow); a vector version takes a multiple of the block named beside it.

// dst[j] = blendSample(mark[j], frame[j], dst[j]).
using BlendRowFn = void (*)(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width);
ZEVCAM_HIDDEN void blendRow_C(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                              size_t width);

// The same on an interleaved chroma row of `width` pairs: dst[2j] and dst[2j + 1] take mark[2j]
// and mark[2j + 1], both with frame[j].
using BlendUVRowFn = void (*)(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                              size_t width);
ZEVCAM_HIDDEN void blendUVRow_C(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                size_t width);

// dst[j] = src[j] unless src[j] is a transparent key (0, 16 or 128). The vector versions take
// any width of a block or more: the rest runs as the row's last block, over samples already done,
// which a second copy leaves as they are.
using CopyKeyedRowFn = void (*)(uint8_t* dst, const uint8_t* src, size_t width);
ZEVCAM_HIDDEN void copyKeyedRow_C(uint8_t* dst, const uint8_t* src, size_t width);

// The keyed copy of a region in one call, so that the vector versions run their row inline: row
// i copies samples begin[i] to end[i] - 1 of src + i * srcPitch to the same samples of
// dst + i * dstPitch, and asks for the frame's span of row i + kPrefetchRows (below). Every
// width; the vector versions run rows narrower than their block through their _Any wrapper.
struct KeyedRows {
    uint8_t* dst;
    int64_t dstPitch;
    const uint8_t* src;
    size_t srcPitch;
    const uint32_t* begin;  // per row
    const uint32_t* end;
    int64_t rows;
};
using CopyKeyedRowsFn = void (*)(const KeyedRows& r);
ZEVCAM_HIDDEN void copyKeyedRows_C(const KeyedRows& r);

// `width` RGBA pixels: luma weights into `mark` and `frame`; alpha (0..255) and premultiplied
// chroma (A times U' and V', on 0..65025) into `alpha`, `u` and `v`.
struct ColourPixelsOut {
    uint16_t* mark;
    uint16_t* frame;
    uint16_t* alpha;
    uint16_t* u;
    uint16_t* v;
};
using ColourPixelsRowFn = void (*)(const FixedConversion& k, const uint8_t* rgba,
                                   const ColourPixelsOut& out, size_t width);
ZEVCAM_HIDDEN void colourPixelsRow_C(const FixedConversion& k, const uint8_t* rgba,
                                     const ColourPixelsOut& out, size_t width);

// The chroma weights of `width` blocks of two columns from colourPixelsRow's alpha, u and v of
// their top row (`top`: alpha, u, v) and, when `rows` is 2, their bottom one: frame weight
// 256 * (255 - sum of alpha / samples), exactly; mark weight the average of A * U' (rounded up in
// two halvings) plus the bias.
struct ColourBlocksIn {
    const uint16_t* top[3];
    const uint16_t* bottom[3];
};
struct ColourBlocksOut {
    uint16_t* frame;
    uint16_t* u;
    uint16_t* v;
};
using ColourBlocksRowFn = void (*)(const ColourBlocksIn& in, uint32_t rows,
                                   const ColourBlocksOut& out, size_t width);
ZEVCAM_HIDDEN void colourBlocksRow_C(const ColourBlocksIn& in, uint32_t rows,
                                     const ColourBlocksOut& out, size_t width);

// A scaled mark is resampled as premultiplied RGBA pixels of four 15-bit values, in fixed point:
//   [0] A * R / 2    [1] A * G / 2    [2] A * B / 2    [3] A * 128
// (A, R, G, B on 0..255), and only the placed pixels are converted to the frame's colours: the
// conversion is linear, so it commutes with the resampling up to rounding. A tap's weight is in
// units of 1 / kTapUnit and those of one output sum to kTapUnit exactly: a neighbourhood wholly
// transparent or opaque stays so.
inline constexpr int kTapShift = 14;
inline constexpr int32_t kTapUnit = 1 << kTapShift;
inline constexpr size_t kPixelValues = 4;

// `width` RGBA pixels as premultiplied pixels, 4 values each, at `dst`.
using PremultiplyRowFn = void (*)(const uint8_t* rgba, uint16_t* dst, size_t width);
ZEVCAM_HIDDEN void premultiplyRow_C(const uint8_t* rgba, uint16_t* dst, size_t width);

// Horizontal taps: premultiplied pixel j of `dst` from the `taps` pixels from src + 4 * first[j]
// with weights[j * taps + k], rounded. `taps` is even (pad with weights of 0 and pixels after the
// row's last one).
using ResampleRowFn = void (*)(const uint16_t* src, const uint32_t* first, const int16_t* weights,
                               size_t taps, uint16_t* dst, size_t width);
ZEVCAM_HIDDEN void resampleRow_C(const uint16_t* src, const uint32_t* first, const int16_t* weights,
                                 size_t taps, uint16_t* dst, size_t width);

// Vertical taps: dst[at + j] from rows[k][at + j] with weights[k] for the `taps` rows, rounded;
// `width` values (4 per pixel) from `at`.
using ResampleColumnsFn = void (*)(const uint16_t* const* rows, const int16_t* weights, size_t taps,
                                   size_t at, uint16_t* dst, size_t width);
ZEVCAM_HIDDEN void resampleColumns_C(const uint16_t* const* rows, const int16_t* weights,
                                     size_t taps, size_t at, uint16_t* dst, size_t width);

// premultiplyRow and resampleColumns in one pass, so that the premultiplied rows are never
// stored: pixels at + j of dst (4 values each) from pixels at + j of the `taps` RGBA rows, each
// premultiplied as premultiplyRow does it, with weights[k], rounded; `width` pixels from `at`.
using PremultiplyColumnsFn = void (*)(const uint8_t* const* rgbaRows, const int16_t* weights,
                                      size_t taps, size_t at, uint16_t* dst, size_t width);
ZEVCAM_HIDDEN void premultiplyColumns_C(const uint8_t* const* rgbaRows, const int16_t* weights,
                                        size_t taps, size_t at, uint16_t* dst, size_t width);

// `width` placed premultiplied pixels, converted as colourPixelsRow converts (each value doubled
// first, so that A * Y' and A * U' come out on 0..65025): luma weights into `mark` and `frame`;
// the 15-bit values of alpha (A * 128), A * U' / 2 and A * V' / 2 into `alpha`, `u` and `v`,
// chroma capped at 255 A. Each value of a pixel is at most 255/256 of its alpha value, as
// premultiplied pixels and their weighted sums are.
using PlacedPixelsRowFn = void (*)(const FixedConversion& k, const uint16_t* pixels,
                                   const ColourPixelsOut& out, size_t width);
ZEVCAM_HIDDEN void placedPixelsRow_C(const FixedConversion& k, const uint16_t* pixels,
                                     const ColourPixelsOut& out, size_t width);

// The chroma weights of `width` blocks of two columns from placedPixelsRow's alpha, u and v of
// their top row and, when `rows` is 2, their bottom one: each the average of the block's values
// (rounded up in halvings), frame = 65280 - 2 alpha and mark = 2 u + kBlendBias.
ZEVCAM_HIDDEN void placedBlocksRow_C(const ColourBlocksIn& in, uint32_t rows,
                                     const ColourBlocksOut& out, size_t width);

#if defined(ZEVCAM_ROW_X86)
ZEVCAM_HIDDEN void blendRow_SSE2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                 size_t width);  // 16
ZEVCAM_HIDDEN void blendRow_AVX2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                 size_t width);  // 32
ZEVCAM_HIDDEN void blendUVRow_SSE2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                   size_t width);  // 8
ZEVCAM_HIDDEN void blendUVRow_AVX2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                   size_t width);                                      // 16
ZEVCAM_HIDDEN void copyKeyedRow_SSE2(uint8_t* dst, const uint8_t* src, size_t width);  // 16
ZEVCAM_HIDDEN void copyKeyedRow_AVX2(uint8_t* dst, const uint8_t* src, size_t width);  // 32
ZEVCAM_HIDDEN void copyKeyedRows_SSE2(const KeyedRows& r);
ZEVCAM_HIDDEN void copyKeyedRows_AVX2(const KeyedRows& r);
ZEVCAM_HIDDEN void colourPixelsRow_SSE2(const FixedConversion& k, const uint8_t* rgba,
                                        const ColourPixelsOut& out, size_t width);  // 8
ZEVCAM_HIDDEN void colourPixelsRow_AVX2(const FixedConversion& k, const uint8_t* rgba,
                                        const ColourPixelsOut& out, size_t width);  // 16
ZEVCAM_HIDDEN void colourBlocksRow_SSE2(const ColourBlocksIn& in, uint32_t rows,
                                        const ColourBlocksOut& out, size_t width);         // 8
ZEVCAM_HIDDEN void premultiplyRow_SSE2(const uint8_t* rgba, uint16_t* dst, size_t width);  // 8
ZEVCAM_HIDDEN void resampleRow_SSE2(const uint16_t* src, const uint32_t* first,
                                    const int16_t* weights, size_t taps, uint16_t* dst,
                                    size_t width);  // 2
ZEVCAM_HIDDEN void resampleColumns_SSE2(const uint16_t* const* rows, const int16_t* weights,
                                        size_t taps, size_t at, uint16_t* dst, size_t width);  // 8
ZEVCAM_HIDDEN void resampleColumns_AVX2(const uint16_t* const* rows, const int16_t* weights,
                                        size_t taps, size_t at, uint16_t* dst, size_t width);  // 16
ZEVCAM_HIDDEN void resampleRow_AVX2(const uint16_t* src, const uint32_t* first,
                                    const int16_t* weights, size_t taps, uint16_t* dst,
                                    size_t width);  // 4
ZEVCAM_HIDDEN void resampleRow_Any_AVX2(const uint16_t* src, const uint32_t* first,
                                        const int16_t* weights, size_t taps, uint16_t* dst,
                                        size_t width);
ZEVCAM_HIDDEN void premultiplyRow_AVX2(const uint8_t* rgba, uint16_t* dst, size_t width);  // 16
ZEVCAM_HIDDEN void premultiplyRow_Any_AVX2(const uint8_t* rgba, uint16_t* dst, size_t width);
ZEVCAM_HIDDEN void premultiplyColumns_SSE2(const uint8_t* const* rgbaRows, const int16_t* weights,
                                           size_t taps, size_t at, uint16_t* dst,
                                           size_t width);  // 2
ZEVCAM_HIDDEN void premultiplyColumns_Any_SSE2(const uint8_t* const* rgbaRows,
                                               const int16_t* weights, size_t taps, size_t at,
                                               uint16_t* dst, size_t width);
ZEVCAM_HIDDEN void premultiplyColumns_AVX2(const uint8_t* const* rgbaRows, const int16_t* weights,
                                           size_t taps, size_t at, uint16_t* dst,
                                           size_t width);  // 8
ZEVCAM_HIDDEN void premultiplyColumns_Any_AVX2(const uint8_t* const* rgbaRows,
                                               const int16_t* weights, size_t taps, size_t at,
                                               uint16_t* dst, size_t width);
ZEVCAM_HIDDEN void premultiplyColumns_AVX512BW(const uint8_t* const* rgbaRows,
                                               const int16_t* weights, size_t taps, size_t at,
                                               uint16_t* dst, size_t width);  // 16
ZEVCAM_HIDDEN void resampleRow_AVX512BW(const uint16_t* src, const uint32_t* first,
                                        const int16_t* weights, size_t taps, uint16_t* dst,
                                        size_t width);  // 8
ZEVCAM_HIDDEN void resampleColumns_AVX512BW(const uint16_t* const* rows, const int16_t* weights,
                                            size_t taps, size_t at, uint16_t* dst,
                                            size_t width);  // 32
ZEVCAM_HIDDEN void placedPixelsRow_AVX512BW(const FixedConversion& k, const uint16_t* pixels,
                                            const ColourPixelsOut& out, size_t width);  // 32
ZEVCAM_HIDDEN void resampleRow_Any_AVX512BW(const uint16_t* src, const uint32_t* first,
                                            const int16_t* weights, size_t taps, uint16_t* dst,
                                            size_t width);
ZEVCAM_HIDDEN void resampleColumns_Any_AVX512BW(const uint16_t* const* rows, const int16_t* weights,
                                                size_t taps, size_t at, uint16_t* dst, size_t width);
ZEVCAM_HIDDEN void premultiplyColumns_Any_AVX512BW(const uint8_t* const* rgbaRows,
                                                   const int16_t* weights, size_t taps, size_t at,
                                                   uint16_t* dst, size_t width);
ZEVCAM_HIDDEN void placedPixelsRow_Any_AVX512BW(const FixedConversion& k, const uint16_t* pixels,
                                                const ColourPixelsOut& out, size_t width);
ZEVCAM_HIDDEN void placedPixelsRow_SSE2(const FixedConversion& k, const uint16_t* pixels,
                                        const ColourPixelsOut& out, size_t width);  // 8
ZEVCAM_HIDDEN void placedBlocksRow_SSE2(const ColourBlocksIn& in, uint32_t rows,
                                        const ColourBlocksOut& out, size_t width);  // 8
ZEVCAM_HIDDEN void placedPixelsRow_Any_SSE2(const FixedConversion& k, const uint16_t* pixels,
                                            const ColourPixelsOut& out, size_t width);
ZEVCAM_HIDDEN void placedPixelsRow_AVX2(const FixedConversion& k, const uint16_t* pixels,
                                        const ColourPixelsOut& out, size_t width);  // 16
ZEVCAM_HIDDEN void placedPixelsRow_Any_AVX2(const FixedConversion& k, const uint16_t* pixels,
                                            const ColourPixelsOut& out, size_t width);
ZEVCAM_HIDDEN void placedBlocksRow_AVX2(const ColourBlocksIn& in, uint32_t rows,
                                        const ColourBlocksOut& out, size_t width);  // 16
ZEVCAM_HIDDEN void placedBlocksRow_Any_AVX2(const ColourBlocksIn& in, uint32_t rows,
                                            const ColourBlocksOut& out, size_t width);
ZEVCAM_HIDDEN void placedBlocksRow_Any_SSE2(const ColourBlocksIn& in, uint32_t rows,
                                            const ColourBlocksOut& out, size_t width);

ZEVCAM_HIDDEN void blendRow_Any_SSE2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                     size_t width);
ZEVCAM_HIDDEN void blendRow_Any_AVX2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                     size_t width);
ZEVCAM_HIDDEN void blendUVRow_Any_SSE2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                       size_t width);
ZEVCAM_HIDDEN void blendUVRow_Any_AVX2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                       size_t width);
ZEVCAM_HIDDEN void copyKeyedRow_Any_SSE2(uint8_t* dst, const uint8_t* src, size_t width);
ZEVCAM_HIDDEN void copyKeyedRow_Any_AVX2(uint8_t* dst, const uint8_t* src, size_t width);
ZEVCAM_HIDDEN void colourPixelsRow_Any_SSE2(const FixedConversion& k, const uint8_t* rgba,
                                            const ColourPixelsOut& out, size_t width);
ZEVCAM_HIDDEN void colourPixelsRow_Any_AVX2(const FixedConversion& k, const uint8_t* rgba,
                                            const ColourPixelsOut& out, size_t width);
ZEVCAM_HIDDEN void colourBlocksRow_Any_SSE2(const ColourBlocksIn& in, uint32_t rows,
                                            const ColourBlocksOut& out, size_t width);
ZEVCAM_HIDDEN void premultiplyRow_Any_SSE2(const uint8_t* rgba, uint16_t* dst, size_t width);
ZEVCAM_HIDDEN void resampleRow_Any_SSE2(const uint16_t* src, const uint32_t* first,
                                        const int16_t* weights, size_t taps, uint16_t* dst,
                                        size_t width);
ZEVCAM_HIDDEN void resampleColumns_Any_SSE2(const uint16_t* const* rows, const int16_t* weights,
                                            size_t taps, size_t at, uint16_t* dst, size_t width);
ZEVCAM_HIDDEN void resampleColumns_Any_AVX2(const uint16_t* const* rows, const int16_t* weights,
                                            size_t taps, size_t at, uint16_t* dst, size_t width);
#endif

#if defined(ZEVCAM_ROW_NEON)
ZEVCAM_HIDDEN void blendRow_NEON(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                 size_t width);  // 16
ZEVCAM_HIDDEN void blendUVRow_NEON(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                   size_t width);                                      // 8
ZEVCAM_HIDDEN void copyKeyedRow_NEON(uint8_t* dst, const uint8_t* src, size_t width);  // 16
ZEVCAM_HIDDEN void copyKeyedRows_NEON(const KeyedRows& r);
ZEVCAM_HIDDEN void colourPixelsRow_NEON(const FixedConversion& k, const uint8_t* rgba,
                                        const ColourPixelsOut& out, size_t width);  // 8
ZEVCAM_HIDDEN void colourBlocksRow_NEON(const ColourBlocksIn& in, uint32_t rows,
                                        const ColourBlocksOut& out, size_t width);         // 8
ZEVCAM_HIDDEN void premultiplyRow_NEON(const uint8_t* rgba, uint16_t* dst, size_t width);  // 8
ZEVCAM_HIDDEN void resampleRow_NEON(const uint16_t* src, const uint32_t* first,
                                    const int16_t* weights, size_t taps, uint16_t* dst,
                                    size_t width);  // 1
ZEVCAM_HIDDEN void resampleColumns_NEON(const uint16_t* const* rows, const int16_t* weights,
                                        size_t taps, size_t at, uint16_t* dst, size_t width);  // 8
ZEVCAM_HIDDEN void premultiplyColumns_NEON(const uint8_t* const* rgbaRows, const int16_t* weights,
                                           size_t taps, size_t at, uint16_t* dst,
                                           size_t width);  // 8
ZEVCAM_HIDDEN void premultiplyColumns_Any_NEON(const uint8_t* const* rgbaRows,
                                               const int16_t* weights, size_t taps, size_t at,
                                               uint16_t* dst, size_t width);
ZEVCAM_HIDDEN void placedPixelsRow_NEON(const FixedConversion& k, const uint16_t* pixels,
                                        const ColourPixelsOut& out, size_t width);  // 8
ZEVCAM_HIDDEN void placedBlocksRow_NEON(const ColourBlocksIn& in, uint32_t rows,
                                        const ColourBlocksOut& out, size_t width);  // 8
ZEVCAM_HIDDEN void placedPixelsRow_Any_NEON(const FixedConversion& k, const uint16_t* pixels,
                                            const ColourPixelsOut& out, size_t width);
ZEVCAM_HIDDEN void placedBlocksRow_Any_NEON(const ColourBlocksIn& in, uint32_t rows,
                                            const ColourBlocksOut& out, size_t width);

ZEVCAM_HIDDEN void blendRow_Any_NEON(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                     size_t width);
ZEVCAM_HIDDEN void blendUVRow_Any_NEON(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                       size_t width);
ZEVCAM_HIDDEN void copyKeyedRow_Any_NEON(uint8_t* dst, const uint8_t* src, size_t width);
ZEVCAM_HIDDEN void colourPixelsRow_Any_NEON(const FixedConversion& k, const uint8_t* rgba,
                                            const ColourPixelsOut& out, size_t width);
ZEVCAM_HIDDEN void colourBlocksRow_Any_NEON(const ColourBlocksIn& in, uint32_t rows,
                                            const ColourBlocksOut& out, size_t width);
ZEVCAM_HIDDEN void premultiplyRow_Any_NEON(const uint8_t* rgba, uint16_t* dst, size_t width);
ZEVCAM_HIDDEN void resampleRow_Any_NEON(const uint16_t* src, const uint32_t* first,
                                        const int16_t* weights, size_t taps, uint16_t* dst,
                                        size_t width);
ZEVCAM_HIDDEN void resampleColumns_Any_NEON(const uint16_t* const* rows, const int16_t* weights,
                                            size_t taps, size_t at, uint16_t* dst, size_t width);
#endif

// ---------------------------------------------------------------------------------------------
// One kernel of each kind for every width.
struct RowKernels {
    BlendRowFn blend;
    BlendUVRowFn blendUV;
    CopyKeyedRowFn copyKeyed;
    ColourPixelsRowFn colourPixels;
    ColourBlocksRowFn colourBlocks;
    PremultiplyRowFn premultiply;
    ResampleRowFn resampleRow;
    ResampleColumnsFn resampleColumns;
    PremultiplyColumnsFn premultiplyColumns;
    PlacedPixelsRowFn placedPixels;
    ColourBlocksRowFn placedBlocks;
    CopyKeyedRowsFn copyKeyedRows;
};

// The widest _Any kernels that libyuv's TestCpuFlag allows (MaskCpuFlags narrows the choice: no
// kCpuHasAVX512BW gives the AVX2 ones, no kCpuHasAVX2 the SSE2 ones, no kCpuHasSSE2 or
// kCpuHasNEON the C ones).
ZEVCAM_HIDDEN RowKernels rowKernels();

// The _Any kernels every CPU of the architecture has (SSE2, NEON), or the C ones elsewhere.
ZEVCAM_HIDDEN RowKernels baselineRowKernels();

// The C kernels.
ZEVCAM_HIDDEN RowKernels referenceRowKernels();

// Gives the cache a hint to fetch the line of `p`, which the caller will read and write. In
// assembly: GCC drops a __builtin_prefetch in some loops (GCC 12 -O2), and x86_64 before PRFCHW
// has no hint for writing (the line is taken for writing when written).
inline void prefetchLine(const uint8_t* p) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    asm volatile("prefetcht0 %0" ::"m"(*p));
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
    asm volatile("prfm pstl1keep, [%0]" ::"r"(p));
#else
    __builtin_prefetch(p, 1, 3);
#endif
}

// How many rows ahead of a blend or keyed copy the frame's lines are asked for: a frame the
// image processor has just written is in no cache, and the hardware's prefetchers do not follow
// a jump of a row pitch. (Eight rows measured best on a cold 1080p and 2160p frame.)
inline constexpr int64_t kPrefetchRows = 8;

// prefetchLine for every line of `bytes` bytes from `p`.
inline void prefetchForWrite(const uint8_t* p, size_t bytes) {
    constexpr size_t kLine = 64;
    for (size_t at = 0; at < bytes; at += kLine) prefetchLine(p + at);
    if (bytes != 0) prefetchLine(p + bytes - 1);
}

// The row loop of copyKeyedRows: `span(dst, src, width)` copies one row's span.
template <typename Span>
inline void copyKeyedRowsWith(const KeyedRows& r, Span span) {
    auto prefetch = [&](int64_t i) {
        prefetchForWrite(r.dst + i * r.dstPitch + r.begin[i], r.end[i] - r.begin[i]);
    };
    for (int64_t i = 0; i < std::min(kPrefetchRows, r.rows); ++i) prefetch(i);
    for (int64_t i = 0; i < r.rows; ++i) {
        if (i + kPrefetchRows < r.rows) prefetch(i + kPrefetchRows);
        const size_t b = r.begin[i];
        if (b < r.end[i]) {
            span(r.dst + i * r.dstPitch + b, r.src + static_cast<size_t>(i) * r.srcPitch + b,
                 r.end[i] - b);
        }
    }
}

}  // namespace watermark
