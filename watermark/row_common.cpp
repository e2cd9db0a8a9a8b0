// The C versions of the row kernels (row.h): the reference every vector version is tested
// against, and what a target without one runs. Also the choice of kernels by CPU flags.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <libyuv/cpu_id.h>

#include "internal/watermark/row.h"

namespace watermark {

namespace {

inline uint32_t mulhi(uint32_t a, uint32_t b) {
    return (a * b) >> 16;
}

inline uint32_t average(uint32_t x, uint32_t y) {
    return (x + y + 1) >> 1;
}

}  // namespace

void blendRow_C(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    for (size_t j = 0; j < width; ++j) dst[j] = blendSample(mark[j], frame[j], dst[j]);
}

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

// Each floor loses under one unit of 1/255 of a sample, far below what the blend keeps: a luma
// sample's weights are mark = A * Y' + kBlendBias (A * Y' to within a few units) and
// frame = 256 * (255 - A), exactly the blend of an 8-bit alpha.
void colourPixelsRow_C(const FixedConversion& k, const uint8_t* rgba, const ColourPixelsOut& out,
                       size_t width) {
    for (size_t x = 0; x < width; ++x) {
        const uint8_t* p = rgba + 4 * x;
        const uint32_t r8 = uint32_t{p[0]} << 8;
        const uint32_t g8 = uint32_t{p[1]} << 8;
        const uint32_t b8 = uint32_t{p[2]} << 8;
        const uint32_t a8 = uint32_t{p[3]} << 8;
        const uint32_t y = k.yOffset + mulhi(r8, k.yr) + mulhi(g8, k.yg) + mulhi(b8, k.yb);
        const uint32_t u = std::min(k.uOffset + mulhi(b8, k.ub) - mulhi(r8, k.ur) - mulhi(g8, k.ug),
                                    kMaxSample256);
        const uint32_t v = std::min(k.vOffset + mulhi(r8, k.vr) - mulhi(g8, k.vg) - mulhi(b8, k.vb),
                                    kMaxSample256);
        out.mark[x] = static_cast<uint16_t>(mulhi(a8, y) + kBlendBias);
        out.frame[x] = static_cast<uint16_t>(kBlendFrameScale - a8);
        out.alpha[x] = p[3];
        out.u[x] = static_cast<uint16_t>(mulhi(a8, u));
        out.v[x] = static_cast<uint16_t>(mulhi(a8, v));
    }
}

void colourBlocksRow_C(const ColourBlocksIn& in, uint32_t rows, const ColourBlocksOut& out,
                       size_t width) {
    const uint32_t samples = 2 * rows;
    const uint32_t full = 255 * samples;
    const uint32_t frameShift = rows == 2 ? 6 : 7;  // 256 / samples
    uint16_t* marks[2] = {out.u, out.v};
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

RowKernels referenceRowKernels() {
    return RowKernels{blendRow_C, blendUVRow_C, copyKeyedRow_C, colourPixelsRow_C,
                      colourBlocksRow_C};
}

RowKernels baselineRowKernels() {
#if defined(ZEVCAM_ROW_X86)
    return RowKernels{blendRow_Any_SSE2, blendUVRow_Any_SSE2, copyKeyedRow_Any_SSE2,
                      colourPixelsRow_Any_SSE2, colourBlocksRow_Any_SSE2};
#elif defined(ZEVCAM_ROW_NEON)
    return RowKernels{blendRow_Any_NEON, blendUVRow_Any_NEON, copyKeyedRow_Any_NEON,
                      colourPixelsRow_Any_NEON, colourBlocksRow_Any_NEON};
#else
    return referenceRowKernels();
#endif
}

RowKernels rowKernels() {
    RowKernels k = referenceRowKernels();
#if defined(ZEVCAM_ROW_X86)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasSSE2)) k = baselineRowKernels();
    if (libyuv::TestCpuFlag(libyuv::kCpuHasAVX2)) {
        k.blend = blendRow_Any_AVX2;
        k.blendUV = blendUVRow_Any_AVX2;
        k.copyKeyed = copyKeyedRow_Any_AVX2;
        k.colourPixels = colourPixelsRow_Any_AVX2;
    }
#elif defined(ZEVCAM_ROW_NEON)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasNEON)) k = baselineRowKernels();
#endif
    return k;
}

}  // namespace watermark
