/*
 * Checks the lookups and layout arithmetic that the image tool builds on: format names and codes,
 * frame size text, plane descriptors and file kinds. Three of the four tests walk a table of
 * literal cases and the descriptor test does the same for plane layouts, with SCOPED_TRACE naming
 * the failing row. The tests share no state and touch no files, so they can run in any order.
 */
#include "tools/images/frame.h"

#include <gtest/gtest.h>

#include "tools/images/image_files.h"
#include "tools/images/yuv_image.h"

namespace zevcam::tool {
namespace {

// One table of formats, its names taken in any case as extensions are.
TEST(ToolFrame, FormatNamesAndCodes) {
    const struct {
        const char* name;
        int32_t code;
    } cases[] = {
        {"i420", 1}, {"nv12", 3}, {"nv21", 4}, {"I420", 1}, {"NV12", 3}, {"Nv21", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional equals no code, so an unrecognised name fails here without being
        // dereferenced.
        EXPECT_EQ(formatByName(c.name), c.code);
    }
    EXPECT_STREQ(formatName(3), "nv12");
    EXPECT_EQ(formatName(2), nullptr);
    EXPECT_EQ(formatByName(""), std::nullopt);
    EXPECT_EQ(formatByName("yv12"), std::nullopt);
    // Vector equality is positional, so this also fixes the order of the names, which follows
    // codes 1, 3, 4.
    EXPECT_EQ(formatNames(), (std::vector<std::string>{"i420", "nv12", "nv21"}));
}

// Both sides must be even and lie between 2 and 16384 in these cases: 16384 passes, 16386 does
// not. Leading zeros are accepted, while signs, spaces, a capital X and trailing text are refused.
TEST(ToolFrame, FrameSizes) {
    const struct {
        const char* text;
        bool valid;
        int32_t width, height;
    } cases[] = {
        {"2x2", true, 2, 2},
        {"1920x1080", true, 1920, 1080},
        {"16384x16384", true, 16384, 16384},
        {"0640x0480", true, 640, 480},
        {"0x0", false, 0, 0},
        {"7x5", false, 0, 0},
        {"8x5", false, 0, 0},
        {"16386x2", false, 0, 0},
        {"+64x64", false, 0, 0},
        {"64x-64", false, 0, 0},
        {"64X64", false, 0, 0},
        {"64x", false, 0, 0},
        {"x64", false, 0, 0},
        {"64x64x2", false, 0, 0},
        {" 64x64", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<FrameSize> size = parseFrameSize(c.text);
        // Stops the test on a mismatch, so the skip below is reached only by rows meant to be
        // refused.
        ASSERT_EQ(size.has_value(), c.valid);
        if (!size) continue;
        EXPECT_EQ(size->width, c.width);
        EXPECT_EQ(size->height, c.height);
        EXPECT_EQ(packedImageBytes(size->width, size->height),
                  static_cast<size_t>(c.width) * c.height * 3 / 2);
    }
    EXPECT_EQ(formatFrameSize({640, 480}), "640x480");
}

// Both descriptors of a packed image are the library's: ImageBuffer::info() and data() lay it out.
TEST(ToolFrame, DescriptorsOfPackedFrames) {
    // For 8 x 6, luma takes 48 bytes. Planar chroma is 4 x 3 = 12 bytes a plane, putting V at 60;
    // interleaved chroma shares one plane, so both entries start at 48 with stride 8.
    const struct {
        int32_t code;
        int32_t strides[3];
        size_t offsets[3];
    } cases[] = {
        {1, {8, 4, 4}, {0, 48, 60}},
        {3, {8, 8, 8}, {0, 48, 48}},
        {4, {8, 8, 8}, {0, 48, 48}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        YuvImage frame = YuvImage::filled(8, 6, c.code, ColourRange::kLimited, 7);
        ASSERT_EQ(frame.bytes.size(), 72u);
        EXPECT_EQ(frame.lumaBytes(), 48u);
        // Both descriptors point into frame.bytes, so the frame must outlive them.
        const zevcam::ImageBuffer host = frame.hostDescriptor();
        const watermark::ImageBuffer own = frame.descriptor();
        EXPECT_EQ(host.format, c.code);
        EXPECT_EQ(own.format, c.code);
        EXPECT_EQ(host.width, 8);
        EXPECT_EQ(own.height, 6);
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_EQ(host.strides[plane], c.strides[plane]);
            EXPECT_EQ(own.strides[plane], c.strides[plane]);
            EXPECT_EQ(host.yuv[plane], frame.bytes.data() + c.offsets[plane]);
            EXPECT_EQ(own.yuv[plane], frame.bytes.data() + c.offsets[plane]);
        }
    }
}

// One set of file kinds, by name in any case or by extension.
TEST(ToolFrame, FileKinds) {
    const struct {
        const char* name;
        std::optional<ImageKind> kind;
    } cases[] = {
        {"yuv", ImageKind::kYuv},   {"PGM", ImageKind::kPgm}, {"jpg", ImageKind::kJpeg},
        {"Jpeg", ImageKind::kJpeg}, {"y4m", ImageKind::kY4m}, {"png", ImageKind::kPng},
        {"bmp", std::nullopt},      {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imageKindByName(c.name), c.kind);
    }
    // Width comes before height, and the samples follow directly after the final newline.
    EXPECT_EQ(pgmHeader(88, 320), "P5\n88 320\n255\n");
}

}  // namespace
}  // namespace zevcam::tool
