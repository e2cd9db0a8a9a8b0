// Image files: kinds by extension, PNG and JPEG coding, strided raw frames, Y4M streams, PGM.

#include "tools/images/image_files.h"

#include <jpeglib.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include <zevcam/watermark.h>

namespace zevcam::tool {
namespace {

// An EXIF block ("Exif\0\0" and a little-endian TIFF) holding only an orientation.
std::string exifWithOrientation(uint16_t orientation) {
    // The explicit length keeps the NUL bytes, which a plain C string would cut at. "II*\0" marks
    // little-endian TIFF and the 8 is the offset of the directory that follows at once.
    std::string tiff("II*\0\x08\0\0\0", 8);
    // One directory entry: count 1, tag 0x0112 (orientation), type 3 (16-bit), one value, the
    // value padded to four bytes, then a zero offset for "no further directory", 18 bytes in all.
    // The low byte alone is stored, which is enough for orientations 1 to 8.
    const unsigned char ifd[] = {
        1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<unsigned char>(orientation),
        0, 0, 0,    0,    0, 0, 0};
    tiff.append(reinterpret_cast<const char*>(ifd), sizeof(ifd));
    // The result starts at the TIFF header, which is what a PNG eXIf chunk holds. A JPEG needs
    // "Exif\0\0" in front of it, and makeJpeg adds that itself.
    return tiff;
}

// A JPEG of `width` x `height` grey samples `value(x, y)` (three equal channels), with the given
// luma sampling factors (chroma 1 x 1), colour space and, when non-zero, an EXIF orientation.
template <typename Value>
std::string makeJpeg(int width, int height, int h, int v, Value value, uint16_t orientation = 0,
                     bool cmyk = false) {
    jpeg_compress_struct info{};
    jpeg_error_mgr jerr{};
    // The error handler has to be in place before jpeg_create_compress, which already reports
    // through it. The standard handler ends the process on a fatal error, so no return codes are
    // checked here.
    info.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows this buffer itself. `buffer` and `size` are valid once
    // jpeg_finish_compress has run, not before.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first: RGB input is stored as YCbCr,
    // CMYK input stays CMYK. Quality and sampling factors come after this call, because it would
    // overwrite them.
    jpeg_set_defaults(&info);
    // Quality 100 keeps quantisation at its finest, so tests can expect decoded samples within a
    // step or two of `value(x, y)`.
    jpeg_set_quality(&info, 100, TRUE);
    if (!cmyk) {
        // Component 0 is luma. Chroma keeps its default 1 x 1, so h = 2, v = 2 gives 4:2:0 and h =
        // 4, v = 1 gives 4:1:1. A CMYK picture ignores h and v.
        info.comp_info[0].h_samp_factor = h;
        info.comp_info[0].v_samp_factor = v;
    }
    jpeg_start_compress(&info, TRUE);
    // An extra marker must be written after jpeg_start_compress and before the first scanline.
    // EXIF data travels in APP1, hence JPEG_APP0 + 1.
    if (orientation != 0) {
        const std::string exif = std::string("Exif\0\0", 6) + exifWithOrientation(orientation);
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                          static_cast<unsigned>(exif.size()));
    }
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * info.input_components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < info.input_components; ++c) {
                row[static_cast<size_t>(x) * info.input_components + c] =
                    static_cast<JSAMPLE>(value(x, y));
            }
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied out before the buffer is released. jpeg_destroy_compress does not free
    // a memory destination, so std::free has to do it.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// `png` with an eXIf chunk after its header chunk.
std::string withExifChunk(const std::string& png, uint16_t orientation) {
    const std::string payload = exifWithOrientation(orientation);
    std::string chunk;
    // The length field counts the payload alone, not the chunk type or the checksum. It is
    // big-endian: 26 bytes of TIFF are written as 00 00 00 1A.
    const auto length = static_cast<uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<char>(length >> shift));
    const std::string body = "eXIf" + payload;
    chunk += body;
    // A PNG checksum covers the chunk type and the payload but not the length, so it is taken over
    // `body` and not over `chunk`.
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>(crc >> shift));
    // 33 bytes are the 8-byte signature plus the header chunk: 4 of length, 4 of type, 13 of data
    // and 4 of checksum. The new chunk therefore lands between the header and whatever followed
    // it.
    return png.substr(0, 33) + chunk + png.substr(33);
}

// The last extension of the file name decides. A dot in a directory name does not count, a name
// that is nothing but an extension has no kind, and "a.png.txt" is judged by its "txt".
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
        // Multiplying by 17 modulo 256 repeats no value within the 60 bytes of the largest case,
        // so swapped channels, rows or pixels would show up.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 17);
        std::string error;
        const std::optional<std::string> png = encodePng(pixels.data(), 5, 3, channels, error);
        ASSERT_TRUE(png) << error;
        const std::optional<RgbaImage> back = decodePng(*png, error);
        ASSERT_TRUE(back) << error;
        ASSERT_EQ(back->width, 5);
        ASSERT_EQ(back->height, 3);
        // decodePng gives four channels whatever was encoded: grey is repeated into R, G and B,
        // and a picture without alpha comes back with alpha 255.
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
    EXPECT_EQ(error, "not a PNG picture (no PNG signature)");
}

// A JPEG is decoded as full-range (JFIF) I420, odd sides cropped: a flat colour comes back as the
// samples libjpeg's RGB -> YCbCr gives it.
// What is wrong with a picture, in the words of its user.
TEST(ImageFilesTest, PicturesThatCannotBeReadSayWhy) {
    std::string error;
    EXPECT_FALSE(decodePng("", error));
    EXPECT_EQ(error, "empty file");
    EXPECT_FALSE(decodeJpeg("", error));
    EXPECT_EQ(error, "empty file");

    // A header claiming 16384 x 16384 RGBA pixels in a few dozen bytes: refused before the
    // gigabyte its pixels would take is allocated.
    const std::vector<uint8_t> one = {255, 255, 255, 255};
    // A valid one-pixel file is the starting point, so that the declared size is what the decoder
    // has to object to.
    std::string png = *encodePng(one.data(), 1, 1, 4, error);
    // Width and height sit at offsets 16 and 20, after the 8-byte signature and the chunk's length
    // and type. Both are big-endian, so 00 00 40 00 is 16384. The header's checksum is left as it
    // was, and the expected message is still the one about size.
    for (int i : {16, 20}) {
        png[static_cast<size_t>(i)] = 0;
        png[static_cast<size_t>(i) + 1] = 0;
        png[static_cast<size_t>(i) + 2] = 0x40;
        png[static_cast<size_t>(i) + 3] = 0;
    }
    EXPECT_FALSE(decodePng(png, error));
    EXPECT_EQ(error, "a PNG header declaring 16384x16384 pixels cannot be held in " +
                         std::to_string(png.size()) + " bytes: the file is damaged or cut short");

    // The sampling factors play no part for CMYK. This is a well-formed picture, refused for its
    // colour space and not for damage.
    const std::string cmyk = makeJpeg(
        16, 16, 1, 1, [](int, int) { return 40; }, 0, true);
    EXPECT_FALSE(decodeJpeg(cmyk, error));
    EXPECT_EQ(error, "CMYK JPEG pictures are not supported");
}

// A JPEG is believed only as far as its bytes go: a header declaring more pixels than the file
// can hold is refused before they are allocated, a file cut short is refused rather than decoded
// with made-up rows, and bytes after the end of the picture (a maker's trailer) do no harm.
TEST(ImageFilesTest, JpegsAreBelievedOnlyAsFarAsTheirBytesGo) {
    // Noise compresses badly, so most of the file is picture data and a cut at six tenths of its
    // length falls inside that data and not in the headers.
    auto noise = [](int x, int y) { return (x * 37 + y * 101 + x * y) % 256; };
    const std::string whole = makeJpeg(64, 64, 2, 2, noise);
    std::string error;
    ASSERT_TRUE(decodeJpeg(whole, error)) << error;
    EXPECT_TRUE(decodeJpeg(whole + std::string(100, '\x55'), error)) << error;

    const std::string cut = whole.substr(0, whole.size() * 6 / 10);
    EXPECT_FALSE(decodeJpeg(cut, error));
    // Whole rows of 16 (one row of 4:2:0 blocks) before the data ran out.
    int rows = -1;
    // The row count depends on how the encoder spread its bits, so it is read back from the
    // message instead of being fixed. sscanf returns 1 once the number is converted; the literal
    // text before the number has to match for that.
    ASSERT_EQ(std::sscanf(error.c_str(), "is cut short: %d of 64 rows could be decoded", &rows), 1)
        << error;
    EXPECT_GE(rows, 0);
    EXPECT_LT(rows, 64);
    EXPECT_EQ(rows % 16, 0);
    // A message that begins with a verb continues the file name as a sentence, while one that
    // names the trouble is set off by a colon.
    EXPECT_EQ(fileError("photo.jpg", error), "photo.jpg " + error);
    EXPECT_EQ(fileError("photo.jpg", "empty file"), "photo.jpg: empty file");

    // The frame header (SOF0) of a 16 x 16 picture made to say 16000 x 16000.
    std::string huge = makeJpeg(16, 16, 2, 2, noise);
    // FF C0 starts the frame header. Two bytes of length and one of precision follow, so height is
    // at offset 5 and width at offset 7. An FF inside the compressed data is followed by 00, so it
    // cannot be taken for this marker.
    const size_t sof = huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    for (size_t at : {sof + 5, sof + 7}) {
        // JPEG stores sizes high byte first: 16000 is 0x3E80, written as 3E 80.
        huge[at] = static_cast<char>(16000 >> 8);
        huge[at + 1] = static_cast<char>(16000 & 0xFF);
    }
    EXPECT_FALSE(decodeJpeg(huge, error));
    EXPECT_EQ(error, "a JPEG header declaring 16000x16000 pixels cannot be held in " +
                         std::to_string(huge.size()) + " bytes: the file is damaged or cut short");
}

// Every sampling a JPEG may have is decoded, libyuv's or not: 4:1:1, 4:4:0 and two luma rows per
// chroma row give the same luma as 4:2:0.
TEST(ImageFilesTest, JpegOfEverySamplingDecodes) {
    // The edge at x = 16 falls between two 8-sample luma blocks, so it causes no ringing inside
    // either. The picture is grey, so its chroma is flat and the luma should not depend on the
    // sampling.
    auto stripes = [](int x, int) { return x < 16 ? 32 : 224; };
    struct Case {
        int h, v;
    };
    // These are 4:2:0, 4:1:1, 4:4:0, 4:2:2 and 4:4:4 in that order. 32 x 16 is a whole number of
    // coding units in each of them, so no padded edge is involved.
    for (const Case c : {Case{2, 2}, Case{4, 1}, Case{1, 2}, Case{2, 1}, Case{1, 1}}) {
        SCOPED_TRACE(std::to_string(c.h) + "x" + std::to_string(c.v));
        std::string error;
        const std::optional<YuvImage> image = decodeJpeg(makeJpeg(32, 16, c.h, c.v, stripes), error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->width, 32);
        EXPECT_EQ(image->height, 16);
        // Row 8 is read at columns 4 and 28, well inside the dark and the bright stripe. JPEG luma
        // is full range, so grey 32 is expected as 32 and not as its limited-range value.
        EXPECT_NEAR(image->luma()[8 * 32 + 4], 32, 2);
        EXPECT_NEAR(image->luma()[8 * 32 + 28], 224, 2);
    }
}

// A photo taken sideways is stamped as it is displayed: its EXIF orientation is applied.
TEST(ImageFilesTest, PicturesAreTurnedAsTheirOrientationSays) {
    // Without libexif an orientation cannot be read, so the expectations below would not hold.
    if (!orientationSupported()) GTEST_SKIP() << "built without libexif";
    // 32 x 16, dark on the left half, bright on the right.
    auto halves = [](int x, int) { return x < 16 ? 32 : 224; };
    std::vector<uint8_t> rgb(32 * 16 * 3);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            std::memset(&rgb[(static_cast<size_t>(y) * 32 + x) * 3], halves(x, y), 3);
        }
    }
    std::string error;
    const std::string png = *encodePng(rgb.data(), 32, 16, 3, error);
    struct Case {
        int orientation;
        int width, height;
        // Samples at the display's top-left and bottom-right quarter: dark (true) or bright.
        bool topLeftDark, bottomRightDark;
    };
    // Sizes are those after turning. Orientation 2 mirrors left and right and 3 turns by half, so
    // both put the dark half on the right. Orientation 6 is a clockwise quarter turn, which brings
    // the dark left half to the top; 8 turns the other way and brings it to the bottom.
    const Case cases[] = {
        {1, 32, 16, true, false}, {2, 32, 16, false, true}, {3, 32, 16, false, true},
        {6, 16, 32, true, false}, {8, 16, 32, false, true},
    };
    for (const Case& c : cases) {
        for (ImageKind kind : {ImageKind::kPng, ImageKind::kJpeg}) {
            SCOPED_TRACE(std::to_string(c.orientation) + " " + imageKindName(kind));
            const std::string data =
                kind == ImageKind::kPng
                    ? withExifChunk(png, static_cast<uint16_t>(c.orientation))
                    : makeJpeg(32, 16, 2, 2, halves, static_cast<uint16_t>(c.orientation));
            EXPECT_EQ(pictureOrientation(kind, data), c.orientation);
            bool cropped = true;
            // 0 is not an EXIF orientation, so the check below shows that the call filled this in.
            int orientation = 0;
            const std::optional<YuvImage> frame =
                frameFromPicture(kind, data, watermark::kFormatPlanar, ColourMatrix::kBt601,
                                 cropped, error, &orientation);
            ASSERT_TRUE(frame) << error;
            EXPECT_EQ(orientation, c.orientation);
            EXPECT_EQ(frame->width, c.width);
            EXPECT_EQ(frame->height, c.height);
            // The samples lie at (2, 2) and (width - 3, height - 3), a little inside the corners.
            const uint8_t topLeft = frame->luma()[static_cast<size_t>(c.width) * 2 + 2];
            const uint8_t bottomRight =
                frame->luma()[static_cast<size_t>(c.width) * (c.height - 3) + c.width - 3];
            // 128 separates the halves for both kinds. The JPEG keeps 32 and 224, while the PNG
            // becomes limited range, about 43 and 208.
            EXPECT_EQ(topLeft < 128, c.topLeftDark);
            EXPECT_EQ(bottomRight < 128, c.bottomRightDark);
        }
    }
}

TEST(ImageFilesTest, JpegDecodesToFullRangePlanarCroppedToEven) {
    RgbImage picture;
    // Both sides are odd, so one column and one row have to go for 4:2:0: 17 x 9 becomes 16 x 8
    // and `cropped` is set.
    picture.width = 17;
    picture.height = 9;
    for (int i = 0; i < 17 * 9; ++i) picture.rgb.insert(picture.rgb.end(), {200, 100, 50});
    std::string error;
    const std::optional<std::string> jpeg = encodeJpeg(picture, 95, error);
    ASSERT_TRUE(jpeg) << error;
    bool cropped = false;
    const std::optional<YuvImage> frame =
        frameFromPicture(ImageKind::kJpeg, *jpeg, watermark::kFormatSemiPlanarUV,
                         ColourMatrix::kBt601, cropped, error);
    ASSERT_TRUE(frame) << error;
    EXPECT_TRUE(cropped);
    EXPECT_EQ(frame->width, 16);
    EXPECT_EQ(frame->height, 8);
    EXPECT_EQ(frame->format, watermark::kFormatSemiPlanarUV);
    EXPECT_EQ(frame->range, ColourRange::kFull);
    // JFIF: Y = 0.299 R + 0.587 G + 0.114 B; Cb = 128 - 0.1687 R - 0.3313 G + 0.5 B;
    // Cr = 128 + 0.5 R - 0.4187 G - 0.0813 B.
    EXPECT_NEAR(frame->luma()[0], 124, 2);
    // In this semi-planar layout Cb and Cr alternate after the luma, so the first two chroma bytes
    // are one pair.
    EXPECT_NEAR(frame->bytes[frame->lumaBytes()], 87, 2);
    EXPECT_NEAR(frame->bytes[frame->lumaBytes() + 1], 182, 2);
}

TEST(ImageFilesTest, PngBecomesALimitedRangeFrameWithoutItsAlpha) {
    // Alpha runs over 0, 255 and 7 while the colours stay pure black and white. Blending with
    // alpha would shift some of the lumas; dropping it gives exactly 16 and 235.
    const std::vector<uint8_t> rgba = {0, 0, 0, 0,   255, 255, 255, 255,
                                       0, 0, 0, 255, 255, 255, 255, 7};
    std::string error;
    const std::optional<std::string> png = encodePng(rgba.data(), 2, 2, 4, error);
    ASSERT_TRUE(png) << error;
    // Starting from true makes the later check prove that the call writes the flag even when
    // nothing is cropped.
    bool cropped = true;
    const std::optional<YuvImage> frame = frameFromPicture(
        ImageKind::kPng, *png, watermark::kFormatPlanar, ColourMatrix::kBt601, cropped, error);
    ASSERT_TRUE(frame) << error;
    EXPECT_FALSE(cropped);
    EXPECT_EQ(frame->range, ColourRange::kLimited);
    EXPECT_EQ(std::vector<uint8_t>(frame->bytes.begin(), frame->bytes.begin() + 4),
              (std::vector<uint8_t>{16, 235, 16, 235}));
}

// Strided rows are read with their pitch; the padding never reaches the packed frame.
TEST(ImageFilesTest, RawFramesAreReadWithTheirStride) {
    // 0xEE (238) is not among the samples written below, so a padding byte in the result would be
    // noticed.
    constexpr uint8_t kPad = 0xEE;
    for (int32_t format : {watermark::kFormatPlanar, watermark::kFormatSemiPlanarUV,
                           watermark::kFormatSemiPlanarVU}) {
        SCOPED_TRACE(formatName(format));
        const int32_t w = 4, h = 2, stride = 8;
        const bool planar = format == watermark::kFormatPlanar;
        // 8 x 2 luma bytes and half as many for chroma make 24, all padding at first. The samples
        // are then written over the start of each row.
        std::string data(static_cast<size_t>(stride * h * 3 / 2), static_cast<char>(kPad));
        // Luma rows 0..3 and 4..7; chroma rows of 2 (I420: each plane) or 4 samples.
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) data[static_cast<size_t>(r * stride + c)] = char(r * w + c);
        }
        const size_t chroma = static_cast<size_t>(stride * h);
        if (planar) {
            data[chroma] = 100;
            data[chroma + 1] = 101;
            // An I420 chroma row is half the luma stride. With stride 8, U starts at 16 and V at
            // 20, each with two samples and two bytes of padding.
            data[chroma + stride / 2] = 110;
            data[chroma + stride / 2 + 1] = 111;
        } else {
            // Semi-planar chroma rows use the full stride: four interleaved samples, then four
            // bytes of padding. Their order is kept for UV and VU alike, so one expected result
            // serves both.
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
    // A stride of 0 stands for rows without padding, as the message shows by naming stride 4. The
    // size is then 4 x 2 x 3 / 2 = 12.
    EXPECT_FALSE(unpackRawFrame(std::string(11, '\0'), 4, 2, watermark::kFormatPlanar, 0,
                                ColourRange::kLimited, error));
    EXPECT_EQ(error, "holds 11 bytes; a 4x2 i420 frame with stride 4 holds 12");
    EXPECT_FALSE(unpackRawFrame(std::string(12, '\0'), 4, 2, watermark::kFormatPlanar, 3,
                                ColourRange::kLimited, error));
    EXPECT_EQ(error, "a row stride of 3 does not fit 4 samples (an I420 stride must be even)");
    // 15 bytes is the right size for stride 5 (10 of luma, 5 of chroma), so the stride is what
    // gets refused: half of 5 is not a whole chroma row. The same bytes pass as semi-planar, whose
    // chroma row takes the full stride.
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
    // Parameters other than the size may be left out. An `X` comment is accepted, and a colour
    // space that merely starts with 420, such as 420p10, is not.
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
        {"YUV4MPEG2 W6 H0", false, "Y4M header: bad height H0"},
        {"YUV4MPEG2 W6", false, "Y4M header without width or height"},
        {"YUV4MPEG W6 H4", false, "not a Y4M stream (no YUV4MPEG2 header)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Header and message are fresh for each line, so the empty message expected on success
        // means that parsing left it alone.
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
    // Writing the header back keeps the given rate and range and fills in interlacing, pixel
    // aspect and colour space, which the parsed line had left out.
    EXPECT_EQ(y4mHeaderLine(header), "YUV4MPEG2 W6 H4 F25:1 Ip A1:1 C420jpeg XCOLORRANGE=FULL\n");
}

// The stream reads the string's own memory, so the string must outlive the file and must not be
// resized meanwhile. It is taken by non-const reference because fmemopen wants a writable pointer.
// The caller closes the file.
std::FILE* memoryFile(std::string& data) {
    return fmemopen(data.data(), data.size(), "rb");
}

TEST(ImageFilesTest, Y4mStreamsAreReadFrameByFrame) {
    // A 2 x 2 frame is 4 luma bytes and one byte for each chroma plane. The second FRAME line
    // carries a parameter, which must be passed over without shifting the samples.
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
    // readFrame returns 1 for a frame, 0 at a clean end and -1 for damage. Reaching the end does
    // not add to framesRead.
    EXPECT_EQ(reader.readFrame(frame, error), 0);
    EXPECT_EQ(reader.framesRead(), 2);
    std::fclose(file);
}

// A frame of megabytes is read whole though it arrives in pieces, and a frame header with
// nothing after it costs no frame's worth of memory (the count of bytes says what came).
TEST(ImageFilesTest, LargeY4mFramesAreReadWholeAndCutOnesReported) {
    const size_t size = size_t{1024} * 1024 * 3 / 2;
    std::string samples(size, '\0');
    // 251 shares no factor with a power of two, so a lost or repeated piece of such a size would
    // put the pattern out of step and fail the comparison.
    for (size_t i = 0; i < size; ++i) samples[i] = static_cast<char>(i % 251);
    // Two whole frames come first, then a third that ends after 524288 of its 1572864 bytes.
    std::string stream = "YUV4MPEG2 W1024 H1024\nFRAME\n" + samples + "FRAME\n" + samples +
                         "FRAME\n" + samples.substr(0, size / 3);
    std::FILE* file = memoryFile(stream);
    ASSERT_NE(file, nullptr);
    Y4mReader reader(file);
    std::string error;
    ASSERT_TRUE(reader.readHeader(error)) << error;
    const std::vector<uint8_t> expected(samples.begin(), samples.end());
    for (int i = 0; i < 2; ++i) {
        YuvImage frame;
        ASSERT_EQ(reader.readFrame(frame, error), 1) << error;
        EXPECT_EQ(frame.width, 1024);
        EXPECT_EQ(frame.height, 1024);
        EXPECT_TRUE(frame.bytes == expected);
    }
    YuvImage frame;
    EXPECT_EQ(reader.readFrame(frame, error), -1);
    // Frames are numbered from 0, so the third one is reported as frame 2.
    EXPECT_EQ(error, "Y4M frame 2 is cut short: " + std::to_string(size / 3) + " of " +
                         std::to_string(size) + " bytes");
    std::fclose(file);
}

TEST(ImageFilesTest, DamagedY4mFramesAreReported) {
    struct Case {
        std::string stream;
        const char* error;
    };
    // The cases are samples that run out, a header that has FRAME as a mere prefix after one good
    // frame, and a header in the wrong case.
    const Case cases[] = {
        {"YUV4MPEG2 W2 H2\nFRAME\n" + std::string(5, '\0'),
         "Y4M frame 0 is cut short: 5 of 6 bytes"},
        {"YUV4MPEG2 W2 H2\nFRAME\n" + std::string(6, '\0') + "FRAMES\n",
         "Y4M frame 1: no FRAME header"},
        {"YUV4MPEG2 W2 H2\nframe\n", "Y4M frame 0: no FRAME header"},
    };
    // Each case is copied because memoryFile needs a string it may write to.
    for (Case c : cases) {
        SCOPED_TRACE(c.error);
        std::FILE* file = memoryFile(c.stream);
        ASSERT_NE(file, nullptr);
        Y4mReader reader(file);
        std::string error;
        ASSERT_TRUE(reader.readHeader(error)) << error;
        YuvImage frame;
        int status = 0;
        // Whole frames are read until something else comes back, so damage in a later frame is
        // reached too.
        while ((status = reader.readFrame(frame, error)) == 1) {
        }
        EXPECT_EQ(status, -1);
        EXPECT_EQ(error, c.error);
        std::fclose(file);
    }
}

TEST(ImageFilesTest, PgmIsTheLumaUnderAHeader) {
    // Luma is 9 and chroma 1, so a chroma byte that slipped into the PGM would be seen. The raw
    // file does carry the chroma: 8 + 4 = 12 bytes.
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
