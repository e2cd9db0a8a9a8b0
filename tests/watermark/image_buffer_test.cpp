// watermark::ImageBuffer's exported size, info and data.

#include <cstdint>

#include <gtest/gtest.h>

#include <zevcam/watermark.h>

namespace zevcam::test {
namespace {

using watermark::kFormatPlanar;
using watermark::kFormatSemiPlanarUV;
using watermark::kFormatSemiPlanarVU;

watermark::ImageBuffer describe(int32_t format, int32_t width, int32_t height) {
    watermark::ImageBuffer image{};
    image.format = format;
    image.width = width;
    image.height = height;
    return image;
}

// Catches a size that rounds, aligns or looks at the format, and 32-bit overflow of
// width x height x 3 (undefined; saturated here).
TEST(WatermarkImageBufferTest, SizeIsThreeHalvesOfThePixelCount) {
    struct Case {
        int32_t format, width, height, expected;
    };
    const Case cases[] = {
        {kFormatPlanar, 88, 320, 88 * 320 * 3 / 2},
        {kFormatPlanar, 3, 3, 13},
        {2, 3, 3, 13},
        {kFormatSemiPlanarUV, 640, 480, 460800},
        {kFormatPlanar, 0, 100, 0},
        {kFormatPlanar, -4, 2, -12},
        {kFormatPlanar, 40000, 40000, INT32_MAX},
        {kFormatPlanar, -40000, 40000, INT32_MIN},
        // 3 * 37837^2 overflows 32 bits, its half does not.
        {kFormatPlanar, 37837, 37837, 2147457853},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << ": " << c.width << "x" << c.height);
        EXPECT_EQ(c.expected, describe(c.format, c.width, c.height).size());
    }
}

// Catches rounding without the flag, rounding even values, wrong chroma pitches for the
// semi-planar formats, and strides touched for unhandled formats.
TEST(WatermarkImageBufferTest, InfoSetsPackedStridesAndRoundsOnRequest) {
    struct Case {
        int32_t format, width, height;
        bool round;
        int32_t wantWidth, wantHeight, s0, s1, s2;
    };
    const Case cases[] = {
        {kFormatPlanar, 105, 384, true, 106, 384, 106, 53, 53},
        {kFormatPlanar, 105, 384, false, 105, 384, 105, 52, 52},
        {kFormatSemiPlanarUV, 640, 480, false, 640, 480, 640, 640, 640},
        {kFormatSemiPlanarVU, 640, 480, false, 640, 480, 640, 640, 640},
        {kFormatSemiPlanarVU, 5, 7, true, 6, 8, 6, 6, 6},
        {2, 5, 7, true, 6, 8, -7, -8, -9},
        {0, 5, 7, false, 5, 7, -7, -8, -9},
        {5, 5, 7, false, 5, 7, -7, -8, -9},
        {-1, 5, 7, true, 6, 8, -7, -8, -9},
        {kFormatPlanar, -3, -5, true, -2, -4, -2, -1, -1},
        // INT32_MAX cannot gain 1; it becomes the largest even value instead of overflowing.
        {kFormatPlanar, INT32_MAX, 3, true, INT32_MAX - 1, 4, INT32_MAX - 1, INT32_MAX / 2,
         INT32_MAX / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.format << ": " << c.width << "x" << c.height << " " << c.round);
        watermark::ImageBuffer image = describe(c.format, c.width, c.height);
        image.strides[0] = -7;
        image.strides[1] = -8;
        image.strides[2] = -9;
        image.info(c.round);
        EXPECT_EQ(c.wantWidth, image.width);
        EXPECT_EQ(c.wantHeight, image.height);
        EXPECT_EQ(c.s0, image.strides[0]);
        EXPECT_EQ(c.s1, image.strides[1]);
        EXPECT_EQ(c.s2, image.strides[2]);
        EXPECT_EQ(c.format, image.format);
    }
}

// Catches chroma planes at wrong offsets, yuv[0] changed, and unhandled formats touched.
TEST(WatermarkImageBufferTest, DataDerivesChromaPlanesFromLuma) {
    static uint8_t pixels[88 * 320 * 3 / 2];
    uint8_t* const a = pixels;
    uint8_t* const untouched = pixels + 7;
    struct Case {
        int32_t format;
        uint8_t* wantU;
        uint8_t* wantV;
    };
    const Case cases[] = {
        {kFormatPlanar, a + 88 * 320, a + 88 * 320 + 44 * 160},
        {kFormatSemiPlanarUV, a + 88 * 320, a + 88 * 320},
        {kFormatSemiPlanarVU, a + 88 * 320, a + 88 * 320},
        {0, untouched, untouched},
        {2, untouched, untouched},
        {-3, untouched, untouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        watermark::ImageBuffer image = describe(c.format, 88, 320);
        image.yuv[0] = a;
        image.yuv[1] = image.yuv[2] = untouched;
        image.data();
        EXPECT_EQ(a, image.yuv[0]);
        EXPECT_EQ(c.wantU, image.yuv[1]);
        EXPECT_EQ(c.wantV, image.yuv[2]);
    }
}

// A descriptor without a luma plane still gets its (meaningless) chroma addresses, computed
// without null-pointer arithmetic, which UBSan would report.
TEST(WatermarkImageBufferTest, DataOnNullLumaIsDefined) {
    watermark::ImageBuffer image = describe(kFormatPlanar, 4, 4);
    image.data();
    EXPECT_EQ(nullptr, image.yuv[0]);
    EXPECT_EQ(16u, reinterpret_cast<uintptr_t>(image.yuv[1]));
    EXPECT_EQ(20u, reinterpret_cast<uintptr_t>(image.yuv[2]));
}

// Calling order of a packed image as addWatermark uses it: info(false), then data().
TEST(WatermarkImageBufferTest, InfoThenDataDescribesAPackedLogo) {
    static uint8_t pixels[88 * 320 * 3 / 2];
    watermark::ImageBuffer image = describe(kFormatPlanar, 88, 320);
    image.yuv[0] = pixels;
    image.info(false);
    image.data();
    EXPECT_EQ(88, image.strides[0]);
    EXPECT_EQ(44, image.strides[1]);
    EXPECT_EQ(44, image.strides[2]);
    EXPECT_EQ(pixels + 28160, image.yuv[1]);
    EXPECT_EQ(pixels + 35200, image.yuv[2]);
    EXPECT_EQ(42240, image.size());
}

}  // namespace
}  // namespace zevcam::test
