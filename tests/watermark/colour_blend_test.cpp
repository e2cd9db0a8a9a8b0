// The blend of colour marks in integers: its division by 255 and every vector form against the
// plain formula (a * m + (255 - a) * f + 127) / 255, for every alpha, mark and frame sample.

#include "internal/watermark/colour_blend.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace zevcam::test {
namespace {

using watermark::blendRow;
using watermark::blendRowBaseline;
using watermark::blendSample;
using watermark::kBlendBias;
using watermark::kBlendFrameScale;
using watermark::kBlendMaxMark;

// Catches a division that rounds otherwise than (x + 127) / 255 for some sum a blend makes.
TEST(ColourBlendTest, DivisionIsExactForEverySum) {
    for (uint32_t x = 0; x <= kBlendMaxMark; ++x) {
        const uint32_t y = x + kBlendBias;
        ASSERT_EQ((x + 127) / 255, (y * watermark::kDivide255) >> 16) << x;
        // The NEON form of the same division.
        ASSERT_EQ((x + 127) / 255, (y + (y >> 8)) >> 8) << x;
    }
}

// The weights of an 8-bit alpha `a` and value `m`.
uint16_t markOf(uint32_t a, uint32_t m) {
    return static_cast<uint16_t>(a * m + kBlendBias);
}
uint16_t frameOf(uint32_t a) {
    return static_cast<uint16_t>(kBlendFrameScale / 255 * (255 - a));
}

using RowBlend = void (*)(uint8_t*, const uint16_t*, const uint16_t*, size_t);

struct RowForm {
    const char* name;
    RowBlend blend;
};

// Catches a blend, scalar or vector, that differs from the formula for any of the 2^24 triples:
// each row holds the 256 frame values for one alpha and mark value, in a row of 256 + 7 samples
// so that the vector forms' plain tail is checked as well.
TEST(ColourBlendTest, EveryFormIsTheFormulaForEveryTriple) {
    constexpr size_t kRow = 256 + 7;
    const RowForm forms[] = {{"widest", blendRow}, {"baseline", blendRowBaseline}};
    for (const RowForm& form : forms) {
        SCOPED_TRACE(form.name);
        std::vector<uint8_t> row(kRow);
        std::vector<uint16_t> mark(kRow);
        std::vector<uint16_t> frame(kRow);
        size_t wrong = 0;
        for (uint32_t a = 0; a < 256; ++a) {
            for (uint32_t m = 0; m < 256; ++m) {
                for (size_t j = 0; j < kRow; ++j) {
                    row[j] = static_cast<uint8_t>(j);
                    mark[j] = markOf(a, m);
                    frame[j] = frameOf(a);
                }
                form.blend(row.data(), mark.data(), frame.data(), kRow);
                for (size_t j = 0; j < kRow; ++j) {
                    const uint32_t f = static_cast<uint8_t>(j);
                    const uint32_t expected = (a * m + (255 - a) * f + 127) / 255;
                    if (row[j] != expected && wrong++ < 5) {
                        ADD_FAILURE() << "a " << a << ", m " << m << ", f " << f << ": "
                                      << int{row[j]} << ", expected " << expected;
                    }
                }
            }
        }
        EXPECT_EQ(0u, wrong);
    }
}

// Catches a scalar blend that differs from the vector ones on weights that are not of 8-bit
// alphas (a scaled mark's), or that overflows with the largest weights a mark can hold.
TEST(ColourBlendTest, ScalarAndVectorFormsAgreeOnAnyWeights) {
    constexpr size_t kRow = 4096 + 13;
    std::vector<uint8_t> row(kRow), baseline(kRow), plain(kRow);
    std::vector<uint16_t> mark(kRow), frame(kRow);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (size_t j = 0; j < kRow; ++j) {
        frame[j] = static_cast<uint16_t>(next() % (kBlendFrameScale + 1));
        const uint32_t limit = kBlendMaxMark - ((uint32_t{frame[j]} * 255) >> 8);
        mark[j] = static_cast<uint16_t>(next() % (limit + 1) + kBlendBias);
        row[j] = baseline[j] = plain[j] = static_cast<uint8_t>(next());
    }
    for (size_t j = 0; j < kRow; ++j) plain[j] = blendSample(mark[j], frame[j], plain[j]);
    blendRow(row.data(), mark.data(), frame.data(), kRow);
    blendRowBaseline(baseline.data(), mark.data(), frame.data(), kRow);
    EXPECT_EQ(plain, row);
    EXPECT_EQ(plain, baseline);
}

}  // namespace
}  // namespace zevcam::test
