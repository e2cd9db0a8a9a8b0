// Fusion of one watermark: scale with point sampling, keyed luma copy, and the frame outside the
// stamped samples left as it was, guards and padding included.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/watermark.h>

#include "internal/watermark/compositor.h"
#include "support/log_capture.h"
#include "support/watermark_frame.h"

namespace zevcam::test {
namespace {

using watermark::kFormatPlanar;
using watermark::kFormatSemiPlanarUV;
using watermark::kFormatSemiPlanarVU;
using watermark::kSideHeight;
using watermark::kSideWidth;

void expectFrameUnchanged(const GuardedFrame& frame, const std::vector<uint8_t>& lumaBefore,
                          const std::vector<uint8_t>& chromaBefore) {
    EXPECT_EQ(lumaBefore, frame.luma.bytes());
    EXPECT_EQ(chromaBefore, frame.chroma);
}

struct CopyCase {
    const char* name;
    int32_t frameFormat, framePad;
    int32_t pictureFormat, pictureStride;
    int32_t x, y;
    float factor;  // sizeSide 0: the placed size is the picture's times this
};

// Catches keyed-copy faults (a transparent key written, an opaque value dropped, samples moved),
// writes into stride padding or guard rows, chroma written, a padded picture read with its width
// as pitch, and a scaled picture of the wrong format or scaler. The expectation is computed
// independently: libyuv's point-sampled scale and a plain per-sample loop.
TEST(WatermarkFusionTest, StampsKeyedLumaAndNothingElse) {
    const CopyCase cases[] = {
        {"unscaled", kFormatPlanar, 0, kFormatPlanar, 0, 3, 2, 1.0f},
        {"unscaled, padded frame", kFormatPlanar, 5, kFormatPlanar, 0, 3, 2, 1.0f},
        {"unscaled, padded picture", kFormatPlanar, 0, kFormatPlanar, 7, 3, 2, 1.0f},
        {"unscaled format 2 picture", kFormatPlanar, 3, 2, 0, 0, 0, 1.0f},
        {"unscaled into a semi-planar frame", kFormatSemiPlanarUV, 0, kFormatPlanar, 0, 1, 5, 1.0f},
        {"scaled planar", kFormatPlanar, 0, kFormatPlanar, 0, 2, 1, 2.0f},
        {"scaled planar, padded frame", kFormatPlanar, 9, kFormatPlanar, 0, 2, 1, 2.0f},
        {"scaled planar, padded picture", kFormatPlanar, 4, kFormatPlanar, 6, 2, 1, 2.0f},
        {"scaled semi-planar UV", kFormatPlanar, 0, kFormatSemiPlanarUV, 0, 2, 1, 2.0f},
        {"scaled semi-planar VU", kFormatSemiPlanarVU, 3, kFormatSemiPlanarVU, 0, 2, 1, 2.0f},
        {"scaled down to 2x2, format 2 frame", 2, 0, kFormatPlanar, 0, 5, 5, 0.5f},
        {"scaled to an odd size, rounded to 6x6", kFormatPlanar, 0, kFormatPlanar, 0, 0, 0, 1.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedFrame frame(20, 14, c.frameFormat, c.framePad);
        TestPicture picture(4, 4, kPictureLuma, c.pictureFormat, c.pictureStride);
        Watermark wm = makeWatermark(picture.image, c.x, c.y);
        wm.sizeSideFactor = c.factor;

        const int32_t placed = watermark::roundUpToEven(static_cast<int32_t>(4 * c.factor));
        std::vector<uint8_t> expected = frame.luma.bytes();
        if (placed == 4) {
            expectKeyedCopy(expected, frame.luma, c.x, c.y, picture.image.yuv[0],
                            picture.image.strides[0], 4, 4);
        } else {
            const std::vector<uint8_t> scaled = scaledLuma(picture, placed, placed);
            expectKeyedCopy(expected, frame.luma, c.x, c.y, scaled.data(), placed, placed, placed);
        }
        const std::vector<uint8_t> chroma = frame.chroma;

        WatermarkRect rect{-1, -1, -1, -1};
        watermark::fusionWatermark(&frame.image, wm, frameAnchor(frame.image), &rect);
        EXPECT_EQ(expected, frame.luma.bytes());
        EXPECT_EQ(chroma, frame.chroma);
        EXPECT_EQ(c.x, rect.x);
        EXPECT_EQ(c.y, rect.y);
        EXPECT_EQ(placed, rect.width);
        EXPECT_EQ(placed, rect.height);
    }
}

// Catches a stamped area that moves with the frame's pitch: the same frame with and without row
// padding carries the watermark at the same place and in the same shape.
TEST(WatermarkFusionTest, PaddedFrameGetsTheSameStampAsAPackedOne) {
    TestPicture picture(4, 4, kPictureLuma);
    Watermark wm = makeWatermark(picture.image, 5, 3);
    wm.sizeSideFactor = 2.0f;
    GuardedFrame packed(16, 12, kFormatPlanar, 0);
    GuardedFrame padded(16, 12, kFormatPlanar, 16);
    watermark::fusionWatermark(&packed.image, wm, frameAnchor(packed.image), nullptr);
    watermark::fusionWatermark(&padded.image, wm, frameAnchor(padded.image), nullptr);
    for (int32_t r = 0; r < 12; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(0, std::memcmp(packed.luma.plane() + packed.luma.offset(r, 0),
                                 padded.luma.plane() + padded.luma.offset(r, 0), 16));
        for (int32_t c = 16; c < 32; ++c) {
            EXPECT_EQ(kWatermarkGuard, padded.luma.plane()[padded.luma.offset(r, c)]);
        }
    }
}

struct ClipCase {
    const char* name;
    int32_t x, y;
};

// Catches writes outside the frame for a placement that is not clamped: a watermark partly
// outside is clipped to its visible part, one wholly outside writes nothing, and no row spills
// into the next or into the guard rows (the frame's last byte is the last of its mapping).
TEST(WatermarkFusionTest, ClipsWatermarksReachingBeyondTheFrame) {
    const ClipCase cases[] = {
        {"left", -5, 3},
        {"top", 3, -6},
        {"top-left corner", -7, -7},
        {"right", 17, 2},
        {"bottom", 2, 11},
        {"bottom-right corner", 18, 12},
        {"just outside right", 20, 0},
        {"just outside bottom", 0, 14},
        {"far left", -100, 0},
        {"far below", 0, 100000},
        {"beyond INT32_MAX", INT32_MAX, 0},
        {"at INT32_MIN", INT32_MIN + 4, INT32_MIN + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t pad : {0, 3}) {
            SCOPED_TRACE(pad);
            GuardedFrame frame(20, 14, kFormatPlanar, pad);
            TestPicture picture(4, 4, kPictureLuma);
            Watermark wm = makeWatermark(picture.image, 0, 0);
            wm.sizeSideFactor = 2.0f;
            // The corner as an anchor rectangle, so that any 32-bit position can be reached.
            WatermarkAnchor anchor{{c.x, c.y, 20, 14}, 20, 14};

            const std::vector<uint8_t> scaled = scaledLuma(picture, 8, 8);
            std::vector<uint8_t> expected = frame.luma.bytes();
            expectKeyedCopy(expected, frame.luma, c.x, c.y, scaled.data(), 8, 8, 8);
            const std::vector<uint8_t> chroma = frame.chroma;

            WatermarkRect rect{};
            watermark::fusionWatermark(&frame.image, wm, anchor, &rect);
            EXPECT_EQ(expected, frame.luma.bytes());
            EXPECT_EQ(chroma, frame.chroma);
            // The rectangle handed back is the placement's, not the clipped one.
            EXPECT_EQ(c.x, rect.x);
            EXPECT_EQ(c.y, rect.y);
            EXPECT_EQ(8, rect.width);
            EXPECT_EQ(8, rect.height);
        }
    }
}

// Catches one row written into the next when the frame's pitch is smaller than its width: a row
// takes no more samples than its pitch holds.
TEST(WatermarkFusionTest, PitchBelowWidthKeepsEachRowInItsPitch) {
    std::vector<uint8_t> plane(6 * 10, 1);
    watermark::ImageBuffer frame{};
    frame.yuv[0] = plane.data();
    frame.strides[0] = 6;
    frame.format = kFormatPlanar;
    frame.width = 12;
    frame.height = 10;
    const std::vector<uint8_t> opaque(16, 200);
    TestPicture picture(4, 4, opaque);
    watermark::fusionWatermark(&frame, makeWatermark(picture.image, 4, 2),
                               WatermarkAnchor{{0, 0, 12, 10}, 12, 10}, nullptr);
    std::vector<uint8_t> expected(6 * 10, 1);
    for (int r = 2; r < 6; ++r) expected[r * 6 + 4] = expected[r * 6 + 5] = 200;
    EXPECT_EQ(expected, plane);
}

// A picture packed as a caller packs one: size() bytes, described with info(false) and data(), in
// memory whose last byte is the last of its mapping, so any read past the picture faults. Luma
// runs through every value; chroma is 128.
class PackedPicture {
public:
    PackedPicture(int32_t format, int32_t width, int32_t height)
        : mBytes(static_cast<size_t>(describe(format, width, height).size())) {
        image = describe(format, width, height);
        image.yuv[0] = mBytes.data();
        image.info(false);
        image.data();
        const size_t luma = static_cast<size_t>(width) * height;
        for (size_t i = 0; i < luma; ++i) mBytes.data()[i] = static_cast<uint8_t>(i * 37 + 11);
        std::memset(mBytes.data() + luma, 128, mBytes.size() - luma);
    }

    // The luma plane row by row, as TestPicture takes it.
    std::vector<uint8_t> luma() const {
        return std::vector<uint8_t>(image.yuv[0],
                                    image.yuv[0] + static_cast<size_t>(image.width) * image.height);
    }

    watermark::ImageBuffer image{};

private:
    static watermark::ImageBuffer describe(int32_t format, int32_t width, int32_t height) {
        watermark::ImageBuffer d{};
        d.format = format;
        d.width = width;
        d.height = height;
        return d;
    }
    PageEndBuffer mBytes;
};

struct PackedCase {
    const char* name;
    int32_t format, width, height;
    float factor;  // sizeSide 0: placed at the picture's size times this, rounded up to even
};

// Catches reads past the end of a picture packed to exactly its size: an odd-sized one is always
// scaled (its placement rounds up to even), and a scaler that reads 4:2:0 chroma rounded up reads
// beyond it. Scaled and unscaled, odd and even, in each format; the stamp equals the keyed copy of
// what libyuv's own scaler gives for the same luma (from a copy with room to spare).
TEST(WatermarkFusionTest, ExactlyPackedPicturesAreReadWithinTheirBytes) {
    const PackedCase cases[] = {
        {"planar, 88x321", kFormatPlanar, 88, 321, 1.0f},
        {"UV, 88x321", kFormatSemiPlanarUV, 88, 321, 1.0f},
        {"VU, 87x320", kFormatSemiPlanarVU, 87, 320, 1.0f},
        {"planar, 3x3", kFormatPlanar, 3, 3, 1.0f},
        {"UV, 3x3", kFormatSemiPlanarUV, 3, 3, 1.0f},
        {"VU, 3x3", kFormatSemiPlanarVU, 3, 3, 1.0f},
        {"planar, 5x2 up", kFormatPlanar, 5, 2, 3.0f},
        {"UV, 2x5 down", kFormatSemiPlanarUV, 2, 5, 0.5f},
        {"planar, 4x4 unscaled", kFormatPlanar, 4, 4, 1.0f},
        {"UV, 4x4 unscaled", kFormatSemiPlanarUV, 4, 4, 1.0f},
        {"VU, 6x2 unscaled", kFormatSemiPlanarVU, 6, 2, 1.0f},
        {"planar, 88x320 unscaled", kFormatPlanar, 88, 320, 1.0f},
        {"planar, 4x4 scaled", kFormatPlanar, 4, 4, 2.0f},
        {"UV, 6x4 scaled", kFormatSemiPlanarUV, 6, 4, 0.5f},
        {"VU, 4x6 scaled", kFormatSemiPlanarVU, 4, 6, 2.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackedPicture picture(c.format, c.width, c.height);
        GuardedFrame frame(96, 330);
        Watermark wm = makeWatermark(picture.image, 2, 3);
        wm.sizeSideFactor = c.factor;
        const int32_t w = watermark::roundUpToEven(static_cast<int32_t>(c.width * c.factor));
        const int32_t h = watermark::roundUpToEven(static_cast<int32_t>(c.height * c.factor));

        std::vector<uint8_t> expected = frame.luma.bytes();
        const TestPicture roomy(c.width, c.height, picture.luma(), c.format);
        const bool scaled = w != c.width || h != c.height;
        const std::vector<uint8_t> source = scaled ? scaledLuma(roomy, w, h) : picture.luma();
        expectKeyedCopy(expected, frame.luma, 2, 3, source.data(), w, w, h);

        WatermarkRect rect{};
        watermark::fusionWatermark(&frame.image, wm, frameAnchor(frame.image), &rect);
        EXPECT_EQ(expected, frame.luma.bytes());
        EXPECT_EQ(w, rect.width);
        EXPECT_EQ(h, rect.height);
    }
}

struct NarrowCase {
    const char* name;
    int32_t format, stride;
};

// Catches an unscaled copy that reads `width` samples from every row of a picture whose luma
// stride is smaller: its luma is `height` rows of `stride` bytes (here ending on an inaccessible
// page), and only the samples inside them are copied. A stride of 0 holds nothing.
TEST(WatermarkFusionTest, UnscaledPictureNarrowerThanItsWidthIsReadWithinItsRows) {
    const NarrowCase cases[] = {
        {"planar, stride 3", kFormatPlanar, 3},
        {"format 2, stride 3", 2, 3},
        {"semi-planar, stride 1", kFormatSemiPlanarUV, 1},
        {"planar, stride 0", kFormatPlanar, 0},
        {"planar, stride 4", kFormatPlanar, 4},
    };
    const std::vector<uint8_t> opaque = {200, 201, 202, 203, 204, 205, 206, 207,
                                         208, 209, 210, 211, 212, 213, 214, 215};
    std::vector<uint8_t> chroma(16, 128);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageEndBuffer luma(static_cast<size_t>(c.stride) * 4);
        std::memcpy(luma.data(), opaque.data(), luma.size());
        Watermark wm = makeWatermark(watermark::ImageBuffer{}, 5, 2);
        wm.image.yuv[0] = luma.data();
        wm.image.yuv[1] = wm.image.yuv[2] = chroma.data();
        wm.image.strides[0] = c.stride;
        wm.image.strides[1] = wm.image.strides[2] = 2;
        wm.image.format = c.format;
        wm.image.width = 4;
        wm.image.height = 4;
        GuardedFrame frame(12, 8);
        std::vector<uint8_t> expected = frame.luma.bytes();
        expectKeyedCopy(expected, frame.luma, 5, 2, luma.data(), c.stride, std::min(c.stride, 4), 4);

        watermark::fusionWatermark(&frame.image, wm, frameAnchor(frame.image), nullptr);
        EXPECT_EQ(expected, frame.luma.bytes());
    }
}

struct ScaleCase {
    int32_t width, height, w, h;
};

// Catches a luma-only scale that differs from the scalers it stands in for: for libyuv's special
// ratios (copy, halves, quarters, 3/4, 3/8, doubling) and arbitrary ones, up and down, on narrow
// and vector-wide rows, the luma equals I420Scale's and NV12Scale's with filter mode 0, byte for
// byte, and nothing is written past it.
TEST(WatermarkFusionTest, LumaScaleEqualsTheScalersLuma) {
    const ScaleCase cases[] = {
        {4, 4, 4, 4},        {8, 8, 4, 4},       {16, 16, 4, 4},   {16, 16, 12, 12},
        {16, 16, 6, 6},      {4, 4, 8, 8},       {3, 3, 10, 10},   {37, 11, 10, 4},
        {5, 1, 10, 2},       {4, 4, 4, 8},       {4, 4, 10, 4},    {88, 320, 220, 800},
        {88, 321, 106, 384}, {100, 40, 50, 20},  {128, 16, 32, 4}, {96, 16, 72, 12},
        {64, 16, 24, 6},     {87, 320, 88, 320}, {1, 1, 2, 2},     {320, 88, 2, 2},
    };
    constexpr uint8_t kUnwritten = 0x5A;
    for (int32_t format : {kFormatPlanar, kFormatSemiPlanarUV, kFormatSemiPlanarVU}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << format << ": " << c.width << "x"
                                            << c.height << " to " << c.w << "x" << c.h);
            std::vector<uint8_t> luma(static_cast<size_t>(c.width) * c.height);
            for (size_t i = 0; i < luma.size(); ++i) {
                luma[i] = static_cast<uint8_t>((i * 73) ^ (i >> 3));
            }
            const TestPicture picture(c.width, c.height, luma, format);
            std::vector<uint8_t> out(static_cast<size_t>(c.w) * c.h + 64, kUnwritten);
            EXPECT_EQ(0, watermark::scalePictureLuma(picture.image, out.data(), c.w, c.h));
            std::vector<uint8_t> expected = scaledLuma(picture, c.w, c.h);
            expected.resize(out.size(), kUnwritten);
            EXPECT_EQ(expected, out);
        }
    }
}

struct StatusCase {
    const char* name;
    int32_t width, height;
    bool noU, noV;
};

// Catches a scale status other than the scaler's own: for sources the scalers refuse (missing
// planes, sizes outside 1 to 32768) and the largest they take, the luma scale reports what
// I420Scale and NV12Scale return for the same call; -99 for other formats.
TEST(WatermarkFusionTest, LumaScaleReportsTheScalersStatus) {
    const StatusCase cases[] = {
        {"4x4", 4, 4, false, false},
        {"width 0", 0, 4, false, false},
        {"negative width", -4, 4, false, false},
        {"height 0", 4, 0, false, false},
        {"bottom-up", 4, -4, false, false},
        {"width 32768", 32768, 2, false, false},
        {"width 32769", 32769, 2, false, false},
        {"height 32768", 2, 32768, false, false},
        {"height 32769", 2, 32769, false, false},
        {"no U plane", 4, 4, true, false},
        {"no V plane", 4, 4, false, true},
    };
    // Enough for any accepted source above; refused ones are not read.
    std::vector<uint8_t> source(size_t{32768} * 4, 90);
    uint8_t* s = source.data();
    std::vector<uint8_t> dst(64);
    uint8_t* d = dst.data();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t stride = std::max(c.width, 2);
        watermark::ImageBuffer picture{};
        picture.yuv[0] = s;
        picture.yuv[1] = c.noU ? nullptr : s;
        picture.yuv[2] = c.noV ? nullptr : s;
        picture.strides[0] = stride;
        picture.strides[1] = picture.strides[2] = stride;
        picture.width = c.width;
        picture.height = c.height;

        picture.format = kFormatPlanar;
        EXPECT_EQ(libyuv::I420Scale(s, stride, picture.yuv[1], 1, picture.yuv[2], 1, c.width,
                                    c.height, d, 4, d + 16, 2, d + 20, 2, 4, 4, libyuv::kFilterNone),
                  watermark::scalePictureLuma(picture, d, 4, 4));
        for (int32_t format : {kFormatSemiPlanarUV, kFormatSemiPlanarVU}) {
            picture.format = format;
            EXPECT_EQ(libyuv::NV12Scale(s, stride, picture.yuv[1], stride, c.width, c.height, d, 4,
                                        d + 16, 4, 4, 4, libyuv::kFilterNone),
                      watermark::scalePictureLuma(picture, d, 4, 4));
        }
        for (int32_t format : {0, 2, 5, -1}) {
            picture.format = format;
            EXPECT_EQ(-99, watermark::scalePictureLuma(picture, d, 4, 4));
        }
    }
}

// Catches faults of the vector row copies (block tails, the overlapping last block, lanes out of
// order, a key compare on the wrong value, the region copy's choice of row copy) at every row
// length across the block sizes, against
// the plain per-sample loop; the bytes around the row stay untouched.
TEST(WatermarkFusionTest, KeyedRowMatchesThePlainLoopAtEveryLength) {
    using RowCopy = void (*)(uint8_t*, const uint8_t*, size_t);
    const struct {
        const char* name;
        RowCopy copy;
    } variants[] = {{"widest", watermark::copyKeyedRow},
                    {"baseline", watermark::copyKeyedRowBaseline},
                    {"region of one row", [](uint8_t* dst, const uint8_t* src, size_t count) {
                         watermark::copyKeyedPlane(watermark::rowKernels().copyKeyed, dst, 0, src,
                                                   0, count, 1);
                     }}};
    // Keys, their neighbours and ordinary values, in an order that mixes them within blocks.
    // 144, 32 and 64 share the keys' bit pattern in part (the vector forms test bits).
    const uint8_t values[] = {0,  16, 128, 1,  15,  17, 127, 129, 235, 255, 16,
                              16, 0,  128, 42, 144, 32, 64,  48,  80,  144, 0};
    constexpr size_t kGuardBytes = 64;
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.name);
        for (size_t count = 0; count <= 130; ++count) {
            SCOPED_TRACE(count);
            std::vector<uint8_t> src(count);
            for (size_t j = 0; j < count; ++j) src[j] = values[(j * 7 + count) % sizeof(values)];
            std::vector<uint8_t> dst(count + 2 * kGuardBytes, kWatermarkGuard);
            for (size_t j = 0; j < count; ++j) dst[kGuardBytes + j] = static_cast<uint8_t>(60 + j);
            std::vector<uint8_t> expected = dst;
            for (size_t j = 0; j < count; ++j) {
                if (!isTransparentLuma(src[j])) expected[kGuardBytes + j] = src[j];
            }
            variant.copy(dst.data() + kGuardBytes, src.data(), count);
            EXPECT_EQ(expected, dst);
        }
    }
}

class WatermarkFusionLogTest : public LogCaptureTest {
protected:
    std::string formatLine(const char* format, const watermark::ImageBuffer& image) {
        char line[256];
        std::snprintf(line, sizeof(line), format, "fusionWatermark", image.format, image.width,
                      image.height, image.strides[0], image.strides[1], image.strides[2],
                      static_cast<const void*>(image.yuv[0]), static_cast<const void*>(image.yuv[1]),
                      static_cast<const void*>(image.yuv[2]));
        return line;
    }

    std::vector<LogLine> fusionLines() {
        std::vector<LogLine> out;
        for (const auto& line : logLines("Watermark")) {
            if (line.message.rfind("[fusionWatermark]", 0) == 0) out.push_back(line);
        }
        return out;
    }
};

// Catches changes in fusion's lines: the five blanks after "image", the size-change line, and the
// scaled image's strides and plane offsets (w, w/2, w/2 at Y, Y + w*h, Y + w*h*5/4).
TEST_F(WatermarkFusionLogTest, LogsFrameWatermarkAndScaledImage) {
    GuardedFrame frame(20, 14);
    TestPicture picture(4, 4, kPictureLuma);
    Watermark wm = makeWatermark(picture.image, 1, 1);
    wm.sizeSideFactor = 2.0f;
    watermark::fusionWatermark(&frame.image, wm, frameAnchor(frame.image), nullptr);

    const std::vector<LogLine> lines = fusionLines();
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ((LogLine{ANDROID_LOG_DEBUG, "Watermark",
                       formatLine("[%s] image     format: %d, size: %dx%d, strides[%d-%d-%d], "
                                  "yuv[%p-%p-%p]",
                                  frame.image)}),
              lines[0]);
    EXPECT_EQ((LogLine{ANDROID_LOG_DEBUG, "Watermark",
                       formatLine("[%s] watermark format: %d, size: %dx%d, strides[%d-%d-%d], "
                                  "yuv[%p-%p-%p]",
                                  picture.image)}),
              lines[1]);
    EXPECT_EQ((LogLine{ANDROID_LOG_DEBUG, "Watermark",
                       "[fusionWatermark] scale isSizeChanged: 1, size change to 8x8"}),
              lines[2]);
    EXPECT_EQ(ANDROID_LOG_DEBUG, lines[3].priority);
    void* y = nullptr;
    void* u = nullptr;
    void* v = nullptr;
    ASSERT_EQ(3, std::sscanf(lines[3].message.c_str(),
                             "[fusionWatermark] scaled 0, format: 1, size: 8x8, strides[8-4-4], "
                             "yuv[%p-%p-%p]",
                             &y, &u, &v))
        << lines[3].message;
    EXPECT_EQ(64, static_cast<uint8_t*>(u) - static_cast<uint8_t*>(y));
    EXPECT_EQ(16, static_cast<uint8_t*>(v) - static_cast<uint8_t*>(u));
}

// Catches a scaled semi-planar picture logged with I420 strides or planes.
TEST_F(WatermarkFusionLogTest, SemiPlanarScaledImageLogsOneChromaPlane) {
    GuardedFrame frame(20, 14);
    TestPicture picture(4, 4, kPictureLuma, kFormatSemiPlanarUV);
    Watermark wm = makeWatermark(picture.image, 1, 1);
    wm.sizeSideFactor = 2.0f;
    watermark::fusionWatermark(&frame.image, wm, frameAnchor(frame.image), nullptr);
    const std::vector<LogLine> lines = fusionLines();
    ASSERT_EQ(4u, lines.size());
    void* y = nullptr;
    void* u = nullptr;
    void* v = nullptr;
    ASSERT_EQ(3, std::sscanf(lines[3].message.c_str(),
                             "[fusionWatermark] scaled 0, format: 3, size: 8x8, strides[8-8-8], "
                             "yuv[%p-%p-%p]",
                             &y, &u, &v))
        << lines[3].message;
    EXPECT_EQ(64, static_cast<uint8_t*>(u) - static_cast<uint8_t*>(y));
    EXPECT_EQ(u, v);
}

// Catches an unsupported picture format being scaled anyway: status -99, strides 0-0-0, no
// chroma planes, and the frame unchanged.
TEST_F(WatermarkFusionLogTest, UnsupportedFormatWithChangedSizeStampsNothing) {
    GuardedFrame frame(20, 14);
    TestPicture picture(4, 4, kPictureLuma, 2);
    Watermark wm = makeWatermark(picture.image, 1, 1);
    wm.sizeSideFactor = 2.0f;
    const std::vector<uint8_t> luma = frame.luma.bytes();
    const std::vector<uint8_t> chroma = frame.chroma;
    watermark::fusionWatermark(&frame.image, wm, frameAnchor(frame.image), nullptr);
    expectFrameUnchanged(frame, luma, chroma);
    const std::vector<LogLine> lines = fusionLines();
    ASSERT_EQ(4u, lines.size());
    void* y = nullptr;
    char rest[32] = {};
    ASSERT_EQ(2, std::sscanf(lines[3].message.c_str(),
                             "[fusionWatermark] scaled -99, format: 2, size: 8x8, strides[0-0-0], "
                             "yuv[%p-%31s",
                             &y, rest))
        << lines[3].message;
    char nulls[64];
    std::snprintf(nulls, sizeof(nulls), "%p-%p]", static_cast<void*>(nullptr),
                  static_cast<void*>(nullptr));
    EXPECT_STREQ(nulls, rest);
}

struct SkipCase {
    const char* name;
    int32_t sizeSide;
    float factor;
    int32_t pictureWidth;  // > 32768: libyuv refuses the source
    std::vector<LogLine> lastLines;
    WatermarkRect rect;
};

// Catches stamping where nothing may be stamped: an empty placement (handed back unrounded), a
// scaled buffer whose size does not fit the 32-bit image arithmetic (w x h x 3 / 2 would wrap,
// and a short buffer would be overrun), and a source the scaler refuses. The frame, guards
// included, stays as it was.
TEST_F(WatermarkFusionLogTest, UnsafeOrEmptyPlacementsStampNothing) {
    const SkipCase cases[] = {
        {"empty, factor 0",
         0,
         0.0f,
         4,
         {{ANDROID_LOG_WARN, "Watermark", "[fusionWatermark] scale is empty"}},
         {2, 3, 0, 0}},
        {"empty, negative",
         0,
         -2.0f,
         4,
         {{ANDROID_LOG_WARN, "Watermark", "[fusionWatermark] scale is empty"}},
         {2, 3, -8, -8}},
        {"empty, NaN factor",
         0,
         __builtin_nanf(""),
         4,
         {{ANDROID_LOG_WARN, "Watermark", "[fusionWatermark] scale is empty"}},
         {2, 3, 0, 0}},
        {"too large: 40000 x 40000",
         0,
         10000.0f,
         4,
         {{ANDROID_LOG_DEBUG, "Watermark",
           "[fusionWatermark] scale isSizeChanged: 1, size change to 40000x40000"},
          {ANDROID_LOG_WARN, "Watermark", "[fusionWatermark] scaled size 40000x40000 is too large"}},
         {2, 3, 40000, 40000}},
        {"too large: 65536 x 65536 wraps 32 bits to 0",
         0,
         16384.0f,
         4,
         {{ANDROID_LOG_DEBUG, "Watermark",
           "[fusionWatermark] scale isSizeChanged: 1, size change to 65536x65536"},
          {ANDROID_LOG_WARN, "Watermark", "[fusionWatermark] scaled size 65536x65536 is too large"}},
         {2, 3, 65536, 65536}},
        {"too large: infinite factor",
         0,
         __builtin_inff(),
         4,
         {{ANDROID_LOG_DEBUG, "Watermark",
           "[fusionWatermark] scale isSizeChanged: 1, size change to 2147483646x2147483646"},
          {ANDROID_LOG_WARN, "Watermark",
           "[fusionWatermark] scaled size 2147483646x2147483646 is too large"}},
         {2, 3, INT32_MAX - 1, INT32_MAX - 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        GuardedFrame frame(20, 14);
        TestPicture picture(4, 4, kPictureLuma);
        Watermark wm = makeWatermark(picture.image, 2, 3);
        wm.sizeSide = c.sizeSide;
        wm.sizeSideFactor = c.factor;
        const std::vector<uint8_t> luma = frame.luma.bytes();
        const std::vector<uint8_t> chroma = frame.chroma;
        WatermarkRect rect{-1, -1, -1, -1};
        watermark::fusionWatermark(&frame.image, wm, frameAnchor(frame.image), &rect);
        expectFrameUnchanged(frame, luma, chroma);
        std::vector<LogLine> lines = fusionLines();
        ASSERT_GE(lines.size(), c.lastLines.size());
        lines.erase(lines.begin(), lines.end() - static_cast<ptrdiff_t>(c.lastLines.size()));
        EXPECT_EQ(c.lastLines, lines);
        EXPECT_EQ(c.rect.x, rect.x);
        EXPECT_EQ(c.rect.y, rect.y);
        EXPECT_EQ(c.rect.width, rect.width);
        EXPECT_EQ(c.rect.height, rect.height);
    }
}

// Catches a refused scale being copied from: libyuv refuses sources wider than 32768, and the
// scale line reports its status.
TEST_F(WatermarkFusionLogTest, ScalerRefusalIsLoggedAndStampsNothing) {
    GuardedFrame frame(20, 14);
    TestPicture picture(4, 4, kPictureLuma);
    Watermark wm = makeWatermark(picture.image, 0, 0);
    // Described as 40000 x 4 over 4 x 4 pixels: the scaler checks the size before reading.
    wm.image.width = 40000;
    wm.image.height = 40000;
    wm.sizeAnchorSide = kSideHeight;  // height 8 pixels, width trunc(40000 * 8 / 40000) = 8
    wm.sizeSide = 8;
    wm.sizeSideFactor = 1.0f;
    const std::vector<uint8_t> luma = frame.luma.bytes();
    const std::vector<uint8_t> chroma = frame.chroma;
    watermark::fusionWatermark(&frame.image, wm, frameAnchor(frame.image), nullptr);
    expectFrameUnchanged(frame, luma, chroma);
    const std::vector<LogLine> lines = fusionLines();
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(0u, lines[3].message.rfind("[fusionWatermark] scaled -1, format: 1, size: 8x8, "
                                         "strides[8-4-4], yuv[",
                                         0))
        << lines[3].message;
}

void* failingAllocator(size_t) {
    return nullptr;
}

// Catches a copy from a buffer that could not be allocated.
TEST_F(WatermarkFusionLogTest, AllocationFailureStampsNothing) {
    GuardedFrame frame(20, 14);
    TestPicture picture(4, 4, kPictureLuma);
    Watermark wm = makeWatermark(picture.image, 2, 3);
    wm.sizeSideFactor = 2.0f;
    const std::vector<uint8_t> luma = frame.luma.bytes();
    const std::vector<uint8_t> chroma = frame.chroma;
    WatermarkRect rect{};
    watermark::fusionWatermark(&frame.image, wm, frameAnchor(frame.image), &rect, failingAllocator);
    expectFrameUnchanged(frame, luma, chroma);
    const std::vector<LogLine> lines = fusionLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ((LogLine{ANDROID_LOG_WARN, "Watermark",
                       "[fusionWatermark] no memory for a scaled picture of 8x8"}),
              lines.back());
    EXPECT_EQ(8, rect.width);
}

// Catches null planes being dereferenced: a frame without luma takes nothing (the picture is
// still scaled), a picture without luma gives nothing; the rectangle is still handed back.
TEST(WatermarkFusionTest, MissingLumaPlanesCopyNothing) {
    TestPicture picture(4, 4, kPictureLuma);
    for (float factor : {1.0f, 2.0f}) {
        SCOPED_TRACE(factor);
        watermark::ImageBuffer noLuma{};
        noLuma.format = kFormatPlanar;
        noLuma.width = 20;
        noLuma.height = 14;
        noLuma.strides[0] = 20;
        Watermark wm = makeWatermark(picture.image, 1, 1);
        wm.sizeSideFactor = factor;
        WatermarkRect rect{};
        watermark::fusionWatermark(&noLuma, wm, frameAnchor(noLuma), &rect);
        EXPECT_EQ(static_cast<int32_t>(4 * factor), rect.width);
    }
    GuardedFrame frame(20, 14);
    Watermark wm = makeWatermark(picture.image, 1, 1);
    wm.image.yuv[0] = nullptr;
    const std::vector<uint8_t> luma = frame.luma.bytes();
    watermark::fusionWatermark(&frame.image, wm, frameAnchor(frame.image), nullptr);
    EXPECT_EQ(luma, frame.luma.bytes());
}

// Catches an odd placement scaled to its odd size, and an 87-wide placement of an 88-wide
// picture counted as changed (it rounds to the picture's own size and copies without scaling).
TEST_F(WatermarkFusionLogTest, OddPlacementsRoundUpToEven) {
    std::vector<uint8_t> lumaPixels(88 * 320, 16);
    for (size_t i = 0; i < lumaPixels.size(); i += 3) lumaPixels[i] = 235;
    TestPicture picture(88, 320, lumaPixels);
    GuardedFrame frame(100, 330);
    Watermark wm = makeWatermark(picture.image, 0, 0);
    wm.sizeAnchorSide = kSideWidth;
    wm.sizeSide = 87;  // width 87, height trunc(320 * 87 / 88) = 316
    std::vector<uint8_t> expected = frame.luma.bytes();
    const std::vector<uint8_t> scaled = scaledLuma(picture, 88, 316);
    expectKeyedCopy(expected, frame.luma, 0, 0, scaled.data(), 88, 88, 316);
    WatermarkRect rect{};
    watermark::fusionWatermark(&frame.image, wm, frameAnchor(frame.image), &rect);
    EXPECT_EQ(expected, frame.luma.bytes());
    EXPECT_EQ(88, rect.width);
    EXPECT_EQ(316, rect.height);

    clearLog();
    wm.sizeAnchorSide = kSideHeight;
    wm.sizeSide = 319;  // height 319, width trunc(88 * 319 / 320) = 87: rounds to 88 x 320
    watermark::fusionWatermark(&frame.image, wm, frameAnchor(frame.image), &rect);
    const std::vector<LogLine> lines = fusionLines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ((LogLine{ANDROID_LOG_DEBUG, "Watermark",
                       "[fusionWatermark] scale isSizeChanged: 0, size change to 88x320"}),
              lines[2]);
}

}  // namespace
}  // namespace zevcam::test
