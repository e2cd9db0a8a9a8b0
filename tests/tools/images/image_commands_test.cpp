// The image commands end to end: the built tool is run on fixtures made here, and what it writes
// is compared with the library called directly on the same frames.

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>

#include <gtest/gtest.h>

#if ZEVCAM_TOOL_EXIF
#include <libexif/exif-data.h>
#include <libexif/exif-entry.h>
#include <libexif/exif-utils.h>
#endif

#include <zevcam/watermark.h>

#include "support/log_capture.h"
#include "support/test_paths.h"
#include "tools/images/image_files.h"
#include <nlohmann/json.hpp>

extern char** environ;

namespace {

using zevcam::test::testPath;

using nlohmann::json;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::vector<uint8_t> bytesOf(const std::string& data) {
    return std::vector<uint8_t>(data.begin(), data.end());
}

// A scratch folder per test in the build folder, removed afterwards.
class ImageCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string folder =
            std::string(testPath("ZEVCAM_TEST_SCRATCH")) + "/image-commands-XXXXXX";
        ASSERT_NE(mkdtemp(folder.data()), nullptr) << folder;
        mDir = folder;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + mDir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    std::string path(const std::string& name) const { return mDir + "/" + name; }

    // Runs the tool with `args`, through the cross build's emulator when there is one (a bare
    // command name, looked up in PATH); files are named by path().
    Result run(const std::vector<std::string>& args) const {
        std::vector<std::string> argv;
        std::stringstream emulator(ZEVCAM_TOOL_EMULATOR);
        for (std::string part; std::getline(emulator, part, ';');) {
            if (!part.empty()) argv.push_back(part);
        }
        argv.push_back(testPath("ZEVCAM_TOOL"));
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        const std::string out = path(".stdout");
        const std::string err = path(".stderr");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = 0;
        Result result;
        if (posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = readFile(out);
        result.err = readFile(err);
        return result;
    }

    std::string mDir;
};

// A photo-like RGB picture: smooth colour gradients, so that the PNG round trip is within the
// rounding of the conversions and no channel clips.
std::vector<uint8_t> photo(int w, int h) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            rgb.push_back(static_cast<uint8_t>(40 + 150 * x / w));
            rgb.push_back(static_cast<uint8_t>(60 + 120 * y / h));
            rgb.push_back(static_cast<uint8_t>(170 - 100 * (x + y) / (w + h)));
        }
    }
    return rgb;
}

// Input pictures are made by the tool's own encoders; what the tool makes of them is checked
// against libpng and libyuv called directly.
std::string encodePngRgb(const std::vector<uint8_t>& pixels, int w, int h, bool alpha) {
    std::string error;
    const std::optional<std::string> png =
        zevcam::tool::encodePng(pixels.data(), w, h, alpha ? 4 : 3, error);
    EXPECT_TRUE(png) << error;
    return png.value_or("");
}

std::vector<uint8_t> decodePngRgb(const std::string& data, int& w, int& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, data.data(), data.size()));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    return rgb;
}

std::string encodeJpegRgb(const std::vector<uint8_t>& rgb, int w, int h) {
    std::string error;
    const std::optional<std::string> jpeg =
        zevcam::tool::encodeJpeg(zevcam::tool::RgbImage{w, h, rgb}, 90, error);
    EXPECT_TRUE(jpeg) << error;
    return jpeg.value_or("");
}

// A packed I420 frame and its host descriptor.
struct Frame {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> bytes;

    Frame(int width, int height) : w(width), h(height), bytes(size_t(width) * height * 3 / 2) {}
    uint8_t* y() { return bytes.data(); }
    uint8_t* u() { return bytes.data() + size_t(w) * h; }
    uint8_t* v() { return u() + size_t(w) * h / 4; }
    zevcam::ImageBuffer host() {
        zevcam::ImageBuffer d{};
        d.format = watermark::kFormatPlanar;
        d.width = w;
        d.height = h;
        d.strides[0] = w;
        d.strides[1] = d.strides[2] = w / 2;
        d.yuv[0] = y();
        d.yuv[1] = u();
        d.yuv[2] = v();
        return d;
    }
    watermark::ImageBuffer descriptor() {
        const zevcam::ImageBuffer h0 = host();
        watermark::ImageBuffer d{};
        for (int k = 0; k < 3; ++k) {
            d.yuv[k] = h0.yuv[k];
            d.strides[k] = h0.strides[k];
        }
        d.format = h0.format;
        d.width = w;
        d.height = h;
        return d;
    }
    std::vector<uint8_t> asNv21() {
        std::vector<uint8_t> out(bytes.size());
        libyuv::I420ToNV21(y(), w, u(), w / 2, v(), w / 2, out.data(), w,
                           out.data() + size_t(w) * h, w, w, h);
        return out;
    }
};

// The PNG decoded as the tool's --help says (BT.601, limited range), independently of the tool.
Frame frameFromPng(const std::string& png) {
    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = decodePngRgb(png, w, h);
    Frame f(w, h);
    libyuv::RAWToI420(rgb.data(), w * 3, f.y(), w, f.u(), w / 2, f.v(), w / 2, w, h);
    return f;
}

// The JPEG decoded by libyuv's decoder: its full-range (JFIF) planes.
Frame frameFromJpeg(const std::string& jpeg, int w, int h) {
    Frame f(w, h);
    EXPECT_EQ(libyuv::MJPGToI420(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), f.y(),
                                 w, f.u(), w / 2, f.v(), w / 2, w, h, w, h),
              0);
    return f;
}

constexpr int kW = 320;
constexpr int kH = 240;

// The stamped YUV the tool writes for a PNG or a JPEG is addWatermark's on the same decoded
// frame, in either format; and the PNG it writes decodes back to that frame within the rounding of
// the colour conversions.
TEST_F(ImageCommandsTest, StampedPicturesAreAddWatermarkOnTheDecodedFrame) {
    const std::vector<uint8_t> rgb = photo(kW, kH);
    writeFile(path("photo.png"), encodePngRgb(rgb, kW, kH, false));
    writeFile(path("photo.jpg"), encodeJpegRgb(rgb, kW, kH));
    struct Case {
        const char* input;
        bool full;  // JPEG: full range
    };
    for (const Case c : {Case{"photo.png", false}, Case{"photo.jpg", true}}) {
        SCOPED_TRACE(c.input);
        const std::string in = readFile(path(c.input));
        Frame expected = c.full ? frameFromJpeg(in, kW, kH) : frameFromPng(in);
        const std::vector<uint8_t> before = expected.bytes;
        const zevcam::ImageBuffer host = expected.host();
        addWatermark(&host);
        size_t changed = 0;
        for (size_t i = 0; i < size_t(kW) * kH; ++i) changed += before[i] != expected.bytes[i];
        ASSERT_GT(changed, 0u);

        Result r = run({"stamp", "--in", path(c.input), path("stamped.yuv")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(bytesOf(readFile(path("stamped.yuv"))), expected.bytes);
        // 320 x 240: the logo 64 high and trunc(88 x 64 / 320) = 17, made even, wide, inset 24.
        EXPECT_EQ(r.out, "320x240 i420: " + std::to_string(changed) +
                             " luma samples changed\nmark 0 varlo: 18x64 at 24,24\n");

        r = run({"stamp", "--in", path(c.input), "--format", "nv21", path("stamped.YUV")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(bytesOf(readFile(path("stamped.YUV"))), expected.asNv21());

        // PNG out, decoded back with the matrix of the frame's range.
        r = run({"stamp", "--in", path(c.input), path("stamped.png")});
        ASSERT_EQ(r.status, 0) << r.err;
        int w = 0, h = 0;
        const std::vector<uint8_t> back = decodePngRgb(readFile(path("stamped.png")), w, h);
        ASSERT_EQ(w, kW);
        ASSERT_EQ(h, kH);
        Frame decoded(w, h);
        if (c.full) {
            libyuv::RAWToJ420(back.data(), w * 3, decoded.y(), w, decoded.u(), w / 2, decoded.v(),
                              w / 2, w, h);
        } else {
            libyuv::RAWToI420(back.data(), w * 3, decoded.y(), w, decoded.u(), w / 2, decoded.v(),
                              w / 2, w, h);
        }
        // The PNG holds exactly libyuv's RGB of the stamped frame, in the frame's range ...
        std::vector<uint8_t> rgbOfFrame(size_t(w) * h * 3);
        (c.full ? libyuv::J420ToRAW : libyuv::I420ToRAW)(expected.y(), w, expected.u(), w / 2,
                                                         expected.v(), w / 2, rgbOfFrame.data(),
                                                         w * 3, w, h);
        EXPECT_EQ(back, rgbOfFrame);
        // ... which converts back to the frame within rounding wherever the frame's colours lie
        // inside the RGB cube. Where the mark's bright luma meets the photo's chroma they do not,
        // and RGB clips them: those samples (and the chroma of their 2 x 2 blocks) are left out.
        int worstLuma = 0;
        int worstChroma = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                if (before[i] != expected.bytes[i]) continue;
                worstLuma = std::max(worstLuma, std::abs(decoded.bytes[i] - expected.bytes[i]));
            }
        }
        for (int y = 0; y < h / 2; ++y) {
            for (int x = 0; x < w / 2; ++x) {
                const size_t top = size_t(2 * y) * w + 2 * x;
                if (before[top] != expected.bytes[top] ||
                    before[top + 1] != expected.bytes[top + 1] ||
                    before[top + w] != expected.bytes[top + w] ||
                    before[top + w + 1] != expected.bytes[top + w + 1]) {
                    continue;
                }
                const size_t k = size_t(y) * (w / 2) + x;
                worstChroma = std::max({worstChroma, std::abs(decoded.u()[k] - expected.u()[k]),
                                        std::abs(decoded.v()[k] - expected.v()[k])});
            }
        }
        EXPECT_LE(worstLuma, 1);
        EXPECT_LE(worstChroma, 2);
    }
}

// Rectangles as the compositor logs them while it stamps: calcWatermarkRect's corner and
// fusionWatermark's even size (or the unrounded one of an empty placement).
std::vector<std::array<int, 4>> loggedRects(const std::vector<zevcam::test::LogLine>& lines) {
    std::vector<std::array<int, 4>> rects;
    for (const zevcam::test::LogLine& line : lines) {
        int x0, y0, x1, y1, changed, w, h;
        if (std::sscanf(line.message.c_str(), "[calcWatermarkRect] diagonal start %d-%d end %d-%d",
                        &x0, &y0, &x1, &y1) == 4) {
            rects.push_back({x0, y0, x1 - x0, y1 - y0});
        } else if (std::sscanf(line.message.c_str(),
                               "[fusionWatermark] scale isSizeChanged: %d, size change to %dx%d",
                               &changed, &w, &h) == 3) {
            rects.back()[2] = w;
            rects.back()[3] = h;
        }
    }
    return rects;
}

// A mark's picture: an opaque 235 ring on a transparent ground, with one transparent pixel in
// the middle of each side of the ring, as RGBA.
std::vector<uint8_t> ringPicture(int w, int h) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool ring = (x == 1 || x == w - 2 || y == 1 || y == h - 2) && x > 0 && y > 0 &&
                              x < w - 1 && y < h - 1 && x != w / 2 && y != h / 2;
            rgba.insert(rgba.end(), {255, 255, 255, static_cast<uint8_t>(ring ? 255 : 0)});
        }
    }
    return rgba;
}

// A batch from a marks file -- a PNG mark in the bottom-right corner, and a raw one sized and
// placed by it -- stamps what fusionWatermarks stamps with the same records, and the rectangles
// the tool prints are those the compositor logs.
TEST_F(ImageCommandsTest, MarksBatchIsFusionWatermarksCalledDirectly) {
    writeFile(path("photo.png"), encodePngRgb(photo(kW, kH), kW, kH, false));
    writeFile(path("ring.png"), encodePngRgb(ringPicture(24, 16), 24, 16, true));
    Result r = run({"logo", "import", path("ring.png"), path("ring.yuv")});
    ASSERT_EQ(r.status, 0) << r.err;
    writeFile(path("marks.json"), R"({"marks": [
        {"picture": "ring.png", "label": "ring",
         "sizeAnchorSide": "longer", "sizeSide": "width", "sizeSideFactor": 0.25,
         "pivotX": "width", "pivotFactorX": 1, "pivotY": "height", "pivotFactorY": 1,
         "anchorPivotX": "width", "anchorPivotFactorX": 0.95,
         "anchorPivotY": "height", "anchorPivotFactorY": 0.95},
        {"picture": "ring.yuv", "pictureSize": "24x16", "label": "left of ring",
         "sizeAnchor": 1, "sizeAnchorSide": "height", "sizeSide": "height", "sizeSideFactor": 0.5,
         "pivotAnchor": 1, "pivotX": "width", "pivotFactorX": 1, "pivotY": "height",
         "pivotFactorY": 0.5, "anchorPivotX": 0, "anchorPivotY": "height",
         "anchorPivotFactorY": 0.5}
    ]})");
    r = run(
        {"stamp", "--in", path("photo.png"), "--marks", path("marks.json"), path("stamped.yuv")});
    ASSERT_EQ(r.status, 0) << r.err;

    std::string ring = readFile(path("ring.yuv"));
    ASSERT_EQ(ring.size(), 24u * 16 * 3 / 2);
    watermark::ImageBuffer picture{};
    picture.yuv[0] = reinterpret_cast<uint8_t*>(ring.data());
    picture.format = watermark::kFormatPlanar;
    picture.width = 24;
    picture.height = 16;
    picture.info(false);
    picture.data();
    Watermark marks[2] = {};
    marks[0].image = picture;
    std::strcpy(marks[0].label, "ring");
    marks[0].sizeAnchorSide = watermark::kSideLonger;
    marks[0].sizeSide = watermark::kSideWidth;
    marks[0].sizeSideFactor = 0.25f;
    marks[0].pivotX = watermark::kSideWidth;
    marks[0].pivotFactorX = 1.0f;
    marks[0].pivotY = watermark::kSideHeight;
    marks[0].pivotFactorY = 1.0f;
    marks[0].anchorPivotX = watermark::kSideWidth;
    marks[0].anchorPivotFactorX = 0.95f;
    marks[0].anchorPivotY = watermark::kSideHeight;
    marks[0].anchorPivotFactorY = 0.95f;
    marks[1].image = picture;
    std::strcpy(marks[1].label, "left of ring");
    marks[1].sizeAnchor = 1;
    marks[1].sizeAnchorSide = watermark::kSideHeight;
    marks[1].sizeSide = watermark::kSideHeight;
    marks[1].sizeSideFactor = 0.5f;
    marks[1].pivotAnchor = 1;
    marks[1].pivotX = watermark::kSideWidth;
    marks[1].pivotFactorX = 1.0f;
    marks[1].pivotY = watermark::kSideHeight;
    marks[1].pivotFactorY = 0.5f;
    marks[1].anchorPivotX = 0;
    marks[1].anchorPivotFactorX = 1.0f;
    marks[1].anchorPivotY = watermark::kSideHeight;
    marks[1].anchorPivotFactorY = 0.5f;

    Frame expected = frameFromPng(readFile(path("photo.png")));
    watermark::ImageBuffer frame = expected.descriptor();
    std::vector<std::array<int, 4>> rects;
    {
        zevcam::test::LogCapture capture;
        fusionWatermarks(&frame, marks, 2);
        rects = loggedRects(capture.lines("Watermark"));
    }
    EXPECT_EQ(bytesOf(readFile(path("stamped.yuv"))), expected.bytes);
    ASSERT_EQ(rects.size(), 2u);
    std::string lines;
    const char* labels[] = {"ring", "left of ring"};
    for (int i = 0; i < 2; ++i) {
        lines += "mark " + std::to_string(i) + " " + labels[i] + ": " +
                 std::to_string(rects[i][2]) + "x" + std::to_string(rects[i][3]) + " at " +
                 std::to_string(rects[i][0]) + "," + std::to_string(rects[i][1]) + "\n";
    }
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), lines);
    // Mark 1's right edge is mark 0's left edge.
    EXPECT_EQ(rects[1][0] + rects[1][2], rects[0][0]);
}

// A colour picture: an orange disc with a soft edge (alpha falling from 255 to 0 over three
// pixels) and a white bar across it, on a transparent ground, as RGBA.
std::vector<uint8_t> discPicture(int w, int h) {
    std::vector<uint8_t> rgba;
    const double cx = (w - 1) / 2.0;
    const double cy = (h - 1) / 2.0;
    const double radius = std::min(w, h) / 2.0 - 1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            const double a = std::clamp((radius - d) / 3.0, 0.0, 1.0);
            const bool bar = std::abs(y - cy) < h / 8.0;
            rgba.insert(
                rgba.end(),
                {static_cast<uint8_t>(bar ? 255 : 240), static_cast<uint8_t>(bar ? 255 : 140),
                 static_cast<uint8_t>(bar ? 255 : 20), static_cast<uint8_t>(std::lround(a * 255))});
        }
    }
    return rgba;
}

// The placement fields of the marks files below: the disc's longer side a quarter of the frame's
// longer side, its bottom-right corner at 95 % of the frame; the second mark half its height, to
// its left.
void placeDisc(Watermark& wm) {
    wm.sizeAnchorSide = watermark::kSideLonger;
    wm.sizeSide = watermark::kSideWidth;
    wm.sizeSideFactor = 0.25f;
    wm.pivotX = watermark::kSideWidth;
    wm.pivotFactorX = 1.0f;
    wm.pivotY = watermark::kSideHeight;
    wm.pivotFactorY = 1.0f;
    wm.anchorPivotX = watermark::kSideWidth;
    wm.anchorPivotFactorX = 0.95f;
    wm.anchorPivotY = watermark::kSideHeight;
    wm.anchorPivotFactorY = 0.95f;
}
void placeLeftOf(Watermark& wm) {
    wm.sizeAnchor = 1;
    wm.sizeAnchorSide = watermark::kSideHeight;
    wm.sizeSide = watermark::kSideHeight;
    wm.sizeSideFactor = 0.5f;
    wm.pivotAnchor = 1;
    wm.pivotX = watermark::kSideWidth;
    wm.pivotFactorX = 1.0f;
    wm.pivotY = watermark::kSideHeight;
    wm.pivotFactorY = 0.5f;
    wm.anchorPivotX = 0;
    wm.anchorPivotFactorX = 1.0f;
    wm.anchorPivotY = watermark::kSideHeight;
    wm.anchorPivotFactorY = 0.5f;
}
constexpr char kDiscFields[] =
    R"("sizeAnchorSide": "longer", "sizeSide": "width", "sizeSideFactor": 0.25,
       "pivotX": "width", "pivotFactorX": 1, "pivotY": "height", "pivotFactorY": 1,
       "anchorPivotX": "width", "anchorPivotFactorX": 0.95,
       "anchorPivotY": "height", "anchorPivotFactorY": 0.95)";
constexpr char kLeftOfFields[] =
    R"("sizeAnchor": 1, "sizeAnchorSide": "height", "sizeSide": "height", "sizeSideFactor": 0.5,
       "pivotAnchor": 1, "pivotX": "width", "pivotFactorX": 1, "pivotY": "height",
       "pivotFactorY": 0.5, "anchorPivotX": 0, "anchorPivotY": "height",
       "anchorPivotFactorY": 0.5)";

// The descriptor of a packed frame of `format`.
watermark::ImageBuffer packedDescriptor(std::vector<uint8_t>& bytes, int w, int h, int32_t format) {
    watermark::ImageBuffer d{};
    d.yuv[0] = bytes.data();
    d.format = format;
    d.width = w;
    d.height = h;
    d.info(false);
    d.data();
    return d;
}

// A batch of colour marks from a marks file stamps what PreparedColourMarks stamps with the same
// records and pictures, in the frame's format, range (given for a raw frame) and --matrix, and
// the report counts the luma and chroma samples that changed.
TEST_F(ImageCommandsTest, ColourMarksArePreparedColourMarksCalledDirectly) {
    // Odd sides: a colour mark's picture is described padded to even, as a keyed one is, with a
    // transparent column on the right and a row at the bottom.
    constexpr int kPw = 41;
    constexpr int kPh = 27;
    const std::vector<uint8_t> odd = discPicture(kPw, kPh);
    writeFile(path("disc.png"), encodePngRgb(odd, kPw, kPh, true));
    constexpr int kEw = kPw + 1;
    constexpr int kEh = kPh + 1;
    std::vector<uint8_t> disc(size_t{kEw} * kEh * 4, 0);
    for (int y = 0; y < kPh; ++y) {
        std::copy_n(&odd[size_t(y) * kPw * 4], kPw * 4, &disc[size_t(y) * kEw * 4]);
    }
    writeFile(path("marks.json"), std::string(R"({"marks": [
        {"picture": "disc.png", "label": "disc", "colour": true, )") +
                                      kDiscFields + R"(},
        {"picture": "disc.png", "label": "small", "colour": true, )" +
                                      kLeftOfFields + "}]}");
    Watermark marks[2] = {};
    for (Watermark& wm : marks) {
        wm.image.format = watermark::kFormatPlanar;
        wm.image.width = kEw;
        wm.image.height = kEh;
    }
    placeDisc(marks[0]);
    placeLeftOf(marks[1]);
    const watermark::RgbaPicture pictures[2] = {{disc.data(), kEw, kEh, kEw * 4},
                                                {disc.data(), kEw, kEh, kEw * 4}};
    Frame input = frameFromPng(encodePngRgb(photo(kW, kH), kW, kH, false));
    writeFile(path("frame.yuv"), std::string(input.bytes.begin(), input.bytes.end()));

    struct Case {
        const char* format;
        int32_t code;
        const char* range;
        const char* matrix;
    };
    const Case cases[] = {
        {"i420", watermark::kFormatPlanar, "limited", "bt601"},
        {"nv12", watermark::kFormatSemiPlanarUV, "full", "bt709"},
        {"nv21", watermark::kFormatSemiPlanarVU, "limited", "bt709"},
        {"i420", watermark::kFormatPlanar, "full", "bt601"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.range + " " + c.matrix);
        const Result r = run({"stamp", "--size", "320x240", "--in", path("frame.yuv"), "--format",
                              c.format, "--range", c.range, "--matrix", c.matrix, "--marks",
                              path("marks.json"), path("stamped.yuv")});
        ASSERT_EQ(r.status, 0) << r.err;
        // A raw frame is read in --format: the same bytes, laid out as it says.
        std::vector<uint8_t> expected = input.bytes;
        const std::vector<uint8_t> before = expected;
        const watermark::ImageBuffer geometry = packedDescriptor(expected, kW, kH, c.code);
        const watermark::PreparedColourMarks prepared(
            geometry,
            std::string(c.matrix) == "bt709" ? watermark::ColourMatrix::kBt709
                                             : watermark::ColourMatrix::kBt601,
            std::string(c.range) == "full" ? watermark::ColourRange::kFull
                                           : watermark::ColourRange::kLimited,
            marks, pictures, 2);
        watermark::ImageBuffer frame = geometry;
        ASSERT_TRUE(prepared.stamp(&frame));
        EXPECT_EQ(bytesOf(readFile(path("stamped.yuv"))), expected);
        size_t luma = 0;
        size_t chroma = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            (i < size_t(kW) * kH ? luma : chroma) += before[i] != expected[i];
        }
        ASSERT_GT(chroma, 0u);
        // 320 x 240: the disc (42 x 28 padded) 80 wide, trunc(28 x 80 / 42) = 53 high, its corner
        // at 304 - 80, 228 - 53, its rectangle made even; the small one half the disc's 54, 27
        // high, trunc(42 x 27 / 28) = 40 wide, its right edge on the disc's left edge.
        EXPECT_EQ(r.out, std::string("320x240 ") + c.format + ": " + std::to_string(luma) +
                             " luma and " + std::to_string(chroma) +
                             " chroma samples changed\n"
                             "mark 0 disc: 80x54 at 224,175, in colour\n"
                             "mark 1 small: 40x28 at 184,189, in colour\n");
    }
}

// A colour picture placed at its size rounded up to even is stamped pixel for pixel, never
// resampled: a 3 x 3 checkerboard of opaque black and white lands as black and white luma, each
// sample its own pixel's, and its transparent padding column and row leave the frame's grey.
// (Stretched to 4 x 4, its samples would be blends of grey.)
TEST_F(ImageCommandsTest, ColourPicturesAtTheirRoundedSizeAreStampedPixelForPixel) {
    std::vector<uint8_t> board;
    for (int i = 0; i < 9; ++i) {
        const uint8_t v = i % 2 == 0 ? 255 : 0;
        board.insert(board.end(), {v, v, v, 255});
    }
    writeFile(path("board.png"), encodePngRgb(board, 3, 3, true));
    writeFile(path("marks.json"), R"({"marks": [{"picture": "board.png", "colour": true,
        "anchorPivotX": 4, "anchorPivotY": 2}]})");
    const Result r = run({"stamp", "--size", "12x8", "--marks", path("marks.json"), "--out-format",
                          "pgm", path("out.pgm")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "12x8 i420: 9 luma and 0 chroma samples changed\n"
              "mark 0: 4x4 at 4,2, in colour\n");
    const std::string pgm = readFile(path("out.pgm"));
    const std::string header = "P5\n12 8\n255\n";
    ASSERT_EQ(pgm.substr(0, header.size()), header);
    const std::string luma = pgm.substr(header.size());
    ASSERT_EQ(luma.size(), 96u);
    std::string expected(96, '\x80');
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            expected[size_t(2 + y) * 12 + size_t(4 + x)] = (y * 3 + x) % 2 == 0 ? '\xEB' : '\x10';
        }
    }
    EXPECT_EQ(luma, expected);
}

// The PSNR of a sum of squared differences over `samples` samples, as compare defines it.
double psnrOf(uint64_t squaredError, uint64_t samples) {
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(samples) /
                             static_cast<double>(squaredError));
}

// compare's figures are the definitions' own, computed here from the samples: PSNR per plane over
// two raw frames (and over RGB for two pictures), the largest difference and where it is, and the
// rectangle of pixels every difference covers (a chroma sample covers 2 x 2 of them).
TEST_F(ImageCommandsTest, CompareReportsThePsnrOfItsInputs) {
    constexpr int kFw = 16;
    constexpr int kFh = 8;
    std::vector<uint8_t> a(size_t{kFw} * kFh * 3 / 2);
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>((i * 37 + 11) % 251);
    std::vector<uint8_t> b = a;
    b[3 * kFw + 5] += 9;                    // luma (5, 3)
    b[1 * kFw + 12] -= 4;                   // luma (12, 1)
    b[kFw * kFh + 2 * (kFw / 2) + 6] += 2;  // U (6, 2): pixels 12..13, 4..5
    writeFile(path("a.yuv"), std::string(a.begin(), a.end()));
    writeFile(path("b.yuv"), std::string(b.begin(), b.end()));
    Result r = run({"compare", "--size", "16x8", path("a.yuv"), path("b.yuv"), "--json"});
    ASSERT_EQ(r.status, 1) << r.err;
    json out = json::parse(r.out);
    const size_t luma = size_t{kFw} * kFh;
    const size_t chroma = luma / 4;
    auto sse = [&](size_t from, size_t count) {
        uint64_t sum = 0;
        for (size_t i = from; i < from + count; ++i) {
            const int d = int{a[i]} - int{b[i]};
            sum += static_cast<uint64_t>(d * d);
        }
        return sum;
    };
    EXPECT_NEAR(out["planes"]["y"]["psnr"].get<double>(), psnrOf(sse(0, luma), luma), 1e-9);
    EXPECT_NEAR(out["planes"]["u"]["psnr"].get<double>(), psnrOf(sse(luma, chroma), chroma), 1e-9);
    EXPECT_TRUE(out["planes"]["v"]["psnr"].is_null());
    EXPECT_EQ(out["largest"], 9);
    EXPECT_EQ(out["at"], json({{"plane", "y"}, {"frame", 0}, {"x", 5}, {"y", 3}}));
    EXPECT_EQ(out["rectangle"], json({{"x", 5}, {"y", 1}, {"width", 9}, {"height", 5}}));

    // Two pictures: RGB as well, over the three channels.
    std::vector<uint8_t> rgbA(size_t{kFw} * kFh * 3);
    for (size_t i = 0; i < rgbA.size(); ++i) rgbA[i] = static_cast<uint8_t>((i * 53 + 7) % 256);
    std::vector<uint8_t> rgbB = rgbA;
    rgbB[(2 * kFw + 3) * 3 + 1] ^= 0x40;
    writeFile(path("a.png"), encodePngRgb(rgbA, kFw, kFh, false));
    writeFile(path("b.png"), encodePngRgb(rgbB, kFw, kFh, false));
    r = run({"compare", path("a.png"), path("b.png"), "--json"});
    ASSERT_EQ(r.status, 1) << r.err;
    out = json::parse(r.out);
    uint64_t rgbError = 0;
    for (size_t i = 0; i < rgbA.size(); ++i) {
        const int d = int{rgbA[i]} - int{rgbB[i]};
        rgbError += static_cast<uint64_t>(d * d);
    }
    EXPECT_NEAR(out["planes"]["rgb"]["psnr"].get<double>(), psnrOf(rgbError, rgbA.size()), 1e-9);
    EXPECT_EQ(out["planes"]["rgb"]["largest"], 0x40);
}

// A batch of both kinds is stamped in batch order: the colour disc, then the keyed ring placed to
// its left by the disc's rectangle, over it where they meet. That is PreparedColourMarks for the
// disc, then fusionWatermarks for the whole batch with the disc's record planeless.
TEST_F(ImageCommandsTest, MixedBatchStampsEachKindInBatchOrder) {
    constexpr int kPw = 40;
    constexpr int kPh = 28;
    const std::vector<uint8_t> disc = discPicture(kPw, kPh);
    writeFile(path("disc.png"), encodePngRgb(disc, kPw, kPh, true));
    writeFile(path("ring.png"), encodePngRgb(ringPicture(24, 16), 24, 16, true));
    ASSERT_EQ(run({"logo", "import", path("ring.png"), path("ring.yuv")}).status, 0);
    writeFile(path("marks.json"), std::string(R"({"marks": [
        {"picture": "disc.png", "label": "disc", "colour": true, )") +
                                      kDiscFields + R"(},
        {"picture": "ring.yuv", "pictureSize": "24x16", "label": "ring", )" +
                                      kLeftOfFields + "}]}");
    const Result r = run(
        {"stamp", "--in", path("photo.png"), "--marks", path("marks.json"), path("stamped.yuv")});
    writeFile(path("photo.png"), encodePngRgb(photo(kW, kH), kW, kH, false));
    const Result r2 = run(
        {"stamp", "--in", path("photo.png"), "--marks", path("marks.json"), path("stamped.yuv")});
    ASSERT_NE(r.status, 0);  // no photo yet
    ASSERT_EQ(r2.status, 0) << r2.err;

    std::string ring = readFile(path("ring.yuv"));
    Watermark marks[2] = {};
    marks[0].image.format = watermark::kFormatPlanar;
    marks[0].image.width = kPw;
    marks[0].image.height = kPh;
    placeDisc(marks[0]);
    marks[1].image.yuv[0] = reinterpret_cast<uint8_t*>(ring.data());
    marks[1].image.format = watermark::kFormatPlanar;
    marks[1].image.width = 24;
    marks[1].image.height = 16;
    marks[1].image.info(false);
    marks[1].image.data();
    placeLeftOf(marks[1]);
    const watermark::RgbaPicture picture{disc.data(), kPw, kPh, kPw * 4};

    Frame expected = frameFromPng(readFile(path("photo.png")));
    watermark::ImageBuffer frame = expected.descriptor();
    const watermark::PreparedColourMarks colour(frame, watermark::ColourMatrix::kBt601,
                                                watermark::ColourRange::kLimited, marks, &picture,
                                                1);
    ASSERT_TRUE(colour.stamp(&frame));
    const std::vector<uint8_t> discOnly = expected.bytes;
    fusionWatermarks(&frame, marks, 2);
    ASSERT_NE(discOnly, expected.bytes);
    EXPECT_EQ(bytesOf(readFile(path("stamped.yuv"))), expected.bytes);
    EXPECT_NE(r2.out.find("mark 0 disc: 80x56 at 224,172, in colour\n"), std::string::npos)
        << r2.out;
    EXPECT_NE(r2.out.find("mark 1 ring: 42x28 at 182,186\n"), std::string::npos) << r2.out;
}

// With --matrix bt709 a PNG is converted to the frame with BT.709 and the stamped frame back to a
// PNG with BT.709: away from the logo the picture comes back within the rounding of the two
// conversions, and the frame's samples are BT.709's.
TEST_F(ImageCommandsTest, Bt709PicturesGoThroughTheSameMatrixBothWays) {
    const std::vector<uint8_t> rgb = photo(kW, kH);
    writeFile(path("photo.png"), encodePngRgb(rgb, kW, kH, false));
    Result r = run({"stamp", "--in", path("photo.png"), "--matrix", "bt709", path("out.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0;
    const std::vector<uint8_t> back = decodePngRgb(readFile(path("out.png")), w, h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    // Within what libyuv's own conversions keep: where its vectors take the blue coefficient in
    // 8 signed bits (x86) it is capped at 2.0 instead of 2.018 (BT.601) or 2.112 (BT.709), so its
    // BT.601 PNG round trip is off by up to 4 and its BT.709 one by up to 7. Reading the BT.709
    // frame with BT.601 instead is off by 19.
    int worst = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (x < 60 && y < 100) continue;  // the logo: 18 x 64 at 24, 24
            for (int k = 0; k < 3; ++k) {
                const size_t i = (size_t(y) * w + x) * 3 + k;
                worst = std::max(worst, std::abs(back[i] - rgb[i]));
            }
        }
    }
    EXPECT_LE(worst, 7);

    // The frame's samples are BT.709's.
    r = run({"stamp", "--in", path("photo.png"), "--matrix", "bt709", path("out.yuv")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string yuv = readFile(path("out.yuv"));
    ASSERT_EQ(yuv.size(), size_t(kW) * kH * 3 / 2);
    // The bottom-right pixel's luma, BT.709 limited range, from its RGB.
    const size_t last = (size_t(kH - 1) * kW + kW - 1) * 3;
    const double luma =
        16 + 219.0 / 255 * (0.2126 * rgb[last] + 0.7152 * rgb[last + 1] + 0.0722 * rgb[last + 2]);
    EXPECT_EQ(static_cast<uint8_t>(yuv[size_t(kH - 1) * kW + kW - 1]), std::lround(luma));
}

// plan's table is what the compositor logs when it stamps each default frame, and the strip of
// 960 x 120 is flagged: the logo reaches below it, so the exit status is 1.
TEST_F(ImageCommandsTest, PlanTableIsThePlacementTheCompositorLogs) {
    const Result r = run({"plan", "--json", "--sheet", path("sheet.png")});
    ASSERT_EQ(r.status, 1) << r.err;
    const json plan = json::parse(r.out);
    ASSERT_EQ(plan["frames"].size(), 6u);
    EXPECT_EQ(plan["all_inside"], false);
    for (const json& f : plan["frames"]) {
        const int w = f["width"];
        const int h = f["height"];
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Frame frame(w, h);
        const zevcam::ImageBuffer host = frame.host();
        std::vector<std::array<int, 4>> rects;
        {
            zevcam::test::LogCapture capture;
            addWatermark(&host);
            rects = loggedRects(capture.lines("Watermark"));
        }
        ASSERT_EQ(rects.size(), 1u);
        ASSERT_EQ(f["marks"].size(), 1u);
        const json& m = f["marks"][0];
        EXPECT_EQ(m["label"], "varlo");
        EXPECT_EQ((std::array<int, 4>{m["x"], m["y"], m["width"], m["height"]}), rects[0]);
        const bool strip = w == 960 && h == 120;
        EXPECT_EQ(m["flags"], strip ? json::array({"clipped"}) : json::array());
    }
    EXPECT_EQ(readFile(path("sheet.png")).substr(1, 3), "PNG");
}

// logo import on a picture whose opaque pixels fall on the transparent luma values: black (16)
// and the grey of luma 128 are moved up by one and reported where; transparent pixels become 16;
// the odd width is padded with a transparent column.
TEST_F(ImageCommandsTest, LogoImportMovesOpaqueSamplesOffTheKeyValues) {
    // Which grey gives limited-range luma 128: found with the conversion itself.
    int grey = -1;
    for (int g = 0; g < 256 && grey < 0; ++g) {
        const std::vector<uint8_t> px(4 * 3, static_cast<uint8_t>(g));
        uint8_t y[4], u, v;
        libyuv::RAWToI420(px.data(), 6, y, 2, &u, 1, &v, 1, 2, 2);
        if (y[0] == 128) grey = g;
    }
    ASSERT_GE(grey, 0);
    const auto g = static_cast<uint8_t>(grey);
    // 3 x 2: black, grey, white over transparent, black, translucent white (alpha 100).
    const std::vector<uint8_t> rgba = {0,   0,   0,   255, g, g, g, 255, 255, 255, 255, 255,
                                       255, 255, 255, 0,   0, 0, 0, 255, 255, 255, 255, 100};
    writeFile(path("designer.png"), encodePngRgb(rgba, 3, 2, true));
    Result r = run({"logo", "import", path("designer.png"), path("logo.yuv")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string logo = readFile(path("logo.yuv"));
    ASSERT_EQ(logo.size(), 4u * 2 * 3 / 2);
    EXPECT_EQ(bytesOf(logo.substr(0, 8)), (std::vector<uint8_t>{17, 129, 235, 16, 16, 17, 16, 16}));
    EXPECT_EQ(r.out,
              path("designer.png") +
                  ": 3x2, 4 opaque pixels (alpha 128 or more)\n"
                  "padded to 4x2 with a transparent column on the right: 4:2:0 needs even "
                  "sides\n"
                  "moved 3 opaque samples up by one off a transparent luma value (0 from 0, 2 "
                  "from 16, 1 from 128)\n"
                  "  at 0,0: 16 -> 17\n"
                  "  at 1,0: 128 -> 129\n"
                  "  at 1,1: 16 -> 17\n"
                  "wrote " +
                  path("logo.yuv") + ": 4x2 i420, key-coded (transparent luma 16)\n");

    // A lower threshold takes the translucent white as opaque.
    r = run(
        {"logo", "import", "--threshold", "100", "--json", path("designer.png"), path("logo.yuv")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["opaque_pixels"], 5);
    EXPECT_EQ(static_cast<uint8_t>(readFile(path("logo.yuv"))[6]), 235);

    // logo check: the opaque part reaches the left, top and bottom edges of this picture.
    r = run({"logo", "check", path("logo.yuv"), "--size", "4x2"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, path("logo.yuv") +
                         ": 4x2 i420, 3 of 8 luma samples transparent (37.5%)\n"
                         "opaque part: 3x2 at 0,0\n"
                         "touches the left, top, bottom edges: a mark is cut off there, leave a "
                         "transparent border\n");
}

// Every frame of a Y4M stream is stamped as addWatermark stamps it, and the stream written keeps
// the frame rate and says its range.
TEST_F(ImageCommandsTest, Y4mStreamsAreStampedFrameByFrame) {
    constexpr int kFrames = 3;
    std::string stream = "YUV4MPEG2 W160 H120 F25:1 Ip A1:1 C420jpeg\n";
    std::vector<Frame> expected;
    for (int i = 0; i < kFrames; ++i) {
        Frame f(160, 120);
        for (size_t k = 0; k < f.bytes.size(); ++k)
            f.bytes[k] = static_cast<uint8_t>(k * 7 + i * 40);
        stream += "FRAME\n" + std::string(f.bytes.begin(), f.bytes.end());
        const zevcam::ImageBuffer host = f.host();
        addWatermark(&host);
        expected.push_back(f);
    }
    writeFile(path("clip.y4m"), stream);
    Result r = run({"stamp", "--in", path("clip.y4m"), path("stamped.y4m")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find(':')), "160x120 i420, 3 frames");
    std::string want = "YUV4MPEG2 W160 H120 F25:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n";
    for (Frame& f : expected) want += "FRAME\n" + std::string(f.bytes.begin(), f.bytes.end());
    EXPECT_EQ(readFile(path("stamped.y4m")), want);

    // A picture holds one frame: refused, and nothing is left behind.
    r = run({"stamp", "--in", path("clip.y4m"), path("stamped.png")});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "zevcam: " + path("clip.y4m") +
                         ": a png file holds one frame, and the stream has more: write .y4m or "
                         ".yuv\n");
    EXPECT_NE(access(path("stamped.png").c_str(), F_OK), 0);
}

// A marks batch on a stream -- a ring in the bottom-right corner and a half-size copy sized and
// placed by it -- gives on every frame what fusionWatermarks gives on that frame, in each format
// the frames are stamped in; the batch is placed and scaled once for the stream (its lines are
// logged once, not once per frame), and the count of changed samples covers every frame.
// A Y4M stream piped through `stamp --in - -` comes out frame by frame: the first stamped frame
// is on standard output before the second is written to standard input, and each is what
// addWatermark makes of it.
TEST_F(ImageCommandsTest, Y4mStreamsArePipedThroughFrameByFrame) {
    constexpr int kWidth = 640;
    constexpr int kHeight = 480;
    constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 3 / 2;
    int in[2];
    int out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Through the cross build's emulator when there is one, as run() does.
    std::vector<std::string> args;
    std::stringstream emulator(ZEVCAM_TOOL_EMULATOR);
    for (std::string part; std::getline(emulator, part, ';');) {
        if (!part.empty()) args.push_back(part);
    }
    for (const char* word : {testPath("ZEVCAM_TOOL"), "stamp", "--in", "-", "-"})
        args.emplace_back(word);
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);

    auto writeAll = [](int fd, const std::string& data) {
        for (size_t done = 0; done < data.size();) {
            const ssize_t n = write(fd, data.data() + done, data.size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    };
    // Reads exactly `count` bytes, failing after ten seconds without any.
    auto readExactly = [](int fd, size_t count) {
        std::string data;
        while (data.size() < count) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) break;
            char chunk[65536];
            const ssize_t n = read(fd, chunk, std::min(sizeof(chunk), count - data.size()));
            if (n <= 0) break;
            data.append(chunk, static_cast<size_t>(n));
        }
        return data;
    };
    // Two frames of different flat luma.
    std::vector<std::string> frames;
    for (uint8_t luma : {60, 90}) {
        std::string frame(kFrameBytes, '\x80');
        std::memset(frame.data(), luma, size_t{kWidth} * kHeight);
        frames.push_back(frame);
    }
    const std::string header = "YUV4MPEG2 W640 H480 F25:1 Ip A1:1 C420jpeg\n";
    const std::string outHeader =
        "YUV4MPEG2 W640 H480 F25:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n";
    ASSERT_TRUE(writeAll(in[1], header + "FRAME\n" + frames[0]));
    // The first frame comes back while standard input is still open and holds no second frame.
    const std::string first = readExactly(out[0], outHeader.size() + 6 + kFrameBytes);
    ASSERT_EQ(first.size(), outHeader.size() + 6 + kFrameBytes);
    ASSERT_TRUE(writeAll(in[1], "FRAME\n" + frames[1]));
    close(in[1]);
    const std::string second = readExactly(out[0], 6 + kFrameBytes);
    EXPECT_EQ(readExactly(out[0], 1), "");
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(first.substr(0, outHeader.size()), outHeader);
    const std::string got[2] = {first.substr(outHeader.size()), second};
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        std::vector<uint8_t> expected(frames[k].begin(), frames[k].end());
        zevcam::ImageBuffer host{};
        host.format = watermark::kFormatPlanar;
        host.width = kWidth;
        host.height = kHeight;
        host.strides[0] = kWidth;
        host.strides[1] = host.strides[2] = kWidth / 2;
        host.yuv[0] = expected.data();
        host.yuv[1] = expected.data() + size_t{kWidth} * kHeight;
        host.yuv[2] = host.yuv[1] + size_t{kWidth} * kHeight / 4;
        addWatermark(&host);
        ASSERT_EQ(got[k].substr(0, 6), "FRAME\n");
        EXPECT_TRUE(got[k].compare(6, std::string::npos,
                                   std::string(expected.begin(), expected.end())) == 0);
    }
}

TEST_F(ImageCommandsTest, Y4mStreamWithMarksIsFusionWatermarksOnEveryFrame) {
    constexpr int kFrames = 4;
    constexpr int kW0 = 160;
    constexpr int kH0 = 120;
    // 24 x 16 I420: a ring of 235 two samples wide and a 60 core, on a transparent 16 ground.
    constexpr int kPw = 24;
    constexpr int kPh = 16;
    std::string ring(kPw * kPh * 3 / 2, static_cast<char>(128));
    for (int y = 0; y < kPh; ++y) {
        for (int x = 0; x < kPw; ++x) {
            const bool border = x < 2 || y < 2 || x >= kPw - 2 || y >= kPh - 2;
            const bool core = x >= 8 && x < 16 && y >= 6 && y < 10;
            ring[y * kPw + x] = static_cast<char>(border ? 235 : core ? 60 : 16);
        }
    }
    writeFile(path("ring.yuv"), ring);
    writeFile(path("marks.json"), R"({"marks": [
        {"picture": "ring.yuv", "pictureSize": "24x16", "label": "ring",
         "sizeAnchorSide": "longer", "sizeSide": "width", "sizeSideFactor": 0.3,
         "pivotX": "width", "pivotFactorX": 1, "pivotY": "height", "pivotFactorY": 1,
         "anchorPivotX": "width", "anchorPivotFactorX": 0.95,
         "anchorPivotY": "height", "anchorPivotFactorY": 0.95},
        {"picture": "ring.yuv", "pictureSize": "24x16", "label": "left of ring",
         "sizeAnchor": 1, "sizeAnchorSide": "height", "sizeSide": "height", "sizeSideFactor": 0.5,
         "pivotAnchor": 1, "pivotX": "width", "pivotFactorX": 1, "pivotY": "height",
         "pivotFactorY": 0.5, "anchorPivotX": 0, "anchorPivotY": "height",
         "anchorPivotFactorY": 0.5}
    ]})");

    watermark::ImageBuffer picture{};
    picture.yuv[0] = reinterpret_cast<uint8_t*>(ring.data());
    picture.format = watermark::kFormatPlanar;
    picture.width = kPw;
    picture.height = kPh;
    picture.info(false);
    picture.data();
    Watermark marks[2] = {};
    marks[0].image = picture;
    std::strcpy(marks[0].label, "ring");
    marks[0].sizeAnchorSide = watermark::kSideLonger;
    marks[0].sizeSide = watermark::kSideWidth;
    marks[0].sizeSideFactor = 0.3f;
    marks[0].pivotX = watermark::kSideWidth;
    marks[0].pivotFactorX = 1.0f;
    marks[0].pivotY = watermark::kSideHeight;
    marks[0].pivotFactorY = 1.0f;
    marks[0].anchorPivotX = watermark::kSideWidth;
    marks[0].anchorPivotFactorX = 0.95f;
    marks[0].anchorPivotY = watermark::kSideHeight;
    marks[0].anchorPivotFactorY = 0.95f;
    marks[1].image = picture;
    std::strcpy(marks[1].label, "left of ring");
    marks[1].sizeAnchor = 1;
    marks[1].sizeAnchorSide = watermark::kSideHeight;
    marks[1].sizeSide = watermark::kSideHeight;
    marks[1].sizeSideFactor = 0.5f;
    marks[1].pivotAnchor = 1;
    marks[1].pivotX = watermark::kSideWidth;
    marks[1].pivotFactorX = 1.0f;
    marks[1].pivotY = watermark::kSideHeight;
    marks[1].pivotFactorY = 0.5f;
    marks[1].anchorPivotX = 0;
    marks[1].anchorPivotFactorX = 1.0f;
    marks[1].anchorPivotY = watermark::kSideHeight;
    marks[1].anchorPivotFactorY = 0.5f;

    // Frames that differ from one another, so that a frame stamped with another's samples shows.
    std::string stream = "YUV4MPEG2 W160 H120 F30000:1001 It A1:1 C420jpeg\n";
    std::vector<Frame> expected;
    size_t changed = 0;
    // The lines of one frame's batch that name each mark's anchor and scale (not its addresses);
    // the report's own placement, from the plan, logs neither.
    const auto batchLine = [](const std::string& message) {
        return message.rfind("[fusionWatermarks] fusion[", 0) == 0 ||
               message.rfind("[fusionWatermark] scale ", 0) == 0;
    };
    std::vector<std::string> batch;
    for (int i = 0; i < kFrames; ++i) {
        Frame f(kW0, kH0);
        for (size_t k = 0; k < f.bytes.size(); ++k)
            f.bytes[k] = static_cast<uint8_t>(k * 13 + i * 61);
        stream += "FRAME\n" + std::string(f.bytes.begin(), f.bytes.end());
        const std::vector<uint8_t> before = f.bytes;
        watermark::ImageBuffer d = f.descriptor();
        {
            zevcam::test::LogCapture capture;
            fusionWatermarks(&d, marks, 2);
            if (i == 0) {
                for (const zevcam::test::LogLine& line : capture.lines("Watermark")) {
                    if (batchLine(line.message)) batch.push_back("D/Watermark: " + line.message);
                }
            }
        }
        for (size_t k = 0; k < size_t(kW0) * kH0; ++k) changed += before[k] != f.bytes[k];
        expected.push_back(f);
    }
    ASSERT_EQ(batch.size(), 4u);
    ASSERT_GT(changed, 0u);
    writeFile(path("clip.y4m"), stream);
    std::string want = "YUV4MPEG2 W160 H120 F30000:1001 It A1:1 C420jpeg XCOLORRANGE=LIMITED\n";
    for (Frame& f : expected) want += "FRAME\n" + std::string(f.bytes.begin(), f.bytes.end());

    for (const char* format : {"i420", "nv12", "nv21"}) {
        SCOPED_TRACE(format);
        const Result r = run({"-v", "stamp", "--in", path("clip.y4m"), "--format", format,
                              "--marks", path("marks.json"), path("stamped.y4m")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::string("160x120 ") + format +
                                                         ", 4 frames: " + std::to_string(changed) +
                                                         " luma samples changed");
        EXPECT_EQ(readFile(path("stamped.y4m")), want);
        std::vector<std::string> logged;
        std::stringstream err(r.err);
        for (std::string line; std::getline(err, line);) {
            const std::string prefix = "D/Watermark: ";
            if (line.rfind(prefix, 0) == 0 && batchLine(line.substr(prefix.size()))) {
                logged.push_back(line);
            }
        }
        EXPECT_EQ(logged, batch);
    }
}

// ---------------------------------------------------------------------------------------------
// Text marks.

#if ZEVCAM_TOOL_EXIF
// A JPEG photo whose EXIF says a Zev 4 took it at f/1.8, 1/120 s, ISO 100 and 4.2 mm.
std::string photoWithExif() {
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    const ExifByteOrder order = EXIF_BYTE_ORDER_INTEL;
    auto add = [&](ExifIfd ifd, ExifTag tag) {
        ExifEntry* e = exif_entry_new();
        exif_content_add_entry(data->ifd[ifd], e);
        exif_entry_initialize(e, tag);
        exif_entry_unref(e);
        return e;
    };
    auto rational = [&](ExifTag tag, ExifRational value) {
        ExifEntry* e = add(EXIF_IFD_EXIF, tag);
        if (e->data == nullptr) {
            e->data = static_cast<unsigned char*>(calloc(1, 8));
            e->size = 8;
            e->components = 1;
            e->format = EXIF_FORMAT_RATIONAL;
        }
        exif_set_rational(e->data, order, value);
    };
    rational(EXIF_TAG_FNUMBER, {18, 10});
    rational(EXIF_TAG_EXPOSURE_TIME, {1, 120});
    rational(EXIF_TAG_FOCAL_LENGTH, {42, 10});
    ExifEntry* iso = add(EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS);
    exif_set_short(iso->data, order, 100);
    ExifEntry* model = exif_entry_new();
    exif_content_add_entry(data->ifd[EXIF_IFD_0], model);
    const char kModel[] = "Zev 4";
    model->tag = EXIF_TAG_MODEL;
    model->format = EXIF_FORMAT_ASCII;
    model->components = sizeof(kModel);
    model->size = sizeof(kModel);
    model->data = static_cast<unsigned char*>(malloc(sizeof(kModel)));
    memcpy(model->data, kModel, sizeof(kModel));
    exif_entry_unref(model);
    unsigned char* saved = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &saved, &size);
    const std::string app1(reinterpret_cast<const char*>(saved), size);
    free(saved);
    exif_data_unref(data);
    const std::string jpeg = encodeJpegRgb(photo(320, 240), 320, 240);
    const size_t length = app1.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    return jpeg.substr(0, 2) + segment + app1 + jpeg.substr(2);
}
#endif

std::string textMarks(const std::string& words, const std::string& extra = "") {
    return R"({"marks": [{"text": ")" + words +
           R"(", "font": "DejaVu Sans", "anchorPivotX": 8, "anchorPivotY": 6, "sizeSide": "height",)"
           R"( "sizeSideFactor": 0.06, "outlineWidth": 0.05)" +
           extra + "}]}";
}

// Catches a field filled with the wrong value, or a templated text drawn differently from the
// same words written out: {prop:...} as --prop sets it, {exif:...} of the input photo as the
// fields of its EXIF say, {frame} and {time:...} on frame 7 of a stream.
TEST_F(ImageCommandsTest, TemplatedTextIsTheSameTextWrittenOut) {
    struct Case {
        const char* name;
        std::string words;
        std::string written;
        std::vector<std::string> before;  // options before "stamp"
        std::string input;                // file made in the folder, "" for a made frame
    };
    std::vector<Case> cases = {
        {"a property set with --prop",
         "Shot on {prop:ro.product.model}",
         "Shot on Zev 4",
         {"--prop", "ro.product.model=Zev 4"},
         ""},
        {"the frame number", "#{frame}", "#7", {}, "clip.y4m"},
        {"the start time plus the frame's time", "{time:%H:%M:%S}", "12:00:03", {}, "clip.y4m"},
    };
#if ZEVCAM_TOOL_EXIF
    writeFile(path("photo.jpg"), photoWithExif());
    cases.push_back({"the exposure from EXIF",
                     "{exif:Model} {exif:FocalLength}mm f/{exif:FNumber} {exif:ExposureTime}s "
                     "ISO{exif:ISOSpeedRatings}",
                     "Zev 4 4.2mm f/1.8 1/120s ISO100",
                     {},
                     "photo.jpg"});
#endif
    // Eight frames at 2 frames a second: frame 7 is 3.5 s after the start.
    std::string stream = "YUV4MPEG2 W160 H120 F2:1 Ip A1:1 C420jpeg\n";
    for (int i = 0; i < 8; ++i) stream += "FRAME\n" + std::string(160 * 120 * 3 / 2, '\x50');
    writeFile(path("clip.y4m"), stream);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> outputs;
        for (const std::string& words : {c.words, c.written}) {
            writeFile(path("marks.json"), textMarks(words));
            std::vector<std::string> args = c.before;
            const std::string out = path("out" + std::to_string(outputs.size()) +
                                         (c.input == "photo.jpg" ? ".yuv" : ".y4m"));
            args.insert(args.end(), {"stamp", "--marks", path("marks.json"), "--start-time",
                                     "2027-01-03T12:00:00Z"});
            if (c.input.empty()) {
                args.insert(args.end(), {"--size", "320x64", "--out-format", "y4m"});
            } else {
                args.insert(args.end(), {"--in", path(c.input)});
            }
            args.push_back(out);
            const Result r = run(args);
            ASSERT_EQ(r.status, 0) << r.err;
            outputs.push_back(readFile(out));
        }
        if (c.input == "clip.y4m") {
            // The last frame of the templated stream against the last of the written one.
            const size_t frame = 160 * 120 * 3 / 2;
            ASSERT_GT(outputs[0].size(), frame);
            EXPECT_EQ(outputs[0].substr(outputs[0].size() - frame),
                      outputs[1].substr(outputs[1].size() - frame));
        } else {
            EXPECT_EQ(outputs[0], outputs[1]);
        }
    }
}

// Catches a JSON report without a text mark's words, rectangle, kind or font files.
TEST_F(ImageCommandsTest, TextMarksAreReportedInJson) {
    writeFile(path("marks.json"), textMarks("Shot on {prop:ro.product.model}"));
    const Result r = run({"--prop", "ro.product.model=Zev4", "stamp", "--size", "320x64", "--marks",
                          path("marks.json"), path("out.yuv"), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json report = json::parse(r.out);
    const json& mark = report["marks"][0];
    EXPECT_EQ(mark["kind"], "text");
    EXPECT_EQ(mark["font"], "DejaVu Sans");
    ASSERT_FALSE(mark["font_files"].empty());
    const std::string primary = mark["font_files"][0];
    EXPECT_EQ(primary.substr(primary.rfind('/') + 1), "DejaVuSans.ttf");
    const json& text = report["texts"][0];
    EXPECT_EQ(text["frame"], 0);
    EXPECT_EQ(text["text"], "Shot on Zev4");
    for (const char* field : {"x", "y", "width", "height"}) EXPECT_EQ(text[field], mark[field]);
}

// Catches a stream's plan taken from its last frame while its texts are the first's: a text that
// grows from frame to frame is reported at its first frame's size in both.
TEST_F(ImageCommandsTest, StreamPlanIsTheFirstFramesAsItsTexts) {
    // Frames a day apart: the day's name changes its width ("Sunday" to "Wednesday").
    std::string stream = "YUV4MPEG2 W160 H120 F1:86400 Ip A1:1 C420jpeg\n";
    for (int i = 0; i < 4; ++i) stream += "FRAME\n" + std::string(160 * 120 * 3 / 2, '\x50');
    writeFile(path("clip.y4m"), stream);
    writeFile(path("marks.json"), textMarks("{time:%A}"));
    const Result r = run({"stamp", "--in", path("clip.y4m"), "--marks", path("marks.json"),
                          "--start-time", "2027-01-03T12:00:00Z", path("out.y4m"), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json report = json::parse(r.out);
    const json& text = report["texts"][0];
    EXPECT_EQ(text["text"], "Sunday");
    const json& mark = report["marks"][0];
    for (const char* field : {"x", "y", "width", "height"}) EXPECT_EQ(mark[field], text[field]);
    const Result lines = run({"stamp", "--in", path("clip.y4m"), "--marks", path("marks.json"),
                              "--start-time", "2027-01-03T12:00:00Z", path("out.y4m")});
    ASSERT_EQ(lines.status, 0) << lines.err;
    const std::string size =
        std::to_string(text["width"].get<int>()) + "x" + std::to_string(text["height"].get<int>());
    EXPECT_NE(lines.out.find("mark 0: " + size + " at "), std::string::npos) << lines.out;
}

// Catches fallback fonts cut short: with the default font, fontconfig's fallbacks draw CJK,
// Devanagari and Arabic with no missing glyph (whose WARN line would be on standard error).
TEST_F(ImageCommandsTest, DefaultFontFallsBackForEveryScript) {
    writeFile(
        path("marks.json"),
        R"({"marks": [{"text": "Tokyo 東京 नमस्ते مرحبا", "sizeSide": 24, "sizeAnchorSide": "height"}]})");
    const Result r =
        run({"stamp", "--size", "640x64", "--marks", path("marks.json"), path("out.yuv")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// Catches a fault of a text mark that crashes, is taken silently or gets the wrong exit status:
// each is refused with its message and status, and no output is left.
TEST_F(ImageCommandsTest, FaultyTextMarksAreRefusedWithTheirMessage) {
    writeFile(path("not_a_font.ttf"), "no font here\n");
    const std::string marks = path("marks.json");
    struct Case {
        const char* name;
        std::string json;
        int status;
        std::string error;  // standard error, whole
    };
    const std::string longText(1025, 'x');
    const std::vector<Case> cases = {
        {"an unknown field", textMarks("{frmae}"), 3,
         "zevcam: " + marks +
             ": /marks/0/text: unknown field {frmae}; did you mean {frame}? (fields: "
             "{prop:NAME}, {exif:TAG}, {time:FORMAT}, {frame})\n"},
        {"an unmatched brace", textMarks("50% {"), 3,
         "zevcam: " + marks + ": /marks/0/text: a { without its }: write {{ for a brace\n"},
        {"a bad colour", textMarks("x", R"(, "textColour": "#12345")"), 3,
         "zevcam: " + marks +
             ": /marks/0/textColour: \"#12345\" is no colour: #RRGGBB or #RRGGBBAA\n"},
        {"a family fontconfig does not have",
         R"({"marks": [{"text": "x", "font": "No Such Family Anywhere"}]})", 3,
         "zevcam: " + marks +
             ": /marks/0/font: font \"No Such Family Anywhere\": fontconfig has no family No "
             "Such Family Anywhere (its nearest is "},
        {"a font file that is not a font",
         R"({"marks": [{"text": "x", "font": ")" + path("not_a_font.ttf") + R"("}]})", 3,
         "zevcam: " + marks + ": /marks/0/font: " + path("not_a_font.ttf") +
             " is not a font file\n"},
        {"a picture field", textMarks("x", R"(, "picture": "a.png")"), 3,
         "zevcam: " + marks + ": /marks/0/picture: a text mark has no picture\n"},
        {"a text field on a picture mark",
         R"({"marks": [{"picture": "a.png", "textColour": "#FFFFFF"}]})", 3,
         "zevcam: " + marks + ": /marks/0/textColour: only a text mark (with \"text\") has it\n"},
        {"a text of more than 1024 characters", textMarks(longText), 3,
         "zevcam: the made frame: mark 0: its text of 1025 characters is longer than 1024\n"},
        {"a text wider than the frame",
         textMarks("far too wide for a frame of sixty-four pixels, by far"), 3,
         "zevcam: mark 0: its text \"far too wide for a frame of sixty-four pixels, by far\" "
         "is 66 pixels wide, wider "
         "than the 64-pixel frame\n"},
        {"a property that is not set", textMarks("{prop:ro.zevcam.unset}"), 3,
         "zevcam: the made frame: mark 0: {prop:ro.zevcam.unset}: the property "
         "ro.zevcam.unset is not set\n"},
        {"a field without a value taken as empty",
         textMarks("a{prop:ro.zevcam.unset}", R"(, "missing": "empty")"), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(marks, c.json);
        const Result r = run({"-q", "stamp", "--size", "64x64", "--marks", marks, path("out.yuv")});
        EXPECT_EQ(r.status, c.status);
        // The family fontconfig offers instead is the machine's: the line up to it is compared.
        const bool nearest = c.error.size() > 1 && c.error.back() != '\n';
        EXPECT_EQ(nearest ? r.err.substr(0, c.error.size()) : r.err, c.error);
        EXPECT_EQ(access(path("out.yuv").c_str(), F_OK) == 0, c.status == 0);
        std::remove(path("out.yuv").c_str());
    }
}

}  // namespace
