#include "images/frame.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace zevcam::tool {
namespace {

TEST(ToolFrame, FormatNamesAndCodes) {
    const struct {
        const char* name;
        PixelFormat format;
        int32_t code;
    } cases[] = {
        {"i420", PixelFormat::kI420, 1},
        {"nv12", PixelFormat::kNv12, 3},
        {"nv21", PixelFormat::kNv21, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pixelFormatByName(c.name), c.format);
        EXPECT_STREQ(pixelFormatName(c.format), c.name);
        EXPECT_EQ(pixelFormatCode(c.format), c.code);
    }
    EXPECT_EQ(pixelFormatByName("NV12"), std::nullopt);  // names are case-sensitive
    EXPECT_EQ(pixelFormatByName(""), std::nullopt);
    EXPECT_EQ(pixelFormatNames(), (std::vector<std::string>{"i420", "nv12", "nv21"}));
}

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
        ASSERT_EQ(size.has_value(), c.valid);
        if (!size) continue;
        EXPECT_EQ(size->width, c.width);
        EXPECT_EQ(size->height, c.height);
        EXPECT_EQ(packedFrameBytes(*size), static_cast<size_t>(c.width) * c.height * 3 / 2);
    }
    EXPECT_EQ(formatFrameSize({640, 480}), "640x480");
}

TEST(ToolFrame, DescriptorsOfPackedFrames) {
    const struct {
        PixelFormat format;
        int32_t code;
        int32_t strides[3];
        size_t offsets[3];
    } cases[] = {
        {PixelFormat::kI420, 1, {8, 4, 4}, {0, 48, 60}},
        {PixelFormat::kNv12, 3, {8, 8, 8}, {0, 48, 48}},
        {PixelFormat::kNv21, 4, {8, 8, 8}, {0, 48, 48}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Frame frame = Frame::filled({8, 6}, c.format, 7);
        ASSERT_EQ(frame.bytes.size(), 72u);
        EXPECT_EQ(frame.lumaBytes(), 48u);
        const zevcam::ImageBuffer image = frame.descriptor();
        EXPECT_EQ(image.format, c.code);
        EXPECT_EQ(image.width, 8);
        EXPECT_EQ(image.height, 6);
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_EQ(image.strides[plane], c.strides[plane]);
            EXPECT_EQ(image.yuv[plane], frame.bytes.data() + c.offsets[plane]);
        }
    }
}

TEST(ToolFrame, OutputKinds) {
    const struct {
        const char* path;
        const char* chosen;
        std::optional<ImageFileKind> kind;
    } cases[] = {
        {"a.yuv", "", ImageFileKind::kYuv},
        {"a.YUV", "", ImageFileKind::kYuv},
        {"a.pgm", "", ImageFileKind::kPgm},
        {"a.PgM", "", ImageFileKind::kPgm},
        {"-", "", ImageFileKind::kYuv},
        {"-", "pgm", ImageFileKind::kPgm},
        {"/dev/null", "yuv", ImageFileKind::kYuv},
        {"a.pgm", "yuv", ImageFileKind::kYuv},  // the choice wins over the name
        {"a.png", "", std::nullopt},
        {"a.jpeg", "", std::nullopt},
        {"a", "", std::nullopt},
        {"/dev/null", "", std::nullopt},
        {"a.yuv", "PGM", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.chosen);
        std::string error;
        EXPECT_EQ(outputImageKind(c.path, c.chosen, error), c.kind);
        EXPECT_EQ(error.empty(), c.kind.has_value());
    }
    std::string error;
    outputImageKind("a.png", "", error);
    EXPECT_EQ(error,
              "cannot tell what to write to a.png: name it .yuv, .pgm (any case), or give "
              "--out-format");
    EXPECT_EQ(imageFileKindNames(), (std::vector<std::string>{"yuv", "pgm"}));
    EXPECT_EQ(pgmHeader(88, 320), "P5\n88 320\n255\n");
}

TEST(ToolFrame, ReadsExactlyOneFrame) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zevcam-frame-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern;
    std::ofstream(dir + "/six", std::ios::binary) << "abcdef";
    std::ofstream(dir + "/five", std::ios::binary) << "abcde";
    std::ofstream(dir + "/seven", std::ios::binary) << "abcdefg";

    std::string error;
    const std::optional<Frame> frame = readFrame(dir + "/six", {2, 2}, PixelFormat::kNv12, error);
    ASSERT_TRUE(frame.has_value()) << error;
    EXPECT_EQ(std::string(frame->bytes.begin(), frame->bytes.end()), "abcdef");
    EXPECT_EQ(frame->format, PixelFormat::kNv12);

    const struct {
        std::string path;
        std::string error;
    } failures[] = {
        {dir + "/five", dir + "/five holds 5 bytes, a packed 2x2 i420 frame has 6"},
        {dir + "/seven", dir + "/seven holds 7 bytes, a packed 2x2 i420 frame has 6"},
        {"/dev/zero", "/dev/zero holds more than 6 bytes, a packed 2x2 i420 frame has 6"},
        {dir, "cannot read " + dir + ": Is a directory"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(readFrame(c.path, {2, 2}, PixelFormat::kI420, error).has_value());
        EXPECT_EQ(error, c.error);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zevcam::tool
