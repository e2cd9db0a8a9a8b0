// The C versions of the row kernels (row.h): the reference every vector version is tested
// against, and what a target without one runs. Also the choice of kernels by CPU flags.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <libyuv/cpu_id.h>

#include "internal/watermark/row.h"

namespace watermark {

namespace {

// High half of a 16 by 16 bit product, rounded down. Both operands have to be below 65536 for the
// product to fit: 65535 * 65535 is still under 2^32. For example, mulhi(65280, 32768) is 32640.
inline uint32_t mulhi(uint32_t a, uint32_t b) {
    return (a * b) >> 16;
}

// Rounds a half up: average(3, 4) is 4. Averaging averages rounds at each stage, so a vector
// version has to keep the same order, vertical first and then horizontal, to give equal results.
inline uint32_t average(uint32_t x, uint32_t y) {
    return (x + y + 1) >> 1;
}

}  // namespace

// Reads dst as well as writing it, so running it twice over a sample applies the mark twice.
void blendRow_C(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    for (size_t j = 0; j < width; ++j) dst[j] = blendSample(mark[j], frame[j], dst[j]);
}

// frame[j] is shared by the U and the V of pair j, while each has its own mark value.
void blendUVRow_C(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    for (size_t j = 0; j < width; ++j) {
        dst[2 * j] = blendSample(mark[2 * j], frame[j], dst[2 * j]);
        dst[2 * j + 1] = blendSample(mark[2 * j + 1], frame[j], dst[2 * j + 1]);
    }
}

void copyKeyedRow_C(uint8_t* dst, const uint8_t* src, size_t width) {
    for (size_t j = 0; j < width; ++j) {
        if (!isTransparentLuma(src[j])) dst[j] = src[j];
    }
}

void copyKeyedRows_C(const KeyedRows& r) {
    copyKeyedRowsWith(r, copyKeyedRow_C);
}

// Each floor loses under one unit of 1/255 of a sample, far below what the blend keeps: a luma
// sample's weights are mark = A * Y' + kBlendBias (A * Y' to within a few units) and
// frame = 256 * (255 - A), exactly the blend of an 8-bit alpha.
void colourPixelsRow_C(const FixedConversion& k, const uint8_t* rgba, const ColourPixelsOut& out,
                       size_t width) {
    for (size_t x = 0; x < width; ++x) {
        const uint8_t* p = rgba + 4 * x;
        // Scaling by 256 makes mulhi(r8, k.yr) the floor of R * yr / 256, and 255 << 8 is 65280,
        // still within 16 bits.
        const uint32_t r8 = uint32_t{p[0]} << 8;
        const uint32_t g8 = uint32_t{p[1]} << 8;
        const uint32_t b8 = uint32_t{p[2]} << 8;
        const uint32_t a8 = uint32_t{p[3]} << 8;
        const uint32_t y = k.yOffset + mulhi(r8, k.yr) + mulhi(g8, k.yg) + mulhi(b8, k.yb);
        // Only the upper end is clamped. The arithmetic is unsigned, so the conversion's offset
        // has to outweigh the subtracted terms: a negative result would wrap to a huge value and
        // come out as the maximum.
        const uint32_t u = std::min(k.uOffset + mulhi(b8, k.ub) - mulhi(r8, k.ur) - mulhi(g8, k.ug),
                                    kMaxSample256);
        const uint32_t v = std::min(k.vOffset + mulhi(r8, k.vr) - mulhi(g8, k.vg) - mulhi(b8, k.vb),
                                    kMaxSample256);
        // With A = 255 and Y' = 235, a8 is 65280 and y is 60160, and mulhi gives 59925, which is
        // 255 * 235.
        out.mark[x] = static_cast<uint16_t>(mulhi(a8, y) + kBlendBias);
        out.frame[x] = static_cast<uint16_t>(kBlendFrameScale - a8);
        out.alpha[x] = p[3];
        // Chroma is stored without kBlendBias, because colourBlocksRow_C adds it once after
        // averaging.
        out.u[x] = static_cast<uint16_t>(mulhi(a8, u));
        out.v[x] = static_cast<uint16_t>(mulhi(a8, v));
    }
}

void colourBlocksRow_C(const ColourBlocksIn& in, uint32_t rows, const ColourBlocksOut& out,
                       size_t width) {
    const uint32_t samples = 2 * rows;
    const uint32_t full = 255 * samples;
    // The shift brings the sum of either 2 or 4 alphas to one scale: 510 << 7 and 1020 << 6 are
    // both 65280. With four alphas of 128, (1020 - 512) << 6 is 32512, or 256 * 127.
    const uint32_t frameShift = rows == 2 ? 6 : 7;  // 256 / samples
    uint16_t* marks[2] = {out.u, out.v};
    // Alpha, channel 0, is summed so that no precision is lost, while chroma is averaged to stay
    // within 16 bits. in.bottom is read only when rows is 2.
    auto vertical = [&](int ch, size_t i) -> uint32_t {
        return rows == 1 ? in.top[ch][i]
               : ch == 0 ? in.top[ch][i] + in.bottom[ch][i]
                         : average(in.top[ch][i], in.bottom[ch][i]);
    };
    for (size_t b = 0; b < width; ++b) {
        const uint32_t alpha = vertical(0, 2 * b) + vertical(0, 2 * b + 1);
        out.frame[b] = static_cast<uint16_t>((full - alpha) << frameShift);
        for (int ch = 1; ch < 3; ++ch) {
            marks[ch - 1][b] = static_cast<uint16_t>(
                average(vertical(ch, 2 * b), vertical(ch, 2 * b + 1)) + kBlendBias);
        }
    }
}

void premultiplyRow_C(const uint8_t* rgba, uint16_t* dst, size_t width) {
    for (size_t x = 0; x < width; ++x) {
        const uint8_t* p = rgba + 4 * x;
        const uint32_t a = p[3];
        uint16_t* out = dst + kPixelValues * x;
        // Halving keeps the product within a signed 16-bit value: 255 * 255 >> 1 is 32512. Alpha
        // gets the matching scale, 255 << 7 being 32640.
        for (size_t c = 0; c < 3; ++c) out[c] = static_cast<uint16_t>((a * p[c]) >> 1);
        out[3] = static_cast<uint16_t>(a << 7);
    }
}

// Output pixel j is a weighted sum of taps neighbouring source pixels starting at first[j], so the
// source has to hold pixels up to first[j] + taps - 1.
void resampleRow_C(const uint16_t* src, const uint32_t* first, const int16_t* weights, size_t taps,
                   uint16_t* dst, size_t width) {
    for (size_t j = 0; j < width; ++j) {
        const uint16_t* from = src + kPixelValues * first[j];
        const int16_t* w = weights + j * taps;
        for (size_t c = 0; c < kPixelValues; ++c) {
            // Starting at half a unit makes the final shift round to nearest instead of down.
            int32_t sum = kTapUnit / 2;
            for (size_t t = 0; t < taps; ++t) sum += w[t] * int32_t{from[kPixelValues * t + c]};
            dst[kPixelValues * j + c] = static_cast<uint16_t>(sum >> kTapShift);
        }
    }
}

// One set of weights serves the whole range, as every value in an output row mixes the same source
// rows. dst is indexed by j from at, not from 0.
void resampleColumns_C(const uint16_t* const* rows, const int16_t* weights, size_t taps, size_t at,
                       uint16_t* dst, size_t width) {
    for (size_t j = at; j < at + width; ++j) {
        int32_t sum = kTapUnit / 2;
        for (size_t t = 0; t < taps; ++t) sum += weights[t] * int32_t{rows[t][j]};
        dst[j] = static_cast<uint16_t>(sum >> kTapShift);
    }
}

// Does the work of premultiplyRow_C and resampleColumns_C in one pass, without storing the
// premultiplied rows. The >> 1 and << 7 have to stay the same as there for the two routes to give
// equal values.
void premultiplyColumns_C(const uint8_t* const* rgbaRows, const int16_t* weights, size_t taps,
                          size_t at, uint16_t* dst, size_t width) {
    for (size_t x = at; x < at + width; ++x) {
        int32_t sum[kPixelValues] = {kTapUnit / 2, kTapUnit / 2, kTapUnit / 2, kTapUnit / 2};
        for (size_t t = 0; t < taps; ++t) {
            const uint8_t* p = rgbaRows[t] + 4 * x;
            const uint32_t a = p[3];
            for (size_t c = 0; c < 3; ++c) {
                sum[c] += weights[t] * static_cast<int32_t>((a * p[c]) >> 1);
            }
            sum[3] += weights[t] * static_cast<int32_t>(a << 7);
        }
        for (size_t c = 0; c < kPixelValues; ++c) {
            dst[kPixelValues * x + c] = static_cast<uint16_t>(sum[c] >> kTapShift);
        }
    }
}

// A placed pixel's values doubled are A * R, A * G, A * B and 256 A, and the conversion of
// colourPixelsRow_C with these in place of R << 8 etc. gives A * Y', A * U' and A * V'; the offset
// takes its share from the alpha. Chroma below 0 (a floor under 0.5 / 255) is 0.
void placedPixelsRow_C(const FixedConversion& k, const uint16_t* pixels, const ColourPixelsOut& out,
                       size_t width) {
    auto difference = [](uint32_t plus, uint32_t minus) { return plus > minus ? plus - minus : 0; };
    for (size_t x = 0; x < width; ++x) {
        const uint16_t* p = pixels + kPixelValues * x;
        const uint32_t r = 2 * uint32_t{p[0]};
        const uint32_t g = 2 * uint32_t{p[1]};
        const uint32_t b = 2 * uint32_t{p[2]};
        const uint32_t a = 2 * uint32_t{p[3]};
        // For full alpha a is 65280, and taking off 255 leaves 65025 = 255 * 255. Premultiplied
        // chroma cannot exceed this, so rounding in the resampling is cut off here.
        const uint32_t cap = a - (a >> 8);  // 255 A
        const uint32_t y = mulhi(a, k.yOffset) + mulhi(r, k.yr) + mulhi(g, k.yg) + mulhi(b, k.yb);
        const uint32_t u = std::min(
            difference(mulhi(a, k.uOffset) + mulhi(b, k.ub), mulhi(r, k.ur) + mulhi(g, k.ug)), cap);
        const uint32_t v = std::min(
            difference(mulhi(a, k.vOffset) + mulhi(r, k.vr), mulhi(g, k.vg) + mulhi(b, k.vb)), cap);
        out.mark[x] = static_cast<uint16_t>(y + kBlendBias);
        out.frame[x] = static_cast<uint16_t>(kBlendFrameScale - a);
        // This alpha keeps the scale of 128 per unit, unlike the plain 8-bit one of
        // colourPixelsRow_C, so the output belongs with placedBlocksRow_C and not with
        // colourBlocksRow_C.
        out.alpha[x] = p[3];
        // Halved, 65025 becomes 32512; placedBlocksRow_C doubles the chroma again after averaging.
        out.u[x] = static_cast<uint16_t>(u >> 1);
        out.v[x] = static_cast<uint16_t>(v >> 1);
    }
}

void placedBlocksRow_C(const ColourBlocksIn& in, uint32_t rows, const ColourBlocksOut& out,
                       size_t width) {
    auto vertical = [&](int ch, size_t i) -> uint32_t {
        return rows == 1 ? in.top[ch][i] : average(in.top[ch][i], in.bottom[ch][i]);
    };
    for (size_t b = 0; b < width; ++b) {
        const uint32_t alpha = average(vertical(0, 2 * b), vertical(0, 2 * b + 1));
        // Alpha is averaged here, not summed, so the same doubling fits one row and two. Four
        // alphas of 32640 average to 32640, which doubles to 65280.
        out.frame[b] = static_cast<uint16_t>(kBlendFrameScale - 2 * alpha);
        out.u[b] = static_cast<uint16_t>(2 * average(vertical(1, 2 * b), vertical(1, 2 * b + 1)) +
                                         kBlendBias);
        out.v[b] = static_cast<uint16_t>(2 * average(vertical(2, 2 * b), vertical(2, 2 * b + 1)) +
                                         kBlendBias);
    }
}

RowKernels referenceRowKernels() {
    RowKernels k{};
    k.blend = blendRow_C;
    k.blendUV = blendUVRow_C;
    k.copyKeyed = copyKeyedRow_C;
    k.colourPixels = colourPixelsRow_C;
    k.colourBlocks = colourBlocksRow_C;
    k.premultiply = premultiplyRow_C;
    k.resampleRow = resampleRow_C;
    k.resampleColumns = resampleColumns_C;
    k.premultiplyColumns = premultiplyColumns_C;
    k.placedPixels = placedPixelsRow_C;
    k.placedBlocks = placedBlocksRow_C;
    k.copyKeyedRows = copyKeyedRows_C;
    return k;
}

// Picks by build target alone and does not ask the CPU, so the caller has to know that the
// instruction set is present; rowKernels tests the flag first.
RowKernels baselineRowKernels() {
    RowKernels k{};
#if defined(ZEVCAM_ROW_X86)
    k.blend = blendRow_Any_SSE2;
    k.blendUV = blendUVRow_Any_SSE2;
    k.copyKeyed = copyKeyedRow_Any_SSE2;
    k.colourPixels = colourPixelsRow_Any_SSE2;
    k.colourBlocks = colourBlocksRow_Any_SSE2;
    k.premultiply = premultiplyRow_Any_SSE2;
    k.resampleRow = resampleRow_Any_SSE2;
    k.resampleColumns = resampleColumns_Any_SSE2;
    k.premultiplyColumns = premultiplyColumns_Any_SSE2;
    k.placedPixels = placedPixelsRow_Any_SSE2;
    k.placedBlocks = placedBlocksRow_Any_SSE2;
    k.copyKeyedRows = copyKeyedRows_SSE2;
#elif defined(ZEVCAM_ROW_NEON)
    k.blend = blendRow_Any_NEON;
    k.blendUV = blendUVRow_Any_NEON;
    k.copyKeyed = copyKeyedRow_Any_NEON;
    k.colourPixels = colourPixelsRow_Any_NEON;
    k.colourBlocks = colourBlocksRow_Any_NEON;
    k.premultiply = premultiplyRow_Any_NEON;
    k.resampleRow = resampleRow_Any_NEON;
    k.resampleColumns = resampleColumns_Any_NEON;
    k.premultiplyColumns = premultiplyColumns_Any_NEON;
    k.placedPixels = placedPixelsRow_Any_NEON;
    k.placedBlocks = placedBlocksRow_Any_NEON;
    k.copyKeyedRows = copyKeyedRows_NEON;
#else
    k = referenceRowKernels();
#endif
    return k;
}

// Starts from the C versions and replaces entries as CPU flags allow, so a step without a wider
// version keeps the best one set before it.
RowKernels rowKernels() {
    RowKernels k = referenceRowKernels();
#if defined(ZEVCAM_ROW_X86)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasSSE2)) k = baselineRowKernels();
    if (libyuv::TestCpuFlag(libyuv::kCpuHasAVX2)) {
        // colourBlocks is not replaced in this group and stays as the step above left it.
        k.blend = blendRow_Any_AVX2;
        k.blendUV = blendUVRow_Any_AVX2;
        k.copyKeyed = copyKeyedRow_Any_AVX2;
        k.copyKeyedRows = copyKeyedRows_AVX2;
        k.colourPixels = colourPixelsRow_Any_AVX2;
        k.resampleColumns = resampleColumns_Any_AVX2;
        k.premultiplyColumns = premultiplyColumns_Any_AVX2;
        k.premultiply = premultiplyRow_Any_AVX2;
        k.resampleRow = resampleRow_Any_AVX2;
        k.placedPixels = placedPixelsRow_Any_AVX2;
        k.placedBlocks = placedBlocksRow_Any_AVX2;
        // The resampling of scaled marks, where a row is long enough for 512-bit vectors.
        if (libyuv::TestCpuFlag(libyuv::kCpuHasAVX512BW)) {
            // Nested under the AVX2 test because these wrappers hand rows shorter than a block to
            // the AVX2 ones.
            k.premultiplyColumns = premultiplyColumns_Any_AVX512BW;
            k.resampleRow = resampleRow_Any_AVX512BW;
            k.resampleColumns = resampleColumns_Any_AVX512BW;
            k.placedPixels = placedPixelsRow_Any_AVX512BW;
        }
    }
#elif defined(ZEVCAM_ROW_NEON)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasNEON)) k = baselineRowKernels();
#endif
    return k;
}

}  // namespace watermark
