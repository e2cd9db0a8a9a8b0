// The _Any wrappers of the text marks' vector row kernels (text_row.h). A row shorter than one
// block runs the C version. A longer one runs its widest multiple of the block in place and the
// rest as its last block, overlapping samples already done (with the same values: the composite
// writes its own outputs; the coverage add takes any width of a block or more, its last block
// added to the row as it was). No byte beyond the row is read or written.

#include <cstddef>
#include <cstdint>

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

// The vector coverage adds take any width of a block or more.
template <size_t BlockSize, AddCoverageRowFn RowKernel>
void addCoverageAny(uint8_t* dst, const uint8_t* src, size_t width) {
    if (width < BlockSize) return addCoverageRow_C(dst, src, width);
    RowKernel(dst, src, width);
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
