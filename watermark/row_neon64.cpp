// The aarch64 versions of the row kernels (row.h), in NEON, which every aarch64 CPU has.

#include <cstddef>
#include <cstdint>

#include "internal/watermark/row.h"

#if defined(ZEVCAM_ROW_NEON)
#include <arm_neon.h>

namespace watermark {

namespace {

// The vector key test: 0, 16 and 128 are the values with no bit of 0x6f set, apart from 144.
// NEON tests bits directly, so it works with the opaque mask, the key's complement.
constexpr uint8_t kNonKeyBits = 0x6f;
// Besides 0, 16 and 128, the one other byte that avoids every bit of 0x6f is 16 + 128 = 144, so a
// bit test alone would take it for a key.
constexpr uint8_t kKeyLookalike = 144;

// Runs at compile time over all 256 byte values, so a change to isTransparentLuma that the bit
// test no longer matches stops the build instead of letting vector and scalar rows differ.
constexpr bool keyTestMatchesKeys() {
    for (int v = 0; v < 256; ++v) {
        const bool key = isTransparentLuma(static_cast<uint8_t>(v));
        if (key != ((v & kNonKeyBits) == 0 && v != kKeyLookalike)) return false;
    }
    return true;
}
static_assert(keyTestMatchesKeys(), "the vector key test must match the transparent keys");

// Gives 0xff in each byte to copy and 0 in each transparent one. 17 (0x11) shares bit 0 with 0x6f
// and is opaque; 16 (0x10) shares none and is transparent; 144 shares none either, but the
// equality test makes it opaque.
inline uint8x16_t opaqueMask(uint8x16_t v) {
    return vorrq_u8(vtstq_u8(v, vdupq_n_u8(kNonKeyBits)), vceqq_u8(v, vdupq_n_u8(kKeyLookalike)));
}

// (a * b) >> 16 for each lane.
inline uint16x8_t mulhi(uint16x8_t a, uint16x8_t b) {
    // The products need 32 bits, so each half is widened on its own. Seen as 16-bit lanes, the odd
    // ones are the products' high halves, which vuzp2q gathers in order.
    const uint32x4_t lo = vmull_u16(vget_low_u16(a), vget_low_u16(b));
    const uint32x4_t hi = vmull_high_u16(a, b);
    return vuzp2q_u16(vreinterpretq_u16_u32(lo), vreinterpretq_u16_u32(hi));
}

// Eight samples: the high halves of weight * (f << 8), then the division as in the scalar form,
// x * 257 >> 16 being (x + (x >> 8)) >> 8 for the sums a blend makes.
inline uint8x8_t blend8(uint8x8_t f, uint16x8_t mark, uint16x8_t frame) {
    const uint16x8_t x = vaddq_u16(mark, mulhi(frame, vshll_n_u8(f, 8)));
    // The sum must not exceed 65280, because the addition wraps at 16 bits: 65280 + 255 = 65535
    // gives 255, while 65281 would wrap to 0. In mid-range, 32768 + 128 = 32896 gives 128.
    return vshrn_n_u16(vsraq_n_u16(x, x, 8), 8);
}

}  // namespace

// Works in whole blocks of 16 with no tail: for a width that is not a multiple of 16, the last
// block would read and write past it in dst and read past it in mark and frame.
void blendRow_NEON(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    for (size_t j = 0; j < width; j += 16) {
        const uint8x16_t f = vld1q_u8(dst + j);
        vst1q_u8(dst + j,
                 vcombine_u8(
                     blend8(vget_low_u8(f), vld1q_u16(mark + j), vld1q_u16(frame + j)),
                     blend8(vget_high_u8(f), vld1q_u16(mark + j + 8), vld1q_u16(frame + j + 8))));
    }
}

// Here width counts UV pairs, so a block of 8 covers 16 bytes of dst and 16 marks but 8 frame
// weights. Zipping w with itself gives w0 w0 w1 w1 and so on, one weight for both bytes of a pair.
void blendUVRow_NEON(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    for (size_t j = 0; j < width; j += 8) {
        const uint8x16_t f = vld1q_u8(dst + 2 * j);
        const uint16x8_t w = vld1q_u16(frame + j);
        vst1q_u8(
            dst + 2 * j,
            vcombine_u8(blend8(vget_low_u8(f), vld1q_u16(mark + 2 * j), vzip1q_u16(w, w)),
                        blend8(vget_high_u8(f), vld1q_u16(mark + 2 * j + 8), vzip2q_u16(w, w))));
    }
}

namespace {

// Two blocks behind one branch where it can, as the SSE2 version.
inline void keyedSpan16(uint8_t* dst, const uint8_t* src, size_t width) {
    size_t j = 0;
    for (; j + 32 <= width; j += 32) {
        const uint8x16_t v0 = vld1q_u8(src + j);
        const uint8x16_t v1 = vld1q_u8(src + j + 16);
        const uint8x16_t o0 = opaqueMask(v0);
        const uint8x16_t o1 = opaqueMask(v1);
        // The largest mask byte is 0 when no sample in either block is opaque, and then dst is
        // neither read nor written.
        if (vmaxvq_u8(vorrq_u8(o0, o1)) == 0) continue;  // all transparent
        // The mask chooses bit by bit: v where it is set, and the byte already in dst where it is
        // clear.
        vst1q_u8(dst + j, vbslq_u8(o0, v0, vld1q_u8(dst + j)));
        vst1q_u8(dst + j + 16, vbslq_u8(o1, v1, vld1q_u8(dst + j + 16)));
    }
    auto block = [&](size_t at) {
        const uint8x16_t v = vld1q_u8(src + at);
        const uint8x16_t opaque = opaqueMask(v);
        if (vmaxvq_u8(opaque) != 0) vst1q_u8(dst + at, vbslq_u8(opaque, v, vld1q_u8(dst + at)));
    };
    // Fewer than 32 samples remain, so at most one whole block fits before the overlapping one.
    // For width 52 the loop does 0-31, this block 32-47 and the last one 36-51.
    if (j + 16 <= width) {
        block(j);
        j += 16;
    }
    // The rest as the row's last block, over samples already done: a second copy changes nothing.
    if (j < width) block(width - 16);
}

}  // namespace

// Width must be at least 16 (or 0), since the overlapping last block starts at width - 16, which
// would wrap for a shorter row.
void copyKeyedRow_NEON(uint8_t* dst, const uint8_t* src, size_t width) {
    keyedSpan16(dst, src, width);
}

void copyKeyedRows_NEON(const KeyedRows& r) {
    copyKeyedRowsWith(r, [](uint8_t* dst, const uint8_t* src, size_t width) {
        // Spans differ in length from row to row, and those under 16 samples cannot hold the
        // overlapping last block, so they take the _Any_ version.
        if (width >= 16) return keyedSpan16(dst, src, width);
        copyKeyedRow_Any_NEON(dst, src, width);
    });
}

void colourPixelsRow_NEON(const FixedConversion& k, const uint8_t* rgba, const ColourPixelsOut& out,
                          size_t width) {
    const uint16x8_t cap = vdupq_n_u16(static_cast<uint16_t>(kMaxSample256));
    // With the channel in the high byte, the high half of the product is channel * coefficient /
    // 256, which leaves the sums below in 16-bit lanes at 256 times the sample scale.
    auto term = [](uint16x8_t c8, uint16_t coefficient) {
        return mulhi(c8, vdupq_n_u16(coefficient));
    };
    for (size_t x = 0; x < width; x += 8) {
        const uint8x8x4_t p = vld4_u8(rgba + 4 * x);
        const uint16x8_t r8 = vshll_n_u8(p.val[0], 8);
        const uint16x8_t g8 = vshll_n_u8(p.val[1], 8);
        const uint16x8_t b8 = vshll_n_u8(p.val[2], 8);
        const uint16x8_t a8 = vshll_n_u8(p.val[3], 8);
        const uint16x8_t y = vaddq_u16(vaddq_u16(vdupq_n_u16(k.yOffset), term(r8, k.yr)),
                                       vaddq_u16(term(g8, k.yg), term(b8, k.yb)));
        vst1q_u16(out.mark + x,
                  vaddq_u16(mulhi(a8, y), vdupq_n_u16(static_cast<uint16_t>(kBlendBias))));
        // a8 is alpha * 256, so the frame's weight falls from kBlendFrameScale at alpha 0 to 65280
        // less at alpha 255.
        vst1q_u16(out.frame + x,
                  vsubq_u16(vdupq_n_u16(static_cast<uint16_t>(kBlendFrameScale)), a8));
        // Alpha is kept as plain 0-255, the scale on which colourBlocksRow_NEON bases its full sum
        // of 255 per sample.
        vst1q_u16(out.alpha + x, vmovl_u8(p.val[3]));
        const uint16x8_t cu = vsubq_u16(vaddq_u16(vdupq_n_u16(k.uOffset), term(b8, k.ub)),
                                        vaddq_u16(term(r8, k.ur), term(g8, k.ug)));
        // The cap comes before the multiplication by alpha, while chroma is still at full scale.
        // placedPixelsRow_NEON starts from premultiplied values and so needs a cap that follows
        // alpha.
        vst1q_u16(out.u + x, mulhi(a8, vminq_u16(cu, cap)));
        const uint16x8_t cv = vsubq_u16(vaddq_u16(vdupq_n_u16(k.vOffset), term(r8, k.vr)),
                                        vaddq_u16(term(g8, k.vg), term(b8, k.vb)));
        vst1q_u16(out.v + x, mulhi(a8, vminq_u16(cv, cap)));
    }
}

// Turns two-sample-wide blocks, one or two rows high, into one frame weight and one U and V mark
// each. With rows equal to 1, in.bottom is not read.
void colourBlocksRow_NEON(const ColourBlocksIn& in, uint32_t rows, const ColourBlocksOut& out,
                          size_t width) {
    const uint16x8_t full = vdupq_n_u16(static_cast<uint16_t>(255 * 2 * rows));
    // Both cases reach the same scale: a transparent block gives 1020 << 6 = 65280 for four
    // samples and 510 << 7 = 65280 for two, and a fully opaque one gives 0.
    const int16x8_t frameShift = vdupq_n_s16(rows == 2 ? 6 : 7);  // 256 / samples
    const uint16x8_t bias = vdupq_n_u16(static_cast<uint16_t>(kBlendBias));
    uint16_t* marks[2] = {out.u, out.v};
    for (size_t b = 0; b < width; b += 8) {
        const size_t at = 2 * b;
        // Eight samples of channel `ch`, summed (alpha) or averaged (chroma) over the rows.
        auto vertical = [&](int ch, size_t h) {
            const uint16x8_t t = vld1q_u16(in.top[ch] + at + 8 * h);
            if (rows == 1) return t;
            const uint16x8_t d = vld1q_u16(in.bottom[ch] + at + 8 * h);
            return ch == 0 ? vaddq_u16(t, d) : vrhaddq_u16(t, d);
        };
        // The pairwise add puts the sums of the first vector's neighbours in the low four lanes
        // and the second's in the high four, so the blocks stay in order.
        const uint16x8_t alpha = vpaddq_u16(vertical(0, 0), vertical(0, 1));
        vst1q_u16(out.frame + b, vshlq_u16(vsubq_u16(full, alpha), frameShift));
        for (int ch = 1; ch < 3; ++ch) {
            // The even and odd lanes are the left and right samples of each block. Both averaging
            // steps round halves up, so 1 0 over 0 0 gives 1 and not 0.
            const uint16x8_t x = vertical(ch, 0);
            const uint16x8_t y = vertical(ch, 1);
            vst1q_u16(marks[ch - 1] + b,
                      vaddq_u16(vrhaddq_u16(vuzp1q_u16(x, y), vuzp2q_u16(x, y)), bias));
        }
    }
}

// Halving the products keeps every value within 15 bits: a colour is at most 65025 >> 1 = 32512,
// and alpha at most 255 << 7 = 32640.
void premultiplyRow_NEON(const uint8_t* rgba, uint16_t* dst, size_t width) {
    for (size_t x = 0; x < width; x += 8) {
        const uint8x8x4_t p = vld4_u8(rgba + 4 * x);
        uint16x8x4_t out;
        for (int c = 0; c < 3; ++c) out.val[c] = vshrq_n_u16(vmull_u8(p.val[c], p.val[3]), 1);
        out.val[3] = vshll_n_u8(p.val[3], 7);
        vst4q_u16(dst + kPixelValues * x, out);
    }
}

// Each output pixel j is a weighted sum of `taps` neighbouring source pixels starting at first[j],
// with its own run of weights at j * taps. One vector holds the four values of a pixel.
void resampleRow_NEON(const uint16_t* src, const uint32_t* first, const int16_t* weights,
                      size_t taps, uint16_t* dst, size_t width) {
    for (size_t j = 0; j < width; ++j) {
        const uint16_t* from = src + kPixelValues * first[j];
        const int16_t* w = weights + j * taps;
        // Starting from half a unit makes the final narrowing shift round to nearest instead of
        // down.
        uint32x4_t sum = vdupq_n_u32(kTapUnit / 2);
        for (size_t t = 0; t < taps; ++t) {
            // The weight is multiplied as unsigned, so it must not be negative: -1 would count as
            // 65535.
            sum = vmlal_n_u16(sum, vld1_u16(from + kPixelValues * t), static_cast<uint16_t>(w[t]));
        }
        vst1_u16(dst + kPixelValues * j, vshrn_n_u32(sum, kTapShift));
    }
}

// One weight per row serves the whole span. `at` and `width` count 16-bit values, not pixels, and
// `at` offsets the rows and dst alike, so a row can be done in separate spans.
void resampleColumns_NEON(const uint16_t* const* rows, const int16_t* weights, size_t taps,
                          size_t at, uint16_t* dst, size_t width) {
    for (size_t j = at; j < at + width; j += 8) {
        uint32x4_t lo = vdupq_n_u32(kTapUnit / 2);
        uint32x4_t hi = lo;
        for (size_t t = 0; t < taps; ++t) {
            const uint16x8_t r = vld1q_u16(rows[t] + j);
            const auto w = static_cast<uint16_t>(weights[t]);
            lo = vmlal_n_u16(lo, vget_low_u16(r), w);
            hi = vmlal_high_n_u16(hi, r, w);
        }
        vst1q_u16(dst + j, vcombine_u16(vshrn_n_u32(lo, kTapShift), vshrn_n_u32(hi, kTapShift)));
    }
}

// The coefficients and outputs are read once, before the loop (see placedPixelsRow_SSE2).
void placedPixelsRow_NEON(const FixedConversion& k, const uint16_t* pixels,
                          const ColourPixelsOut& out, size_t width) {
    const uint16x8_t bias = vdupq_n_u16(static_cast<uint16_t>(kBlendBias));
    const uint16x8_t scale = vdupq_n_u16(static_cast<uint16_t>(kBlendFrameScale));
    const uint16x8_t yr = vdupq_n_u16(k.yr), yg = vdupq_n_u16(k.yg), yb = vdupq_n_u16(k.yb);
    const uint16x8_t yo = vdupq_n_u16(k.yOffset);
    const uint16x8_t ur = vdupq_n_u16(k.ur), ug = vdupq_n_u16(k.ug), ub = vdupq_n_u16(k.ub);
    const uint16x8_t uo = vdupq_n_u16(k.uOffset);
    const uint16x8_t vr = vdupq_n_u16(k.vr), vg = vdupq_n_u16(k.vg), vb = vdupq_n_u16(k.vb);
    const uint16x8_t vo = vdupq_n_u16(k.vOffset);
    uint16_t* const mark = out.mark;
    uint16_t* const frame = out.frame;
    uint16_t* const alphas = out.alpha;
    uint16_t* const us = out.u;
    uint16_t* const vs = out.v;
    for (size_t x = 0; x < width; x += 8) {
        const uint16x8x4_t p = vld4q_u16(pixels + kPixelValues * x);
        // Doubling undoes the halving of the premultiplied form, so full alpha returns from 32640
        // to 65280 and the high-half products keep their precision.
        const uint16x8_t r = vshlq_n_u16(p.val[0], 1);
        const uint16x8_t g = vshlq_n_u16(p.val[1], 1);
        const uint16x8_t b = vshlq_n_u16(p.val[2], 1);
        const uint16x8_t a = vshlq_n_u16(p.val[3], 1);
        // With a = 256 * A this is 255 * A, the largest premultiplied colour for that alpha: 65280
        // - 255 = 65025.
        const uint16x8_t cap = vsubq_u16(a, vshrq_n_u16(a, 8));
        // The offset is multiplied by alpha because the colours already are; added whole, it would
        // tint transparent pixels.
        const uint16x8_t y =
            vaddq_u16(vaddq_u16(mulhi(a, yo), mulhi(r, yr)), vaddq_u16(mulhi(g, yg), mulhi(b, yb)));
        // The values are rounded separately, so the difference can dip just below zero. Saturation
        // holds it at 0, where wrapping would give a huge value that the cap turns into full
        // chroma.
        const uint16x8_t u = vqsubq_u16(vaddq_u16(mulhi(a, uo), mulhi(b, ub)),
                                        vaddq_u16(mulhi(r, ur), mulhi(g, ug)));
        const uint16x8_t v = vqsubq_u16(vaddq_u16(mulhi(a, vo), mulhi(r, vr)),
                                        vaddq_u16(mulhi(g, vg), mulhi(b, vb)));
        vst1q_u16(mark + x, vaddq_u16(y, bias));
        vst1q_u16(frame + x, vsubq_u16(scale, a));
        vst1q_u16(alphas + x, p.val[3]);
        // Chroma is stored halved, on the same 15-bit scale as alpha; placedBlocksRow_NEON doubles
        // both again after averaging.
        vst1q_u16(us + x, vshrq_n_u16(vminq_u16(u, cap), 1));
        vst1q_u16(vs + x, vshrq_n_u16(vminq_u16(v, cap), 1));
    }
}

// Like colourBlocksRow_NEON, but alpha is averaged as chroma is, so the result does not depend on
// the number of samples and needs no shift chosen by `rows`.
void placedBlocksRow_NEON(const ColourBlocksIn& in, uint32_t rows, const ColourBlocksOut& out,
                          size_t width) {
    const uint16x8_t bias = vdupq_n_u16(static_cast<uint16_t>(kBlendBias));
    const uint16x8_t scale = vdupq_n_u16(static_cast<uint16_t>(kBlendFrameScale));
    uint16_t* marks[2] = {out.u, out.v};
    for (size_t b = 0; b < width; b += 8) {
        const size_t at = 2 * b;
        auto vertical = [&](int ch, size_t h) {
            const uint16x8_t t = vld1q_u16(in.top[ch] + at + 8 * h);
            return rows == 1 ? t : vrhaddq_u16(t, vld1q_u16(in.bottom[ch] + at + 8 * h));
        };
        auto pairs = [&](int ch) {
            const uint16x8_t x = vertical(ch, 0);
            const uint16x8_t y = vertical(ch, 1);
            return vrhaddq_u16(vuzp1q_u16(x, y), vuzp2q_u16(x, y));
        };
        vst1q_u16(out.frame + b, vsubq_u16(scale, vshlq_n_u16(pairs(0), 1)));
        for (int ch = 1; ch < 3; ++ch) {
            vst1q_u16(marks[ch - 1] + b, vaddq_u16(vshlq_n_u16(pairs(ch), 1), bias));
        }
    }
}

// Eight pixels at a time, the channels apart (ld4), premultiplied as premultiplyRow_NEON does
// it and summed in 32 bits (as resampleColumns_NEON), together again at the store (st4).
void premultiplyColumns_NEON(const uint8_t* const* rgbaRows, const int16_t* weights, size_t taps,
                             size_t at, uint16_t* dst, size_t width) {
    // x counts pixels: four bytes each in the source rows and kPixelValues values each in dst,
    // both offset by `at`.
    for (size_t x = at; x < at + width; x += 8) {
        uint32x4_t lo[kPixelValues];
        uint32x4_t hi[kPixelValues];
        for (size_t c = 0; c < kPixelValues; ++c) lo[c] = hi[c] = vdupq_n_u32(kTapUnit / 2);
        for (size_t t = 0; t < taps; ++t) {
            const uint8x8x4_t p = vld4_u8(rgbaRows[t] + 4 * x);
            const auto w = static_cast<uint16_t>(weights[t]);
            uint16x8_t v[kPixelValues];
            // Colours are multiplied by alpha before they are weighed, so a pixel with alpha 0
            // adds no colour to its neighbours.
            for (size_t c = 0; c < 3; ++c) v[c] = vshrq_n_u16(vmull_u8(p.val[c], p.val[3]), 1);
            v[3] = vshll_n_u8(p.val[3], 7);
            for (size_t c = 0; c < kPixelValues; ++c) {
                lo[c] = vmlal_n_u16(lo[c], vget_low_u16(v[c]), w);
                hi[c] = vmlal_high_n_u16(hi[c], v[c], w);
            }
        }
        uint16x8x4_t out;
        for (size_t c = 0; c < kPixelValues; ++c) {
            out.val[c] = vcombine_u16(vshrn_n_u32(lo[c], kTapShift), vshrn_n_u32(hi[c], kTapShift));
        }
        vst4q_u16(dst + kPixelValues * x, out);
    }
}

}  // namespace watermark

#endif  // ZEVCAM_ROW_NEON
