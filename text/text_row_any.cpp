// The _Any wrappers of the text marks' vector row kernels (text_row.h). A row shorter than one
// block runs the C version; a longer one the vector kernel, which takes any width of a block or
// more (its last block overlaps samples already done: the composite writes the same values again,
// the coverage add adds its last block to the row as it was). No byte beyond the row is read or
// written.

#include <cstddef>
#include <cstdint>

#include "text/text_row.h"

namespace watermark::text {

namespace {

// The vector composites take any width of a block or more.
template <size_t BlockSize, TextPixelsRowFn RowKernel>
void textPixelsAny(const TextComposite& k, const uint8_t* fill, const uint8_t* outline,
                   const ColourPixelsOut& out, size_t width) {
    if (width < BlockSize) return textPixelsRow_C(k, fill, outline, out, width);
    RowKernel(k, fill, outline, out, width);
}

// The vector coverage adds take any width of a block or more.
template <size_t BlockSize, AddCoverageRowFn RowKernel>
void addCoverageAny(uint8_t* dst, const uint8_t* src, size_t width) {
    if (width < BlockSize) return addCoverageRow_C(dst, src, width);
    RowKernel(dst, src, width);
}

// The vector merges take any width of a block or more.
template <size_t BlockSize, MergePairsRowFn RowKernel>
void mergePairsAny(const uint16_t* first, const uint16_t* second, uint16_t* pairs, size_t width) {
    if (width < BlockSize) return mergePairsRow_C(first, second, pairs, width);
    RowKernel(first, second, pairs, width);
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
void mergePairsRow_Any_SSE2(const uint16_t* first, const uint16_t* second, uint16_t* pairs,
                            size_t width) {
    mergePairsAny<8, mergePairsRow_SSE2>(first, second, pairs, width);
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
void mergePairsRow_Any_NEON(const uint16_t* first, const uint16_t* second, uint16_t* pairs,
                            size_t width) {
    mergePairsAny<8, mergePairsRow_NEON>(first, second, pairs, width);
}
#endif

}  // namespace watermark::text
