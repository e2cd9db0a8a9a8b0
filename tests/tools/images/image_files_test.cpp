// Image files: kinds by extension, PNG and JPEG coding, strided raw frames, Y4M streams, PGM.

#include "images/image_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include <zevcam/watermark.h>

namespace zevcam::tool {
namespace {

TEST(ImageFilesTest, KindsComeFromTheExtensionInAnyCase) {
    struct Case {
        const char* path;
        std::optional<ImageKind> kind;
    };
    const Case cases[] = {
        {"a.png", ImageKind::kPng},     {"dir/A.PNG", ImageKind::kPng},
        {"x.jpg", ImageKind::kJpeg},    {"x.JPEG", ImageKind::kJpeg},
        {"f.yuv", ImageKind::kYuv},     {"s.Y4M", ImageKind::kY4m},
        {"l.pgm", ImageKind::kPgm},     {"noext", std::nullopt},
        {"dir.png/file", std::nullopt}, {".png", std::nullopt},
        {"a.png.txt", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(imageKindForPath(c.path), c.kind);
    }
}

TEST(ImageFilesTest, PngRoundTripsEveryChannelCount) {
    for (int channels : {1, 3, 4}) {
        SCOPED_TRACE(channels);
        std::vector<uint8_t> pixels(static_cast<size_t>(5 * 3 * channels));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 17);
        std::string error;
        const std::optional<std::string> png = encodePng(pixels.data(), 5, 3, channels, error);
        ASSERT_TRUE(png) << error;
        const std::optional<RgbaPicture> back = decodePng(*png, error);
        ASSERT_TRUE(back) << error;
        ASSERT_EQ(back->width, 5);
        ASSERT_EQ(back->height, 3);
        for (size_t p = 0; p < 15; ++p) {
            const uint8_t* px = &back->rgba[p * 4];
            const uint8_t* in = &pixels[p * static_cast<size_t>(channels)];
            EXPECT_EQ(px[0], in[0]);
            EXPECT_EQ(px[1], channels == 1 ? in[0] : in[1]);
            EXPECT_EQ(px[2], channels == 1 ? in[0] : in[2]);
            EXPECT_EQ(px[3], channels == 4 ? in[3] : 255);
        }
    }
}

TEST(ImageFilesTest, DamagedPngIsRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(decodePng("not a picture", error));
    EXPECT_EQ(error.rfind("not a PNG picture: ", 0), 0u) << error;
}

// A JPEG is decoded as full-range (JFIF) I420, odd sides cropped: a flat colour comes back as the
// samples libjpeg's RGB -> YCbCr gives it.
TEST(ImageFilesTest, JpegDecodesToFullRangePlanarCroppedToEven) {
    RgbPicture picture;
    picture.width = 17;
    picture.height = 9;
    for (int i = 0; i < 17 * 9; ++i) picture.rgb.insert(picture.rgb.end(), {200, 100, 50});
    std::string error;
    const std::optional<std::string> jpeg = encodeJpeg(picture, 95, error);
    ASSERT_TRUE(jpeg) << error;
    bool cropped = false;
    const std::optional<YuvImage> frame =
        frameFromPicture(ImageKind::kJpeg, *jpeg, watermark::kFormatSemiPlanarUV, cropped, error);
    ASSERT_TRUE(frame) << error;
    EXPECT_TRUE(cropped);
    EXPECT_EQ(frame->width, 16);
    EXPECT_EQ(frame->height, 8);
    EXPECT_EQ(frame->format, watermark::kFormatSemiPlanarUV);
    EXPECT_EQ(frame->range, ColourRange::kFull);
    // JFIF: Y = 0.299 R + 0.587 G + 0.114 B; Cb = 128 - 0.1687 R - 0.3313 G + 0.5 B;
    // Cr = 128 + 0.5 R - 0.4187 G - 0.0813 B.
    EXPECT_NEAR(frame->luma()[0], 124, 2);
    EXPECT_NEAR(frame->bytes[frame->lumaBytes()], 87, 2);
    EXPECT_NEAR(frame->bytes[frame->lumaBytes() + 1], 182, 2);
}

TEST(ImageFilesTest, PngBecomesALimitedRangeFrameWithoutItsAlpha) {
    const std::vector<uint8_t> rgba = {0, 0, 0, 0,   255, 255, 255, 255,
                                       0, 0, 0, 255, 255, 255, 255, 7};
    std::string error;
    const std::optional<std::string> png = encodePng(rgba.data(), 2, 2, 4, error);
    ASSERT_TRUE(png) << error;
    bool cropped = true;
    const std::optional<YuvImage> frame =
        frameFromPicture(ImageKind::kPng, *png, watermark::kFormatPlanar, cropped, error);
    ASSERT_TRUE(frame) << error;
    EXPECT_FALSE(cropped);
    EXPECT_EQ(frame->range, ColourRange::kLimited);
    EXPECT_EQ(std::vector<uint8_t>(frame->bytes.begin(), frame->bytes.begin() + 4),
              (std::vector<uint8_t>{16, 235, 16, 235}));
}

// Strided rows are read with their pitch; the padding never reaches the packed frame.
TEST(ImageFilesTest, RawFramesAreReadWithTheirStride) {
    constexpr uint8_t kPad = 0xEE;
    for (int32_t format : {watermark::kFormatPlanar, watermark::kFormatSemiPlanarUV,
                           watermark::kFormatSemiPlanarVU}) {
        SCOPED_TRACE(layoutName(format));
        const int32_t w = 4, h = 2, stride = 8;
        const bool planar = format == watermark::kFormatPlanar;
        std::string data(static_cast<size_t>(stride * h * 3 / 2), static_cast<char>(kPad));
        // Luma rows 0..3 and 4..7; chroma rows of 2 (I420: each plane) or 4 samples.
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) data[static_cast<size_t>(r * stride + c)] = char(r * w + c);
        }
        const size_t chroma = static_cast<size_t>(stride * h);
        if (planar) {
            data[chroma] = 100;
            data[chroma + 1] = 101;
            data[chroma + stride / 2] = 110;
            data[chroma + stride / 2 + 1] = 111;
        } else {
            for (int c = 0; c < w; ++c) data[chroma + static_cast<size_t>(c)] = char(100 + c);
        }
        std::string error;
        const std::optional<YuvImage> frame =
            unpackRawFrame(data, w, h, format, stride, ColourRange::kLimited, error);
        ASSERT_TRUE(frame) << error;
        const std::vector<uint8_t> expected =
            planar ? std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 100, 101, 110, 111}
                   : std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 100, 101, 102, 103};
        EXPECT_EQ(frame->bytes, expected);
    }
}

TEST(ImageFilesTest, RawFramesOfTheWrongSizeOrStrideAreRefused) {
    std::string error;
    EXPECT_FALSE(unpackRawFrame(std::string(11, '\0'), 4, 2, watermark::kFormatPlanar, 0,
                                ColourRange::kLimited, error));
    EXPECT_EQ(error, "holds 11 bytes; a 4x2 i420 frame with stride 4 holds 12");
    EXPECT_FALSE(unpackRawFrame(std::string(12, '\0'), 4, 2, watermark::kFormatPlanar, 3,
                                ColourRange::kLimited, error));
    EXPECT_EQ(error, "a row stride of 3 does not fit 4 samples (an I420 stride must be even)");
    EXPECT_FALSE(unpackRawFrame(std::string(15, '\0'), 4, 2, watermark::kFormatPlanar, 5,
                                ColourRange::kLimited, error));
    EXPECT_TRUE(unpackRawFrame(std::string(15, '\0'), 4, 2, watermark::kFormatSemiPlanarVU, 5,
                               ColourRange::kLimited, error))
        << error;
}

TEST(ImageFilesTest, Y4mHeadersAreTakenOnlyFor8Bit420WithEvenSides) {
    struct Case {
        const char* line;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {"YUV4MPEG2 W6 H4 F25:1 Ip A1:1 C420jpeg", true, ""},
        {"YUV4MPEG2 W6 H4", true, ""},
        {"YUV4MPEG2 W6 H4 C420mpeg2 XYSCSS=420MPEG2 XCOLORRANGE=FULL", true, ""},
        {"YUV4MPEG2 W6 H4 C444", false,
         "Y4M stream of colour space 444: only 8-bit 4:2:0 (C420, C420jpeg, C420paldv, "
         "C420mpeg2) is taken"},
        {"YUV4MPEG2 W6 H4 C420p10", false,
         "Y4M stream of colour space 420p10: only 8-bit 4:2:0 (C420, C420jpeg, C420paldv, "
         "C420mpeg2) is taken"},
        {"YUV4MPEG2 W5 H4", false, "Y4M stream of 5x4: sides must be even and at most 16384"},
        {"YUV4MPEG2 H4", false, "Y4M header without width or height"},
        {"YUV4MPEG2 Wx H4", false, "Y4M header: bad width Wx"},
        {"YUV4MPEG W6 H4", false, "not a Y4M stream (no YUV4MPEG2 header)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Y4mHeader header;
        std::string error;
        EXPECT_EQ(parseY4mHeader(c.line, header, error), c.ok);
        EXPECT_EQ(error, c.error);
        if (c.ok) {
            EXPECT_EQ(header.width, 6);
            EXPECT_EQ(header.height, 4);
        }
    }
    Y4mHeader header;
    std::string error;
    ASSERT_TRUE(parseY4mHeader("YUV4MPEG2 W6 H4 F25:1 XCOLORRANGE=FULL", header, error));
    EXPECT_EQ(header.range, ColourRange::kFull);
    EXPECT_TRUE(header.rangeGiven);
    EXPECT_EQ(y4mHeaderLine(header), "YUV4MPEG2 W6 H4 F25:1 Ip A1:1 C420jpeg XCOLORRANGE=FULL\n");
}

std::FILE* memoryFile(std::string& data) {
    return fmemopen(data.data(), data.size(), "rb");
}

TEST(ImageFilesTest, Y4mStreamsAreReadFrameByFrame) {
    std::string stream = "YUV4MPEG2 W2 H2 F30:1\nFRAME\n" + std::string(6, '\x01') +
                         "FRAME Ixyz\n" + std::string(6, '\x02');
    std::FILE* file = memoryFile(stream);
    ASSERT_NE(file, nullptr);
    Y4mReader reader(file);
    std::string error;
    ASSERT_TRUE(reader.readHeader(error)) << error;
    YuvImage frame;
    ASSERT_EQ(reader.readFrame(frame, error), 1) << error;
    EXPECT_EQ(frame.bytes, std::vector<uint8_t>(6, 1));
    ASSERT_EQ(reader.readFrame(frame, error), 1) << error;
    EXPECT_EQ(frame.bytes, std::vector<uint8_t>(6, 2));
    EXPECT_EQ(reader.readFrame(frame, error), 0);
    EXPECT_EQ(reader.framesRead(), 2);
    std::fclose(file);
}

TEST(ImageFilesTest, DamagedY4mFramesAreReported) {
    struct Case {
        std::string stream;
        const char* error;
    };
    const Case cases[] = {
        {"YUV4MPEG2 W2 H2\nFRAME\n" + std::string(5, '\0'),
         "Y4M frame 0 is cut short: 5 of 6 bytes"},
        {"YUV4MPEG2 W2 H2\nFRAME\n" + std::string(6, '\0') + "FRAMES\n",
         "Y4M frame 1: no FRAME header"},
        {"YUV4MPEG2 W2 H2\nframe\n", "Y4M frame 0: no FRAME header"},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.error);
        std::FILE* file = memoryFile(c.stream);
        ASSERT_NE(file, nullptr);
        Y4mReader reader(file);
        std::string error;
        ASSERT_TRUE(reader.readHeader(error)) << error;
        YuvImage frame;
        int status = 0;
        while ((status = reader.readFrame(frame, error)) == 1) {
        }
        EXPECT_EQ(status, -1);
        EXPECT_EQ(error, c.error);
        std::fclose(file);
    }
}

TEST(ImageFilesTest, PgmIsTheLumaUnderAHeader) {
    YuvImage image = YuvImage::filled(4, 2, watermark::kFormatPlanar, ColourRange::kLimited, 9, 1);
    std::string error;
    const std::optional<std::string> pgm = encodeImage(image, ImageKind::kPgm, error);
    ASSERT_TRUE(pgm) << error;
    EXPECT_EQ(*pgm, "P5\n4 2\n255\n" + std::string(8, '\x09'));
    const std::optional<std::string> yuv = encodeImage(image, ImageKind::kYuv, error);
    ASSERT_TRUE(yuv) << error;
    EXPECT_EQ(yuv->size(), 12u);
}

}  // namespace
}  // namespace zevcam::tool
