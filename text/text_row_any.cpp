// The _Any wrappers of the text marks' vector row kernels (text_row.h). A row shorter than one
// block runs the C version. A longer one runs its widest multiple of the block in place and the
// rest as its last block: the composite, which writes its own outputs, overlapping samples already
// done (with the same values); the coverage add, which reads what it writes, first on a copy of
// the row's last block, stored after the rest, so that no sample is added twice. No byte beyond
// the row is read or written.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/text_row.h"

namespace watermark::text {

namespace {

template <size_t BlockSize, TextPixelsRowFn RowKernel>
void textPixelsAny(const TextComposite& k, const uint8_t* fill, const uint8_t* outline,
                   const ColourPixelsOut& out, size_t width) {
    if (width < BlockSize) return textPixelsRow_C(k, fill, outline, out, width);
    const size_t n = width & ~(BlockSize - 1);
    RowKernel(k, fill, outline, out, n);
    if (n == width) return;
    const size_t at = width - BlockSize;
    RowKernel(k, fill + at, outline + at,
              ColourPixelsOut{out.mark + at, out.frame + at, out.alpha + at, out.u + at, out.v + at},
              BlockSize);
}

template <size_t BlockSize, AddCoverageRowFn RowKernel>
void addCoverageAny(uint8_t* dst, const uint8_t* src, size_t width) {
    if (width < BlockSize) return addCoverageRow_C(dst, src, width);
    const size_t n = width & ~(BlockSize - 1);
    if (n == width) return RowKernel(dst, src, n);
    const size_t at = width - BlockSize;
    uint8_t last[BlockSize];
    std::memcpy(last, dst + at, BlockSize);
    RowKernel(last, src + at, BlockSize);
    RowKernel(dst, src, n);
    std::memcpy(dst + at, last, BlockSize);
}

}  // namespace

#if defined(ZEVCAM_ROW_X86)
void textPixelsRow_Any_SSE2(const TextComposite& k, const uint8_t* fill, const uint8_t* outline,
                            const ColourPixelsOut& out, size_t width) {
    textPixelsAny<8, textPixelsRow_SSE2>(k, fill, outline, out, width);
}
void textPixelsRow_Any_AVX2(const TextComposite& k, const uint8_t* fill, const uint8_t* outline,
                            const ColourPixelsOut& out, size_t width) {
    textPixelsAny<16, textPixelsRow_AVX2>(k, fill, outline, out, width);
}
void addCoverageRow_Any_SSE2(uint8_t* dst, const uint8_t* src, size_t width) {
    addCoverageAny<16, addCoverageRow_SSE2>(dst, src, width);
}
#endif

#if defined(ZEVCAM_ROW_NEON)
void textPixelsRow_Any_NEON(const TextComposite& k, const uint8_t* fill, const uint8_t* outline,
                            const ColourPixelsOut& out, size_t width) {
    textPixelsAny<8, textPixelsRow_NEON>(k, fill, outline, out, width);
}
void addCoverageRow_Any_NEON(uint8_t* dst, const uint8_t* src, size_t width) {
    addCoverageAny<16, addCoverageRow_NEON>(dst, src, width);
}
#endif

}  // namespace watermark::text
