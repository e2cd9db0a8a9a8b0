// The row kernels (internal/watermark/row.h, and the text marks' text/text_row.h): every vector
// kernel and its _Any wrapper against the C version on random rows of every width from 1 to 67 at
// every alignment, the blend against its formula for all 2^24 inputs, and the choice of kernels by
// libyuv's CPU flags.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <libyuv/cpu_id.h>

#include <gtest/gtest.h>

#include "internal/watermark/row.h"
#if defined(ZEVCAM_TEST_TEXT_ROWS)
#include "text/text_row.h"
#endif

namespace zevcam::test {
namespace {

using namespace watermark;

// One kernel: the CPU flag it needs (0: none), the widths it takes (multiples of `block`), and
// the function, in the member of its kind; the others are null.
struct Kernel {
    // Becomes the test's name through the suite's name generator, so it must be unique in the list
    // and made of letters, digits and underscores, as GoogleTest requires of parameter names.
    const char* name;
    // Looked up with libyuv's TestCpuFlag in SetUp before the kernel runs; 0 skips that lookup, so
    // a kernel in plain C is tested on any CPU.
    int cpuFlag;
    // The test's width loop starts here and steps by it, so 16 gives the widths 16, 32, 48 and 64,
    // and 1 gives each width from 1 to 67. For copyKeyed it is the least width and the step is 1.
    size_t block;
    // From here on exactly one function member is set per entry. The test body finds it by a chain
    // of null checks and takes colourBlocks when the others are null, so an entry with none set
    // would call a null pointer there.
    BlendRowFn blend = nullptr;
    BlendUVRowFn blendUV = nullptr;
    CopyKeyedRowFn copyKeyed = nullptr;
    CopyKeyedRowsFn copyKeyedRows = nullptr;
    ColourPixelsRowFn colourPixels = nullptr;
    ColourBlocksRowFn colourBlocks = nullptr;
    PremultiplyRowFn premultiply = nullptr;
    ResampleRowFn resampleRow = nullptr;
    ResampleColumnsFn resampleColumns = nullptr;
    PremultiplyColumnsFn premultiplyColumns = nullptr;
    PlacedPixelsRowFn placedPixels = nullptr;
    // The placed-blocks kernels have the same signature as the colour-blocks ones and go through
    // the same branch of the test. This member is what tells the two kinds apart: it names the C
    // function whose output is expected.
    ColourBlocksRowFn blocksReference = colourBlocksRow_C;  // colourBlocks' C version
};

// Each kind has a small builder like this one: it fills the three leading members in order and
// then sets its function by name. A member added to Kernel later therefore can't shift a function
// into the wrong slot, as a long positional initializer could.
Kernel blendKernel(const char* name, int flag, size_t block, BlendRowFn f) {
    Kernel k{name, flag, block};
    k.blend = f;
    return k;
}
Kernel blendUVKernel(const char* name, int flag, size_t block, BlendUVRowFn f) {
    Kernel k{name, flag, block};
    k.blendUV = f;
    return k;
}
Kernel copyKeyedKernel(const char* name, int flag, size_t block, CopyKeyedRowFn f) {
    Kernel k{name, flag, block};
    k.copyKeyed = f;
    return k;
}
// Takes no block size and uses 1, since the spans inside a region are of random length, down to
// empty; a kernel of this kind has to deal with short spans itself at any width.
Kernel copyKeyedRowsKernel(const char* name, int flag, CopyKeyedRowsFn f) {
    Kernel k{name, flag, 1};
    k.copyKeyedRows = f;
    return k;
}
Kernel colourPixelsKernel(const char* name, int flag, size_t block, ColourPixelsRowFn f) {
    Kernel k{name, flag, block};
    k.colourPixels = f;
    return k;
}
Kernel colourBlocksKernel(const char* name, int flag, size_t block, ColourBlocksRowFn f) {
    Kernel k{name, flag, block};
    k.colourBlocks = f;
    return k;
}

Kernel premultiplyKernel(const char* name, int flag, size_t block, PremultiplyRowFn f) {
    Kernel k{name, flag, block};
    k.premultiply = f;
    return k;
}
Kernel resampleRowKernel(const char* name, int flag, size_t block, ResampleRowFn f) {
    Kernel k{name, flag, block};
    k.resampleRow = f;
    return k;
}
Kernel resampleColumnsKernel(const char* name, int flag, size_t block, ResampleColumnsFn f) {
    Kernel k{name, flag, block};
    k.resampleColumns = f;
    return k;
}
Kernel premultiplyColumnsKernel(const char* name, int flag, size_t block, PremultiplyColumnsFn f) {
    Kernel k{name, flag, block};
    k.premultiplyColumns = f;
    return k;
}

Kernel placedPixelsKernel(const char* name, int flag, size_t block, PlacedPixelsRowFn f) {
    Kernel k{name, flag, block};
    k.placedPixels = f;
    return k;
}
// Starts from a colour-blocks entry, so the kernel is called through colourBlocks, and then
// changes the reference. Without that last step placed blocks would be compared with
// colourBlocksRow_C.
Kernel placedBlocksKernel(const char* name, int flag, size_t block, ColourBlocksRowFn f) {
    Kernel k = colourBlocksKernel(name, flag, block, f);
    k.blocksReference = placedBlocksRow_C;
    return k;
}

// Lists every kernel built for the platform without asking the CPU; the fixture skips those that
// can't run, so they show as skipped in the results. A plain kernel is entered with its block size
// and its _Any wrapper with 1, which is what makes the test try the wrapper on tails. A new kernel
// is tested once it is entered here.
std::vector<Kernel> vectorKernels() {
    std::vector<Kernel> k;
    // The fused pass has a C version of its own: it must give what its two steps give.
    k.push_back(premultiplyColumnsKernel("premultiplyColumns_C", 0, 1, premultiplyColumns_C));
#if defined(ZEVCAM_ROW_X86)
    const int sse2 = libyuv::kCpuHasSSE2;
    const int avx2 = libyuv::kCpuHasAVX2;
    k.push_back(blendKernel("blendRow_SSE2", sse2, 16, blendRow_SSE2));
    k.push_back(blendKernel("blendRow_AVX2", avx2, 32, blendRow_AVX2));
    k.push_back(blendKernel("blendRow_Any_SSE2", sse2, 1, blendRow_Any_SSE2));
    k.push_back(blendKernel("blendRow_Any_AVX2", avx2, 1, blendRow_Any_AVX2));
    k.push_back(blendUVKernel("blendUVRow_SSE2", sse2, 8, blendUVRow_SSE2));
    k.push_back(blendUVKernel("blendUVRow_AVX2", avx2, 16, blendUVRow_AVX2));
    k.push_back(blendUVKernel("blendUVRow_Any_SSE2", sse2, 1, blendUVRow_Any_SSE2));
    k.push_back(blendUVKernel("blendUVRow_Any_AVX2", avx2, 1, blendUVRow_Any_AVX2));
    k.push_back(copyKeyedKernel("copyKeyedRow_SSE2", sse2, 16, copyKeyedRow_SSE2));
    k.push_back(copyKeyedRowsKernel("copyKeyedRows_SSE2", sse2, copyKeyedRows_SSE2));
    k.push_back(copyKeyedRowsKernel("copyKeyedRows_AVX2", avx2, copyKeyedRows_AVX2));
    k.push_back(copyKeyedKernel("copyKeyedRow_AVX2", avx2, 32, copyKeyedRow_AVX2));
    k.push_back(copyKeyedKernel("copyKeyedRow_Any_SSE2", sse2, 1, copyKeyedRow_Any_SSE2));
    k.push_back(copyKeyedKernel("copyKeyedRow_Any_AVX2", avx2, 1, copyKeyedRow_Any_AVX2));
    k.push_back(colourPixelsKernel("colourPixelsRow_SSE2", sse2, 8, colourPixelsRow_SSE2));
    k.push_back(colourPixelsKernel("colourPixelsRow_AVX2", avx2, 16, colourPixelsRow_AVX2));
    k.push_back(colourPixelsKernel("colourPixelsRow_Any_SSE2", sse2, 1, colourPixelsRow_Any_SSE2));
    k.push_back(colourPixelsKernel("colourPixelsRow_Any_AVX2", avx2, 1, colourPixelsRow_Any_AVX2));
    // Colour blocks have no AVX2 entry, and the choice test accordingly expects the SSE2 wrapper
    // for them on a CPU with AVX2.
    k.push_back(colourBlocksKernel("colourBlocksRow_SSE2", sse2, 8, colourBlocksRow_SSE2));
    k.push_back(colourBlocksKernel("colourBlocksRow_Any_SSE2", sse2, 1, colourBlocksRow_Any_SSE2));
    k.push_back(premultiplyKernel("premultiplyRow_SSE2", sse2, 8, premultiplyRow_SSE2));
    k.push_back(premultiplyKernel("premultiplyRow_Any_SSE2", sse2, 1, premultiplyRow_Any_SSE2));
    k.push_back(premultiplyKernel("premultiplyRow_AVX2", avx2, 16, premultiplyRow_AVX2));
    k.push_back(premultiplyKernel("premultiplyRow_Any_AVX2", avx2, 1, premultiplyRow_Any_AVX2));
    // The width of resampleRow and premultiplyColumns counts pixels of kPixelValues 16-bit values
    // each, while that of resampleColumns counts single values. That is why the blocks here are
    // smaller than those of resampleColumns for the same instruction set.
    k.push_back(resampleRowKernel("resampleRow_SSE2", sse2, 2, resampleRow_SSE2));
    k.push_back(resampleRowKernel("resampleRow_AVX2", avx2, 4, resampleRow_AVX2));
    k.push_back(resampleRowKernel("resampleRow_Any_AVX2", avx2, 1, resampleRow_Any_AVX2));
    k.push_back(resampleRowKernel("resampleRow_Any_SSE2", sse2, 1, resampleRow_Any_SSE2));
    k.push_back(resampleColumnsKernel("resampleColumns_SSE2", sse2, 8, resampleColumns_SSE2));
    k.push_back(resampleColumnsKernel("resampleColumns_AVX2", avx2, 16, resampleColumns_AVX2));
    k.push_back(
        resampleColumnsKernel("resampleColumns_Any_SSE2", sse2, 1, resampleColumns_Any_SSE2));
    k.push_back(
        resampleColumnsKernel("resampleColumns_Any_AVX2", avx2, 1, resampleColumns_Any_AVX2));
    k.push_back(
        premultiplyColumnsKernel("premultiplyColumns_SSE2", sse2, 2, premultiplyColumns_SSE2));
    k.push_back(premultiplyColumnsKernel("premultiplyColumns_Any_SSE2", sse2, 1,
                                         premultiplyColumns_Any_SSE2));
    k.push_back(
        premultiplyColumnsKernel("premultiplyColumns_AVX2", avx2, 8, premultiplyColumns_AVX2));
    k.push_back(premultiplyColumnsKernel("premultiplyColumns_Any_AVX2", avx2, 1,
                                         premultiplyColumns_Any_AVX2));
    k.push_back(placedPixelsKernel("placedPixelsRow_SSE2", sse2, 8, placedPixelsRow_SSE2));
    k.push_back(placedPixelsKernel("placedPixelsRow_Any_SSE2", sse2, 1, placedPixelsRow_Any_SSE2));
    k.push_back(placedPixelsKernel("placedPixelsRow_AVX2", avx2, 16, placedPixelsRow_AVX2));
    k.push_back(placedPixelsKernel("placedPixelsRow_Any_AVX2", avx2, 1, placedPixelsRow_Any_AVX2));
    k.push_back(placedBlocksKernel("placedBlocksRow_SSE2", sse2, 8, placedBlocksRow_SSE2));
    k.push_back(placedBlocksKernel("placedBlocksRow_Any_SSE2", sse2, 1, placedBlocksRow_Any_SSE2));
    k.push_back(placedBlocksKernel("placedBlocksRow_AVX2", avx2, 16, placedBlocksRow_AVX2));
    k.push_back(placedBlocksKernel("placedBlocksRow_Any_AVX2", avx2, 1, placedBlocksRow_Any_AVX2));
    // SetUp checks just this flag for the 512-bit kernels, as they are called directly. The choice
    // made by rowKernels() asks for AVX2's flag too, which the choice test checks.
    const int avx512 = libyuv::kCpuHasAVX512BW;
    k.push_back(premultiplyColumnsKernel("premultiplyColumns_AVX512BW", avx512, 16,
                                         premultiplyColumns_AVX512BW));
    k.push_back(premultiplyColumnsKernel("premultiplyColumns_Any_AVX512BW", avx512, 1,
                                         premultiplyColumns_Any_AVX512BW));
    k.push_back(resampleRowKernel("resampleRow_AVX512BW", avx512, 8, resampleRow_AVX512BW));
    k.push_back(resampleRowKernel("resampleRow_Any_AVX512BW", avx512, 1, resampleRow_Any_AVX512BW));
    k.push_back(
        resampleColumnsKernel("resampleColumns_AVX512BW", avx512, 32, resampleColumns_AVX512BW));
    k.push_back(resampleColumnsKernel("resampleColumns_Any_AVX512BW", avx512, 1,
                                      resampleColumns_Any_AVX512BW));
    k.push_back(
        placedPixelsKernel("placedPixelsRow_AVX512BW", avx512, 32, placedPixelsRow_AVX512BW));
    k.push_back(placedPixelsKernel("placedPixelsRow_Any_AVX512BW", avx512, 1,
                                   placedPixelsRow_Any_AVX512BW));
#elif defined(ZEVCAM_ROW_NEON)
    const int neon = libyuv::kCpuHasNEON;
    k.push_back(blendKernel("blendRow_NEON", neon, 16, blendRow_NEON));
    k.push_back(blendKernel("blendRow_Any_NEON", neon, 1, blendRow_Any_NEON));
    k.push_back(blendUVKernel("blendUVRow_NEON", neon, 8, blendUVRow_NEON));
    k.push_back(blendUVKernel("blendUVRow_Any_NEON", neon, 1, blendUVRow_Any_NEON));
    k.push_back(copyKeyedKernel("copyKeyedRow_NEON", neon, 16, copyKeyedRow_NEON));
    k.push_back(copyKeyedRowsKernel("copyKeyedRows_NEON", neon, copyKeyedRows_NEON));
    k.push_back(copyKeyedKernel("copyKeyedRow_Any_NEON", neon, 1, copyKeyedRow_Any_NEON));
    k.push_back(colourPixelsKernel("colourPixelsRow_NEON", neon, 8, colourPixelsRow_NEON));
    k.push_back(colourPixelsKernel("colourPixelsRow_Any_NEON", neon, 1, colourPixelsRow_Any_NEON));
    k.push_back(colourBlocksKernel("colourBlocksRow_NEON", neon, 8, colourBlocksRow_NEON));
    k.push_back(colourBlocksKernel("colourBlocksRow_Any_NEON", neon, 1, colourBlocksRow_Any_NEON));
    k.push_back(premultiplyKernel("premultiplyRow_NEON", neon, 8, premultiplyRow_NEON));
    k.push_back(premultiplyKernel("premultiplyRow_Any_NEON", neon, 1, premultiplyRow_Any_NEON));
    // The NEON kernel is entered with a block of 1 like its wrapper, so both are run at every
    // width.
    k.push_back(resampleRowKernel("resampleRow_NEON", neon, 1, resampleRow_NEON));
    k.push_back(resampleRowKernel("resampleRow_Any_NEON", neon, 1, resampleRow_Any_NEON));
    k.push_back(resampleColumnsKernel("resampleColumns_NEON", neon, 8, resampleColumns_NEON));
    k.push_back(
        resampleColumnsKernel("resampleColumns_Any_NEON", neon, 1, resampleColumns_Any_NEON));
    k.push_back(
        premultiplyColumnsKernel("premultiplyColumns_NEON", neon, 8, premultiplyColumns_NEON));
    k.push_back(premultiplyColumnsKernel("premultiplyColumns_Any_NEON", neon, 1,
                                         premultiplyColumns_Any_NEON));
    k.push_back(placedPixelsKernel("placedPixelsRow_NEON", neon, 8, placedPixelsRow_NEON));
    k.push_back(placedPixelsKernel("placedPixelsRow_Any_NEON", neon, 1, placedPixelsRow_Any_NEON));
    k.push_back(placedBlocksKernel("placedBlocksRow_NEON", neon, 8, placedBlocksRow_NEON));
    k.push_back(placedBlocksKernel("placedBlocksRow_Any_NEON", neon, 1, placedBlocksRow_Any_NEON));
#endif
    return k;
}

// A row of `n` values that ends where its allocation ends (an overrun faults under ASan), from
// `offset` values after the allocation's start; the values before it are a sentinel.
template <typename T>
class EndRow {
public:
    // The whole allocation starts as the sentinel, the row included, so an output the kernel fails
    // to write still holds it. With n = 5 and offset = 3 there are 8 values: indices 0 to 2 are
    // the guard and 3 to 7 the row.
    EndRow(size_t n, size_t offset, T sentinel)
        : mOffset(offset), mSentinel(sentinel), mValues(offset + n, sentinel) {}
    // Points into the vector's own storage, so it holds good while this object keeps that storage.
    // Callers that keep several rows in a list take the pointers after the list is complete.
    T* data() { return mValues.data() + mOffset; }
    size_t size() const { return mValues.size() - mOffset; }
    // Returns a copy, without the guard. The tests use it both to save the input of an in-place
    // kernel before it runs and to compare the result as a whole.
    std::vector<T> row() const { return std::vector<T>(mValues.begin() + mOffset, mValues.end()); }
    // Checks for writes before the row, which land inside the allocation and so would not fault.
    // With an offset of 0 there is no guard and the result is true.
    bool guardKept() const {
        for (size_t i = 0; i < mOffset; ++i) {
            if (mValues[i] != mSentinel) return false;
        }
        return true;
    }

private:
    size_t mOffset;
    T mSentinel;
    std::vector<T> mValues;
};

// Two blocks of 32, the largest in the list, and a tail of 3, so even the widest kernel's wrapper
// is tried with more than one block followed by a rest.
constexpr size_t kMaxWidth = 67;
constexpr size_t kAlignments = 32;  // the widest vector's bytes

// Valid weights of one sample: the frame weight of an alpha, and a mark weight it allows; a
// quarter of them transparent or opaque.
struct WeightSource {
    // The seed is fixed and the engine's sequence is set by the C++ standard, so a failure comes
    // back with the same data on the next run. Reducing with % instead of a standard distribution
    // keeps that true across libraries, since their distributions may differ.
    std::mt19937 random{2024};
    // Gives 0 to bound - 1. The bound must not be 0, so callers that want a limit included pass
    // limit + 1, which also covers a limit of 0.
    uint32_t next(uint32_t bound) { return static_cast<uint32_t>(random() % bound); }
    // Both weights must come from one call, because the mark is drawn within the room its frame
    // weight leaves. The mark is stored with kBlendBias already added, as the blend kernels take
    // it; the frame weight has no bias.
    void sample(uint16_t& mark, uint16_t& frame) {
        switch (next(8)) {
            case 0:
                frame = kBlendFrameScale;
                mark = kBlendBias;
                return;
            case 1:
                frame = 0;
                mark = static_cast<uint16_t>(next(kBlendMaxMark + 1) + kBlendBias);
                return;
            default:
                frame = static_cast<uint16_t>(next(kBlendFrameScale + 1));
                // The frame can add at most its weight times 255 / 256, and the mark gets the
                // rest, so their sum can't pass kBlendMaxMark. For alpha 55 the frame weight is
                // 256 * 200 = 51200, which adds up to 51000; out of 65025 that leaves 14025, which
                // is 55 * 255.
                const uint32_t limit = kBlendMaxMark - ((uint32_t{frame} * 255) >> 8);
                mark = static_cast<uint16_t>(next(limit + 1) + kBlendBias);
        }
    }
};

// The coefficients of a BT.709 conversion, limited or full range, as the library derives them.
FixedConversion bt709(bool full) {
    // The green weight is what red and blue leave of 1, so that the three sum to 1 and grey has no
    // chroma.
    const double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
    // Limited range squeezes luma into 219 steps and chroma into 224 of the 255; full range leaves
    // both factors at 1.
    const double ys = (full ? 255.0 : 219.0) / 255.0, cs = (full ? 255.0 : 224.0) / 255.0;
    // The divisors bring B - Y and R - Y to a span of one half either way. Blue's share of U and
    // red's share of V therefore come out as exactly 0.5 before the range factor.
    const double ud = 2 * (1 - kb), vd = 2 * (1 - kr);
    // Coefficients are magnitudes in 1/65536, so the subtracting shares of U and V carry no sign
    // and the kernels have to know which they are. Limited-range red in luma is 0.2126 * 219 / 255
    // = 0.18259, stored as 11966. The largest are below 65536, so 16 bits hold them.
    auto k = [](double v) { return static_cast<uint16_t>(std::lround(std::fabs(v) * 65536.0)); };
    // Offsets are in 1/256 of a sample, unlike the coefficients: 16 becomes 4096 and 128 becomes
    // 32768.
    auto o = [](double v) { return static_cast<uint16_t>(std::lround(v * 256.0)); };
    // The order is that of FixedConversion's members: the red, green and blue shares of luma and
    // its offset, then the same four for U and for V. In full range the half shares of chroma are
    // 32768, in limited range 28784.
    return FixedConversion{k(kr * ys),
                           k(kg * ys),
                           k(kb * ys),
                           o(full ? 0 : 16),
                           k(kr / ud * cs),
                           k(kg / ud * cs),
                           k((1 - kb) / ud * cs),
                           o(128),
                           k((1 - kr) / vd * cs),
                           k(kg / vd * cs),
                           k(kb / vd * cs),
                           o(128)};
}

class RowKernelTest : public ::testing::TestWithParam<Kernel> {
protected:
    // `taps` weights of a resampling that sum to kTapUnit exactly, the last taking the rest;
    // now and then one of all of it.
    void randomWeights(int16_t* weights, size_t taps) {
        // What is still to be handed out. It never goes below 0, since each draw is at most what
        // is left, so no weight is negative and the sum holds without a correction at the end.
        int32_t left = kTapUnit;
        // In one call of four this is the index of the tap that gets everything; otherwise it is
        // `taps`, an index no tap has, which stands for an ordinary random split. With 4 taps and
        // index 2 the weights are 0, 0, kTapUnit, 0.
        const size_t whole = mSource.next(4) == 0 ? mSource.next(static_cast<uint32_t>(taps)) : taps;
        for (size_t t = 0; t + 1 < taps; ++t) {
            const int32_t w =
                whole < taps ? (t == whole ? left : 0)
                             : static_cast<int32_t>(mSource.next(static_cast<uint32_t>(left) + 1));
            weights[t] = static_cast<int16_t>(w);
            left -= w;
        }
        // For a single tap the loop doesn't run and this gives it the whole of kTapUnit. It also
        // covers the case where the last tap was picked to take all, as the loop then wrote zeros.
        weights[taps - 1] = static_cast<int16_t>(left);
    }

    // Runs before the body, and a skip here keeps the body from running. Calling a kernel whose
    // instructions the CPU lacks would end the whole test program instead of failing one test.
    void SetUp() override {
        if (GetParam().cpuFlag != 0 && !libyuv::TestCpuFlag(GetParam().cpuFlag)) {
            GTEST_SKIP() << "the CPU lacks the kernel's instructions";
        }
    }
    // GoogleTest builds a new fixture for each test, so every kernel starts from the seed and its
    // data doesn't depend on which tests ran before it. Within one test the draws follow on, so
    // each width and offset gets other values.
    WeightSource mSource;
};

// Catches a vector kernel or tail wrapper that differs from the C version (lanes out of order, a
// wrong tail, a read or write beyond the row, a missed key or block) at any width and any
// alignment of its rows.
TEST_P(RowKernelTest, MatchesTheCVersionAtEveryWidthAndAlignment) {
    const Kernel& kernel = GetParam();
    // The keyed copies take any width of a block or more.
    const size_t step = kernel.copyKeyed != nullptr ? 1 : kernel.block;
    // Any mismatch ends the test for this kernel through ASSERT, so the trace below names the
    // first width and offset that fail, which are also the smallest width that shows the fault.
    for (size_t width = kernel.block; width <= kMaxWidth; width += step) {
        for (size_t align = 0; align < kAlignments; ++align) {
            SCOPED_TRACE("width " + std::to_string(width) + ", offset " + std::to_string(align));
            // Offsets of 16-bit rows count values, so 16 of them cover the same 32 bytes that
            // `align` covers for byte rows.
            const size_t wide = align % 16;         // of 16-bit values
            // As 7 and 32 have no common factor, this runs through all 32 offsets once as `align`
            // does, in another order: 1 gives 7 and 5 gives 3. Source and destination thus meet in
            // many pairs of alignments without a loop over all of them.
            const size_t other = (align * 7) % 32;  // a second alignment, unlike the first
            if (kernel.blend != nullptr || kernel.blendUV != nullptr) {
                // A UV row has two samples to a unit of width, and one frame weight for both, so
                // the mark row is twice as long as the frame row.
                const size_t samples = kernel.blend != nullptr ? width : 2 * width;
                EndRow<uint8_t> dst(samples, align, 0xa5);
                EndRow<uint16_t> mark(samples, wide, 0);
                EndRow<uint16_t> frame(width, (wide + 5) % 16, 0);
                for (size_t j = 0; j < samples; ++j) dst.data()[j] = mSource.next(256) & 0xff;
                for (size_t j = 0; j < width; ++j) {
                    // Runs once for a plain row and twice for a pair. Only the first sample's
                    // frame weight is kept, so the second sample's mark was drawn for a weight
                    // that is not used and may be too large for the one that is.
                    for (size_t h = 0; h < samples / width; ++h) {
                        uint16_t w = 0;
                        mSource.sample(mark.data()[j * (samples / width) + h], w);
                        if (h == 0) frame.data()[j] = w;
                    }
                }
                // A pair shares its frame weight: keep each mark within what it allows.
                if (kernel.blendUV != nullptr) {
                    // Takes the bias off, folds the mark into 0 to limit and puts the bias back.
                    // With a limit of 14025 a mark of 20000 becomes 20000 % 14026 = 5974. A mark
                    // already within the limit, as the first of each pair is, stays as it was.
                    for (size_t j = 0; j < samples; ++j) {
                        const uint32_t limit =
                            kBlendMaxMark - ((uint32_t{frame.data()[j / 2]} * 255) >> 8);
                        mark.data()[j] = static_cast<uint16_t>(
                            (mark.data()[j] - kBlendBias) % (limit + 1) + kBlendBias);
                    }
                }
                // The blend works in place, so the C version needs its own copy of the row, taken
                // before either of them runs.
                std::vector<uint8_t> expected = dst.row();
                if (kernel.blend != nullptr) {
                    blendRow_C(expected.data(), mark.data(), frame.data(), width);
                    kernel.blend(dst.data(), mark.data(), frame.data(), width);
                } else {
                    blendUVRow_C(expected.data(), mark.data(), frame.data(), width);
                    kernel.blendUV(dst.data(), mark.data(), frame.data(), width);
                }
                ASSERT_EQ(expected, dst.row());
                ASSERT_TRUE(dst.guardKept());
            } else if (kernel.copyKeyed != nullptr) {
                // Keys, their look-alikes (144, 32, 64 share their bits in part) and others.
                const uint8_t values[] = {0, 16, 128, 144, 32, 64, 1, 15, 17, 127, 129, 255};
                // The destination is filled with random bytes, because samples the source has as
                // keys must keep what was there; the two rows get different offsets so that the
                // kernel can't rely on their being aligned alike.
                EndRow<uint8_t> dst(width, align, 0xa5);
                EndRow<uint8_t> src(width, other, 0);
                for (size_t j = 0; j < width; ++j) {
                    dst.data()[j] = static_cast<uint8_t>(mSource.next(256));
                    // Runs of keys as well, so that whole blocks are skipped.
                    src.data()[j] = mSource.next(3) == 0 ? 16 : values[mSource.next(12)];
                }
                std::vector<uint8_t> expected = dst.row();
                copyKeyedRow_C(expected.data(), src.data(), width);
                kernel.copyKeyed(dst.data(), src.data(), width);
                ASSERT_EQ(expected, dst.row());
                ASSERT_TRUE(dst.guardKept());
            } else if (kernel.copyKeyedRows != nullptr) {
                // A region of rows `width` samples apart in the source, `pitch` in the frame,
                // the last ending where the frame's allocation ends; each row's span random,
                // from empty to whole, more often whole (where vector blocks run) than not.
                const size_t rows = 12;  // more than the rows the copy asks for ahead
                // The gap between rows is 0 to 31 samples, so consecutive rows start at different
                // alignments unless the pitch happens to be a multiple of the vector.
                const size_t pitch = width + other;
                // There is no gap after the last row, which is what puts its end at the end of the
                // allocation.
                EndRow<uint8_t> dst((rows - 1) * pitch + width, align, 0xa5);
                std::vector<uint8_t> src(rows * width);
                std::vector<uint32_t> begin(rows), end(rows);
                // Fills the gaps between rows too. As the whole region is compared afterwards, a
                // kernel that writes past a row's span into the gap is found.
                for (size_t j = 0; j < dst.size(); ++j) {
                    dst.data()[j] = static_cast<uint8_t>(mSource.next(256));
                }
                for (uint8_t& v : src) {
                    v = mSource.next(3) == 0 ? 16 : static_cast<uint8_t>(mSource.next(256));
                }
                for (size_t i = 0; i < rows; ++i) {
                    const bool whole = mSource.next(2) == 0;
                    // Spans are half open. Drawing the end from what is left keeps begin <= end <=
                    // width: with a width of 10 and a begin of 7 the end is 7 to 10, and 7 means
                    // an empty span.
                    begin[i] = whole ? 0 : mSource.next(static_cast<uint32_t>(width) + 1);
                    end[i] = whole ? static_cast<uint32_t>(width)
                                   : begin[i] +
                                         mSource.next(static_cast<uint32_t>(width) - begin[i] + 1);
                }
                std::vector<uint8_t> expected = dst.row();
                // The expected region is built a row at a time with the C copy, each span cut out
                // by hand, so the region kernel is checked against the plain row copy and needs no
                // C version of its own.
                for (size_t i = 0; i < rows; ++i) {
                    copyKeyedRow_C(expected.data() + i * pitch + begin[i],
                                   src.data() + i * width + begin[i], end[i] - begin[i]);
                }
                kernel.copyKeyedRows(KeyedRows{dst.data(), static_cast<int64_t>(pitch), src.data(),
                                               width, begin.data(), end.data(),
                                               static_cast<int64_t>(rows)});
                ASSERT_EQ(expected, dst.row());
                ASSERT_TRUE(dst.guardKept());
            } else if (kernel.colourPixels != nullptr) {
                EndRow<uint8_t> rgba(4 * width, other, 0);
                for (size_t j = 0; j < 4 * width; ++j) {
                    // Saturated channels as well, for the cap of full-range chroma.
                    rgba.data()[j] = mSource.next(4) == 0 ? 255 : mSource.next(256) & 0xff;
                }
                // Both conversions run on the same pixels, since a kernel can agree with the C
                // version on limited range and still differ where full-range chroma reaches its
                // limit.
                for (bool full : {false, true}) {
                    const FixedConversion k = bt709(full);
                    // The five outputs start at five different offsets, so a store that needs
                    // alignment or a mix-up of two outputs shows.
                    EndRow<uint16_t> got[5] = {{width, wide, 0xdead},
                                               {width, (wide + 1) % 16, 0xdead},
                                               {width, (wide + 2) % 16, 0xdead},
                                               {width, (wide + 3) % 16, 0xdead},
                                               {width, (wide + 4) % 16, 0xdead}};
                    std::vector<uint16_t> want[5];
                    // Filled with another value than the kernel's outputs on purpose: a sample
                    // that neither version writes then differs, where equal fillings would let it
                    // pass.
                    for (auto& w : want) w.assign(width, 0xbeef);
                    kernel.colourPixels(k, rgba.data(),
                                        ColourPixelsOut{got[0].data(), got[1].data(), got[2].data(),
                                                        got[3].data(), got[4].data()},
                                        width);
                    colourPixelsRow_C(k, rgba.data(),
                                      ColourPixelsOut{want[0].data(), want[1].data(), want[2].data(),
                                                      want[3].data(), want[4].data()},
                                      width);
                    for (int c = 0; c < 5; ++c) {
                        ASSERT_EQ(want[c], got[c].row()) << "output " << c << (full ? " full" : "");
                        ASSERT_TRUE(got[c].guardKept());
                    }
                }
            } else if (kernel.premultiply != nullptr) {
                EndRow<uint8_t> rgba(4 * width, other, 0);
                for (size_t j = 0; j < 4 * width; ++j) {
                    rgba.data()[j] = mSource.next(4) == 0 ? 255 : mSource.next(256) & 0xff;
                }
                // A pixel gives kPixelValues values, so a width in pixels has to be multiplied for
                // both output rows; the kernel itself is given the width in pixels.
                EndRow<uint16_t> got(kPixelValues * width, wide, 0xdead);
                std::vector<uint16_t> want(kPixelValues * width, 0xbeef);
                kernel.premultiply(rgba.data(), got.data(), width);
                premultiplyRow_C(rgba.data(), want.data(), width);
                ASSERT_EQ(want, got.row());
                ASSERT_TRUE(got.guardKept());
            } else if (kernel.placedPixels != nullptr) {
                // Premultiplied pixels as resampling makes them: any alpha, each colour at most
                // 255/256 of it; now and then opaque, transparent, or a colour at its limit
                // (saturated full-range chroma).
                EndRow<uint16_t> pixels(kPixelValues * width, other % 16, 0);
                for (size_t j = 0; j < width; ++j) {
                    uint16_t* p = pixels.data() + kPixelValues * j;
                    // One pixel in eight is transparent and one opaque. Opaque is 255 * 128 =
                    // 32640, so a random alpha is drawn from 0 to 32640 with both ends included.
                    const uint32_t kind = mSource.next(8);
                    const uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 32640 : mSource.next(32641);
                    // The division drops its fraction: for an opaque pixel the limit is 32640 -
                    // 127 = 32513, and below an alpha of 256 it is the alpha itself. An alpha of 0
                    // gives 0, so a transparent pixel has no colour.
                    const uint32_t limit = alpha - alpha / 256;
                    for (size_t c = 0; c < 3; ++c) {
                        // A third of the colours sit at one of the two ends, half of them at the
                        // limit and half at 0, because sums and caps go wrong there first; a
                        // uniform draw would seldom hit either.
                        p[c] = static_cast<uint16_t>(mSource.next(3) == 0
                                                         ? (mSource.next(2) == 0 ? limit : 0)
                                                         : mSource.next(limit + 1));
                    }
                    // Alpha goes last in the pixel, after the three colours, and is also what
                    // bounded them above.
                    p[3] = static_cast<uint16_t>(alpha);
                }
                for (bool full : {false, true}) {
                    const FixedConversion k = bt709(full);
                    EndRow<uint16_t> got[5] = {{width, wide, 0xdead},
                                               {width, (wide + 1) % 16, 0xdead},
                                               {width, (wide + 2) % 16, 0xdead},
                                               {width, (wide + 3) % 16, 0xdead},
                                               {width, (wide + 4) % 16, 0xdead}};
                    std::vector<uint16_t> want[5];
                    for (auto& w : want) w.assign(width, 0xbeef);
                    kernel.placedPixels(k, pixels.data(),
                                        ColourPixelsOut{got[0].data(), got[1].data(), got[2].data(),
                                                        got[3].data(), got[4].data()},
                                        width);
                    placedPixelsRow_C(k, pixels.data(),
                                      ColourPixelsOut{want[0].data(), want[1].data(), want[2].data(),
                                                      want[3].data(), want[4].data()},
                                      width);
                    for (int c = 0; c < 5; ++c) {
                        ASSERT_EQ(want[c], got[c].row()) << "output " << c << (full ? " full" : "");
                        ASSERT_TRUE(got[c].guardKept());
                    }
                }
            } else if (kernel.resampleRow != nullptr) {
                for (size_t taps : {2u, 4u, 6u}) {
                    // Source pixels of 15-bit values, a few more than the taps reach.
                    const size_t pixels = width + taps + 3;
                    // The source ends at its allocation's end too, so a kernel that loads more
                    // pixels than its taps need near the end of the row reads beyond it.
                    EndRow<uint16_t> src(kPixelValues * pixels, wide, 0);
                    for (size_t j = 0; j < kPixelValues * pixels; ++j) {
                        src.data()[j] = static_cast<uint16_t>(mSource.next(32768));
                    }
                    std::vector<uint32_t> first(width);
                    std::vector<int16_t> weights(width * taps);
                    for (size_t j = 0; j < width; ++j) {
                        // The greatest start is pixels - taps, whose window ends on the last
                        // pixel. With a width of 1 and 4 taps there are 8 pixels, starts are 0 to
                        // 4, and the last window is 4 to 7. The starts are in no order, so a
                        // kernel may not assume that they rise.
                        first[j] = mSource.next(static_cast<uint32_t>(pixels - taps + 1));
                        // Every output pixel has its own set of taps, stored one after another, so
                        // pixel j's start at j * taps.
                        randomWeights(weights.data() + j * taps, taps);
                    }
                    EndRow<uint16_t> got(kPixelValues * width, other % 16, 0xdead);
                    std::vector<uint16_t> want(kPixelValues * width, 0xbeef);
                    kernel.resampleRow(src.data(), first.data(), weights.data(), taps, got.data(),
                                       width);
                    resampleRow_C(src.data(), first.data(), weights.data(), taps, want.data(),
                                  width);
                    ASSERT_EQ(want, got.row()) << taps << " taps";
                    ASSERT_TRUE(got.guardKept());
                }
            } else if (kernel.resampleColumns != nullptr) {
                // Covers a single row, which has no partner, and odd counts as well as even ones,
                // so that a kernel which takes the rows in pairs is also tried with one left over.
                for (size_t taps : {1u, 2u, 3u, 5u}) {
                    // Rows of 15-bit values; the part from `at` is resampled.
                    const size_t at = align % 5;
                    std::vector<EndRow<uint16_t>> rows;
                    std::vector<const uint16_t*> pointers;
                    for (size_t t = 0; t < taps; ++t) {
                        // Each source row gets another offset, three values on from the one
                        // before, so the kernel can't take the first row's alignment for that of
                        // the rest.
                        rows.emplace_back(at + width, (wide + 3 * t) % 16, 0);
                        for (size_t j = 0; j < at + width; ++j) {
                            rows.back().data()[j] = static_cast<uint16_t>(mSource.next(32768));
                        }
                    }
                    // Taken in a second pass because adding to `rows` may move its elements while
                    // it grows.
                    for (auto& row : rows) pointers.push_back(row.data());
                    std::vector<int16_t> weights(taps);
                    randomWeights(weights.data(), taps);
                    EndRow<uint16_t> got(at + width, other % 16, 0xdead);
                    // Here the expected row has the same filling as the kernel's, unlike in the
                    // other branches: the values before `at` are to be left alone by both, and the
                    // comparison of the whole rows checks that they are.
                    std::vector<uint16_t> want(at + width, 0xdead);
                    std::fill(got.data(), got.data() + at + width, 0xdead);
                    // `at` is an index the kernel applies itself to the source rows and the output
                    // alike, so all the pointers are those of the rows' starts. One set of weights
                    // serves the whole row.
                    kernel.resampleColumns(pointers.data(), weights.data(), taps, at, got.data(),
                                           width);
                    resampleColumns_C(pointers.data(), weights.data(), taps, at, want.data(), width);
                    ASSERT_EQ(want, got.row()) << taps << " taps, from " << at;
                    ASSERT_TRUE(got.guardKept());
                }
            } else if (kernel.premultiplyColumns != nullptr) {
                for (size_t taps : {1u, 2u, 3u, 4u, 5u, 8u}) {
                    // RGBA rows, saturated channels and transparent or opaque alpha now and then;
                    // the pixels from `at` are resampled, against premultiplyRow_C of each row
                    // and resampleColumns_C of the results.
                    const size_t at = align % 5;
                    const size_t pixels = at + width;
                    std::vector<EndRow<uint8_t>> rows;
                    std::vector<const uint8_t*> pointers;
                    std::vector<std::vector<uint16_t>> premultiplied(taps);
                    std::vector<const uint16_t*> premultipliedRows;
                    for (size_t t = 0; t < taps; ++t) {
                        // The rows' offsets are five bytes apart, so RGBA pixels start at
                        // addresses that are not multiples of 4 as well.
                        rows.emplace_back(4 * pixels, (other + 5 * t) % 32, 0);
                        for (size_t j = 0; j < 4 * pixels; ++j) {
                            const uint32_t kind = mSource.next(6);
                            rows.back().data()[j] =
                                static_cast<uint8_t>(kind == 0   ? 255
                                                     : kind == 1 ? 0
                                                                 : mSource.next(256));
                        }
                        // The reference premultiplies the row from its first pixel, while the
                        // kernel works from `at`; the column step below then takes the part that
                        // counts.
                        premultiplied[t].resize(kPixelValues * pixels);
                        premultiplyRow_C(rows.back().data(), premultiplied[t].data(), pixels);
                    }
                    for (auto& row : rows) pointers.push_back(row.data());
                    for (auto& row : premultiplied) premultipliedRows.push_back(row.data());
                    std::vector<int16_t> weights(taps);
                    randomWeights(weights.data(), taps);
                    EndRow<uint16_t> got(kPixelValues * pixels, wide, 0xdead);
                    std::vector<uint16_t> want(kPixelValues * pixels, 0xdead);
                    std::fill(got.data(), got.data() + kPixelValues * pixels, 0xdead);
                    // The kernel takes `at` and the width in pixels. The C resampling below works
                    // on single values, so both are multiplied by kPixelValues there.
                    kernel.premultiplyColumns(pointers.data(), weights.data(), taps, at, got.data(),
                                              width);
                    resampleColumns_C(premultipliedRows.data(), weights.data(), taps,
                                      kPixelValues * at, want.data(), kPixelValues * width);
                    // Must be equal to the last bit, so a fused kernel has to round after
                    // premultiplying just as the two separate steps do; keeping extra precision
                    // between them would fail here.
                    ASSERT_EQ(want, got.row()) << taps << " taps, from " << at;
                    ASSERT_TRUE(got.guardKept());
                }
            } else {
                // With one row the second is still passed and filled with random values, so a
                // kernel that adds it in regardless of `rows` gives another result than the
                // reference.
                for (uint32_t rows : {1u, 2u}) {
                    // Alpha 0..255 and A times a value on 0..65025 in each of two rows.
                    EndRow<uint16_t> in[2][3] = {
                        {{2 * width, wide, 0}, {2 * width, other % 16, 0}, {2 * width, 3, 0}},
                        {{2 * width, (wide + 7) % 16, 0}, {2 * width, 1, 0}, {2 * width, 9, 0}}};
                    // Alpha and the two products have a row each, 2 * width samples long, since
                    // every output covers two samples across. A product is at most 255 * 255 =
                    // 65025, which still fits 16 bits.
                    for (auto& row : in) {
                        for (size_t j = 0; j < 2 * width; ++j) {
                            const uint32_t a = mSource.next(4) == 0 ? 255 : mSource.next(256);
                            row[0].data()[j] = static_cast<uint16_t>(a);
                            row[1].data()[j] = static_cast<uint16_t>(a * mSource.next(256));
                            row[2].data()[j] = static_cast<uint16_t>(a * mSource.next(256));
                        }
                    }
                    const ColourBlocksIn blocks{{in[0][0].data(), in[0][1].data(), in[0][2].data()},
                                                {in[1][0].data(), in[1][1].data(), in[1][2].data()}};
                    EndRow<uint16_t> got[3] = {
                        {width, wide, 0xdead}, {width, 2, 0xdead}, {width, other % 16, 0xdead}};
                    std::vector<uint16_t> want[3];
                    for (auto& w : want) w.assign(width, 0xbeef);
                    kernel.colourBlocks(
                        blocks, rows, ColourBlocksOut{got[0].data(), got[1].data(), got[2].data()},
                        width);
                    // colourBlocksRow_C or placedBlocksRow_C, as the entry says; both read the
                    // same inputs here, so the placed blocks are tested on these values too.
                    kernel.blocksReference(
                        blocks, rows,
                        ColourBlocksOut{want[0].data(), want[1].data(), want[2].data()}, width);
                    for (int c = 0; c < 3; ++c) {
                        ASSERT_EQ(want[c], got[c].row()) << "output " << c << ", rows " << rows;
                        ASSERT_TRUE(got[c].guardKept());
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, RowKernelTest, ::testing::ValuesIn(vectorKernels()),
                         [](const ::testing::TestParamInfo<Kernel>& kernel) {
                             // Names each case after its kernel instead of its index, so a filter
                             // such as *blendRow_SSE2 picks one kernel and a report says which one
                             // failed.
                             return std::string(kernel.param.name);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RowKernelTest);

// Catches a division that rounds otherwise than (x + 127) / 255 for some sum a blend makes.
TEST(RowBlendTest, DivisionIsExactForEverySum) {
    // Runs through every sum there is, as the multiplication by a rounded constant is exact on a
    // limited range and not beyond it. The quotient rounds to the nearest: 127 gives 254 / 255 = 0
    // and 128 gives 255 / 255 = 1.
    for (uint32_t x = 0; x <= kBlendMaxMark; ++x) {
        const uint32_t y = x + kBlendBias;
        ASSERT_EQ((x + 127) / 255, (y * kDivide255) >> 16) << x;
        // The NEON form of the same division.
        ASSERT_EQ((x + 127) / 255, (y + (y >> 8)) >> 8) << x;
    }
}

// Catches a blend kernel, C or vector, that differs from (A m + (255 - A) f + 127) / 255 for any
// of the 2^24 triples of an 8-bit alpha A, mark value m and frame sample f: each row holds the
// 256 frame values for one alpha and mark value, in a row of 256 + 7 samples so that the tails
// are checked as well.
TEST(RowBlendTest, EveryBlendKernelIsTheFormulaForEveryTriple) {
    struct Form {
        const char* name;
        BlendRowFn blend;
    };
    // The two chosen kernels depend on the CPU that runs the test, so on some machines two of the
    // three forms may be the same function. The C version is in the list because it is the
    // reference elsewhere in these tests and needs a check of its own.
    std::vector<Form> forms = {
        {"C", blendRow_C}, {"widest", rowKernels().blend}, {"baseline", baselineRowKernels().blend}};
    constexpr size_t kRow = 256 + 7;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        std::vector<uint8_t> row(kRow);
        std::vector<uint16_t> mark(kRow), frame(kRow);
        // Counts the wrong samples of one form over all its triples; the failures are reported
        // without stopping, so the other forms are still run.
        size_t wrong = 0;
        for (uint32_t a = 0; a < 256; ++a) {
            for (uint32_t m = 0; m < 256; ++m) {
                // The row is filled anew for each alpha and mark value since the blend overwrites
                // it. The cast wraps, so the last 7 samples repeat the frame values 0 to 6, this
                // time in the tail.
                for (size_t j = 0; j < kRow; ++j) {
                    row[j] = static_cast<uint8_t>(j);
                    mark[j] = static_cast<uint16_t>(a * m + kBlendBias);
                    // An opaque mark, alpha 255, gives a frame weight of 0, and a transparent one
                    // 256 * 255 = 65280. The factor of 256 is what a kernel takes off again by
                    // keeping the high part of the product.
                    frame[j] = static_cast<uint16_t>(256 * (255 - a));
                }
                form.blend(row.data(), mark.data(), frame.data(), kRow);
                for (size_t j = 0; j < kRow; ++j) {
                    // The frame value is worked out from the index again, because the row now
                    // holds the result.
                    const uint32_t f = static_cast<uint8_t>(j);
                    // Alpha 128, mark 200 and frame 50 give 25600 + 6350 + 127 = 32077, and 32077
                    // / 255 = 125.
                    const uint32_t expected = (a * m + (255 - a) * f + 127) / 255;
                    // The counter goes up only for a wrong sample, since && stops before it
                    // otherwise, and just the first five are printed. The check after the loops
                    // then reports the full number.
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

// Restores libyuv's own CPU flags after a test that masks them.
class RowKernelChoiceTest : public ::testing::Test {
protected:
    // The mask is state of the whole process. Left in place, it would make the kernel tests that
    // run later skip themselves, as they ask the same flags. -1 lets all the flags of the CPU
    // through again.
    void TearDown() override { libyuv::MaskCpuFlags(-1); }
};

// Catches kernels chosen otherwise than by libyuv's flags: masking a flag off with MaskCpuFlags
// (what LIBYUV_DISABLE_AVX2 and its siblings do) must drop the kernels that need it.
TEST_F(RowKernelChoiceTest, FollowsLibyuvsCpuFlags) {
    // Leaves no instruction set on. The mask is not 0 because libyuv takes flags of 0 as not yet
    // detected and would detect them again at the next question.
    libyuv::MaskCpuFlags(libyuv::kCpuInitialized);
    // The choice is asked for again after every change of the mask, here and below; a table
    // fetched earlier keeps the functions it was given.
    const RowKernels none = rowKernels();
    EXPECT_EQ(none.blend, blendRow_C);
    EXPECT_EQ(none.blendUV, blendUVRow_C);
    EXPECT_EQ(none.copyKeyed, copyKeyedRow_C);
    EXPECT_EQ(none.colourPixels, colourPixelsRow_C);
    EXPECT_EQ(none.colourBlocks, colourBlocksRow_C);
#if defined(ZEVCAM_ROW_X86)
    // Each mask is applied to the flags of the CPU and not to the previous mask, so this brings
    // SSE2 back after the step above.
    libyuv::MaskCpuFlags(~libyuv::kCpuHasAVX2);
    const RowKernels sse2 = rowKernels();
    EXPECT_EQ(sse2.blend, blendRow_Any_SSE2);
    EXPECT_EQ(sse2.copyKeyed, copyKeyedRow_Any_SSE2);
    EXPECT_EQ(sse2.colourPixels, colourPixelsRow_Any_SSE2);
    libyuv::MaskCpuFlags(-1);
    // Depends on the machine: without AVX2 the checks inside are passed over and the test can
    // still succeed.
    if (libyuv::TestCpuFlag(libyuv::kCpuHasAVX2)) {
        const RowKernels avx2 = rowKernels();
        EXPECT_EQ(avx2.blend, blendRow_Any_AVX2);
        EXPECT_EQ(avx2.blendUV, blendUVRow_Any_AVX2);
        EXPECT_EQ(avx2.copyKeyed, copyKeyedRow_Any_AVX2);
        EXPECT_EQ(avx2.colourPixels, colourPixelsRow_Any_AVX2);
        // The one expectation in this block that names an SSE2 function, as colour blocks have no
        // AVX2 kernel.
        EXPECT_EQ(avx2.colourBlocks, colourBlocksRow_Any_SSE2);
    }
    // Kernels that have a 512-bit form would be chosen in that form on a CPU that has it, so its
    // flag is taken off to see the AVX2 choice.
    libyuv::MaskCpuFlags(~libyuv::kCpuHasAVX512BW);
    if (libyuv::TestCpuFlag(libyuv::kCpuHasAVX2)) {
        const RowKernels avx2 = rowKernels();
        EXPECT_EQ(avx2.premultiplyColumns, premultiplyColumns_Any_AVX2);
        EXPECT_EQ(avx2.resampleRow, resampleRow_Any_AVX2);
        EXPECT_EQ(avx2.resampleColumns, resampleColumns_Any_AVX2);
        EXPECT_EQ(avx2.placedPixels, placedPixelsRow_Any_AVX2);
        EXPECT_EQ(avx2.placedBlocks, placedBlocksRow_Any_AVX2);
    }
    // The 512-bit kernels need AVX2's flag as well as their own.
    libyuv::MaskCpuFlags(~libyuv::kCpuHasAVX2);
    // On a CPU with AVX-512 that flag is still set at this point, so the SSE2 result shows that it
    // isn't enough by itself.
    EXPECT_EQ(rowKernels().premultiplyColumns, premultiplyColumns_Any_SSE2);
    libyuv::MaskCpuFlags(-1);
    if (libyuv::TestCpuFlag(libyuv::kCpuHasAVX512BW)) {
        const RowKernels avx512 = rowKernels();
        EXPECT_EQ(avx512.premultiplyColumns, premultiplyColumns_Any_AVX512BW);
        EXPECT_EQ(avx512.resampleRow, resampleRow_Any_AVX512BW);
        EXPECT_EQ(avx512.resampleColumns, resampleColumns_Any_AVX512BW);
        EXPECT_EQ(avx512.placedPixels, placedPixelsRow_Any_AVX512BW);
        // The blend has no 512-bit form, so it must stay with AVX2 and not drop to the C version
        // when the wider flag is on.
        EXPECT_EQ(avx512.blend, blendRow_Any_AVX2);
    }
#elif defined(ZEVCAM_ROW_NEON)
    libyuv::MaskCpuFlags(-1);
    EXPECT_EQ(rowKernels().blend, blendRow_Any_NEON);
    EXPECT_EQ(rowKernels().colourBlocks, colourBlocksRow_Any_NEON);
#endif
}

#if defined(ZEVCAM_TEST_TEXT_ROWS)
// The text marks' kernels: the composite of fill, outline and box per sample, and the coverage
// add.
struct TextKernel {
    const char* name;
    int cpuFlag;
    // The least width the kernel is tried at. Unlike most row kernels, these are then run at every
    // width above it, not just at multiples.
    size_t block;
    // The entries are written as positional lists, so the order of these three members counts: an
    // addCoverage entry has one nullptr before its function and a mergePairs entry two.
    text::TextPixelsRowFn textPixels = nullptr;
    text::AddCoverageRowFn addCoverage = nullptr;
    text::MergePairsRowFn mergePairs = nullptr;
};

// Empty on a platform with neither instruction set, since there is no C entry; the text kernels
// then have no parameterized tests to run.
std::vector<TextKernel> textVectorKernels() {
    std::vector<TextKernel> k;
#if defined(ZEVCAM_ROW_X86)
    const int sse2 = libyuv::kCpuHasSSE2;
    const int avx2 = libyuv::kCpuHasAVX2;
    k.push_back({"textPixelsRow_SSE2", sse2, 8, text::textPixelsRow_SSE2});
    k.push_back({"textPixelsRow_AVX2", avx2, 16, text::textPixelsRow_AVX2});
    k.push_back({"textPixelsRow_Any_SSE2", sse2, 1, text::textPixelsRow_Any_SSE2});
    k.push_back({"textPixelsRow_Any_AVX2", avx2, 1, text::textPixelsRow_Any_AVX2});
    k.push_back({"addCoverageRow_SSE2", sse2, 16, nullptr, text::addCoverageRow_SSE2});
    k.push_back({"addCoverageRow_Any_SSE2", sse2, 1, nullptr, text::addCoverageRow_Any_SSE2});
    k.push_back({"mergePairsRow_SSE2", sse2, 8, nullptr, nullptr, text::mergePairsRow_SSE2});
    k.push_back({"mergePairsRow_Any_SSE2", sse2, 1, nullptr, nullptr, text::mergePairsRow_Any_SSE2});
#elif defined(ZEVCAM_ROW_NEON)
    const int neon = libyuv::kCpuHasNEON;
    k.push_back({"textPixelsRow_NEON", neon, 8, text::textPixelsRow_NEON});
    k.push_back({"textPixelsRow_Any_NEON", neon, 1, text::textPixelsRow_Any_NEON});
    k.push_back({"addCoverageRow_NEON", neon, 16, nullptr, text::addCoverageRow_NEON});
    k.push_back({"addCoverageRow_Any_NEON", neon, 1, nullptr, text::addCoverageRow_Any_NEON});
    k.push_back({"mergePairsRow_NEON", neon, 8, nullptr, nullptr, text::mergePairsRow_NEON});
    k.push_back({"mergePairsRow_Any_NEON", neon, 1, nullptr, nullptr, text::mergePairsRow_Any_NEON});
#endif
    return k;
}

class TextRowKernelTest : public ::testing::TestWithParam<TextKernel> {
protected:
    void SetUp() override {
        if (GetParam().cpuFlag != 0 && !libyuv::TestCpuFlag(GetParam().cpuFlag)) {
            GTEST_SKIP() << "the CPU lacks the kernel's instructions";
        }
    }

    // A colour of a layer: now and then transparent or opaque, and saturated channels.
    text::LayerColour layer() {
        // Each call draws a new channel, so one may be at 0 and the next at 255. Other values are
        // in hundredths, 0.00 to 255.00, to give the composite fractions to round.
        auto channel = [&] {
            const uint32_t kind = mSource.next(4);
            return kind == 0 ? 0.0 : kind == 1 ? 255.0 : mSource.next(25501) / 100.0;
        };
        const uint32_t kind = mSource.next(4);
        const double alpha = kind == 0 ? 0.0 : kind == 1 ? 1.0 : mSource.next(1001) / 1000.0;
        // The members of a braced list are evaluated from left to right, so the draws reach the
        // channels in a fixed order.
        return text::LayerColour{channel(), channel(), channel(), alpha};
    }

    // Coverage: mostly none or full, as in a line of text, else any value.
    uint8_t coverage() {
        // Half of the samples are pinned to the ends, a quarter each to 0 and 255, the corners of
        // the interpolation, and the rest may fall on them as well.
        const uint32_t kind = mSource.next(4);
        return static_cast<uint8_t>(kind == 0 ? 0 : kind == 1 ? 255 : mSource.next(256));
    }

    WeightSource mSource;
};

// Catches a text kernel or tail wrapper that differs from the C version (a lane out of order, a
// wrong rounding of the interpolation, a skipped block of clear samples that is not clear, a
// sample added twice in the tail, pairs merged in the wrong order, a read or write beyond the row)
// at any width and alignment.
TEST_P(TextRowKernelTest, MatchesTheCVersionAtEveryWidthAndAlignment) {
    const TextKernel& kernel = GetParam();
    // The vector kernels take any width of a block or more.
    for (size_t width = kernel.block; width <= kMaxWidth; ++width) {
        for (size_t align = 0; align < kAlignments; ++align) {
            SCOPED_TRACE("width " + std::to_string(width) + ", offset " + std::to_string(align));
            const size_t wide = align % 16;
            EndRow<uint8_t> fill(width, align, 0);
            EndRow<uint8_t> outline(width, (align * 7) % 32, 0);
            // Runs of clear samples, so that whole blocks of them are skipped.
            const bool clearRun = mSource.next(2) == 0;
            // The pattern is 16 clear samples and then 8 drawn ones: at a width of 40, samples 0
            // to 15 and 24 to 39 are clear. Fill and outline are clear together, as a block can be
            // skipped only when both are.
            for (size_t j = 0; j < width; ++j) {
                const bool clear = clearRun && j % 24 < 16;
                fill.data()[j] = clear ? 0 : coverage();
                outline.data()[j] = clear ? 0 : coverage();
            }
            if (kernel.mergePairs != nullptr) {
                // Two rows of weights (any 16-bit values) into one of pairs.
                EndRow<uint16_t> first(width, wide, 0);
                EndRow<uint16_t> second(width, (wide + 5) % 16, 0);
                for (size_t j = 0; j < width; ++j) {
                    first.data()[j] = static_cast<uint16_t>(mSource.next(65536));
                    second.data()[j] = static_cast<uint16_t>(mSource.next(65536));
                }
                // Two values come out for each unit of width, and the width handed to the kernel
                // is that of one input row.
                EndRow<uint16_t> got(2 * width, (wide + 3) % 16, 0xdead);
                std::vector<uint16_t> want(2 * width, 0xbeef);
                text::mergePairsRow_C(first.data(), second.data(), want.data(), width);
                kernel.mergePairs(first.data(), second.data(), got.data(), width);
                ASSERT_EQ(want, got.row());
                ASSERT_TRUE(got.guardKept());
                continue;
            }
            if (kernel.addCoverage != nullptr) {
                // The sum is written over the fill, so the C version needs a copy from before the
                // call. The kernel's overlap matters here: a last block that steps back over
                // finished samples would add the outline to them a second time.
                std::vector<uint8_t> want = fill.row();
                text::addCoverageRow_C(want.data(), outline.data(), width);
                kernel.addCoverage(fill.data(), outline.data(), width);
                ASSERT_EQ(want, fill.row());
                ASSERT_TRUE(fill.guardKept());
                continue;
            }
            // New layers for every width and offset, so transparent, opaque and in-between alphas
            // of fill, outline and box meet in many combinations over the run.
            const text::TextComposite k = text::textCompositeOf(layer(), layer(), layer());
            EndRow<uint16_t> got[5] = {{width, wide, 0xdead},
                                       {width, (wide + 1) % 16, 0xdead},
                                       {width, (wide + 2) % 16, 0xdead},
                                       {width, (wide + 3) % 16, 0xdead},
                                       {width, (wide + 4) % 16, 0xdead}};
            std::vector<uint16_t> want[5];
            for (auto& w : want) w.assign(width, 0xbeef);
            kernel.textPixels(k, fill.data(), outline.data(),
                              ColourPixelsOut{got[0].data(), got[1].data(), got[2].data(),
                                              got[3].data(), got[4].data()},
                              width);
            text::textPixelsRow_C(k, fill.data(), outline.data(),
                                  ColourPixelsOut{want[0].data(), want[1].data(), want[2].data(),
                                                  want[3].data(), want[4].data()},
                                  width);
            for (int c = 0; c < 5; ++c) {
                ASSERT_EQ(want[c], got[c].row()) << "output " << c;
                ASSERT_TRUE(got[c].guardKept());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TextKernels, TextRowKernelTest, ::testing::ValuesIn(textVectorKernels()),
                         [](const ::testing::TestParamInfo<TextKernel>& kernel) {
                             return std::string(kernel.param.name);
                         });
// Keeps GoogleTest from reporting a failure where the list of text kernels is empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TextRowKernelTest);

// Catches a composite that is not the layers' at the corners, where most samples of a line are
// (outside every glyph, inside a fill or an outline): exactly the rounded corner values, and an
// opaque fill's frame weight exactly 0 and a clear sample's weights exactly the transparent ones;
// and, between the corners, a composite more than a 32nd of a sample off the exact
// bilinear form.
TEST(TextRowCompositeTest, IsTheLayersExactlyAtTheCornersAndCloseBetween) {
    // The alphas cover the cases that differ: an opaque fill that hides the rest, an outline that
    // lets some of what is below through, and under them either nothing or a thin box.
    const text::LayerColour fill{235.0, 54.25, 201.5, 1.0};
    const text::LayerColour outline{16.0, 128.0, 128.0, 0.75};
    const text::LayerColour none{0.0, 0.0, 0.0, 0.0};
    const text::LayerColour box{81.5, 90.0, 240.0, 0.35};
    for (const text::LayerColour* under : {&none, &box}) {
        SCOPED_TRACE(under == &box ? "box" : "no box");
        const text::TextComposite k = text::textCompositeOf(fill, outline, *under);
        // One sample for each pair of coverages, the fill's in the high byte of the index and the
        // outline's in the low one, so the pair (f, o) is at f * 256 + o.
        std::vector<uint8_t> f(256 * 256), o(256 * 256);
        for (size_t i = 0; i < f.size(); ++i) {
            f[i] = static_cast<uint8_t>(i / 256);
            o[i] = static_cast<uint8_t>(i % 256);
        }
        std::vector<uint16_t> out[5];
        for (auto& w : out) w.assign(f.size(), 0);
        // Uses the kernel chosen for this CPU on all 65536 pairs in a single row; the C version is
        // run instead where no vector kernel is chosen.
        text::textRowKernels().textPixels(
            k, f.data(), o.data(),
            ColourPixelsOut{out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                            out[4].data()},
            f.size());
        // The largest error of the two outputs over all pairs. They share one bound although their
        // scales differ a little, 255 to a sample value for the mark and kBlendFrameScale for the
        // whole frame weight.
        double worst = 0;
        for (size_t i = 0; i < f.size(); ++i) {
            const double af = fill.alpha * f[i] / 255.0;
            const double ao = outline.alpha * o[i] / 255.0;
            // Ordinary layering from the top down: the fill covers its share, the outline covers
            // its share of what the fill leaves, and the box of what both leave.
            const double y =
                af * fill.y + (1 - af) * (ao * outline.y + (1 - ao) * under->alpha * under->y);
            // What all three layers let through, which is the share of the frame that stays.
            const double t = (1 - af) * (1 - ao) * (1 - under->alpha);
            worst = std::max({worst, std::fabs(out[0][i] - kBlendBias - 255 * y),
                              std::fabs(out[1][i] - kBlendFrameScale * t)});
        }
        EXPECT_LE(worst, 8.0) << "of 65025 or 65280 (8 is a 32nd of a sample)";
        // Fill over everything: opaque, the fill's colour.
        EXPECT_EQ(0, out[1][255 * 256 + 17]);
        // The pair is a full fill with an outline coverage of 17, so the outline must not show.
        // The corner is kept to a multiple of 4: 235 * 255 = 59925 becomes 4 * 14981 = 59924, and
        // the bias is added to that.
        EXPECT_EQ(4 * std::lround(235.0 * 255 / 4) + kBlendBias, out[0][255 * 256 + 17]);
        // Index 0 has neither fill nor outline. It is clear only without a box, since the box
        // would cover the sample by itself.
        if (under == &none) {
            EXPECT_EQ(kBlendFrameScale, out[1][0]);
            EXPECT_EQ(kBlendBias, out[0][0]);
            // The chroma outputs are expected without a bias here, unlike the luma mark above.
            EXPECT_EQ(0, out[2][0]);
            EXPECT_EQ(0, out[3][0]);
        }
    }
}

// Catches text kernels chosen otherwise than by libyuv's flags.
TEST_F(RowKernelChoiceTest, TextKernelsFollowLibyuvsCpuFlags) {
    // The same steps as for the row kernels, on the text kernels' own table, which is chosen
    // separately; the fixture's TearDown lifts the mask afterwards.
    libyuv::MaskCpuFlags(libyuv::kCpuInitialized);
    EXPECT_EQ(text::textRowKernels().textPixels, text::textPixelsRow_C);
    EXPECT_EQ(text::textRowKernels().addCoverage, text::addCoverageRow_C);
    EXPECT_EQ(text::textRowKernels().mergePairs, text::mergePairsRow_C);
#if defined(ZEVCAM_ROW_X86)
    libyuv::MaskCpuFlags(~libyuv::kCpuHasAVX2);
    EXPECT_EQ(text::textRowKernels().textPixels, text::textPixelsRow_Any_SSE2);
    EXPECT_EQ(text::textRowKernels().addCoverage, text::addCoverageRow_Any_SSE2);
    EXPECT_EQ(text::textRowKernels().mergePairs, text::mergePairsRow_Any_SSE2);
    libyuv::MaskCpuFlags(-1);
    // Only the composite is checked here, as the coverage add and the pair merge have no AVX2
    // entries in the list of text kernels.
    if (libyuv::TestCpuFlag(libyuv::kCpuHasAVX2)) {
        EXPECT_EQ(text::textRowKernels().textPixels, text::textPixelsRow_Any_AVX2);
    }
#elif defined(ZEVCAM_ROW_NEON)
    libyuv::MaskCpuFlags(-1);
    EXPECT_EQ(text::textRowKernels().textPixels, text::textPixelsRow_Any_NEON);
    EXPECT_EQ(text::textRowKernels().addCoverage, text::addCoverageRow_Any_NEON);
    EXPECT_EQ(text::textRowKernels().mergePairs, text::mergePairsRow_Any_NEON);
#endif
}
#endif  // ZEVCAM_TEST_TEXT_ROWS

}  // namespace
}  // namespace zevcam::test
