// The aarch64 versions of the text marks' row kernels (text_row.h), in NEON, which every aarch64
// CPU has.

#include <cstddef>
#include <cstdint>

#include "text/text_row.h"

#if defined(ZEVCAM_ROW_NEON)
#include <arm_neon.h>

namespace watermark::text {

namespace {

// c * 128 + c / 2 in each lane.
inline int16x8_t weight8(uint8x8_t c) {
    const uint16x8_t w = vmovl_u8(c);
    return vreinterpretq_s16_u16(vaddq_u16(vshlq_n_u16(w, 7), vshrq_n_u16(w, 1)));
}

}  // namespace

// vqrdmulhq_s16 is (2 d t + 32768) >> 16, that is (d * t + 16384) >> 15 (t < 32768: it never
// saturates).
void textPixelsRow_NEON(const TextComposite& k, const uint8_t* fill, const uint8_t* outline,
                        const ColourPixelsOut& out, size_t width) {
    const int16x8_t zero = vdupq_n_s16(0);
    const int16x8_t one = vdupq_n_s16(static_cast<int16_t>(kCompositeOne));
    const uint16x8_t bias = vdupq_n_u16(static_cast<uint16_t>(kBlendBias));
    const uint16x8_t scale = vdupq_n_u16(static_cast<uint16_t>(kBlendFrameScale));
    int16x8_t base[kChannels], baseSlope[kChannels], fills[kChannels], fillSlope[kChannels];
    int16x8_t clear[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
        base[ch] = vdupq_n_s16(k.base[ch]);
        baseSlope[ch] = vdupq_n_s16(k.baseSlope[ch]);
        fills[ch] = vdupq_n_s16(k.fill[ch]);
        fillSlope[ch] = vdupq_n_s16(k.fillSlope[ch]);
        clear[ch] = vmaxq_s16(vminq_s16(base[ch], one), zero);
    }
    for (size_t x = 0; x < width; x += 8) {
        // The last block overlaps the one before it: the same samples, the same outputs.
        if (x + 8 > width) x = width - 8;
        const uint8x8_t f8 = vld1_u8(fill + x);
        const uint8x8_t o8 = vld1_u8(outline + x);
        int16x8_t c[kChannels];
        if (vget_lane_u64(vreinterpret_u64_u8(vorr_u8(f8, o8)), 0) == 0) {
            // Outside every glyph and outline (most of a line): the corner itself.
            for (int ch = 0; ch < kChannels; ++ch) c[ch] = clear[ch];
        } else {
            const int16x8_t tf = weight8(f8);
            const int16x8_t to = weight8(o8);
            for (int ch = 0; ch < kChannels; ++ch) {
                const int16x8_t p0 = vaddq_s16(base[ch], vqrdmulhq_s16(baseSlope[ch], to));
                const int16x8_t d = vaddq_s16(fills[ch], vqrdmulhq_s16(fillSlope[ch], to));
                const int16x8_t v = vaddq_s16(p0, vqrdmulhq_s16(d, tf));
                c[ch] = vmaxq_s16(vminq_s16(v, one), zero);
            }
        }
        auto lanes = [](int16x8_t v) { return vreinterpretq_u16_s16(v); };
        vst1q_u16(out.mark + x, vaddq_u16(vshlq_n_u16(lanes(c[kChannelY]), 2), bias));
        vst1q_u16(out.frame + x, vsubq_u16(scale, vshlq_n_u16(lanes(c[kChannelAlpha]), 2)));
        vst1q_u16(out.alpha + x, vshlq_n_u16(lanes(c[kChannelAlpha]), 1));
        vst1q_u16(out.u + x, vshlq_n_u16(lanes(c[kChannelU]), 1));
        vst1q_u16(out.v + x, vshlq_n_u16(lanes(c[kChannelV]), 1));
    }
}

void addCoverageRow_NEON(uint8_t* dst, const uint8_t* src, size_t width) {
    // The last block, overlapping the one before it, is added to the row as it was and stored
    // last, so that no sample is added twice.
    const size_t at = width - 16;
    const uint8x16_t last = vqaddq_u8(vld1q_u8(dst + at), vld1q_u8(src + at));
    for (size_t x = 0; x + 16 <= width; x += 16) {
        vst1q_u8(dst + x, vqaddq_u8(vld1q_u8(dst + x), vld1q_u8(src + x)));
    }
    vst1q_u8(dst + at, last);
}

void mergePairsRow_NEON(const uint16_t* first, const uint16_t* second, uint16_t* pairs,
                        size_t width) {
    for (size_t x = 0; x < width; x += 8) {
        // The last block overlaps the one before it: the same pairs again.
        if (x + 8 > width) x = width - 8;
        const uint16x8x2_t pair{{vld1q_u16(first + x), vld1q_u16(second + x)}};
        vst2q_u16(pairs + 2 * x, pair);  // a macro in some compilers' arm_neon.h
    }
}

}  // namespace watermark::text

#endif  // ZEVCAM_ROW_NEON
