// Colour marks: RGBA pictures placed by the batch of fusionWatermarks, converted to the frame's
// colour space, resampled to their placed sizes with premultiplied alpha, reduced to the frame's
// 4:2:0 grid, and kept as blend weights (row.h) of the part that lies on the frame.
//
// Everything is done in integers, a row at a time, by the row kernels (row.h). A mark at its own
// size gives its weights straight from its 8-bit pixels. A scaled mark is premultiplied (15-bit
// values of A times R, G, B), resampled with fixed-point weights that sum exactly (along the rows
// and down the columns), and only the placed pixels are converted to the frame's colours, which
// gives the weights: the conversion is linear, so converting after resampling is converting
// before, up to rounding, except for full-range chroma's cap at 255 (a pixel's U' or V' may
// reach 255.5), which now caps the placed pixel rather than each source pixel it comes from,
// which moves a placed sample by at most 0.5.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <android/log.h>

#include <zevcam/detail/log.h>
#include <zevcam/watermark.h>

#include "internal/watermark/batch.h"
#include "internal/watermark/colour_space.h"
#include "internal/watermark/compositor.h"
#include "internal/watermark/row.h"

namespace watermark {

namespace {

// An allocator that leaves the values it makes uninitialised: every weight is written once.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    // rebind and other: the allocator interface's own names.
    template <typename U>
    struct rebind {                               // NOLINT(readability-identifier-naming)
        using other = UninitialisedAllocator<U>;  // NOLINT(readability-identifier-naming)
    };
    UninitialisedAllocator() = default;
    template <typename U>
    explicit UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using Weights = std::vector<uint16_t, UninitialisedAllocator<uint16_t>>;

// One plane's part of one prepared mark: `rows` rows of `count` samples (pairs of interleaved
// chroma) whose first sample lies `offset` bytes from the plane's origin, and the blend weights
// of each, packed row after row: a mark weight per sample (two per pair) and a frame weight per
// sample or pair. The V part of a planar frame has no frame weights of its own: it blends with
// those of the U part before it.
struct BlendPart {
    int plane;  // index into ImageBuffer::yuv
    bool pairs;
    int64_t offset;
    int64_t rows;
    size_t count;
    Weights mark;
    Weights frameWeight;
};

// A part as the stamp runs it: its weights and, per row, the samples from the first to the last
// one that is not transparent (a transparent sample leaves the frame as it is).
struct StampPart {
    int plane;
    bool pairs;
    int64_t offset;
    int64_t rows;
    size_t count;
    const uint16_t* mark;
    const uint16_t* frame;
    std::vector<uint32_t> begin;  // per row
    std::vector<uint32_t> end;
};

}  // namespace

struct ZEVCAM_HIDDEN PreparedColourMarks::Impl {
    ImageBuffer geometry;
    bool refused;        // the geometry or the colour space cannot take colour marks
    RowKernels kernels;  // chosen once for the batch
    std::vector<BlendPart> parts;
    std::vector<StampPart> stamped;
};

namespace {

using zevcam::detail::log;

constexpr char kPrepare[] = "PreparedColourMarks";
constexpr char kStamp[] = "PreparedColourMarks::stamp";

// How one axis of a picture of `n` samples is resampled to `placed` samples, for the placed
// samples `from` to `to` - 1: for each, the first source sample and the weights of it and the
// ones after it, in units of 1 / kTapUnit, which sum to kTapUnit exactly.
struct AxisTaps {
    std::vector<int32_t> first;
    std::vector<int32_t> count;
    std::vector<size_t> start;
    std::vector<int16_t> weights;
    int32_t maxCount = 0;
    int32_t lowest = 0;   // the first source sample any tap reads
    int32_t highest = 0;  // one past the last

    // A tap of the sample being added: its weight, rounded, and its exact share `share` (any
    // scale, the same for the sample's taps).
    void add(int32_t source, int32_t weight, double share) {
        if (count.back() == 0) {
            first.back() = source;
            largest = weights.size();
            largestShare = share;
        } else if (share > largestShare) {
            largest = weights.size();
            largestShare = share;
        }
        ++count.back();
        weights.push_back(static_cast<int16_t>(weight));
        sum += weight;
    }

    // The sample just added: its largest tap (the first of equal ones) takes what rounding left
    // over, so that the weights sum to kTapUnit.
    void finishSample() {
        weights[largest] = static_cast<int16_t>(weights[largest] + kTapUnit - sum);
        sum = 0;
        maxCount = std::max(maxCount, count.back());
    }

    int32_t sum = 0;  // of the sample being added
    size_t largest = 0;
    double largestShare = 0.0;
};

// Shrinking averages the area each placed sample covers (a source sample is the interval
// [j, j + 1), placed sample i covers [i n / placed, (i + 1) n / placed)); growing interpolates
// linearly between the two source samples around the placed sample's centre, edges repeated.
AxisTaps axisTaps(int32_t n, int64_t placed, int64_t from, int64_t to) {
    AxisTaps taps;
    const auto outputs = static_cast<size_t>(to - from);
    taps.first.reserve(outputs);
    taps.count.reserve(outputs);
    taps.start.reserve(outputs);
    taps.weights.reserve(outputs * (placed < n ? static_cast<size_t>(n / placed) + 2 : 2));
    // Shrinking: overlap / n in units of 1 / kTapUnit, rounded; source samples from `source` on
    // reach the placed sample being added.
    auto areaWeight = [n](int64_t overlap) {
        return (2 * overlap * kTapUnit + n) / (2 * int64_t{n});
    };
    const int64_t whole = areaWeight(placed);
    int64_t source = placed < n ? from * n / placed : 0;
    for (int64_t i = from; i < to; ++i) {
        taps.first.push_back(0);
        taps.count.push_back(0);
        taps.start.push_back(taps.weights.size());
        if (placed == n) {
            // The identity, without rounding.
            taps.first.back() = static_cast<int32_t>(i);
            taps.count.back() = 1;
            taps.weights.push_back(static_cast<int16_t>(kTapUnit));
            taps.maxCount = 1;
            continue;
        }
        if (placed < n) {
            // In units of 1 / placed, exactly: placed sample i covers [i n, (i + 1) n), source
            // sample j covers [j placed, (j + 1) placed). A tap's weight is overlap / n, rounded
            // to the nearest unit (halves up), in integers; a whole source sample's is worked
            // out once.
            const int64_t lo = i * n;
            const int64_t hi = lo + n;
            while ((source + 1) * placed <= lo) ++source;
            for (int64_t j = source; j * placed < hi; ++j) {
                const int64_t overlap = std::min((j + 1) * placed, hi) - std::max(j * placed, lo);
                if (overlap > 0) {
                    const int64_t w = overlap == placed ? whole : areaWeight(overlap);
                    taps.add(static_cast<int32_t>(j), static_cast<int32_t>(w),
                             static_cast<double>(overlap));
                }
            }
        } else {
            const double centre = (static_cast<double>(i) + 0.5) * n / static_cast<double>(placed);
            const double s = std::clamp(centre - 0.5, 0.0, static_cast<double>(n - 1));
            const auto j = static_cast<int32_t>(s);
            const double t = s - j;
            auto rounded = [](double share) {
                return static_cast<int32_t>(std::lround(share * kTapUnit));
            };
            if (t > 0.0 && j + 1 < n) {
                taps.add(j, rounded(1.0 - t), 1.0 - t);
                taps.add(j + 1, rounded(t), t);
            } else {
                taps.add(j, kTapUnit, 1.0);
            }
        }
        taps.finishSample();
    }
    taps.lowest = taps.first.front();
    taps.highest = taps.first.back() + taps.count.back();
    return taps;
}

// The frame's rows `firstRow`.. and columns `firstCol`.. that a mark covers, and its own sample
// coordinates there.
struct Visible {
    int64_t markCol, markRow;    // the first visible sample of the mark
    int64_t frameCol, frameRow;  // where it lands
    int64_t cols, rows;
};

bool visiblePart(const ImageBuffer& frame, const WatermarkRect& rect, Visible& v) {
    const int64_t col0 = std::max<int64_t>(rect.x, 0);
    const int64_t col1 = std::min<int64_t>(int64_t{rect.x} + rect.width, frame.width);
    const int64_t row0 = std::max<int64_t>(rect.y, 0);
    const int64_t row1 = std::min<int64_t>(int64_t{rect.y} + rect.height, frame.height);
    if (col0 >= col1 || row0 >= row1) return false;
    v = Visible{col0 - rect.x, row0 - rect.y, col0, row0, col1 - col0, row1 - row0};
    return true;
}

// Marks at their own size skip resampling: each pixel's weights come straight from its 8-bit
// values, in 16-bit integers. A value times 256 is offset + the sum of mulhi(channel << 8, c)
// over the channels, mulhi(a, b) being (a * b) >> 16 and c a coefficient times 65536; U and V
// subtract two of their terms. Premultiplying is mulhi(alpha << 8, value * 256), A times the
// value. Each floor loses under one unit of 1/255 of a sample, far below what the blend keeps
// (row.h): a luma sample's weights are mark = A * Y' + kBlendBias (A * Y' to within a
// few units) and frame = 256 * (255 - A), exactly the blend of an 8-bit alpha, and a chroma
// block's frame weight is exact too.

FixedConversion fixedConversionOf(const Conversion& c) {
    auto k = [](float v) { return static_cast<uint16_t>(std::lround(std::fabs(v) * 65536.0)); };
    auto o = [](float v) { return static_cast<uint16_t>(std::lround(v * 256.0)); };
    return FixedConversion{k(c.y.r), k(c.y.g), k(c.y.b), o(c.y.offset),
                           k(c.u.r), k(c.u.g), k(c.u.b), o(c.u.offset),
                           k(c.v.r), k(c.v.g), k(c.v.b), o(c.v.offset)};
}

inline uint32_t average(uint32_t x, uint32_t y) {
    return (x + y + 1) >> 1;
}

// The weights of a block that holds one frame column (the last of an odd-width frame), in
// `rows` rows.
void singleColumnChroma(const uint16_t* const top[3], const uint16_t* const bottom[3],
                        uint32_t rows, uint16_t* frame, uint16_t* u, uint16_t* v) {
    auto vertical = [&](int ch) -> uint32_t {
        return rows == 1 ? top[ch][0]
               : ch == 0 ? top[ch][0] + bottom[ch][0]
                         : average(top[ch][0], bottom[ch][0]);
    };
    *frame = static_cast<uint16_t>((255 * rows - vertical(0)) << (rows == 2 ? 7 : 8));
    *u = static_cast<uint16_t>(vertical(1) + kBlendBias);
    *v = static_cast<uint16_t>(vertical(2) + kBlendBias);
}

// The same for placed pixels (placedBlocksRow's block of one column).
void singlePlacedColumn(const uint16_t* const top[3], const uint16_t* const bottom[3],
                        uint32_t rows, uint16_t* frame, uint16_t* u, uint16_t* v) {
    auto vertical = [&](int ch) -> uint32_t {
        return rows == 1 ? top[ch][0] : average(top[ch][0], bottom[ch][0]);
    };
    *frame = static_cast<uint16_t>(kBlendFrameScale - 2 * vertical(0));
    *u = static_cast<uint16_t>(2 * vertical(1) + kBlendBias);
    *v = static_cast<uint16_t>(2 * vertical(2) + kBlendBias);
}

// Prepares one picture placed at `rect` on `geometry`, and appends its luma and chroma parts.
class MarkBuilder {
public:
    MarkBuilder(const ImageBuffer& geometry, const RowKernels& kernels, const Conversion& conversion,
                const RgbaPicture& picture, const WatermarkRect& rect, const Visible& visible)
        : mGeometry(geometry),
          mKernels(kernels),
          mConversion(conversion),
          mPicture(picture),
          mVisible(visible),
          mTapsX(
              axisTaps(picture.width, rect.width, visible.markCol, visible.markCol + visible.cols)),
          mTapsY(axisTaps(picture.height, rect.height, visible.markRow,
                          visible.markRow + visible.rows)),
          mSameWidth(picture.width == rect.width),
          mSameHeight(picture.height == rect.height),
          mColumnsFirst(rect.height < picture.height) {}

    void build(std::vector<BlendPart>& parts) {
        const auto cols = static_cast<size_t>(mVisible.cols);
        // Chroma blocks of the frame under the visible part.
        mChromaCol0 = mVisible.frameCol / 2;
        mChromaRow0 = mVisible.frameRow / 2;
        mChromaCols = (mVisible.frameCol + mVisible.cols - 1) / 2 - mChromaCol0 + 1;
        mChromaRows = (mVisible.frameRow + mVisible.rows - 1) / 2 - mChromaRow0 + 1;
        if (mSameWidth && mSameHeight) return buildOwnSize(parts);
        mFixed = fixedConversionOf(mConversion);

        // Horizontal taps: as many per placed sample as the one with the most, rounded up to an
        // even count for the kernels, the extra ones of weight 0 reading zeros after the
        // premultiplied pixels.
        const auto sourceCols = static_cast<size_t>(mTapsX.highest - mTapsX.lowest);
        if (!mSameWidth) {
            mTaps = static_cast<size_t>(mTapsX.maxCount) + static_cast<size_t>(mTapsX.maxCount % 2);
            mFirst.resize(cols);
            mWeights.assign(cols * mTaps, 0);
            for (size_t j = 0; j < cols; ++j) {
                mFirst[j] = static_cast<uint32_t>(mTapsX.first[j] - mTapsX.lowest);
                for (int32_t k = 0; k < mTapsX.count[j]; ++k) {
                    mWeights[j * mTaps + static_cast<size_t>(k)] =
                        mTapsX.weights[mTapsX.start[j] + static_cast<size_t>(k)];
                }
            }
            mConverted.assign(kPixelValues * (sourceCols + mTaps), 0);
        }
        // A mark shrunk in height is resampled down its columns first, at the source's width,
        // premultiplied on the way (the source rows are read as they are), so that only the
        // placed rows are resampled along the row; otherwise along the source rows first, so
        // that only as many rows as the source has are.
        const auto ringRows = static_cast<size_t>(mTapsY.maxCount);
        const size_t ringValues = kPixelValues * (mColumnsFirst ? sourceCols + mTaps : cols);
        if (!mColumnsFirst) {
            mRing.assign(ringRows * ringValues, 0);
            mRingSource.assign(ringRows, -1);
        }

        std::vector<uint16_t> combined(mColumnsFirst ? ringValues : 0);
        std::vector<uint16_t> placed(kPixelValues * cols);
        std::vector<const uint16_t*> taps(mColumnsFirst ? 0 : ringRows);
        std::vector<const uint8_t*> sourceRows(mColumnsFirst ? ringRows : 0);
        buildRows(parts, true, [&](int64_t i, const ColourPixelsOut& out) {
            const auto oi = static_cast<size_t>(i);
            const auto count = static_cast<size_t>(mTapsY.count[oi]);
            const int16_t* weights = mTapsY.weights.data() + mTapsY.start[oi];
            const uint16_t* row = nullptr;
            if (mColumnsFirst) {
                for (size_t k = 0; k < count; ++k) {
                    sourceRows[k] = sourceRow(mTapsY.first[oi] + static_cast<int32_t>(k));
                }
                mKernels.premultiplyColumns(sourceRows.data(), weights, count, 0, combined.data(),
                                            sourceCols);
                row = combined.data();
                if (!mSameWidth) {
                    mKernels.resampleRow(row, mFirst.data(), mWeights.data(), mTaps, placed.data(),
                                         cols);
                    row = placed.data();
                }
            } else {
                for (size_t k = 0; k < count; ++k) {
                    taps[k] = ringRow(mTapsY.first[oi] + static_cast<int32_t>(k), ringValues);
                }
                row = taps[0];
                if (!mSameHeight) {
                    mKernels.resampleColumns(taps.data(), weights, count, 0, placed.data(),
                                             placed.size());
                    row = placed.data();
                }
            }
            mKernels.placedPixels(mFixed, row, out, cols);
        });
    }

private:
    // The RGBA pixels of source row `sy` that the horizontal taps read.
    const uint8_t* sourceRow(int32_t sy) const {
        return mPicture.rgba + static_cast<int64_t>(sy) * mPicture.stride +
               static_cast<size_t>(mTapsX.lowest) * 4;
    }

    // Source row `sy` as premultiplied pixels in a ring of as many rows as one placed row reads,
    // `values` apart: resampled along the row to the visible columns, or as they are when the
    // mark keeps its width.
    const uint16_t* ringRow(int32_t sy, size_t values) {
        const size_t slot = static_cast<size_t>(sy) % mRingSource.size();
        uint16_t* out = mRing.data() + slot * values;
        if (mRingSource[slot] == sy) return out;
        mRingSource[slot] = sy;
        const uint8_t* rgba = sourceRow(sy);
        const auto sourceCols = static_cast<size_t>(mTapsX.highest - mTapsX.lowest);
        if (mSameWidth) {
            mKernels.premultiply(rgba, out, sourceCols);
            return out;
        }
        mKernels.premultiply(rgba, mConverted.data(), sourceCols);
        mKernels.resampleRow(mConverted.data(), mFirst.data(), mWeights.data(), mTaps, out,
                             static_cast<size_t>(mVisible.cols));
        return out;
    }

    // The chroma parts of the blocks under the visible part: one interleaved part for a
    // semi-planar frame, two for a planar one.
    struct ChromaParts {
        BlendPart first;
        BlendPart second;
    };

    ChromaParts chromaParts() const {
        const bool planar = isPlanar(mGeometry.format);
        const auto cols = static_cast<size_t>(mChromaCols);
        const auto rows = static_cast<size_t>(mChromaRows);
        const size_t marks = planar ? cols : 2 * cols;
        auto part = [&](int plane, int64_t col, bool frame) {
            return BlendPart{plane,
                             !planar,
                             mChromaRow0 * int64_t{mGeometry.strides[plane]} + col,
                             mChromaRows,
                             cols,
                             Weights(marks * rows),
                             frame ? Weights(cols * rows) : Weights()};
        };
        return ChromaParts{part(1, planar ? mChromaCol0 : 2 * mChromaCol0, true),
                           planar ? part(2, mChromaCol0, false) : BlendPart{}};
    }

    // Block row `r` of the chroma parts from its weights: `frame` shared by U and V.
    void storeChromaRow(ChromaParts& chroma, size_t r, const uint16_t* frame, const uint16_t* u,
                        const uint16_t* v) const {
        const auto cols = static_cast<size_t>(mChromaCols);
        BlendPart& first = chroma.first;
        std::copy(frame, frame + cols, first.frameWeight.data() + r * cols);
        if (isPlanar(mGeometry.format)) {
            std::copy(u, u + cols, first.mark.data() + r * cols);
            std::copy(v, v + cols, chroma.second.mark.data() + r * cols);
            return;
        }
        uint16_t* firstMark = first.mark.data() + 2 * r * cols;
        // The first byte of a semi-planar pair: U for NV12, V for NV21.
        const bool vFirst = mGeometry.format == kFormatSemiPlanarVU;
        const uint16_t* a = vFirst ? v : u;
        const uint16_t* b = vFirst ? u : v;
        for (size_t c = 0; c < cols; ++c) {
            firstMark[2 * c] = a[c];
            firstMark[2 * c + 1] = b[c];
        }
    }

    void pushChroma(ChromaParts& chroma, std::vector<BlendPart>& parts) const {
        parts.push_back(std::move(chroma.first));
        if (isPlanar(mGeometry.format)) parts.push_back(std::move(chroma.second));
    }

    // A mark at its own size: each pixel's weights straight from its 8-bit values.
    void buildOwnSize(std::vector<BlendPart>& parts) {
        const FixedConversion k = fixedConversionOf(mConversion);
        buildRows(parts, false, [&](int64_t i, const ColourPixelsOut& out) {
            const uint8_t* rgba = mPicture.rgba + (mVisible.markRow + i) * int64_t{mPicture.stride} +
                                  mVisible.markCol * 4;
            mKernels.colourPixels(k, rgba, out, static_cast<size_t>(mVisible.cols));
        });
    }

    // Each visible row's luma weights, and its alpha and chroma, from `pixelsOfRow` (visible row,
    // outputs); those, in two rows per block row, give the blocks' chroma weights: as an 8-bit
    // mark's (colourBlocks) or, when `scaled`, as placed pixels' (placedBlocks).
    template <typename PixelsOfRow>
    void buildRows(std::vector<BlendPart>& parts, bool scaled, PixelsOfRow pixelsOfRow) {
        const auto cols = static_cast<size_t>(mVisible.cols);
        const auto chromaCols = static_cast<size_t>(mChromaCols);
        BlendPart luma{0,
                       false,
                       mVisible.frameRow * int64_t{mGeometry.strides[0]} + mVisible.frameCol,
                       mVisible.rows,
                       cols,
                       Weights(cols * static_cast<size_t>(mVisible.rows)),
                       Weights(cols * static_cast<size_t>(mVisible.rows))};
        ChromaParts chroma = chromaParts();

        // Alpha, U and V of the two rows of a block row, two samples per block from the frame's
        // even column 2 * mChromaCol0; zeros where the mark does not cover the frame.
        const size_t span = 2 * chromaCols;
        std::vector<uint16_t> rows(6 * span);
        const uint16_t* top[3];
        const uint16_t* bottom[3];
        uint16_t* row[2][3];
        for (int h = 0; h < 2; ++h) {
            for (int ch = 0; ch < 3; ++ch) {
                row[h][ch] = rows.data() + static_cast<size_t>(3 * h + ch) * span;
                (h == 0 ? top : bottom)[ch] = row[h][ch];
            }
        }
        std::vector<uint16_t> frame(chromaCols), u(chromaCols), v(chromaCols);
        // The last block of the row holds one luma column when it ends an odd-width frame.
        const int64_t lastFrameCol = 2 * (mChromaCol0 + mChromaCols - 1);
        const size_t pairs = lastFrameCol + 1 < mGeometry.width ? chromaCols : chromaCols - 1;
        const size_t skew = static_cast<size_t>(mVisible.frameCol % 2);
        bool written[2] = {false, false};
        auto blockRow = [&](int64_t r) {
            // A row the mark does not reach in this block row (at its first or last) is zeros.
            for (int h = 0; h < 2; ++h) {
                if (written[h]) continue;
                for (uint16_t* c : row[h]) std::fill(c + skew, c + skew + cols, uint16_t{0});
            }
            written[0] = written[1] = false;
            const int64_t frameRow = 2 * (mChromaRow0 + r);
            const uint32_t rowsIn = frameRow + 1 < mGeometry.height ? 2 : 1;
            (scaled ? mKernels.placedBlocks : mKernels.colourBlocks)(
                ColourBlocksIn{{top[0], top[1], top[2]}, {bottom[0], bottom[1], bottom[2]}}, rowsIn,
                ColourBlocksOut{frame.data(), u.data(), v.data()}, pairs);
            if (pairs < chromaCols) {
                const uint16_t* lastTop[3];
                const uint16_t* lastBottom[3];
                for (int ch = 0; ch < 3; ++ch) {
                    lastTop[ch] = top[ch] + 2 * pairs;
                    lastBottom[ch] = bottom[ch] + 2 * pairs;
                }
                (scaled ? singlePlacedColumn : singleColumnChroma)(
                    lastTop, lastBottom, rowsIn, frame.data() + pairs, u.data() + pairs,
                    v.data() + pairs);
            }
            storeChromaRow(chroma, static_cast<size_t>(r), frame.data(), u.data(), v.data());
        };

        int64_t current = 0;
        for (int64_t i = 0; i < mVisible.rows; ++i) {
            const int64_t frameRow = mVisible.frameRow + i;
            const int64_t r = frameRow / 2 - mChromaRow0;
            if (r != current) {
                blockRow(current);
                current = r;
            }
            const size_t at = static_cast<size_t>(i) * cols;
            uint16_t* const* out = row[frameRow % 2];
            written[frameRow % 2] = true;
            pixelsOfRow(i, ColourPixelsOut{luma.mark.data() + at, luma.frameWeight.data() + at,
                                           out[0] + skew, out[1] + skew, out[2] + skew});
        }
        blockRow(current);
        parts.push_back(std::move(luma));
        pushChroma(chroma, parts);
    }

    const ImageBuffer& mGeometry;
    const RowKernels& mKernels;
    const Conversion& mConversion;
    const RgbaPicture& mPicture;
    const Visible mVisible;
    const AxisTaps mTapsX;
    const AxisTaps mTapsY;
    const bool mSameWidth;     // horizontal taps are the identity: no horizontal pass
    const bool mSameHeight;    // vertical taps are the identity: no vertical pass
    const bool mColumnsFirst;  // shrunk in height: resampled down the columns first
    int64_t mChromaCol0 = 0, mChromaRow0 = 0, mChromaCols = 0, mChromaRows = 0;
    FixedConversion mFixed{};          // the conversion, in fixed point
    std::vector<uint16_t> mRing;       // resampled source rows
    std::vector<int32_t> mRingSource;  // the source row in each slot, -1 for none yet
    std::vector<uint16_t> mConverted;  // one source row, premultiplied, and zeros after it
    size_t mTaps = 0;                  // horizontal taps per placed sample
    std::vector<uint32_t> mFirst;      // per placed sample: first pixel, from mTapsX.lowest
    std::vector<int16_t> mWeights;     // and mTaps weights
};

// The batch's step when preparing colour marks: each record placed as fusion places it, and its
// picture prepared for the part of that rectangle on the frame.
class ColourStep final : public BatchStep {
public:
    ColourStep(const ImageBuffer& geometry, const RowKernels& kernels, std::vector<BlendPart>& parts,
               const Conversion& conversion, const RgbaPicture* pictures)
        : mGeometry(geometry),
          mKernels(kernels),
          mParts(parts),
          mConversion(conversion),
          mPictures(pictures) {}

    WatermarkRect place(const Watermark& wm, const WatermarkAnchor& anchor) override {
        const int32_t index = mIndex++;
        WatermarkRect rect{};
        if (!placeRect(wm, anchor, rect)) {
            log(ANDROID_LOG_WARN, kLogTag, "[%s] mark %d: scale is empty", kPrepare, index);
            return rect;
        }
        if (mPictures == nullptr) {
            log(ANDROID_LOG_WARN, kLogTag, "[%s] mark %d: no picture", kPrepare, index);
            return rect;
        }
        const RgbaPicture& picture = mPictures[index];
        const bool wellFormed = picture.rgba != nullptr && picture.width > 0 &&
                                picture.height > 0 &&
                                int64_t{picture.stride} >= int64_t{picture.width} * 4;
        if (!wellFormed || picture.width != wm.image.width || picture.height != wm.image.height) {
            log(ANDROID_LOG_WARN, kLogTag,
                "[%s] mark %d: picture size: %dx%d, stride: %d does not fit its record's %dx%d",
                kPrepare, index, picture.width, picture.height, picture.stride, wm.image.width,
                wm.image.height);
            return rect;
        }
        log(ANDROID_LOG_DEBUG, kLogTag, "[%s] mark %d: picture %dx%d placed %dx%d at %d-%d",
            kPrepare, index, picture.width, picture.height, rect.width, rect.height, rect.x, rect.y);
        Visible visible{};
        if (visiblePart(mGeometry, rect, visible)) {
            MarkBuilder(mGeometry, mKernels, mConversion, picture, rect, visible).build(mParts);
        }
        return rect;
    }

private:
    const ImageBuffer& mGeometry;
    const RowKernels& mKernels;
    std::vector<BlendPart>& mParts;
    const Conversion& mConversion;
    const RgbaPicture* mPictures;
    int32_t mIndex = 0;
};

// Four transparent samples' weights, as one 64-bit word each.
constexpr uint64_t kFourFrames = 0x0001000100010001ull * kBlendFrameScale;
constexpr uint64_t kFourMarks = 0x0001000100010001ull * kBlendBias;

inline uint64_t fourAt(const uint16_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// `part` as the stamp runs it, with the frame weights at `frame`.
StampPart stampPart(const BlendPart& part, const uint16_t* frame) {
    StampPart s{part.plane,       part.pairs, part.offset, part.rows, part.count,
                part.mark.data(), frame,      {},          {}};
    const auto rows = static_cast<size_t>(part.rows);
    s.begin.resize(rows);
    s.end.resize(rows);
    const size_t marks = part.pairs ? 2 : 1;
    for (size_t r = 0; r < rows; ++r) {
        const uint16_t* f = frame + r * part.count;
        const uint16_t* m = s.mark + marks * r * part.count;
        // Samples j to j + 3 (4 <= e - j) or sample j alone are transparent.
        auto four = [&](size_t j) {
            return fourAt(f + j) == kFourFrames && fourAt(m + marks * j) == kFourMarks &&
                   (marks == 1 || fourAt(m + marks * j + 4) == kFourMarks);
        };
        auto one = [&](size_t j) {
            return f[j] == kBlendFrameScale && m[marks * j] == kBlendBias &&
                   m[marks * j + marks - 1] == kBlendBias;
        };
        size_t b = 0;
        size_t e = part.count;
        while (b + 4 <= e && four(b)) b += 4;
        while (b < e && one(b)) ++b;
        while (e >= b + 4 && four(e - 4)) e -= 4;
        while (e > b && one(e - 1)) --e;
        s.begin[r] = static_cast<uint32_t>(b);
        s.end[r] = static_cast<uint32_t>(e);
    }
    return s;
}

// Blends `part` into the plane at `plane` of row pitch `pitch`, row by row, skipping each row's
// transparent ends.
void stampRows(const RowKernels& kernels, const StampPart& part, uint8_t* plane, int64_t pitch) {
    uint8_t* dst = plane + part.offset;
    const size_t marks = part.pairs ? 2 : 1;
    auto span = [&](int64_t i) {
        const auto r = static_cast<size_t>(i);
        return std::pair<size_t, size_t>{part.begin[r], part.end[r]};
    };
    for (int64_t i = 0; i < std::min(kPrefetchRows, part.rows); ++i) {
        const auto [b, e] = span(i);
        prefetchForWrite(dst + i * pitch + marks * b, marks * (e - b));
    }
    for (int64_t i = 0; i < part.rows; ++i) {
        if (i + kPrefetchRows < part.rows) {
            const auto [b, e] = span(i + kPrefetchRows);
            prefetchForWrite(dst + (i + kPrefetchRows) * pitch + marks * b, marks * (e - b));
        }
        const auto [b, e] = span(i);
        if (b == e) continue;
        const size_t at = static_cast<size_t>(i) * part.count + b;
        uint8_t* row = dst + i * pitch + marks * b;
        if (part.pairs) {
            kernels.blendUV(row, part.mark + 2 * at, part.frame + at, e - b);
        } else {
            kernels.blend(row, part.mark + at, part.frame + at, e - b);
        }
    }
}

}  // namespace

PreparedColourMarks::PreparedColourMarks(const ImageBuffer& geometry, ColourMatrix matrix,
                                         ColourRange range, const Watermark* marks,
                                         const RgbaPicture* pictures, int32_t count)
    : mImpl(new Impl{geometry, true, rowKernels(), {}, {}}) {
    if (!acceptsColourGeometry(kPrepare, "colour marks", geometry, matrix, range)) return;
    mImpl->refused = false;
    const Conversion conversion = conversionFor(matrix, range);
    ColourStep step(mImpl->geometry, mImpl->kernels, mImpl->parts, conversion, pictures);
    runBatch(&mImpl->geometry, marks, count, step);
    for (size_t i = 0; i < mImpl->parts.size(); ++i) {
        const uint16_t* frame = mImpl->parts[i].frameWeight.empty()
                                    ? mImpl->stamped.back().frame
                                    : mImpl->parts[i].frameWeight.data();
        mImpl->stamped.push_back(stampPart(mImpl->parts[i], frame));
    }
}

PreparedColourMarks::PreparedColourMarks(PreparedColourMarks&& other) noexcept
    : mImpl(std::exchange(other.mImpl, nullptr)) {}

PreparedColourMarks& PreparedColourMarks::operator=(PreparedColourMarks&& other) noexcept {
    if (this != &other) {
        delete mImpl;
        mImpl = std::exchange(other.mImpl, nullptr);
    }
    return *this;
}

PreparedColourMarks::~PreparedColourMarks() {
    delete mImpl;
}

bool PreparedColourMarks::stamp(ImageBuffer* frame) const {
    if (!acceptsColourFrame(kStamp, mImpl == nullptr ? nullptr : &mImpl->geometry,
                            mImpl != nullptr && mImpl->refused, frame)) {
        return false;
    }
    const ImageBuffer& g = mImpl->geometry;

    for (const StampPart& part : mImpl->stamped) {
        stampRows(mImpl->kernels, part, frame->yuv[part.plane], g.strides[part.plane]);
    }
    return true;
}

bool PreparedColourMarks::stamp(const zevcam::ImageBuffer* frame) const {
    if (frame == nullptr) return stamp(static_cast<ImageBuffer*>(nullptr));
    ImageBuffer described = describeHostFrame(*frame);
    return stamp(&described);
}

}  // namespace watermark
