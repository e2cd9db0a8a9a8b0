// The C versions of the text marks' row kernels (text_row.h), and the choice of kernels.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <libyuv/cpu_id.h>

#include "text/text_row.h"

namespace watermark::text {

// The reference arithmetic that the vector versions follow lane by lane, here in 32 bits; a change
// to rounding or clamping has to be made in all of them.
void textPixelsRow_C(const TextComposite& k, const uint8_t* fill, const uint8_t* outline,
                     const ColourPixelsOut& out, size_t width) {
    for (size_t x = 0; x < width; ++x) {
        const int32_t tf = interpolationWeight(fill[x]);
        const int32_t to = interpolationWeight(outline[x]);
        int32_t c[kChannels];
        for (int ch = 0; ch < kChannels; ++ch) {
            // With o fixed, a channel is a line in f: p0 is its value at f = 0 and d its rise up
            // to f = 255. There tf is 255 * 128 + 127 = 32767, and a d of 16320 gives (16320 *
            // 32767 + 16384) >> 15 = 16320, the whole rise.
            const int32_t p0 = k.base[ch] + scaleRounded(k.baseSlope[ch], to);
            const int32_t d = k.fill[ch] + scaleRounded(k.fillSlope[ch], to);
            // Rounded steps can overshoot between corners; without the clamp an alpha above 16320
            // would make the frame weight below wrap around in uint16_t.
            c[ch] = std::clamp(p0 + scaleRounded(d, tf), 0, kCompositeOne);
        }
        out.mark[x] = static_cast<uint16_t>(4 * c[kChannelY] + kBlendBias);
        out.frame[x] = static_cast<uint16_t>(kBlendFrameScale - 4 * c[kChannelAlpha]);
        out.alpha[x] = static_cast<uint16_t>(2 * c[kChannelAlpha]);
        out.u[x] = static_cast<uint16_t>(2 * c[kChannelU]);
        out.v[x] = static_cast<uint16_t>(2 * c[kChannelV]);
    }
}

void addCoverageRow_C(uint8_t* dst, const uint8_t* src, size_t width) {
    for (size_t x = 0; x < width; ++x) {
        // Capped before narrowing: 200 + 100 gives 255, where a plain uint8_t sum would wrap to
        // 44.
        dst[x] = static_cast<uint8_t>(std::min(unsigned{dst[x]} + src[x], 255u));
    }
}

// pairs needs room for 2 * width values.
void mergePairsRow_C(const uint16_t* first, const uint16_t* second, uint16_t* pairs, size_t width) {
    for (size_t x = 0; x < width; ++x) {
        pairs[2 * x] = first[x];
        pairs[2 * x + 1] = second[x];
    }
}

TextRowKernels referenceTextRowKernels() {
    return TextRowKernels{textPixelsRow_C, addCoverageRow_C, mergePairsRow_C};
}

TextRowKernels baselineTextRowKernels() {
#if defined(ZEVCAM_ROW_X86)
    return TextRowKernels{textPixelsRow_Any_SSE2, addCoverageRow_Any_SSE2, mergePairsRow_Any_SSE2};
#elif defined(ZEVCAM_ROW_NEON)
    return TextRowKernels{textPixelsRow_Any_NEON, addCoverageRow_Any_NEON, mergePairsRow_Any_NEON};
#else
    return referenceTextRowKernels();
#endif
}

TextRowKernels textRowKernels() {
    TextRowKernels k = referenceTextRowKernels();
#if defined(ZEVCAM_ROW_X86)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasSSE2)) k = baselineTextRowKernels();
    // Has to follow the SSE2 line, which replaces all three kernels and would undo this one.
    if (libyuv::TestCpuFlag(libyuv::kCpuHasAVX2)) k.textPixels = textPixelsRow_Any_AVX2;
#elif defined(ZEVCAM_ROW_NEON)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasNEON)) k = baselineTextRowKernels();
#endif
    return k;
}

}  // namespace watermark::text
