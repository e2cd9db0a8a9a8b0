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

// dst[j] = src[j] unless src[j] is a transparent key (0, 16 or 128).
using CopyKeyedRowFn = void (*)(uint8_t* dst, const uint8_t* src, size_t width);
ZEVCAM_HIDDEN void copyKeyedRow_C(uint8_t* dst, const uint8_t* src, size_t width);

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
ZEVCAM_HIDDEN void colourPixelsRow_SSE2(const FixedConversion& k, const uint8_t* rgba,
                                        const ColourPixelsOut& out, size_t width);  // 8
ZEVCAM_HIDDEN void colourPixelsRow_AVX2(const FixedConversion& k, const uint8_t* rgba,
                                        const ColourPixelsOut& out, size_t width);  // 16
ZEVCAM_HIDDEN void colourBlocksRow_SSE2(const ColourBlocksIn& in, uint32_t rows,
                                        const ColourBlocksOut& out, size_t width);  // 8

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
#endif

#if defined(ZEVCAM_ROW_NEON)
ZEVCAM_HIDDEN void blendRow_NEON(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                 size_t width);  // 16
ZEVCAM_HIDDEN void blendUVRow_NEON(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                   size_t width);                                      // 8
ZEVCAM_HIDDEN void copyKeyedRow_NEON(uint8_t* dst, const uint8_t* src, size_t width);  // 16
ZEVCAM_HIDDEN void colourPixelsRow_NEON(const FixedConversion& k, const uint8_t* rgba,
                                        const ColourPixelsOut& out, size_t width);  // 8
ZEVCAM_HIDDEN void colourBlocksRow_NEON(const ColourBlocksIn& in, uint32_t rows,
                                        const ColourBlocksOut& out, size_t width);  // 8

ZEVCAM_HIDDEN void blendRow_Any_NEON(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                     size_t width);
ZEVCAM_HIDDEN void blendUVRow_Any_NEON(uint8_t* dst, const uint16_t* mark, const uint16_t* frame,
                                       size_t width);
ZEVCAM_HIDDEN void copyKeyedRow_Any_NEON(uint8_t* dst, const uint8_t* src, size_t width);
ZEVCAM_HIDDEN void colourPixelsRow_Any_NEON(const FixedConversion& k, const uint8_t* rgba,
                                            const ColourPixelsOut& out, size_t width);
ZEVCAM_HIDDEN void colourBlocksRow_Any_NEON(const ColourBlocksIn& in, uint32_t rows,
                                            const ColourBlocksOut& out, size_t width);
#endif

// ---------------------------------------------------------------------------------------------
// One kernel of each kind for every width.
struct RowKernels {
    BlendRowFn blend;
    BlendUVRowFn blendUV;
    CopyKeyedRowFn copyKeyed;
    ColourPixelsRowFn colourPixels;
    ColourBlocksRowFn colourBlocks;
};

// The widest _Any kernels that libyuv's TestCpuFlag allows (MaskCpuFlags narrows the choice: no
// kCpuHasAVX2 gives the SSE2 ones, no kCpuHasSSE2 or kCpuHasNEON the C ones).
ZEVCAM_HIDDEN RowKernels rowKernels();

// The _Any kernels every CPU of the architecture has (SSE2, NEON), or the C ones elsewhere.
ZEVCAM_HIDDEN RowKernels baselineRowKernels();

// The C kernels.
ZEVCAM_HIDDEN RowKernels referenceRowKernels();

// Gives the cache a hint to fetch `bytes` bytes from `p` for writing (the blend reads and writes
// the frame): one hint per cache line.
inline void prefetchForWrite(const uint8_t* p, size_t bytes) {
    constexpr size_t kLine = 64;
    for (size_t at = 0; at < bytes; at += kLine) __builtin_prefetch(p + at, 1);
    if (bytes != 0) __builtin_prefetch(p + bytes - 1, 1);
}

}  // namespace watermark
