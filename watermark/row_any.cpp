// The _Any wrappers of the vector row kernels (row.h): the widest multiple of the kernel's block
// runs in place, and the rest, if any, through one block of copies in a buffer on the stack,
// zeros beyond the row (a blend with zero weights makes 0, a copy of key 0 writes nothing), so
// that no width falls back to a plain loop and no byte beyond the row is read or written.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "internal/watermark/row.h"

namespace watermark {

namespace {

constexpr size_t kMaxBlock = 32;

template <size_t BlockSize, BlendRowFn RowKernel>
void blendAny(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    static_assert(BlockSize <= kMaxBlock && (BlockSize & (BlockSize - 1)) == 0);
    const size_t n = width & ~(BlockSize - 1);
    const size_t r = width - n;
    if (n > 0) RowKernel(dst, mark, frame, n);
    if (r == 0) return;
    alignas(32) uint8_t d[BlockSize] = {};
    alignas(32) uint16_t m[BlockSize] = {};
    alignas(32) uint16_t f[BlockSize] = {};
    std::memcpy(d, dst + n, r);
    std::memcpy(m, mark + n, r * sizeof(uint16_t));
    std::memcpy(f, frame + n, r * sizeof(uint16_t));
    RowKernel(d, m, f, BlockSize);
    std::memcpy(dst + n, d, r);
}

template <size_t BlockSize, BlendUVRowFn RowKernel>
void blendUVAny(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    static_assert(BlockSize <= kMaxBlock && (BlockSize & (BlockSize - 1)) == 0);
    const size_t n = width & ~(BlockSize - 1);
    const size_t r = width - n;
    if (n > 0) RowKernel(dst, mark, frame, n);
    if (r == 0) return;
    alignas(32) uint8_t d[2 * BlockSize] = {};
    alignas(32) uint16_t m[2 * BlockSize] = {};
    alignas(32) uint16_t f[BlockSize] = {};
    std::memcpy(d, dst + 2 * n, 2 * r);
    std::memcpy(m, mark + 2 * n, 2 * r * sizeof(uint16_t));
    std::memcpy(f, frame + n, r * sizeof(uint16_t));
    RowKernel(d, m, f, BlockSize);
    std::memcpy(dst + 2 * n, d, 2 * r);
}

template <size_t BlockSize, CopyKeyedRowFn RowKernel>
void copyKeyedAny(uint8_t* dst, const uint8_t* src, size_t width) {
    static_assert(BlockSize <= kMaxBlock && (BlockSize & (BlockSize - 1)) == 0);
    const size_t n = width & ~(BlockSize - 1);
    const size_t r = width - n;
    if (n > 0) RowKernel(dst, src, n);
    if (r == 0) return;
    alignas(32) uint8_t d[BlockSize] = {};
    alignas(32) uint8_t s[BlockSize] = {};
    std::memcpy(d, dst + n, r);
    std::memcpy(s, src + n, r);
    RowKernel(d, s, BlockSize);
    std::memcpy(dst + n, d, r);
}

template <size_t BlockSize, ColourPixelsRowFn RowKernel>
void colourPixelsAny(const FixedConversion& k, const uint8_t* rgba, const ColourPixelsOut& out,
                     size_t width) {
    static_assert(BlockSize <= kMaxBlock && (BlockSize & (BlockSize - 1)) == 0);
    const size_t n = width & ~(BlockSize - 1);
    const size_t r = width - n;
    if (n > 0) RowKernel(k, rgba, out, n);
    if (r == 0) return;
    alignas(32) uint8_t in[4 * BlockSize] = {};
    alignas(32) uint16_t values[5][BlockSize];
    std::memcpy(in, rgba + 4 * n, 4 * r);
    RowKernel(k, in, ColourPixelsOut{values[0], values[1], values[2], values[3], values[4]},
              BlockSize);
    uint16_t* const to[5] = {out.mark, out.frame, out.alpha, out.u, out.v};
    for (int c = 0; c < 5; ++c) std::memcpy(to[c] + n, values[c], r * sizeof(uint16_t));
}

template <size_t BlockSize, ColourBlocksRowFn RowKernel>
void colourBlocksAny(const ColourBlocksIn& in, uint32_t rows, const ColourBlocksOut& out,
                     size_t width) {
    static_assert(BlockSize <= kMaxBlock && (BlockSize & (BlockSize - 1)) == 0);
    const size_t n = width & ~(BlockSize - 1);
    const size_t r = width - n;
    if (n > 0) RowKernel(in, rows, out, n);
    if (r == 0) return;
    alignas(32) uint16_t samples[2][3][2 * BlockSize] = {};
    ColourBlocksIn tail{};
    for (int ch = 0; ch < 3; ++ch) {
        std::memcpy(samples[0][ch], in.top[ch] + 2 * n, 2 * r * sizeof(uint16_t));
        if (rows == 2) std::memcpy(samples[1][ch], in.bottom[ch] + 2 * n, 2 * r * sizeof(uint16_t));
        tail.top[ch] = samples[0][ch];
        tail.bottom[ch] = samples[1][ch];
    }
    alignas(32) uint16_t values[3][BlockSize];
    RowKernel(tail, rows, ColourBlocksOut{values[0], values[1], values[2]}, BlockSize);
    uint16_t* const to[3] = {out.frame, out.u, out.v};
    for (int c = 0; c < 3; ++c) std::memcpy(to[c] + n, values[c], r * sizeof(uint16_t));
}

}  // namespace

#if defined(ZEVCAM_ROW_X86)
void blendRow_Any_SSE2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    blendAny<16, blendRow_SSE2>(dst, mark, frame, width);
}
void blendRow_Any_AVX2(uint8_t* dst, const uint16_t* mark, const uint16_t* frame, size_t width) {
    blendAny<32, blendRow_AVX2>(dst, mark, frame, width);
}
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
void colourBlocksRow_Any_SSE2(const ColourBlocksIn& in, uint32_t rows, const ColourBlocksOut& out,
                              size_t width) {
    colourBlocksAny<8, colourBlocksRow_SSE2>(in, rows, out, width);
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
#endif

}  // namespace watermark
