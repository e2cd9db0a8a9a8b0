// YUV images: formats, descriptors, RGB conversions in both ranges, and the test frame.

#include "tools/images/yuv_image.h"

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include <zevcam/watermark.h>

namespace zevcam::tool {
namespace {

constexpr int32_t kFormats[] = {watermark::kFormatPlanar, watermark::kFormatSemiPlanarUV,
                                watermark::kFormatSemiPlanarVU};

// A 4 x 2 I420 image whose U samples are 10, 11 and V samples 20, 21, so that a swapped pair
// or a misplaced plane shows.
YuvImage distinctPlanar() {
    YuvImage image = YuvImage::filled(4, 2, watermark::kFormatPlanar, ColourRange::kLimited, 0);
    for (int i = 0; i < 8; ++i) image.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(50 + i);
    image.bytes[8] = 10;
    image.bytes[9] = 11;
    image.bytes[10] = 20;
    image.bytes[11] = 21;
    return image;
}

// The descriptors point where the compositor's own info() and data() put a packed image's planes:
// a wrong chroma address or pitch would scale or log the wrong planes.
TEST(YuvImageTest, DescriptorsMatchThePackedFormatTheCompositorDerives) {
    for (int32_t format : kFormats) {
        SCOPED_TRACE(formatName(format));
        YuvImage image = YuvImage::filled(6, 4, format, ColourRange::kLimited, 0);
        watermark::ImageBuffer expected{};
        expected.yuv[0] = image.bytes.data();
        expected.format = format;
        expected.width = 6;
        expected.height = 4;
        expected.info(false);
        expected.data();
        const watermark::ImageBuffer d = image.descriptor();
        const zevcam::ImageBuffer host = image.hostDescriptor();
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(d.yuv[k], expected.yuv[k]) << k;
            EXPECT_EQ(d.strides[k], expected.strides[k]) << k;
            EXPECT_EQ(host.yuv[k], expected.yuv[k]) << k;
            EXPECT_EQ(host.strides[k], expected.strides[k]) << k;
        }
        EXPECT_EQ(host.format, format);
        EXPECT_EQ(host.width, 6);
        EXPECT_EQ(host.height, 4);
    }
}

// NV12 holds U first, NV21 V first; converting between the three keeps every sample.
TEST(YuvImageTest, FormatsHoldTheirChromaPairsInTheirOrder) {
    const YuvImage planar = distinctPlanar();
    struct Case {
        int32_t format;
        std::vector<uint8_t> chroma;
    };
    const Case cases[] = {{watermark::kFormatSemiPlanarUV, {10, 20, 11, 21}},
                          {watermark::kFormatSemiPlanarVU, {20, 10, 21, 11}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(formatName(c.format));
        const YuvImage semi = withFormat(planar, c.format);
        EXPECT_EQ(semi.format, c.format);
        EXPECT_EQ(std::vector<uint8_t>(semi.bytes.begin(), semi.bytes.begin() + 8),
                  std::vector<uint8_t>(planar.bytes.begin(), planar.bytes.begin() + 8));
        EXPECT_EQ(std::vector<uint8_t>(semi.bytes.begin() + 8, semi.bytes.end()), c.chroma);
        EXPECT_EQ(withFormat(semi, watermark::kFormatPlanar).bytes, planar.bytes);
        const int32_t other = c.format == watermark::kFormatSemiPlanarUV
                                  ? watermark::kFormatSemiPlanarVU
                                  : watermark::kFormatSemiPlanarUV;
        EXPECT_EQ(withFormat(withFormat(semi, other), c.format).bytes, semi.bytes);
    }
}

// Black and white land where each range puts them: a conversion with the wrong matrix or range
// shifts them.
TEST(YuvImageTest, RgbConversionsUseTheRangeOfTheImage) {
    struct Case {
        ColourRange range;
        uint8_t black;
        uint8_t white;
    };
    const Case cases[] = {{ColourRange::kLimited, 16, 235}, {ColourRange::kFull, 0, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(colourRangeName(c.range));
        RgbImage picture;
        picture.width = 4;
        picture.height = 2;
        picture.rgb.assign(4 * 2 * 3, 0);
        for (size_t i = 12; i < picture.rgb.size(); ++i) picture.rgb[i] = 255;  // bottom row white
        const YuvImage yuv =
            yuvFromRgb(picture, ColourMatrix::kBt601, c.range, watermark::kFormatPlanar);
        EXPECT_EQ(yuv.range, c.range);
        EXPECT_NEAR(yuv.bytes[0], c.black, 1);
        EXPECT_NEAR(yuv.bytes[4], c.white, 1);
        const RgbImage back = rgbFromYuv(yuv);
        for (size_t i = 0; i < back.rgb.size(); ++i) {
            EXPECT_NEAR(back.rgb[i], picture.rgb[i], 2) << i;
        }
    }
}

// BT.709 samples are the matrix's, in either range, computed here from its definition: the
// primaries and white, luma per pixel and chroma of each uniform 2 x 2 block.
TEST(YuvImageTest, Bt709ConversionIsTheMatrixOfItsDefinition) {
    const uint8_t colours[][3] = {{255, 0, 0},     {0, 255, 0}, {0, 0, 255},
                                  {255, 255, 255}, {0, 0, 0},   {200, 120, 40}};
    for (ColourRange range : {ColourRange::kLimited, ColourRange::kFull}) {
        for (const auto& c : colours) {
            SCOPED_TRACE(std::string(colourRangeName(range)) + " " + std::to_string(c[0]) + "," +
                         std::to_string(c[1]) + "," + std::to_string(c[2]));
            RgbImage picture;
            picture.width = picture.height = 2;
            for (int i = 0; i < 4; ++i) picture.rgb.insert(picture.rgb.end(), c, c + 3);
            const YuvImage yuv =
                yuvFromRgb(picture, ColourMatrix::kBt709, range, watermark::kFormatPlanar);
            EXPECT_EQ(yuv.matrix, ColourMatrix::kBt709);
            const bool full = range == ColourRange::kFull;
            const double y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
            const double u = (c[2] - y) / 1.8556;
            const double v = (c[0] - y) / 1.5748;
            const auto level = [](double x) { return std::clamp(std::lround(x), 0L, 255L); };
            EXPECT_EQ(yuv.bytes[0], level(full ? y : 16 + y * 219 / 255));
            EXPECT_EQ(yuv.bytes[4], level(128 + (full ? u : u * 224 / 255)));
            EXPECT_EQ(yuv.bytes[5], level(128 + (full ? v : v * 224 / 255)));
        }
    }
}

// A smooth colour picture survives RGB -> YUV -> RGB within the rounding of the 8-bit matrices.
TEST(YuvImageTest, SmoothPicturesRoundTripWithinRounding) {
    RgbImage picture;
    picture.width = 32;
    picture.height = 16;
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            // Constant over each 2 x 2 block, so that chroma subsampling loses nothing.
            picture.rgb.push_back(static_cast<uint8_t>(60 + (x / 2) * 8));
            picture.rgb.push_back(static_cast<uint8_t>(90 + (y / 2) * 10));
            picture.rgb.push_back(static_cast<uint8_t>(150 - (x / 2) * 4));
        }
    }
    // libyuv takes BT.709's blue coefficient in fewer bits on x86 (2.0 for 2.112): up to 6 off.
    struct Case {
        ColourMatrix matrix;
        int worst;
    };
    for (const Case c : {Case{ColourMatrix::kBt601, 3}, Case{ColourMatrix::kBt709, 6}}) {
        for (ColourRange range : {ColourRange::kLimited, ColourRange::kFull}) {
            for (int32_t format : kFormats) {
                SCOPED_TRACE(std::string(colourMatrixName(c.matrix)) + " " +
                             colourRangeName(range) + " " + formatName(format));
                const RgbImage back = rgbFromYuv(yuvFromRgb(picture, c.matrix, range, format));
                int worst = 0;
                for (size_t i = 0; i < back.rgb.size(); ++i) {
                    worst = std::max(worst, std::abs(back.rgb[i] - picture.rgb[i]));
                }
                EXPECT_LE(worst, c.worst);
            }
        }
    }
}

TEST(YuvImageTest, CropToEvenDropsTheLastOddColumnAndRow) {
    RgbImage picture;
    picture.width = 3;
    picture.height = 3;
    for (uint8_t i = 0; i < 27; ++i) picture.rgb.push_back(i);
    const RgbImage even = cropToEven(picture);
    EXPECT_EQ(even.width, 2);
    EXPECT_EQ(even.height, 2);
    EXPECT_EQ(even.rgb, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14}));
}

// Seven bars over the top two thirds (white first, blue last, each darker in luma than white),
// then a ramp that rises from black to white.
TEST(YuvImageTest, TestFrameHasBarsAndARamp) {
    const YuvImage frame = testFrame(140, 60, watermark::kFormatSemiPlanarVU, ColourMatrix::kBt601,
                                     ColourRange::kLimited);
    EXPECT_EQ(frame.format, watermark::kFormatSemiPlanarVU);
    const uint8_t* luma = frame.luma();
    const uint8_t white = luma[0];
    EXPECT_NEAR(white, 180, 1);  // 75% white in limited range
    for (int bar = 1; bar < 7; ++bar) {
        SCOPED_TRACE(bar);
        EXPECT_LT(luma[bar * 20 + 10], white);
    }
    const uint8_t* ramp = luma + 50 * 140;
    EXPECT_NEAR(ramp[0], 16, 1);
    EXPECT_NEAR(ramp[139], 235, 1);
    for (int x = 1; x < 140; ++x) EXPECT_GE(ramp[x], ramp[x - 1]) << x;
    const YuvImage full =
        testFrame(140, 60, watermark::kFormatPlanar, ColourMatrix::kBt601, ColourRange::kFull);
    EXPECT_NEAR(full.luma()[50 * 140], 0, 1);
}

TEST(YuvImageTest, NamesOfFormatsAndRanges) {
    EXPECT_EQ(formatByName("NV21"), watermark::kFormatSemiPlanarVU);
    EXPECT_EQ(formatByName("i420"), watermark::kFormatPlanar);
    EXPECT_EQ(formatByName("nv12"), watermark::kFormatSemiPlanarUV);
    EXPECT_EQ(formatByName("yv12"), std::nullopt);
    EXPECT_EQ(formatName(2), nullptr);
    EXPECT_EQ(colourRangeByName("full"), ColourRange::kFull);
    EXPECT_EQ(colourRangeByName("tv"), std::nullopt);
}

}  // namespace
}  // namespace zevcam::tool
