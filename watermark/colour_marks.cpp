// Colour marks: RGBA pictures placed by the batch of fusionWatermarks, converted to the frame's
// colour space, resampled to their placed sizes with premultiplied alpha, reduced to the frame's
// 4:2:0 grid, and kept as blend weights (row.h) of the part that lies on the frame.
//
// A mark at its own size is prepared in 16-bit integers straight from its pixels, in vectors
// (SSE2 or AVX2 on x86_64, NEON on aarch64). A scaled mark is resampled in single precision: a
// mark sample is a sum of at most a few thousand weighted 8-bit values, far inside what the
// 24-bit mantissa holds, and the blend keeps 16 bits.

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

constexpr int kChannels = 4;  // alpha, then luma, U and V premultiplied by it
constexpr float kMaxSample = 255.0f;

// `v` capped at `hi`, with a comparison that compiles to a min instruction (std::min takes
// references and may branch).
inline float capValue(float v, float hi) {
    return v > hi ? hi : v;
}

inline float luma(const Coefficients& c, float r, float g, float b) {
    return c.r * r + c.g * g + c.b * b + c.offset;
}
inline float chroma(const Coefficients& c, float r, float g, float b) {
    return capValue(luma(c, r, g, b), kMaxSample);
}

// How one axis of a picture of `n` samples is resampled to `placed` samples, for the placed
// samples `from` to `to` - 1: for each, the first source sample and the weights of it and the
// ones after it, which sum to 1.
struct AxisTaps {
    std::vector<int32_t> first;
    std::vector<int32_t> count;
    std::vector<size_t> start;
    std::vector<float> weights;
    int32_t maxCount = 0;
    int32_t lowest = 0;   // the first source sample any tap reads
    int32_t highest = 0;  // one past the last

    void add(int32_t source, float weight) {
        if (count.back() == 0) first.back() = source;
        ++count.back();
        weights.push_back(weight);
    }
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
    for (int64_t i = from; i < to; ++i) {
        taps.first.push_back(0);
        taps.count.push_back(0);
        taps.start.push_back(taps.weights.size());
        if (placed == n) {
            taps.add(static_cast<int32_t>(i), 1.0f);
        } else if (placed < n) {
            // In units of 1 / placed, exactly: placed sample i covers [i n, (i + 1) n), source
            // sample j covers [j placed, (j + 1) placed).
            const int64_t lo = i * n;
            const int64_t hi = lo + n;
            for (int64_t j = lo / placed; j * placed < hi; ++j) {
                const int64_t overlap = std::min((j + 1) * placed, hi) - std::max(j * placed, lo);
                if (overlap > 0) {
                    taps.add(static_cast<int32_t>(j),
                             static_cast<float>(static_cast<double>(overlap) / n));
                }
            }
        } else {
            const double centre = (static_cast<double>(i) + 0.5) * n / static_cast<double>(placed);
            const double s = std::clamp(centre - 0.5, 0.0, static_cast<double>(n - 1));
            const auto j = static_cast<int32_t>(s);
            const double t = s - j;
            if (t > 0.0 && j + 1 < n) {
                taps.add(j, static_cast<float>(1.0 - t));
                taps.add(j + 1, static_cast<float>(t));
            } else {
                taps.add(j, 1.0f);
            }
        }
        taps.maxCount = std::max(taps.maxCount, taps.count.back());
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

// Four lanes of single precision and of 32-bit integers, as GCC's and Clang's vector extensions
// give them: SSE2 on x86_64, NEON on aarch64, plain code elsewhere. The hot loops of preparing
// use them, since GCC at -O2 vectorises no loop whose count is only known at run time.
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using U16x4 = uint16_t __attribute__((vector_size(8)));
constexpr size_t kLanes = 4;
// RGBA pixels are read four at a time as 32-bit lanes, R in the low byte.
constexpr bool kVectorPixels = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

inline F4 load4(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
inline void store4(uint16_t* p, I4 v) {
    const U16x4 narrow = __builtin_convertvector(v, U16x4);
    std::memcpy(p, &narrow, sizeof(narrow));
}
inline void store4(float* p, F4 v) {
    std::memcpy(p, &v, sizeof(v));
}
inline F4 select4(I4 mask, F4 a, F4 b) {
    return reinterpret_cast<F4>((mask & reinterpret_cast<I4>(a)) |
                                (~mask & reinterpret_cast<I4>(b)));
}
inline F4 cap4(F4 v, F4 hi) {
    return select4(v > hi, hi, v);
}
inline F4 luma4(const Coefficients& c, F4 r, F4 g, F4 b) {
    return c.r * r + c.g * g + c.b * b + c.offset;
}
inline F4 chroma4(const Coefficients& c, F4 r, F4 g, F4 b) {
    return cap4(luma4(c, r, g, b), F4{} + kMaxSample);
}

// Rounds a non-negative value to the nearest integer, as a plain conversion the compiler can
// vectorise (std::round is a library call). The values are below 2^17, where v + 0.5 is exact
// and truncating it rounds half up, as the vector forms do.
inline uint32_t roundNonNegative(float v) {
    return static_cast<uint32_t>(v + 0.5f);  // NOLINT(bugprone-incorrect-roundings)
}

// The weights need no clamping but one: alpha is an average of values in 0..1 and the
// premultiplied values are averages of non-negative values at most 255 times their alpha, so
// mark + frame term <= 255 * 255 * a + 255 * 255 * (1 - a) + 1, inside what the blend's division
// takes (row.h), up to rounding in single precision (a few units in 2^-24). An alpha a
// hair above 1 gives a frame weight a hair below 0, which the rounding makes 0.
inline uint16_t frameWeightOf(float alpha) {
    return static_cast<uint16_t>(
        roundNonNegative(static_cast<float>(kBlendFrameScale) * (1.0f - alpha)));
}

// `premultiplied` (a value times its alpha, on 0..255) as the blend's mark weight, capped at the
// largest an opaque 255 makes.
inline uint16_t markWeightOf(float premultiplied) {
    const float m = capValue(premultiplied * kMaxSample, static_cast<float>(kBlendMaxMark));
    return static_cast<uint16_t>(roundNonNegative(m) + kBlendBias);
}

// Stores the lanes of `lo` and then of `hi`, each in 0..65535, as eight 16-bit values.
inline void storeNarrowed(uint16_t* p, I4 lo, I4 hi) {
    store4(p, lo);
    store4(p + kLanes, hi);
}

// The blend weights of `n` samples: frame[j] from alpha[j] * `scale` and mark[j] from
// premultiplied[j] * `scale` (the scale turns sums of samples into their average).
void weightsOf(const float* alpha, const float* premultiplied, float scale, uint16_t* frame,
               uint16_t* mark, size_t n) {
    size_t j = 0;
    const F4 frameScale = F4{} + static_cast<float>(kBlendFrameScale);
    const F4 maxMark = F4{} + static_cast<float>(kBlendMaxMark);
    auto frameOf = [&](size_t at) {
        return __builtin_convertvector(frameScale * (1.0f - load4(alpha + at) * scale) + 0.5f, I4);
    };
    auto markOf = [&](size_t at) {
        const F4 m = cap4(load4(premultiplied + at) * (scale * kMaxSample), maxMark);
        return __builtin_convertvector(m + 0.5f, I4) + static_cast<int32_t>(kBlendBias);
    };
    for (; j + 2 * kLanes <= n; j += 2 * kLanes) {
        storeNarrowed(frame + j, frameOf(j), frameOf(j + kLanes));
        storeNarrowed(mark + j, markOf(j), markOf(j + kLanes));
    }
    for (; j + kLanes <= n; j += kLanes) {
        const F4 w = frameScale * (1.0f - load4(alpha + j) * scale);
        const F4 m = cap4(load4(premultiplied + j) * (scale * kMaxSample),
                          F4{} + static_cast<float>(kBlendMaxMark));
        store4(frame + j, __builtin_convertvector(w + 0.5f, I4));
        store4(mark + j, __builtin_convertvector(m + 0.5f, I4) + static_cast<int32_t>(kBlendBias));
    }
    for (; j < n; ++j) {
        frame[j] = frameWeightOf(alpha[j] * scale);
        mark[j] = markWeightOf(premultiplied[j] * scale);
    }
}

// One row of horizontal taps, `K` per placed sample (weights packed, K per sample), unrolled,
// for the four channels at once: `src` holds the channels of each sample in turn, and each
// channel's row of placed samples goes to `dst`.
template <int K>
void fixedTaps(float* const dst[kChannels], const float* src, const uint32_t* first,
               const float* weights, size_t cols) {
    for (size_t j = 0; j < cols; ++j) {
        const float* from = src + kChannels * size_t{first[j]};
        const float* w = weights + j * K;
        F4 sum{};
        for (int k = 0; k < K; ++k) sum += w[k] * load4(from + kChannels * static_cast<size_t>(k));
        dst[0][j] = sum[0];
        dst[1][j] = sum[1];
        dst[2][j] = sum[2];
        dst[3][j] = sum[3];
    }
}

// Horizontal passes of up to this many taps (shrinking up to about 7 times) run unrolled.
constexpr int32_t kMaxFixedTaps = 8;

void fixedTapRow(int32_t taps, float* const dst[kChannels], const float* src, const uint32_t* first,
                 const float* weights, size_t cols) {
    switch (taps) {
        case 1:
            return fixedTaps<1>(dst, src, first, weights, cols);
        case 2:
            return fixedTaps<2>(dst, src, first, weights, cols);
        case 3:
            return fixedTaps<3>(dst, src, first, weights, cols);
        case 4:
            return fixedTaps<4>(dst, src, first, weights, cols);
        case 5:
            return fixedTaps<5>(dst, src, first, weights, cols);
        case 6:
            return fixedTaps<6>(dst, src, first, weights, cols);
        case 7:
            return fixedTaps<7>(dst, src, first, weights, cols);
        default:
            return fixedTaps<kMaxFixedTaps>(dst, src, first, weights, cols);
    }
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

// Rows of the four channels (alpha, then luma, U and V premultiplied by it), one array each.
struct ChannelRows {
    void resize(size_t n) {
        for (auto& c : channel) c.assign(n, 0.0f);
    }
    std::vector<float> channel[kChannels];
};

// Pointers to one row of each channel.
struct RowView {
    const float* channel[kChannels];
};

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
          mSameHeight(picture.height == rect.height) {}

    void build(std::vector<BlendPart>& parts) {
        const auto cols = static_cast<size_t>(mVisible.cols);
        // Chroma blocks of the frame under the visible part.
        mChromaCol0 = mVisible.frameCol / 2;
        mChromaRow0 = mVisible.frameRow / 2;
        mChromaCols = (mVisible.frameCol + mVisible.cols - 1) / 2 - mChromaCol0 + 1;
        mChromaRows = (mVisible.frameRow + mVisible.rows - 1) / 2 - mChromaRow0 + 1;
        if (mSameWidth && mSameHeight) return buildOwnSize(parts);
        mChroma.resize(static_cast<size_t>(mChromaCols * mChromaRows));

        BlendPart luma{0,
                       false,
                       mVisible.frameRow * int64_t{mGeometry.strides[0]} + mVisible.frameCol,
                       mVisible.rows,
                       cols,
                       Weights(cols * static_cast<size_t>(mVisible.rows)),
                       Weights(cols * static_cast<size_t>(mVisible.rows))};

        const auto ringRows = static_cast<size_t>(mTapsY.maxCount);
        mRing.resize(ringRows * cols);
        mRingSource.assign(ringRows, -1);
        const auto converted = static_cast<size_t>(mTapsX.highest - mTapsX.lowest);
        // Up to kMaxFixedTaps horizontal taps, every placed sample gets as many as the one with
        // the most, the extra ones of weight 0 reading zeros after the converted samples.
        const auto fixedTaps = static_cast<size_t>(mTapsX.maxCount);
        mConverted.resize(converted + fixedTaps - 1);
        mConvertedCount = converted;
        if (!mSameWidth && mTapsX.maxCount <= kMaxFixedTaps) {
            mFixedFirst.resize(cols);
            mFixedWeights.assign(cols * fixedTaps, 0.0f);
            mInterleaved.assign(kChannels * (converted + fixedTaps - 1), 0.0f);
            for (size_t j = 0; j < cols; ++j) {
                mFixedFirst[j] = static_cast<uint32_t>(mTapsX.first[j] - mTapsX.lowest);
                for (int32_t k = 0; k < mTapsX.count[j]; ++k) {
                    mFixedWeights[j * fixedTaps + static_cast<size_t>(k)] =
                        mTapsX.weights[mTapsX.start[j] + static_cast<size_t>(k)];
                }
            }
        }
        ChannelRows row;
        row.resize(cols);
        mColumnSums.resize(cols);

        for (int64_t i = 0; i < mVisible.rows; ++i) {
            const auto oi = static_cast<size_t>(i);
            RowView placed{};
            if (mSameHeight) {
                placed = resampledRow(mTapsY.first[oi]);
            } else {
                // The first tap sets the row, the others add to it. A row is used before the
                // next is asked for: without a horizontal pass they share one buffer.
                for (int32_t k = 0; k < mTapsY.count[oi]; ++k) {
                    const float w = mTapsY.weights[mTapsY.start[oi] + static_cast<size_t>(k)];
                    const RowView src = resampledRow(mTapsY.first[oi] + k);
                    for (int ch = 0; ch < kChannels; ++ch) {
                        float* dst = row.channel[ch].data();
                        const float* from = src.channel[ch];
                        size_t j = 0;
                        if (k == 0) {
                            for (; j + kLanes <= cols; j += kLanes) {
                                store4(dst + j, w * load4(from + j));
                            }
                            for (; j < cols; ++j) dst[j] = w * from[j];
                            continue;
                        }
                        for (; j + kLanes <= cols; j += kLanes) {
                            store4(dst + j, load4(dst + j) + w * load4(from + j));
                        }
                        for (; j < cols; ++j) dst[j] += w * from[j];
                    }
                }
                for (int ch = 0; ch < kChannels; ++ch) placed.channel[ch] = row.channel[ch].data();
            }
            keepLumaRow(placed, i, luma);
        }
        foldColumnSums();
        parts.push_back(std::move(luma));
        addChroma(parts);
    }

private:
    // Converts and premultiplies the source columns that the horizontal taps read of row `sy`.
    // With `interleaved`, the four channels of each sample go there in turn instead.
    void convertRow(int32_t sy, float* interleaved = nullptr) {
        const uint8_t* rgba = mPicture.rgba + static_cast<int64_t>(sy) * mPicture.stride +
                              static_cast<size_t>(mTapsX.lowest) * 4;
        const size_t n = mConvertedCount;
        float* a = mConverted.channel[0].data();
        float* y = mConverted.channel[1].data();
        float* u = mConverted.channel[2].data();
        float* v = mConverted.channel[3].data();
        const Conversion& c = mConversion;
        constexpr float kUnit = 1.0f / kMaxSample;
        size_t x = 0;
        if constexpr (kVectorPixels) {
            for (; x + kLanes <= n; x += kLanes) {
                I4 px;
                std::memcpy(&px, rgba + 4 * x, sizeof(px));
                const F4 r = __builtin_convertvector(px & 0xff, F4);
                const F4 g = __builtin_convertvector((px >> 8) & 0xff, F4);
                const F4 b = __builtin_convertvector((px >> 16) & 0xff, F4);
                const F4 alpha = __builtin_convertvector((px >> 24) & 0xff, F4) * kUnit;
                const F4 py = alpha * luma4(c.y, r, g, b);
                const F4 pu = alpha * chroma4(c.u, r, g, b);
                const F4 pv = alpha * chroma4(c.v, r, g, b);
                if (interleaved == nullptr) {
                    store4(a + x, alpha);
                    store4(y + x, py);
                    store4(u + x, pu);
                    store4(v + x, pv);
                    continue;
                }
                // A 4 x 4 transpose: the channels of sample x, then of x + 1, ...
                const F4 ay01 = __builtin_shufflevector(alpha, py, 0, 4, 1, 5);
                const F4 ay23 = __builtin_shufflevector(alpha, py, 2, 6, 3, 7);
                const F4 uv01 = __builtin_shufflevector(pu, pv, 0, 4, 1, 5);
                const F4 uv23 = __builtin_shufflevector(pu, pv, 2, 6, 3, 7);
                float* to = interleaved + kChannels * x;
                store4(to, __builtin_shufflevector(ay01, uv01, 0, 1, 4, 5));
                store4(to + 4, __builtin_shufflevector(ay01, uv01, 2, 3, 6, 7));
                store4(to + 8, __builtin_shufflevector(ay23, uv23, 0, 1, 4, 5));
                store4(to + 12, __builtin_shufflevector(ay23, uv23, 2, 3, 6, 7));
            }
        }
        for (; x < n; ++x) {
            const auto r = static_cast<float>(rgba[4 * x]);
            const auto g = static_cast<float>(rgba[4 * x + 1]);
            const auto b = static_cast<float>(rgba[4 * x + 2]);
            const float alpha = static_cast<float>(rgba[4 * x + 3]) * kUnit;
            const float values[kChannels] = {alpha, alpha * luma(c.y, r, g, b),
                                             alpha * chroma(c.u, r, g, b),
                                             alpha * chroma(c.v, r, g, b)};
            for (int ch = 0; ch < kChannels; ++ch) {
                if (interleaved != nullptr) {
                    interleaved[kChannels * x + static_cast<size_t>(ch)] = values[ch];
                } else {
                    mConverted.channel[ch][x] = values[ch];
                }
            }
        }
    }

    // Source row `sy`, converted and premultiplied, resampled horizontally to the visible
    // columns; kept in a ring of as many rows as one placed row reads.
    RowView resampledRow(int32_t sy) {
        const size_t cols = static_cast<size_t>(mVisible.cols);
        if (mSameWidth) {
            // The visible columns are the converted ones.
            if (mRingSource[0] != sy) {
                convertRow(sy);
                mRingSource[0] = sy;
            }
            return RowView{{mConverted.channel[0].data(), mConverted.channel[1].data(),
                            mConverted.channel[2].data(), mConverted.channel[3].data()}};
        }
        const size_t slot = static_cast<size_t>(sy) % mRingSource.size();
        RowView out{};
        for (int ch = 0; ch < kChannels; ++ch) {
            out.channel[ch] = mRing.channel[ch].data() + slot * cols;
        }
        if (mRingSource[slot] == sy) return out;
        mRingSource[slot] = sy;
        if (!mFixedFirst.empty()) {
            convertRow(sy, mInterleaved.data());
            float* const dst[kChannels] = {
                mRing.channel[0].data() + slot * cols, mRing.channel[1].data() + slot * cols,
                mRing.channel[2].data() + slot * cols, mRing.channel[3].data() + slot * cols};
            fixedTapRow(mTapsX.maxCount, dst, mInterleaved.data(), mFixedFirst.data(),
                        mFixedWeights.data(), cols);
            return out;
        }
        convertRow(sy);
        for (int ch = 0; ch < kChannels; ++ch) {
            float* dst = mRing.channel[ch].data() + slot * cols;
            const float* src = mConverted.channel[ch].data();
            for (size_t j = 0; j < cols; ++j) {
                const float* w = mTapsX.weights.data() + mTapsX.start[j];
                const float* from = src + (mTapsX.first[j] - mTapsX.lowest);
                float sum = 0.0f;
                for (int32_t k = 0; k < mTapsX.count[j]; ++k) sum += w[k] * from[k];
                dst[j] = sum;
            }
        }
        return out;
    }

    // Placed row `i` of the visible part: luma weights kept, alpha and chroma summed into the
    // frame's chroma blocks.
    void keepLumaRow(const RowView& row, int64_t i, BlendPart& luma) {
        const auto cols = static_cast<size_t>(mVisible.cols);
        uint16_t* mark = luma.mark.data() + static_cast<size_t>(i) * cols;
        uint16_t* frame = luma.frameWeight.data() + static_cast<size_t>(i) * cols;
        weightsOf(row.channel[0], row.channel[1], 1.0f, frame, mark, cols);
        // Alpha and chroma summed per column over the rows of one chroma block row, folded into
        // the blocks when the next block row starts.
        const int64_t blockRow = (mVisible.frameRow + i) / 2 - mChromaRow0;
        if (blockRow != mSummedBlockRow) {
            foldColumnSums();
            mSummedBlockRow = blockRow;
        }
        for (int ch = 0; ch < 3; ++ch) {
            const float* src = row.channel[ch == 0 ? 0 : ch + 1];
            float* sums = mColumnSums.channel[ch].data();
            size_t k = 0;
            for (; k + kLanes <= cols; k += kLanes)
                store4(sums + k, load4(sums + k) + load4(src + k));
            for (; k < cols; ++k) sums[k] += src[k];
        }
    }

    // Adds the column sums of block row mSummedBlockRow into its blocks and clears them. Visible
    // column j lies in chroma block (frameCol + j) / 2 - mChromaCol0: with an odd frameCol the
    // first block holds column 0 alone; a last column without its pair ends the row alone.
    void foldColumnSums() {
        if (mSummedBlockRow < 0) return;
        const auto cols = static_cast<size_t>(mVisible.cols);
        const size_t at = static_cast<size_t>(mSummedBlockRow) * static_cast<size_t>(mChromaCols);
        const size_t skew = static_cast<size_t>(mVisible.frameCol % 2);
        const size_t pairs = (cols - skew) / 2;
        for (int ch = 0; ch < 3; ++ch) {
            float* sums = mColumnSums.channel[ch].data();
            float* blocks = mChroma.channel[ch].data() + at;
            if (skew != 0) blocks[0] += sums[0];
            float* pairBlocks = blocks + skew;
            const float* pairSums = sums + skew;
            for (size_t b = 0; b < pairs; ++b)
                pairBlocks[b] += pairSums[2 * b] + pairSums[2 * b + 1];
            if (skew + 2 * pairs < cols) pairBlocks[pairs] += pairSums[2 * pairs];
            std::fill(sums, sums + cols, 0.0f);
        }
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

    // The chroma parts: each block's sums over the frame luma samples it has (4, or fewer at an
    // odd frame edge).
    void addChroma(std::vector<BlendPart>& parts) {
        const auto cols = static_cast<size_t>(mChromaCols);
        const auto rows = static_cast<size_t>(mChromaRows);
        ChromaParts chroma = chromaParts();
        // The last block of the row holds one luma column when it ends an odd-width frame.
        const int64_t lastFrameCol = 2 * (mChromaCol0 + mChromaCols - 1);
        const size_t full = lastFrameCol + 1 < mGeometry.width ? cols : cols - 1;
        std::vector<uint16_t> frame(cols), u(cols), v(cols);
        for (size_t r = 0; r < rows; ++r) {
            const int64_t frameRow = 2 * (mChromaRow0 + static_cast<int64_t>(r));
            const float rowsIn = frameRow + 1 < mGeometry.height ? 2.0f : 1.0f;
            const size_t at = r * cols;
            const float* alpha = mChroma.channel[0].data() + at;
            const float* pu = mChroma.channel[1].data() + at;
            const float* pv = mChroma.channel[2].data() + at;
            const float scale = 1.0f / (2.0f * rowsIn);
            weightsOf(alpha, pu, scale, frame.data(), u.data(), full);
            weightsOf(alpha, pv, scale, frame.data(), v.data(), full);
            if (full < cols) {
                weightsOf(alpha + full, pu + full, 2.0f * scale, frame.data() + full,
                          u.data() + full, 1);
                weightsOf(alpha + full, pv + full, 2.0f * scale, frame.data() + full,
                          v.data() + full, 1);
            }
            storeChromaRow(chroma, r, frame.data(), u.data(), v.data());
        }
        pushChroma(chroma, parts);
    }

    // A mark at its own size: each visible row's pixels give their luma weights directly, and
    // their alpha and premultiplied chroma, in two rows per block row, give the block's.
    void buildOwnSize(std::vector<BlendPart>& parts) {
        const auto cols = static_cast<size_t>(mVisible.cols);
        const auto chromaCols = static_cast<size_t>(mChromaCols);
        const FixedConversion k = fixedConversionOf(mConversion);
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
            mKernels.colourBlocks(
                ColourBlocksIn{{top[0], top[1], top[2]}, {bottom[0], bottom[1], bottom[2]}}, rowsIn,
                ColourBlocksOut{frame.data(), u.data(), v.data()}, pairs);
            if (pairs < chromaCols) {
                const uint16_t* lastTop[3];
                const uint16_t* lastBottom[3];
                for (int ch = 0; ch < 3; ++ch) {
                    lastTop[ch] = top[ch] + 2 * pairs;
                    lastBottom[ch] = bottom[ch] + 2 * pairs;
                }
                singleColumnChroma(lastTop, lastBottom, rowsIn, frame.data() + pairs,
                                   u.data() + pairs, v.data() + pairs);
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
            const uint8_t* rgba = mPicture.rgba + (mVisible.markRow + i) * int64_t{mPicture.stride} +
                                  mVisible.markCol * 4;
            const size_t at = static_cast<size_t>(i) * cols;
            uint16_t* const* out = row[frameRow % 2];
            written[frameRow % 2] = true;
            mKernels.colourPixels(
                k, rgba,
                ColourPixelsOut{luma.mark.data() + at, luma.frameWeight.data() + at, out[0] + skew,
                                out[1] + skew, out[2] + skew},
                cols);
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
    const bool mSameWidth;   // horizontal taps are the identity: no horizontal pass
    const bool mSameHeight;  // vertical taps are the identity: no vertical pass
    int64_t mChromaCol0 = 0, mChromaRow0 = 0, mChromaCols = 0, mChromaRows = 0;
    ChannelRows mChroma;                // per block: alpha, U and V sums
    ChannelRows mRing;                  // resampled source rows
    std::vector<int32_t> mRingSource;   // the source row in each slot, -1 for none yet
    ChannelRows mConverted;             // one source row, converted, and a zero after it
    size_t mConvertedCount = 0;         // the source samples converted per row
    std::vector<uint32_t> mFixedFirst;  // fixed taps: first sample, from mTapsX.lowest
    std::vector<float> mFixedWeights;   // and mTapsX.maxCount weights per placed sample
    std::vector<float> mInterleaved;    // fixed taps: a converted row sample by sample, zeros after
    ChannelRows mColumnSums;            // alpha, U and V per visible column, for one block row
    int64_t mSummedBlockRow = -1;       // the block row mColumnSums belongs to; -1 for none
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

// `part` as the stamp runs it, with the frame weights at `frame`.
StampPart stampPart(const BlendPart& part, const uint16_t* frame) {
    StampPart s{part.plane,       part.pairs, part.offset, part.rows, part.count,
                part.mark.data(), frame,      {},          {}};
    const auto rows = static_cast<size_t>(part.rows);
    s.begin.resize(rows);
    s.end.resize(rows);
    const size_t marks = part.pairs ? 2 : 1;
    auto transparent = [&](size_t r, size_t j) {
        const size_t at = r * part.count + j;
        if (frame[at] != kBlendFrameScale) return false;
        for (size_t m = 0; m < marks; ++m) {
            if (s.mark[marks * at + m] != kBlendBias) return false;
        }
        return true;
    };
    for (size_t r = 0; r < rows; ++r) {
        size_t b = 0;
        size_t e = part.count;
        while (b < e && transparent(r, b)) ++b;
        while (e > b && transparent(r, e - 1)) --e;
        s.begin[r] = static_cast<uint32_t>(b);
        s.end[r] = static_cast<uint32_t>(e);
    }
    return s;
}

// How many rows ahead of the blend the frame's lines are asked for: a frame the image processor
// has just written is in no cache, and the hardware's prefetchers do not follow a jump of a
// pitch.
constexpr int64_t kPrefetchRows = 2;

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

// Whether every row of every plane of `g` fits its stride: luma `width` samples, chroma
// (width + 1) / 2 samples per plane (twice that, interleaved, when semi-planar).
bool takesColourMarks(const ImageBuffer& g) {
    if (!isHandledFormat(g.format) || g.width < 1 || g.height < 1) return false;
    const int64_t chroma = (int64_t{g.width} + 1) / 2;
    if (g.strides[0] < g.width) return false;
    if (isPlanar(g.format)) return g.strides[1] >= chroma && g.strides[2] >= chroma;
    return g.strides[1] >= 2 * chroma;
}

}  // namespace

PreparedColourMarks::PreparedColourMarks(const ImageBuffer& geometry, ColourMatrix matrix,
                                         ColourRange range, const Watermark* marks,
                                         const RgbaPicture* pictures, int32_t count)
    : mImpl(new Impl{geometry, true, rowKernels(), {}, {}}) {
    const ImageBuffer& g = geometry;
    if (!takesColourMarks(g)) {
        log(ANDROID_LOG_WARN, kLogTag,
            "[%s] geometry format: %d, size: %dx%d, strides[%d-%d-%d] cannot take colour marks",
            kPrepare, g.format, g.width, g.height, g.strides[0], g.strides[1], g.strides[2]);
        return;
    }
    if (matrix != ColourMatrix::kBt601 && matrix != ColourMatrix::kBt709) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] unknown colour matrix %d", kPrepare,
            static_cast<int>(matrix));
        return;
    }
    if (range != ColourRange::kLimited && range != ColourRange::kFull) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] unknown colour range %d", kPrepare,
            static_cast<int>(range));
        return;
    }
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
    if (mImpl == nullptr) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] nothing prepared: moved from", kStamp);
        return false;
    }
    if (mImpl->refused) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] nothing prepared: geometry refused", kStamp);
        return false;
    }
    if (frame == nullptr) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] no frame", kStamp);
        return false;
    }
    const ImageBuffer& g = mImpl->geometry;
    if (!matchesPreparedGeometry(kStamp, *frame, g)) return false;
    const bool planes = frame->yuv[0] != nullptr && frame->yuv[1] != nullptr &&
                        (!isPlanar(g.format) || frame->yuv[2] != nullptr);
    if (!planes) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] frame without a plane of format %d", kStamp, g.format);
        return false;
    }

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
