// The _Any wrappers of the vector row kernels (row.h): the widest multiple of the kernel's block
// runs in place, and the rest, if any, as one more block. In a row of at least one block, that
// is the row's last block: a kernel that writes its own outputs, or whose second run changes
// nothing (the keyed copy), runs it in place, overlapping samples already done; the blend, which
// reads what it writes, runs it first on a copy of the frame's last block, reading the weights
// in place, and stores it last, so the samples both cover are written twice with one value. A
// shorter row runs through one block of copies in a buffer on the stack, zeros beyond the row (a
// blend with zero weights makes 0, a copy of key 0 writes nothing). No width falls back to a plain
// loop and no byte beyond the row is read or written.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "internal/watermark/row.h"

namespace watermark {

namespace {

// Limits the stack used by the templates that assert it: at a block of 32 the largest of their
// buffers, the input samples of colourBlocksAny, takes 2 * 3 * 64 * 2 = 768 bytes.
constexpr size_t kMaxBlock = 32;

// Width counts luma samples. With a block of 16 and a width of 37, n is 32 and r is 5: the last
// block covers samples 21 to 36, the main run 0 to 31, and samples 21 to 31 are computed by both
// from the same unblended frame values.
template <size_t BlockSize, BlendRowFn RowKernel>
void blendAny(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    // The mask below rounds down correctly only for a power of two: 16 - 1 is 15, and clearing the
    // low four bits of 37 leaves 32.
    static_assert(BlockSize <= kMaxBlock && (BlockSize & (BlockSize - 1)) == 0);
    const size_t n = width & ~(BlockSize - 1);
    const size_t r = width - n;
    // Also taken for a width of 0, so the blend kernel has to accept an empty row.
    if (r == 0) return RowKernel(dst, mark, frame, n);
    if (n > 0) {
        alignas(32) uint8_t last[BlockSize];
        const size_t at = width - BlockSize;
        std::memcpy(last, dst + at, BlockSize);
        // The copy and this run come before the main run because dst is input as well as output:
        // taken afterwards, the overlap would already be blended and would get the mark a second
        // time.
        RowKernel(last, mark + at, frame + at, BlockSize);
        RowKernel(dst, mark, frame, n);
        std::memcpy(dst + at, last, BlockSize);
        return;
    }
    // A longer row has returned by now, so n is 0 here, the offsets by n add nothing and r is the
    // whole width.
    alignas(32) uint8_t d[BlockSize] = {};
    alignas(32) uint16_t m[BlockSize] = {};
    alignas(32) uint16_t f[BlockSize] = {};
    std::memcpy(d, dst + n, r);
    std::memcpy(m, mark + n, r * sizeof(uint16_t));
    std::memcpy(f, frame + n, r * sizeof(uint16_t));
    RowKernel(d, m, f, BlockSize);
    // Only r samples go back. The results in the padding are dropped, so the bytes after the row
    // keep their values.
    std::memcpy(dst + n, d, r);
}

// Width counts U and V pairs: dst and mark hold two values per pair, frame one weight shared by
// both. Offsets into dst and mark are therefore doubled and those into frame are not. With a block
// of 8 and a width of 11, at is 3: the last block takes bytes 6 to 21 of dst and weights 3 to 10
// of frame.
template <size_t BlockSize, BlendUVRowFn RowKernel>
void blendUVAny(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    static_assert(BlockSize <= kMaxBlock && (BlockSize & (BlockSize - 1)) == 0);
    const size_t n = width & ~(BlockSize - 1);
    const size_t r = width - n;
    if (r == 0) return RowKernel(dst, mark, frame, n);
    if (n > 0) {
        alignas(32) uint8_t last[2 * BlockSize];
        const size_t at = width - BlockSize;
        std::memcpy(last, dst + 2 * at, 2 * BlockSize);
        // Runs on the copy before the main run touches dst, for the same reason as in blendAny.
        RowKernel(last, mark + 2 * at, frame + at, BlockSize);
        RowKernel(dst, mark, frame, n);
        std::memcpy(dst + 2 * at, last, 2 * BlockSize);
        return;
    }
    alignas(32) uint8_t d[2 * BlockSize] = {};
    alignas(32) uint16_t m[2 * BlockSize] = {};
    alignas(32) uint16_t f[BlockSize] = {};
    std::memcpy(d, dst + 2 * n, 2 * r);
    std::memcpy(m, mark + 2 * n, 2 * r * sizeof(uint16_t));
    std::memcpy(f, frame + n, r * sizeof(uint16_t));
    RowKernel(d, m, f, BlockSize);
    std::memcpy(dst + 2 * n, d, 2 * r);
}

// Needs no split into n and r: the kernel finishes a partial block itself, and only a row shorter
// than one block is padded here.
template <size_t BlockSize, CopyKeyedRowFn RowKernel>
void copyKeyedAny(uint8_t* dst, const uint8_t* src, size_t width) {
    static_assert(BlockSize <= kMaxBlock && (BlockSize & (BlockSize - 1)) == 0);
    // The kernels take any width of a block or more.
    if (width >= BlockSize) return RowKernel(dst, src, width);
    // An empty row returns before either pointer is used.
    if (width == 0) return;
    alignas(32) uint8_t d[BlockSize] = {};
    alignas(32) uint8_t s[BlockSize] = {};
    // The frame's samples have to be loaded although the kernel only copies: it leaves the samples
    // under a transparent mark unwritten, and the copy back would otherwise put zeros there.
    std::memcpy(d, dst, width);
    std::memcpy(s, src, width);
    RowKernel(d, s, BlockSize);
    std::memcpy(dst, d, width);
}

// Input and outputs are separate rows, so the main run can go first and the overlap is simply
// computed again. With a block of 16 and a width of 21, the second run starts at pixel 5 and
// rewrites pixels 5 to 15 with equal values. The input advances 4 bytes per pixel, each output one
// value.
template <size_t BlockSize, ColourPixelsRowFn RowKernel>
void colourPixelsAny(const FixedConversion& k, const uint8_t* rgba, const ColourPixelsOut& out,
                     size_t width) {
    static_assert(BlockSize <= kMaxBlock && (BlockSize & (BlockSize - 1)) == 0);
    const size_t n = width & ~(BlockSize - 1);
    const size_t r = width - n;
    if (n > 0) RowKernel(k, rgba, out, n);
    if (r == 0) return;
    if (n > 0) {
        const size_t at = width - BlockSize;
        return RowKernel(
            k, rgba + 4 * at,
            ColourPixelsOut{out.mark + at, out.frame + at, out.alpha + at, out.u + at, out.v + at},
            BlockSize);
    }
    alignas(32) uint8_t in[4 * BlockSize] = {};
    // Needs no zeros, since the kernel fills a whole block of each output before the first r
    // values are copied out.
    alignas(32) uint16_t values[5][BlockSize];
    std::memcpy(in, rgba + 4 * n, 4 * r);
    RowKernel(k, in, ColourPixelsOut{values[0], values[1], values[2], values[3], values[4]},
              BlockSize);
    // The order has to match the ColourPixelsOut built above, since values[c] is copied to to[c]
    // by index alone.
    uint16_t* const to[5] = {out.mark, out.frame, out.alpha, out.u, out.v};
    for (int c = 0; c < 5; ++c) std::memcpy(to[c] + n, values[c], r * sizeof(uint16_t));
}

// Width counts output blocks, each made from two neighbouring samples per input row, so input
// offsets are twice the output offsets. With a block of 8 and a width of 13, at is 5: the last run
// reads samples 10 to 25 and writes blocks 5 to 12.
template <size_t BlockSize, ColourBlocksRowFn RowKernel>
void colourBlocksAny(const ColourBlocksIn& in, uint32_t rows, const ColourBlocksOut& out,
                     size_t width) {
    static_assert(BlockSize <= kMaxBlock && (BlockSize & (BlockSize - 1)) == 0);
    const size_t n = width & ~(BlockSize - 1);
    const size_t r = width - n;
    if (n > 0) RowKernel(in, rows, out, n);
    if (r == 0) return;
    if (n > 0) {
        const size_t at = width - BlockSize;
        const ColourBlocksIn last{
            {in.top[0] + 2 * at, in.top[1] + 2 * at, in.top[2] + 2 * at},
            {in.bottom[0] + 2 * at, in.bottom[1] + 2 * at, in.bottom[2] + 2 * at}};
        return RowKernel(last, rows, ColourBlocksOut{out.frame + at, out.u + at, out.v + at},
                         BlockSize);
    }
    // Indexed by row, channel and sample. The zeros fill the padding and, when rows is 1, the
    // whole second row, so tail.bottom points at defined memory in either case.
    alignas(32) uint16_t samples[2][3][2 * BlockSize] = {};
    ColourBlocksIn tail{};
    for (int ch = 0; ch < 3; ++ch) {
        std::memcpy(samples[0][ch], in.top[ch] + 2 * n, 2 * r * sizeof(uint16_t));
        // With rows equal to 1 there is no second row to read, so in.bottom is left alone.
        if (rows == 2) std::memcpy(samples[1][ch], in.bottom[ch] + 2 * n, 2 * r * sizeof(uint16_t));
        tail.top[ch] = samples[0][ch];
        tail.bottom[ch] = samples[1][ch];
    }
    alignas(32) uint16_t values[3][BlockSize];
    RowKernel(tail, rows, ColourBlocksOut{values[0], values[1], values[2]}, BlockSize);
    uint16_t* const to[3] = {out.frame, out.u, out.v};
    for (int c = 0; c < 3; ++c) std::memcpy(to[c] + n, values[c], r * sizeof(uint16_t));
}

// The resampling kernels: a row shorter than one block runs the C version (a copy of every tap's
// inputs would cost more than the row).
template <size_t BlockSize, PremultiplyRowFn RowKernel>
void premultiplyAny(const uint8_t* rgba, uint16_t* dst, size_t width) {
    // The comparison also sends a width of 0 to the C version, whose loop then does nothing.
    if (width < BlockSize) return premultiplyRow_C(rgba, dst, width);
    const size_t n = width & ~(BlockSize - 1);
    RowKernel(rgba, dst, n);
    if (n == width) return;
    const size_t at = width - BlockSize;
    // Source and destination advance differently: 4 bytes per RGBA pixel on one side, kPixelValues
    // 16-bit values on the other. The overlapped pixels are recomputed from the untouched source.
    RowKernel(rgba + 4 * at, dst + kPixelValues * at, BlockSize);
}

// Narrow is what runs a row shorter than one block. It defaults to the C version, and a wider
// instruction set can name the wrapper of a narrower one instead, which then splits the row by its
// own smaller block.
template <size_t BlockSize, PlacedPixelsRowFn RowKernel, PlacedPixelsRowFn Narrow = placedPixelsRow_C>
void placedPixelsAny(const FixedConversion& k, const uint16_t* pixels, const ColourPixelsOut& out,
                     size_t width) {
    if (width < BlockSize) return Narrow(k, pixels, out, width);
    const size_t n = width & ~(BlockSize - 1);
    RowKernel(k, pixels, out, n);
    if (n == width) return;
    const size_t at = width - BlockSize;
    RowKernel(k, pixels + kPixelValues * at,
              ColourPixelsOut{out.mark + at, out.frame + at, out.alpha + at, out.u + at, out.v + at},
              BlockSize);
}

// Width counts output pixels. Each has one entry in first and a run of taps weights, so these
// advance by at and at * taps for the last block. src stays put, because the entries of first are
// pixel indices from the start of the source row.
template <size_t BlockSize, ResampleRowFn RowKernel, ResampleRowFn Narrow = resampleRow_C>
void resampleRowAny(const uint16_t* src, const uint32_t* first, const int16_t* weights, size_t taps,
                    uint16_t* dst, size_t width) {
    if (width < BlockSize) return Narrow(src, first, weights, taps, dst, width);
    const size_t n = width & ~(BlockSize - 1);
    RowKernel(src, first, weights, taps, dst, n);
    if (n == width) return;
    const size_t at = width - BlockSize;
    RowKernel(src, first + at, weights + at * taps, taps, dst + kPixelValues * at, BlockSize);
}

// Width and at count single 16-bit values, not pixels. The kernel adds at to the rows and to dst
// itself, so dst is passed on unshifted in both runs; shifting it as well would apply the offset
// twice.
template <size_t BlockSize, ResampleColumnsFn RowKernel, ResampleColumnsFn Narrow = resampleColumns_C>
void resampleColumnsAny(const uint16_t* const* rows, const int16_t* weights, size_t taps, size_t at,
                        uint16_t* dst, size_t width) {
    if (width < BlockSize) return Narrow(rows, weights, taps, at, dst, width);
    const size_t n = width & ~(BlockSize - 1);
    RowKernel(rows, weights, taps, at, dst, n);
    if (n == width) return;
    // With at 8, a width of 20 and a block of 16, the first run writes values 8 to 23 and this one
    // 12 to 27, ending exactly where the range ends.
    RowKernel(rows, weights, taps, at + width - BlockSize, dst, BlockSize);
}

// Works like resampleColumnsAny, except that at and width count pixels, as the input is still RGBA
// bytes.
template <size_t BlockSize, PremultiplyColumnsFn RowKernel,
          PremultiplyColumnsFn Narrow = premultiplyColumns_C>
void premultiplyColumnsAny(const uint8_t* const* rgbaRows, const int16_t* weights, size_t taps,
                           size_t at, uint16_t* dst, size_t width) {
    if (width < BlockSize) return Narrow(rgbaRows, weights, taps, at, dst, width);
    const size_t n = width & ~(BlockSize - 1);
    RowKernel(rgbaRows, weights, taps, at, dst, n);
    if (n == width) return;
    RowKernel(rgbaRows, weights, taps, at + width - BlockSize, dst, BlockSize);
}

}  // namespace

#if defined(ZEVCAM_ROW_X86)
// The template arguments from here on are the blocks of the kernels, in the unit in which each
// kernel counts its width. For luma that is one byte per sample: 16 fill a 128-bit register and 32
// a 256-bit one.
void blendRow_Any_SSE2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    blendAny<16, blendRow_SSE2>(dst, mark, frame, width);
}
void blendRow_Any_AVX2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    blendAny<32, blendRow_AVX2>(dst, mark, frame, width);
}
// Half the luma block, since one step is a pair: 8 pairs are 16 bytes.
void blendUVRow_Any_SSE2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    blendUVAny<8, blendUVRow_SSE2>(dst, mark, frame, width);
}
void blendUVRow_Any_AVX2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    blendUVAny<16, blendUVRow_AVX2>(dst, mark, frame, width);
}
void copyKeyedRow_Any_SSE2(uint8_t* dst, const uint8_t* src, size_t width) {
    copyKeyedAny<16, copyKeyedRow_SSE2>(dst, src, width);
}
void copyKeyedRow_Any_AVX2(uint8_t* dst, const uint8_t* src, size_t width) {
    copyKeyedAny<32, copyKeyedRow_AVX2>(dst, src, width);
}
void colourPixelsRow_Any_SSE2(const FixedConversion& k, const uint8_t* rgba,
                              const ColourPixelsOut& out, size_t width) {
    colourPixelsAny<8, colourPixelsRow_SSE2>(k, rgba, out, width);
}
void colourPixelsRow_Any_AVX2(const FixedConversion& k, const uint8_t* rgba,
                              const ColourPixelsOut& out, size_t width) {
    colourPixelsAny<16, colourPixelsRow_AVX2>(k, rgba, out, width);
}
// rowKernels sets no AVX2 version of this step, so this wrapper also serves CPUs with AVX2.
void colourBlocksRow_Any_SSE2(const ColourBlocksIn& in, uint32_t rows, const ColourBlocksOut& out,
                              size_t width) {
    colourBlocksAny<8, colourBlocksRow_SSE2>(in, rows, out, width);
}
void premultiplyRow_Any_SSE2(const uint8_t* rgba, uint16_t* dst, size_t width) {
    premultiplyAny<8, premultiplyRow_SSE2>(rgba, dst, width);
}
void premultiplyRow_Any_AVX2(const uint8_t* rgba, uint16_t* dst, size_t width) {
    premultiplyAny<16, premultiplyRow_AVX2>(rgba, dst, width);
}
// Two pixels of four 16-bit values fill a 128-bit register, hence a block of 2; a row of one pixel
// goes to the C version.
void resampleRow_Any_SSE2(const uint16_t* src, const uint32_t* first, const int16_t* weights,
                          size_t taps, uint16_t* dst, size_t width) {
    resampleRowAny<2, resampleRow_SSE2>(src, first, weights, taps, dst, width);
}
void placedPixelsRow_Any_SSE2(const FixedConversion& k, const uint16_t* pixels,
                              const ColourPixelsOut& out, size_t width) {
    placedPixelsAny<8, placedPixelsRow_SSE2>(k, pixels, out, width);
}
void placedPixelsRow_Any_AVX2(const FixedConversion& k, const uint16_t* pixels,
                              const ColourPixelsOut& out, size_t width) {
    placedPixelsAny<16, placedPixelsRow_AVX2>(k, pixels, out, width);
}
// Shares colourBlocksAny with the unscaled marks: the signature and the two samples per block are
// the same, and only the arithmetic inside the kernel differs.
void placedBlocksRow_Any_SSE2(const ColourBlocksIn& in, uint32_t rows, const ColourBlocksOut& out,
                              size_t width) {
    colourBlocksAny<8, placedBlocksRow_SSE2>(in, rows, out, width);
}
void placedBlocksRow_Any_AVX2(const ColourBlocksIn& in, uint32_t rows, const ColourBlocksOut& out,
                              size_t width) {
    colourBlocksAny<16, placedBlocksRow_AVX2>(in, rows, out, width);
}
void resampleRow_Any_AVX2(const uint16_t* src, const uint32_t* first, const int16_t* weights,
                          size_t taps, uint16_t* dst, size_t width) {
    resampleRowAny<4, resampleRow_AVX2>(src, first, weights, taps, dst, width);
}
void premultiplyColumns_Any_SSE2(const uint8_t* const* rgbaRows, const int16_t* weights,
                                 size_t taps, size_t at, uint16_t* dst, size_t width) {
    premultiplyColumnsAny<2, premultiplyColumns_SSE2>(rgbaRows, weights, taps, at, dst, width);
}
void premultiplyColumns_Any_AVX2(const uint8_t* const* rgbaRows, const int16_t* weights,
                                 size_t taps, size_t at, uint16_t* dst, size_t width) {
    premultiplyColumnsAny<8, premultiplyColumns_AVX2>(rgbaRows, weights, taps, at, dst, width);
}
void resampleColumns_Any_SSE2(const uint16_t* const* rows, const int16_t* weights, size_t taps,
                              size_t at, uint16_t* dst, size_t width) {
    resampleColumnsAny<8, resampleColumns_SSE2>(rows, weights, taps, at, dst, width);
}
void resampleColumns_Any_AVX2(const uint16_t* const* rows, const int16_t* weights, size_t taps,
                              size_t at, uint16_t* dst, size_t width) {
    resampleColumnsAny<16, resampleColumns_AVX2>(rows, weights, taps, at, dst, width);
}
// The AVX-512BW kernels' rows narrower than a block run on the AVX2 ones.
void resampleRow_Any_AVX512BW(const uint16_t* src, const uint32_t* first, const int16_t* weights,
                              size_t taps, uint16_t* dst, size_t width) {
    // A row of 5 pixels is below the block of 8, so the AVX2 wrapper takes it with its block of 4
    // and runs pixels 0 to 3, then 1 to 4. Below 4 pixels that wrapper in turn uses the C version.
    resampleRowAny<8, resampleRow_AVX512BW, resampleRow_Any_AVX2>(src, first, weights, taps, dst,
                                                                  width);
}
void resampleColumns_Any_AVX512BW(const uint16_t* const* rows, const int16_t* weights, size_t taps,
                                  size_t at, uint16_t* dst, size_t width) {
    // The block is 32 values. A range of 20 goes to the AVX2 wrapper, which runs 16 values from at
    // and 16 more from at + 4.
    resampleColumnsAny<32, resampleColumns_AVX512BW, resampleColumns_Any_AVX2>(rows, weights, taps,
                                                                               at, dst, width);
}
void premultiplyColumns_Any_AVX512BW(const uint8_t* const* rgbaRows, const int16_t* weights,
                                     size_t taps, size_t at, uint16_t* dst, size_t width) {
    premultiplyColumnsAny<16, premultiplyColumns_AVX512BW, premultiplyColumns_Any_AVX2>(
        rgbaRows, weights, taps, at, dst, width);
}
void placedPixelsRow_Any_AVX512BW(const FixedConversion& k, const uint16_t* pixels,
                                  const ColourPixelsOut& out, size_t width) {
    // Because short rows go to the AVX2 wrapper, this one may be chosen only on a CPU that has
    // AVX2 too.
    placedPixelsAny<32, placedPixelsRow_AVX512BW, placedPixelsRow_Any_AVX2>(k, pixels, out, width);
}
#endif

#if defined(ZEVCAM_ROW_NEON)
void blendRow_Any_NEON(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    blendAny<16, blendRow_NEON>(dst, mark, frame, width);
}
void blendUVRow_Any_NEON(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    blendUVAny<8, blendUVRow_NEON>(dst, mark, frame, width);
}
void copyKeyedRow_Any_NEON(uint8_t* dst, const uint8_t* src, size_t width) {
    copyKeyedAny<16, copyKeyedRow_NEON>(dst, src, width);
}
void colourPixelsRow_Any_NEON(const FixedConversion& k, const uint8_t* rgba,
                              const ColourPixelsOut& out, size_t width) {
    colourPixelsAny<8, colourPixelsRow_NEON>(k, rgba, out, width);
}
void colourBlocksRow_Any_NEON(const ColourBlocksIn& in, uint32_t rows, const ColourBlocksOut& out,
                              size_t width) {
    colourBlocksAny<8, colourBlocksRow_NEON>(in, rows, out, width);
}
void premultiplyRow_Any_NEON(const uint8_t* rgba, uint16_t* dst, size_t width) {
    premultiplyAny<8, premultiplyRow_NEON>(rgba, dst, width);
}
void resampleRow_Any_NEON(const uint16_t* src, const uint32_t* first, const int16_t* weights,
                          size_t taps, uint16_t* dst, size_t width) {
    // The width is passed straight on with no split, so the NEON kernel itself has to handle a
    // width that is not a multiple of its step.
    resampleRow_NEON(src, first, weights, taps, dst, width);
}
void placedPixelsRow_Any_NEON(const FixedConversion& k, const uint16_t* pixels,
                              const ColourPixelsOut& out, size_t width) {
    placedPixelsAny<8, placedPixelsRow_NEON>(k, pixels, out, width);
}
void placedBlocksRow_Any_NEON(const ColourBlocksIn& in, uint32_t rows, const ColourBlocksOut& out,
                              size_t width) {
    colourBlocksAny<8, placedBlocksRow_NEON>(in, rows, out, width);
}
void premultiplyColumns_Any_NEON(const uint8_t* const* rgbaRows, const int16_t* weights,
                                 size_t taps, size_t at, uint16_t* dst, size_t width) {
    premultiplyColumnsAny<8, premultiplyColumns_NEON>(rgbaRows, weights, taps, at, dst, width);
}
void resampleColumns_Any_NEON(const uint16_t* const* rows, const int16_t* weights, size_t taps,
                              size_t at, uint16_t* dst, size_t width) {
    resampleColumnsAny<8, resampleColumns_NEON>(rows, weights, taps, at, dst, width);
}
#endif

}  // namespace watermark
