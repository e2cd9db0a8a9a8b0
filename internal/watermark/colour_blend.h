// The blend of colour marks, shared by PreparedColourMarks and its tests and benchmarks. Nothing
// here is exported.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zevcam/detail/export.h>

namespace watermark {

// A prepared mark sample is a pair of 16-bit weights, so that a blend is two multiplications and
// two additions in 16-bit lanes:
//   mark  = 255 * a * m + kBlendBias    a in [0, 1] the mark's alpha, m in [0, 255] its value
//   frame = 65280 * (1 - a)             that is 256 * (255 - a * 255)
// and out = (mark + ((frame * f) >> 8)) * 257 >> 16 for a frame sample f. For an 8-bit alpha A
// (a = A / 255) and an 8-bit value m this is exactly (A * m + (255 - A) * f + 127) / 255; a scaled
// mark keeps the fractions of its averaged alpha and colour instead of rounding them to 8 bits.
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

// dst[j] = blendSample(mark[j], frameWeight[j], dst[j]) for `count` samples, with the widest
// vectors the CPU has.
ZEVCAM_HIDDEN void blendRow(uint8_t* dst, const uint16_t* mark, const uint16_t* frameWeight,
                            size_t count);

// The same with the vectors every CPU of the architecture has (SSE2, NEON), or the plain loop.
ZEVCAM_HIDDEN void blendRowBaseline(uint8_t* dst, const uint16_t* mark, const uint16_t* frameWeight,
                                    size_t count);

// The rows of a region: row i from dst + i * `dstPitch`, the weights packed, `count` per row.
using BlendRegion = void (*)(uint8_t* dst, int64_t dstPitch, const uint16_t* mark,
                             const uint16_t* frameWeight, size_t count, int64_t rows);

// The region blend with the widest vectors the CPU has.
ZEVCAM_HIDDEN BlendRegion blendRegion();

}  // namespace watermark
