// Colour marks: every stamped sample against a reference computed here in double precision from
// the definitions (the matrices, premultiplied alpha, the area and bilinear filters, the 4:2:0
// block average, the blend), in every format, range and matrix; placement as fusionWatermarks
// places; frames whose planes end on an inaccessible page; refusals and their log lines; moves;
// stamps from many threads.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/watermark.h>

#include "support/log_capture.h"
#include "support/watermark_frame.h"

namespace zevcam::test {
namespace {

using watermark::ColourMatrix;
using watermark::ColourRange;
using watermark::kFormatPlanar;
using watermark::kFormatSemiPlanarUV;
using watermark::kFormatSemiPlanarVU;
using watermark::kSideHeight;
using watermark::kSideWidth;
using watermark::PreparedColourMarks;
using watermark::RgbaPicture;

static_assert(!std::is_copy_constructible_v<PreparedColourMarks>);
static_assert(!std::is_copy_assignable_v<PreparedColourMarks>);
static_assert(std::is_nothrow_move_constructible_v<PreparedColourMarks>);
static_assert(std::is_nothrow_move_assignable_v<PreparedColourMarks>);

constexpr int32_t kFormats[] = {kFormatPlanar, kFormatSemiPlanarUV, kFormatSemiPlanarVU};
constexpr ColourMatrix kMatrices[] = {ColourMatrix::kBt601, ColourMatrix::kBt709};
constexpr ColourRange kRanges[] = {ColourRange::kLimited, ColourRange::kFull};

const char* formatName(int32_t format) {
    return format == kFormatPlanar ? "I420" : format == kFormatSemiPlanarUV ? "NV12" : "NV21";
}

// One plane of a test frame: `rows` rows of `rowBytes` bytes, `pad` guard bytes after each and
// one guard row above, ending where its mapping ends.
struct FramePlane {
    FramePlane(int32_t planeRowBytes, int32_t planeRows, int32_t pad)
        : rowBytes(planeRowBytes),
          rows(planeRows),
          stride(planeRowBytes + pad),
          buffer(static_cast<size_t>(stride) * (planeRows + 1)) {
        std::memset(buffer.data(), kWatermarkGuard, buffer.size());
    }
    uint8_t* data() const { return buffer.data() + stride; }
    uint8_t& at(int64_t r, int64_t c) const { return data()[r * stride + c]; }

    int32_t rowBytes;
    int32_t rows;
    int32_t stride;
    PageEndBuffer buffer;
};

// A frame of any of the three formats with every plane in a buffer of its own, samples from
// `fill` (plane index, row, byte in the row).
class ColourFrame {
public:
    template <typename Fill>
    ColourFrame(int32_t width, int32_t height, int32_t format, int32_t pad, Fill fill)
        : mFormat(format) {
        const int32_t chromaW = (width + 1) / 2;
        const int32_t chromaH = (height + 1) / 2;
        mPlanes.push_back(std::make_unique<FramePlane>(width, height, pad));
        if (format == kFormatPlanar) {
            mPlanes.push_back(std::make_unique<FramePlane>(chromaW, chromaH, (pad + 1) / 2));
            mPlanes.push_back(std::make_unique<FramePlane>(chromaW, chromaH, pad / 2 + 1));
        } else {
            mPlanes.push_back(std::make_unique<FramePlane>(2 * chromaW, chromaH, pad));
        }
        for (size_t k = 0; k < mPlanes.size(); ++k) {
            const FramePlane& p = *mPlanes[k];
            for (int32_t r = 0; r < p.rows; ++r) {
                for (int32_t c = 0; c < p.rowBytes; ++c) p.at(r, c) = fill(k, r, c);
            }
        }
        image.format = format;
        image.width = width;
        image.height = height;
        for (int k = 0; k < 3; ++k) {
            const FramePlane& p = *mPlanes[std::min<size_t>(k, mPlanes.size() - 1)];
            image.yuv[k] = p.data();
            image.strides[k] = p.stride;
        }
    }

    ColourFrame(int32_t width, int32_t height, int32_t format, int32_t pad = 0)
        : ColourFrame(width, height, format, pad, patternSample) {}

    // Samples over the whole range, extremes included, different in each plane.
    static uint8_t patternSample(size_t plane, int32_t r, int32_t c) {
        return static_cast<uint8_t>(r * 37 + c * 11 + static_cast<int32_t>(plane) * 50);
    }

    const FramePlane& plane(size_t k) const { return *mPlanes[k]; }
    size_t planes() const { return mPlanes.size(); }
    int32_t format() const { return mFormat; }

    // Every byte of every plane's mapping, guards included.
    std::vector<std::vector<uint8_t>> bytes() const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& p : mPlanes) out.push_back(p->buffer.bytes());
        return out;
    }

    watermark::ImageBuffer image{};

private:
    int32_t mFormat;
    std::vector<std::unique_ptr<FramePlane>> mPlanes;
};

enum class Alpha { kVaried, kTransparent, kOpaque };

const char* alphaName(Alpha a) {
    return a == Alpha::kVaried        ? "varied alpha"
           : a == Alpha::kTransparent ? "transparent"
                                      : "opaque";
}

// An RGBA picture with rows 4 * width + 12 bytes apart, colours and alpha from a pattern that
// holds 0 and 255; the padding holds bytes that would show if it were read.
struct TestRgba {
    TestRgba(int32_t w, int32_t h, Alpha alpha, uint32_t seed = 1)
        : width(w), height(h), stride(4 * w + 12), pixels(static_cast<size_t>(stride) * h, 0x5A) {
        uint32_t s = seed;
        auto next = [&s] {
            s = s * 1664525u + 1013904223u;
            return static_cast<uint8_t>(s >> 24);
        };
        for (int32_t r = 0; r < h; ++r) {
            for (int32_t c = 0; c < w; ++c) {
                uint8_t* p = pixels.data() + static_cast<size_t>(r) * stride + 4 * c;
                for (int k = 0; k < 3; ++k) p[k] = next();
                const uint8_t varied = (r + c) % 5 == 0 ? 0 : (r + c) % 5 == 1 ? 255 : next();
                p[3] = alpha == Alpha::kVaried ? varied : alpha == Alpha::kOpaque ? 255 : 0;
                // Saturated colours too, where full-range chroma clamps.
                if ((r * 3 + c) % 7 == 0) p[0] = p[1] = p[2] = 0, p[(r + c) % 3] = 255;
            }
        }
    }
    RgbaPicture picture() const { return RgbaPicture{pixels.data(), width, height, stride}; }
    const uint8_t* pixel(int32_t r, int32_t c) const {
        return pixels.data() + static_cast<size_t>(r) * stride + 4 * c;
    }

    int32_t width, height, stride;
    std::vector<uint8_t> pixels;
};

// The reference, in double precision, written from the definitions.

struct Yuv {
    double y, u, v;
};

Yuv convert(const uint8_t* rgb, ColourMatrix matrix, ColourRange range) {
    const double kr = matrix == ColourMatrix::kBt709 ? 0.2126 : 0.299;
    const double kb = matrix == ColourMatrix::kBt709 ? 0.0722 : 0.114;
    const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
    const double luma = kr * r + (1 - kr - kb) * g + kb * b;
    const double pb = (b - luma) / (2 * (1 - kb));
    const double pr = (r - luma) / (2 * (1 - kr));
    auto clamp = [](double v) { return std::clamp(v, 0.0, 255.0); };
    if (range == ColourRange::kFull) {
        return {clamp(255 * luma), clamp(128 + 255 * pb), clamp(128 + 255 * pr)};
    }
    return {16 + 219 * luma, 128 + 224 * pb, 128 + 224 * pr};
}

// The weights of source samples for placed sample `i` of `placed`, from `n`: the overlap of the
// source samples with the placed sample's span when shrinking, linear interpolation at its
// centre when growing.
std::vector<std::pair<int, double>> referenceTaps(int n, int placed, int i) {
    if (placed == n) return {{i, 1.0}};
    const double scale = static_cast<double>(n) / placed;
    std::vector<std::pair<int, double>> taps;
    if (placed < n) {
        const double lo = i * scale, hi = (i + 1) * scale;
        for (int j = 0; j < n; ++j) {
            const double overlap = std::min<double>(j + 1, hi) - std::max<double>(j, lo);
            if (overlap > 1e-12) taps.push_back({j, overlap / scale});
        }
        return taps;
    }
    const double s = std::clamp((i + 0.5) * scale - 0.5, 0.0, n - 1.0);
    const int j = static_cast<int>(std::floor(s));
    const double t = s - j;
    taps.push_back({j, 1 - t});
    if (j + 1 < n) taps.push_back({j + 1, t});
    return taps;
}

// A mark at its placed size: alpha and premultiplied luma and chroma of each sample.
struct ReferenceMark {
    int32_t x, y, w, h;
    std::vector<double> alpha, y_, u, v;
    size_t at(int r, int c) const { return static_cast<size_t>(r) * w + c; }
};

ReferenceMark referenceMark(const TestRgba& pic, const WatermarkRect& rect, ColourMatrix matrix,
                            ColourRange range) {
    ReferenceMark m{rect.x, rect.y, rect.width, rect.height, {}, {}, {}, {}};
    const size_t n = static_cast<size_t>(rect.width) * rect.height;
    m.alpha.assign(n, 0);
    m.y_.assign(n, 0);
    m.u.assign(n, 0);
    m.v.assign(n, 0);
    for (int r = 0; r < rect.height; ++r) {
        const auto rows = referenceTaps(pic.height, rect.height, r);
        for (int c = 0; c < rect.width; ++c) {
            const auto cols = referenceTaps(pic.width, rect.width, c);
            for (const auto& [sr, wr] : rows) {
                for (const auto& [sc, wc] : cols) {
                    const uint8_t* p = pic.pixel(sr, sc);
                    const double a = p[3] / 255.0;
                    const Yuv yuv = convert(p, matrix, range);
                    const double w = wr * wc;
                    m.alpha[m.at(r, c)] += w * a;
                    m.y_[m.at(r, c)] += w * a * yuv.y;
                    m.u[m.at(r, c)] += w * a * yuv.u;
                    m.v[m.at(r, c)] += w * a * yuv.v;
                }
            }
        }
    }
    return m;
}

// The reference value of every sample of `before` (a copy of the frame's planes) after the
// marks are blended into it in order: luma per sample, chroma per frame block of 2 x 2 luma
// samples (fewer at an odd edge) from the alpha-weighted sum of the mark samples in it.
struct ReferenceFrame {
    std::vector<std::vector<double>> planes;  // per plane, rows * rowBytes
};

ReferenceFrame referenceStamp(const ColourFrame& frame, const std::vector<ReferenceMark>& marks) {
    ReferenceFrame ref;
    for (size_t k = 0; k < frame.planes(); ++k) {
        const FramePlane& p = frame.plane(k);
        std::vector<double> values(static_cast<size_t>(p.rowBytes) * p.rows);
        for (int32_t r = 0; r < p.rows; ++r) {
            for (int32_t c = 0; c < p.rowBytes; ++c) values[r * p.rowBytes + c] = p.at(r, c);
        }
        ref.planes.push_back(std::move(values));
    }
    const int32_t width = frame.image.width, height = frame.image.height;
    const bool planar = frame.format() == kFormatPlanar;
    const bool vu = frame.format() == kFormatSemiPlanarVU;
    for (const ReferenceMark& m : marks) {
        for (int r = 0; r < m.h; ++r) {
            for (int c = 0; c < m.w; ++c) {
                const int64_t fr = int64_t{m.y} + r, fc = int64_t{m.x} + c;
                if (fr < 0 || fr >= height || fc < 0 || fc >= width) continue;
                double& f = ref.planes[0][fr * width + fc];
                f = m.y_[m.at(r, c)] + (1 - m.alpha[m.at(r, c)]) * f;
            }
        }
        const FramePlane& chroma = frame.plane(1);
        const int32_t chromaW = (width + 1) / 2;
        for (int32_t cr = 0; cr < chroma.rows; ++cr) {
            for (int32_t cc = 0; cc < chromaW; ++cc) {
                double n = 0, alpha = 0, u = 0, v = 0;
                for (int dr = 0; dr < 2; ++dr) {
                    for (int dc = 0; dc < 2; ++dc) {
                        const int64_t fr = 2 * cr + dr, fc = 2 * cc + dc;
                        if (fr >= height || fc >= width) continue;
                        n += 1;
                        const int64_t r = fr - m.y, c = fc - m.x;
                        if (r < 0 || r >= m.h || c < 0 || c >= m.w) continue;
                        alpha += m.alpha[m.at(static_cast<int>(r), static_cast<int>(c))];
                        u += m.u[m.at(static_cast<int>(r), static_cast<int>(c))];
                        v += m.v[m.at(static_cast<int>(r), static_cast<int>(c))];
                    }
                }
                if (alpha == 0 && u == 0 && v == 0) continue;
                auto blend = [&](double& f, double premultiplied) {
                    f = premultiplied / n + (1 - alpha / n) * f;
                };
                if (planar) {
                    blend(ref.planes[1][cr * chromaW + cc], u);
                    blend(ref.planes[2][cr * chromaW + cc], v);
                } else {
                    const int32_t row = cr * 2 * chromaW;
                    blend(ref.planes[1][row + 2 * cc + (vu ? 1 : 0)], u);
                    blend(ref.planes[1][row + 2 * cc + (vu ? 0 : 1)], v);
                }
            }
        }
    }
    return ref;
}

// Expects every sample of `frame` within 1 of `ref` and every guard byte as it was in `before`.
void expectNearReference(const ColourFrame& frame, const ReferenceFrame& ref,
                         const std::vector<std::vector<uint8_t>>& before) {
    int failures = 0;
    double worst = 0;
    for (size_t k = 0; k < frame.planes(); ++k) {
        const FramePlane& p = frame.plane(k);
        for (int32_t r = 0; r < p.rows; ++r) {
            for (int32_t c = 0; c < p.rowBytes; ++c) {
                const double expected = ref.planes[k][r * p.rowBytes + c];
                const double error = std::abs(p.at(r, c) - expected);
                worst = std::max(worst, error);
                if (error > 1.0 && failures++ < 5) {
                    ADD_FAILURE() << "plane " << k << " row " << r << " byte " << c << ": "
                                  << int{p.at(r, c)} << ", reference " << expected;
                }
            }
        }
        // Guards: the row above, and the padding after each row.
        const std::vector<uint8_t> after = p.buffer.bytes();
        for (size_t i = 0; i < after.size(); ++i) {
            const size_t row = i / static_cast<size_t>(p.stride);
            const size_t col = i % static_cast<size_t>(p.stride);
            if (row == 0 || col >= static_cast<size_t>(p.rowBytes)) {
                if (after[i] != before[k][i] && failures++ < 5) {
                    ADD_FAILURE() << "plane " << k << ": guard byte " << i << " written";
                }
            }
        }
    }
    EXPECT_LE(worst, 1.0);
}

// A record that sizes a picture of `w` x `h` by its own size times `factor` and puts its
// top-left corner at (`x`, `y`) of the frame; its image carries the size alone.
Watermark recordFor(int32_t w, int32_t h, float factor, int32_t x, int32_t y) {
    watermark::ImageBuffer size{};
    size.width = w;
    size.height = h;
    Watermark wm = makeWatermark(size, x, y);
    wm.sizeSideFactor = factor;
    return wm;
}

int32_t evenUp(int32_t v) {
    return v % 2 == 0 ? v : v + 1;
}

struct PlacementCase {
    const char* name;
    int32_t frameW, frameH, pad;
    int32_t picW, picH;
    float factor;
    int32_t x, y;
};

// Catches a colour, filter, chroma or blend fault in any format, range and matrix: each row's
// mark (varied, fully transparent and fully opaque pictures) against the reference, where marks
// keep their size, shrink, grow, come out at odd sizes rounded to even, sit on odd corners, and
// are clipped at every edge of even and odd, packed and padded frames, and rows wide enough for
// every vector width the CPU may take.
TEST(ColourMarksTest, EverySampleIsWithinOneOfTheReference) {
    const PlacementCase cases[] = {
        {"own size, even corner", 16, 12, 0, 6, 4, 1.0f, 4, 2},
        {"own size, odd corner", 16, 12, 3, 6, 4, 1.0f, 5, 3},
        {"odd picture grown by rounding to even", 16, 12, 0, 5, 3, 1.0f, 3, 4},
        {"shrunk 2.5 times", 16, 12, 0, 15, 10, 0.4f, 3, 3},
        {"shrunk to an odd size, rounded up", 16, 12, 2, 11, 7, 0.7f, 2, 1},
        {"shrunk 4 times", 20, 16, 0, 24, 16, 0.25f, 7, 5},
        {"shrunk 10 times", 16, 12, 0, 60, 40, 0.1f, 5, 4},
        {"shrunk 100 times", 16, 12, 0, 600, 400, 0.01f, 5, 4},
        {"grown 3 times", 24, 16, 0, 5, 3, 3.0f, 1, 1},
        {"grown 1.5 times, odd corner", 24, 16, 1, 4, 6, 1.5f, 9, 5},
        {"clipped left", 16, 12, 0, 6, 4, 1.0f, -3, 4},
        {"clipped top", 16, 12, 0, 6, 4, 1.0f, 5, -3},
        {"clipped right", 16, 12, 0, 6, 4, 1.0f, 13, 3},
        {"clipped bottom", 16, 12, 0, 6, 4, 1.0f, 4, 9},
        {"over every edge", 16, 12, 4, 8, 6, 3.0f, -5, -3},
        {"odd frame, clipped right and bottom", 15, 11, 0, 6, 4, 1.0f, 12, 8},
        {"odd frame, odd corner, grown", 15, 11, 1, 3, 3, 2.0f, 9, 5},
        {"own size, rows wider than the widest vectors", 64, 20, 3, 46, 10, 1.0f, 3, 5},
        {"own size, wide, clipped by an odd frame", 51, 13, 0, 40, 6, 1.0f, 20, 4},
    };
    const Alpha alphas[] = {Alpha::kVaried, Alpha::kTransparent, Alpha::kOpaque};
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t format : kFormats) {
            SCOPED_TRACE(formatName(format));
            for (ColourMatrix matrix : kMatrices) {
                SCOPED_TRACE(matrix == ColourMatrix::kBt709 ? "BT.709" : "BT.601");
                for (ColourRange range : kRanges) {
                    SCOPED_TRACE(range == ColourRange::kFull ? "full" : "limited");
                    for (Alpha alpha : alphas) {
                        SCOPED_TRACE(alphaName(alpha));
                        const TestRgba pic(c.picW, c.picH, alpha);
                        const Watermark wm = recordFor(c.picW, c.picH, c.factor, c.x, c.y);
                        const WatermarkRect rect{
                            c.x, c.y,
                            evenUp(static_cast<int32_t>(static_cast<float>(c.picW) * c.factor)),
                            evenUp(static_cast<int32_t>(static_cast<float>(c.picH) * c.factor))};
                        ColourFrame frame(c.frameW, c.frameH, format, c.pad);
                        const auto before = frame.bytes();
                        const ReferenceFrame ref =
                            referenceStamp(frame, {referenceMark(pic, rect, matrix, range)});
                        const RgbaPicture picture = pic.picture();
                        const PreparedColourMarks marks(frame.image, matrix, range, &wm, &picture,
                                                        1);
                        ASSERT_TRUE(marks.stamp(&frame.image));
                        expectNearReference(frame, ref, before);
                        if (alpha == Alpha::kTransparent) {
                            EXPECT_EQ(before, frame.bytes());
                        }
                    }
                }
            }
        }
    }
}

// Catches a stamp that lets the frame show through an opaque mark: stamped into two frames of
// different content, an opaque mark leaves the same samples wherever it covers the frame whole
// (every luma sample under it, every chroma sample whose block it covers): a plain copy of the
// converted picture.
// The picture is grown by rounding to even, shrunk and grown, all to 10 x 8: a scaled mark's
// weights must sum exactly for its frame weight to be 0.
TEST(ColourMarksTest, OpaqueMarkIsACopyOfTheConvertedPicture) {
    const struct {
        int32_t w, h;
        float factor;
    } sizes[] = {{9, 7, 1.0f}, {25, 20, 0.4f}, {5, 4, 2.0f}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        const TestRgba pic(size.w, size.h, Alpha::kOpaque);
        const Watermark wm = recordFor(size.w, size.h, size.factor, 3, 2);  // 10 x 8 at (3, 2)
        for (int32_t format : kFormats) {
            SCOPED_TRACE(formatName(format));
            ColourFrame light(20, 14, format, 0,
                              [](size_t, int32_t, int32_t) -> uint8_t { return 250; });
            ColourFrame dark(20, 14, format, 0,
                             [](size_t, int32_t, int32_t) -> uint8_t { return 3; });
            const RgbaPicture picture = pic.picture();
            const PreparedColourMarks marks(light.image, ColourMatrix::kBt709, ColourRange::kFull,
                                            &wm, &picture, 1);
            ASSERT_TRUE(marks.stamp(&light.image));
            ASSERT_TRUE(marks.stamp(&dark.image));
            for (int32_t r = 2; r < 10; ++r) {
                for (int32_t c = 3; c < 13; ++c)
                    EXPECT_EQ(light.plane(0).at(r, c), dark.plane(0).at(r, c));
            }
            // Blocks wholly under the mark: chroma rows 1 to 4, columns 2 to 5.
            for (size_t k = 1; k < light.planes(); ++k) {
                const int32_t perSample = format == kFormatPlanar ? 1 : 2;
                for (int32_t r = 1; r < 5; ++r) {
                    for (int32_t c = 2 * perSample; c < 6 * perSample; ++c) {
                        EXPECT_EQ(light.plane(k).at(r, c), dark.plane(k).at(r, c));
                    }
                }
            }
        }
    }
}

// An opaque picture of one colour, for placement tests: every covered luma sample becomes 235.
struct WhitePicture {
    WhitePicture(int32_t w, int32_t h) : pixels(static_cast<size_t>(w) * h * 4, 255) {
        picture = RgbaPicture{pixels.data(), w, h, 4 * w};
    }
    std::vector<uint8_t> pixels;
    RgbaPicture picture{};
};

struct BatchCase {
    const char* name;
    std::vector<Watermark> marks;
};

// Catches colour marks placed otherwise than fusionWatermarks places the same records: the
// luma samples an opaque colour batch covers are those that the keyed batch of equally sized
// opaque pictures changes, for chains anchored to earlier marks, an empty mark that still anchors
// the next, and a batch stopped by an invalid anchor.
TEST(ColourMarksTest, MarksArePlacedAsFusionWatermarksPlacesThem) {
    const TestPicture keyed(7, 5, std::vector<uint8_t>(35, 200));
    Watermark base = makeWatermark(keyed.image, 3, 2);
    base.sizeSideFactor = 1.5f;
    Watermark right = makeWatermark(keyed.image);
    right.sizeAnchor = right.pivotAnchor = 1;
    right.sizeAnchorSide = right.sizeSide = kSideWidth;
    right.sizeSideFactor = 0.5f;
    right.anchorPivotX = kSideWidth;
    Watermark below = right;
    below.sizeAnchor = below.pivotAnchor = 2;
    below.anchorPivotX = 0;
    below.anchorPivotY = kSideHeight;
    Watermark empty = makeWatermark(keyed.image, 5, 5);
    empty.sizeSideFactor = 0.0f;
    Watermark afterEmpty = right;  // placed on the empty mark, sized by the frame
    afterEmpty.sizeAnchor = 0;
    afterEmpty.sizeSideFactor = 0.1f;
    Watermark invalid = below;
    invalid.pivotAnchor = 7;
    const BatchCase cases[] = {
        {"chain", {base, right, below}},
        {"an empty mark anchors the next", {empty, afterEmpty}},
        {"an invalid anchor stops the batch", {base, right, invalid, base}},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedFrame keyedFrame(40, 30);
        const std::vector<uint8_t> unstamped = keyedFrame.luma.bytes();
        fusionWatermarks(&keyedFrame.image, c.marks.data(), static_cast<int32_t>(c.marks.size()));
        const std::vector<uint8_t> keyedLuma = keyedFrame.luma.bytes();

        const WhitePicture white(7, 5);
        const std::vector<RgbaPicture> pictures(c.marks.size(), white.picture);
        ColourFrame frame(40, 30, kFormatPlanar, 0,
                          [](size_t, int32_t, int32_t) -> uint8_t { return 50; });
        const PreparedColourMarks marks(frame.image, ColourMatrix::kBt601, ColourRange::kLimited,
                                        c.marks.data(), pictures.data(),
                                        static_cast<int32_t>(c.marks.size()));
        ASSERT_TRUE(marks.stamp(&frame.image));
        size_t covered = 0;
        for (int32_t r = 0; r < 30; ++r) {
            for (int32_t col = 0; col < 40; ++col) {
                const size_t i = keyedFrame.luma.byteIndex(r, col);
                const bool stamped = keyedLuma[i] != unstamped[i];
                EXPECT_EQ(stamped ? 235 : 50, frame.plane(0).at(r, col)) << r << ", " << col;
                covered += stamped ? 1 : 0;
            }
        }
        EXPECT_GT(covered, 0u);
    }
}

// Catches writes outside the frame's planes for marks far beyond its edges and larger than it:
// each plane ends on an inaccessible page (a write past it faults) and its guards stay.
TEST(ColourMarksTest, WritesStayInsideThePlanes) {
    const TestRgba pic(6, 4, Alpha::kVaried);
    const RgbaPicture picture = pic.picture();
    const Watermark records[] = {
        recordFor(6, 4, 10.0f, -20, -13),  // 60 x 40 over a 13 x 9 frame
        recordFor(6, 4, 1.0f, 10, 6),      // over the bottom-right corner
        recordFor(6, 4, 1.0f, 13, 0),      // just right of the frame
        recordFor(6, 4, 1.0f, -1000000, 2000000),
    };
    for (int32_t format : kFormats) {
        SCOPED_TRACE(formatName(format));
        for (const Watermark& wm : records) {
            ColourFrame frame(13, 9, format);
            const auto before = frame.bytes();
            const PreparedColourMarks marks(frame.image, ColourMatrix::kBt601,
                                            ColourRange::kLimited, &wm, &picture, 1);
            ASSERT_TRUE(marks.stamp(&frame.image));
            const auto after = frame.bytes();
            for (size_t k = 0; k < frame.planes(); ++k) {
                const FramePlane& p = frame.plane(k);
                for (size_t i = 0; i < after[k].size(); ++i) {
                    const bool guard =
                        i < static_cast<size_t>(p.stride) ||
                        i % static_cast<size_t>(p.stride) >= static_cast<size_t>(p.rowBytes);
                    if (guard) {
                        ASSERT_EQ(before[k][i], after[k][i]) << "plane " << k << " byte " << i;
                    }
                }
            }
        }
    }
}

class ColourMarksLogTest : public LogCaptureTest {};

LogLine warn(const std::string& message) {
    return LogLine{ANDROID_LOG_WARN, "Watermark", message};
}

// Catches a frame of another geometry (or without its planes) stamped, changed or refused
// without its line: one WARN line each, the frame byte-identical.
TEST_F(ColourMarksLogTest, FramesOfAnotherGeometryAreRefused) {
    const TestRgba pic(4, 4, Alpha::kOpaque);
    const RgbaPicture picture = pic.picture();
    const Watermark wm = recordFor(4, 4, 1.0f, 2, 2);
    ColourFrame prepared(16, 12, kFormatSemiPlanarUV, 2);
    const PreparedColourMarks marks(prepared.image, ColourMatrix::kBt601, ColourRange::kLimited,
                                    &wm, &picture, 1);
    struct Refusal {
        const char* name;
        ColourFrame frame;
        std::string message;
    };
    const std::string prepared18 = "is not the prepared format: 3, size: 16x12, strides[18-18-18]";
    Refusal refusals[] = {
        {"another format", ColourFrame(16, 12, kFormatSemiPlanarVU, 2),
         "[PreparedColourMarks::stamp] frame format: 4, size: 16x12, strides[18-18-18] " +
             prepared18},
        {"another width", ColourFrame(14, 12, kFormatSemiPlanarUV, 4),
         "[PreparedColourMarks::stamp] frame format: 3, size: 14x12, strides[18-18-18] " +
             prepared18},
        {"another height", ColourFrame(16, 10, kFormatSemiPlanarUV, 2),
         "[PreparedColourMarks::stamp] frame format: 3, size: 16x10, strides[18-18-18] " +
             prepared18},
        {"another stride", ColourFrame(16, 12, kFormatSemiPlanarUV, 0),
         "[PreparedColourMarks::stamp] frame format: 3, size: 16x12, strides[16-16-16] " +
             prepared18},
        {"no chroma plane", ColourFrame(16, 12, kFormatSemiPlanarUV, 2),
         "[PreparedColourMarks::stamp] frame without a plane of format 3"},
    };
    refusals[4].frame.image.yuv[1] = nullptr;
    for (Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        const auto before = r.frame.bytes();
        clearLog();
        EXPECT_FALSE(marks.stamp(&r.frame.image));
        EXPECT_EQ(std::vector<LogLine>{warn(r.message)}, logLines());
        EXPECT_EQ(before, r.frame.bytes());
    }
    clearLog();
    EXPECT_FALSE(marks.stamp(static_cast<watermark::ImageBuffer*>(nullptr)));
    EXPECT_EQ(std::vector<LogLine>{warn("[PreparedColourMarks::stamp] no frame")}, logLines());

    // The prepared geometry itself is stamped, without a line.
    clearLog();
    EXPECT_TRUE(marks.stamp(&prepared.image));
    EXPECT_TRUE(logLines().empty());
}

// Catches a geometry that cannot be stamped in colour (an unhandled format, rows longer than
// their stride) or an unknown colour space being prepared: one WARN line when preparing, and
// every stamp refused untouched.
TEST_F(ColourMarksLogTest, UnusableGeometriesAndColourSpacesAreRefused) {
    const TestRgba pic(4, 4, Alpha::kOpaque);
    const RgbaPicture picture = pic.picture();
    const Watermark wm = recordFor(4, 4, 1.0f, 0, 0);
    struct Case {
        const char* name;
        int32_t format;
        int32_t chromaStride;
        int32_t matrix, range;
        std::string line;
    };
    const Case cases[] = {
        {"format 2", 2, 8, 0, 0,
         "[PreparedColourMarks] geometry format: 2, size: 16x12, strides[16-8-8] cannot take "
         "colour marks"},
        {"chroma rows past their stride", kFormatPlanar, 7, 0, 0,
         "[PreparedColourMarks] geometry format: 1, size: 16x12, strides[16-7-7] cannot take "
         "colour marks"},
        {"semi-planar chroma rows past their stride", kFormatSemiPlanarVU, 8, 0, 0,
         "[PreparedColourMarks] geometry format: 4, size: 16x12, strides[16-8-8] cannot take "
         "colour marks"},
        {"unknown matrix", kFormatPlanar, 8, 2, 0, "[PreparedColourMarks] unknown colour matrix 2"},
        {"unknown range", kFormatPlanar, 8, 0, -1, "[PreparedColourMarks] unknown colour range -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColourFrame frame(16, 12, kFormatPlanar);
        frame.image.format = c.format;
        frame.image.strides[1] = frame.image.strides[2] = c.chromaStride;
        const auto before = frame.bytes();
        clearLog();
        const PreparedColourMarks marks(frame.image, static_cast<ColourMatrix>(c.matrix),
                                        static_cast<ColourRange>(c.range), &wm, &picture, 1);
        EXPECT_EQ(std::vector<LogLine>{warn(c.line)}, logLines());
        clearLog();
        EXPECT_FALSE(marks.stamp(&frame.image));
        EXPECT_EQ(std::vector<LogLine>{warn(
                      "[PreparedColourMarks::stamp] nothing prepared: geometry refused")},
                  logLines());
        EXPECT_EQ(before, frame.bytes());
    }
}

// Catches a picture that does not match its record (or is missing or malformed) being read or
// stamped: it is left out with its line, and the marks after it are still placed on it.
TEST_F(ColourMarksLogTest, MismatchedPicturesAreLeftOutAndStillAnchor) {
    const WhitePicture white(4, 4);
    const WhitePicture wrongSize(4, 6);
    Watermark first = recordFor(4, 4, 1.0f, 2, 2);
    Watermark second = recordFor(4, 4, 1.0f, 0, 0);
    second.pivotAnchor = 1;
    second.anchorPivotX = kSideWidth;  // right of the first
    struct Case {
        const char* name;
        RgbaPicture picture;
        std::string line;
    };
    const Case cases[] = {
        {"another size", wrongSize.picture,
         "[PreparedColourMarks] mark 0: picture size: 4x6, stride: 16 does not fit its record's "
         "4x4"},
        {"no pixels", RgbaPicture{nullptr, 4, 4, 16},
         "[PreparedColourMarks] mark 0: picture size: 4x4, stride: 16 does not fit its record's "
         "4x4"},
        {"rows longer than the stride", RgbaPicture{white.pixels.data(), 4, 4, 15},
         "[PreparedColourMarks] mark 0: picture size: 4x4, stride: 15 does not fit its record's "
         "4x4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColourFrame frame(16, 12, kFormatPlanar, 0,
                          [](size_t, int32_t, int32_t) -> uint8_t { return 50; });
        const Watermark batch[] = {first, second};
        const RgbaPicture pictures[] = {c.picture, white.picture};
        clearLog();
        const PreparedColourMarks marks(frame.image, ColourMatrix::kBt601, ColourRange::kLimited,
                                        batch, pictures, 2);
        std::vector<LogLine> warnings;
        for (const LogLine& line : logLines("Watermark")) {
            if (line.priority == ANDROID_LOG_WARN) warnings.push_back(line);
        }
        EXPECT_EQ(std::vector<LogLine>{warn(c.line)}, warnings);
        ASSERT_TRUE(marks.stamp(&frame.image));
        for (int32_t r = 0; r < 12; ++r) {
            for (int32_t col = 0; col < 16; ++col) {
                const bool onSecond = r >= 2 && r < 6 && col >= 6 && col < 10;
                EXPECT_EQ(onSecond ? 235 : 50, frame.plane(0).at(r, col)) << r << ", " << col;
            }
        }
    }
}

// Catches a move that copies or shares the prepared state: the moved-to object stamps, the
// moved-from ones refuse with one WARN line each and change nothing, and an assigned-over object
// releases what it held (LeakSanitizer would report it).
TEST_F(ColourMarksLogTest, MovedFromMarksRefuseEveryFrame) {
    const TestRgba pic(6, 4, Alpha::kVaried);
    const RgbaPicture picture = pic.picture();
    const Watermark wm = recordFor(6, 4, 1.0f, 3, 3);
    ColourFrame reference(16, 12, kFormatPlanar);
    PreparedColourMarks(reference.image, ColourMatrix::kBt709, ColourRange::kFull, &wm, &picture, 1)
        .stamp(&reference.image);

    ColourFrame frame(16, 12, kFormatPlanar);
    const auto unstamped = frame.bytes();
    ColourFrame small(8, 8, kFormatPlanar);
    PreparedColourMarks first(frame.image, ColourMatrix::kBt709, ColourRange::kFull, &wm, &picture,
                              1);
    PreparedColourMarks second = std::move(first);
    PreparedColourMarks third(small.image, ColourMatrix::kBt601, ColourRange::kLimited, &wm,
                              &picture, 1);
    third = std::move(second);

    clearLog();
    EXPECT_FALSE(first.stamp(&frame.image));
    EXPECT_FALSE(second.stamp(&frame.image));
    const std::vector<LogLine> refused(
        2, warn("[PreparedColourMarks::stamp] nothing prepared: moved from"));
    EXPECT_EQ(refused, logLines());
    EXPECT_EQ(unstamped, frame.bytes());

    EXPECT_TRUE(third.stamp(&frame.image));
    EXPECT_EQ(reference.bytes(), frame.bytes());
}

// Catches a host frame described otherwise than addWatermark describes it: stamping through the
// host descriptor gives the same bytes, and leaves the descriptor as it was.
TEST(ColourMarksTest, HostFramesStampAsTheirDescription) {
    const TestRgba pic(6, 4, Alpha::kVaried);
    const RgbaPicture picture = pic.picture();
    const Watermark wm = recordFor(6, 4, 1.0f, 3, 3);
    ColourFrame direct(16, 12, kFormatSemiPlanarVU, 2);
    ColourFrame host(16, 12, kFormatSemiPlanarVU, 2);
    const PreparedColourMarks marks(direct.image, ColourMatrix::kBt601, ColourRange::kLimited, &wm,
                                    &picture, 1);
    zevcam::ImageBuffer described{};
    described.format = host.image.format;
    described.width = host.image.width;
    described.height = host.image.height;
    for (int k = 0; k < 3; ++k) {
        described.yuv[k] = host.image.yuv[k];
        described.strides[k] = host.image.strides[k];
    }
    const zevcam::ImageBuffer unchanged = described;
    ASSERT_TRUE(marks.stamp(&direct.image));
    ASSERT_TRUE(marks.stamp(&described));
    EXPECT_EQ(direct.bytes(), host.bytes());
    EXPECT_EQ(0, std::memcmp(&unchanged, &described, sizeof(described)));
}

// Catches state shared between stamps (TSan reports a race, the frames differ): 8 threads stamp
// frames of their own from one const object, several times each, and get what one thread gets.
TEST(ColourMarksThreadsTest, ConcurrentStampsOnSeparateFramesAgree) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 4;
    const TestRgba a(9, 5, Alpha::kVaried, 7);
    const TestRgba b(4, 4, Alpha::kVaried, 8);
    const RgbaPicture pictures[] = {a.picture(), b.picture()};
    Watermark batch[] = {recordFor(9, 5, 3.0f, 10, 20), recordFor(4, 4, 2.5f, 0, 0)};
    batch[1].pivotAnchor = 1;
    batch[1].anchorPivotX = kSideWidth;
    batch[1].anchorPivotY = kSideHeight;

    ColourFrame reference(96, 64, kFormatSemiPlanarUV);
    const PreparedColourMarks marks(reference.image, ColourMatrix::kBt709, ColourRange::kLimited,
                                    batch, pictures, 2);
    for (int i = 0; i < kRounds; ++i) ASSERT_TRUE(marks.stamp(&reference.image));

    std::vector<std::unique_ptr<ColourFrame>> frames;
    for (int t = 0; t < kThreads; ++t) {
        frames.push_back(std::make_unique<ColourFrame>(96, 64, kFormatSemiPlanarUV));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&marks, &frames, t] {
            for (int i = 0; i < kRounds; ++i) {
                if (!marks.stamp(&frames[t]->image)) std::abort();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(reference.bytes(), frames[t]->bytes());
    }
}

}  // namespace
}  // namespace zevcam::test
