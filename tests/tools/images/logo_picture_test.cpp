// Key-coded logo pictures: importing a PNG with transparency, and checking a picture.

#include "tools/images/logo_picture.h"

#include <array>

#include <gtest/gtest.h>

#include "internal/watermark/compositor.h"

namespace zevcam::tool {
namespace {

// RGBA pixels row by row.
RgbaImage picture(int32_t width, int32_t height, std::vector<std::array<uint8_t, 4>> pixels) {
    // The caller has to give exactly width x height pixels, as the count is not checked here.
    RgbaImage p;
    p.width = width;
    p.height = height;
    for (const auto& px : pixels) p.rgba.insert(p.rgba.end(), px.begin(), px.end());
    return p;
}

// The RGB grey whose limited-range luma is 128, found with the conversion itself.
uint8_t greyOfLuma128() {
    // The search starts from black and takes the first match, near 130, since 16 + 130 x 219 / 255
    // is about 127.6. A 2 x 2 picture is the smallest with even sides; its 12 bytes are four RGB
    // pixels.
    for (int g = 0; g < 256; ++g) {
        RgbImage rgb;
        rgb.width = rgb.height = 2;
        rgb.rgb.assign(12, static_cast<uint8_t>(g));
        if (yuvFromRgb(rgb, ColourMatrix::kBt601, ColourRange::kLimited, watermark::kFormatPlanar)
                .bytes[0] == 128) {
            return static_cast<uint8_t>(g);
        }
    }
    // This marks the test as failed without leaving the function, which must still return a value.
    ADD_FAILURE() << "no grey has luma 128";
    return 0;
}

// Only opaque samples move, each by one, and each move is reported where it happened.
TEST(LogoPictureTest, OpaqueSamplesOnKeyValuesMoveUpByOne) {
    // The second row repeats 0, 16 and 128 as transparent samples, which must stay as they are.
    // 200 and 235 are opaque but not key values, so they stay as well.
    std::vector<uint8_t> luma = {0, 16, 128, 200, 0, 16, 128, 235};
    const std::vector<uint8_t> opaque = {1, 1, 1, 1, 0, 0, 0, 1};
    const std::vector<MovedSample> moved = moveOffKeyValues(luma.data(), opaque.data(), 4, 2);
    EXPECT_EQ(luma, (std::vector<uint8_t>{1, 17, 129, 200, 0, 16, 128, 235}));
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved[0].x, 0);
    EXPECT_EQ(moved[0].from, 0);
    EXPECT_EQ(moved[1].x, 1);
    EXPECT_EQ(moved[1].from, 16);
    EXPECT_EQ(moved[2].x, 2);
    EXPECT_EQ(moved[2].y, 0);
    EXPECT_EQ(moved[2].from, 128);
}

// Transparent pixels get luma 16; black (luma 16) and the grey of luma 128 are opaque and so are
// moved to 17 and 129; an odd picture is padded with transparent samples.
TEST(LogoPictureTest, ImportKeysTransparencyAndKeepsOpaqueSamplesOpaque) {
    const uint8_t g = greyOfLuma128();
    // The third pixel is white but fully transparent, so its luma must come from the key (16) and
    // not from its colour (235).
    const RgbaImage png = picture(3, 1, {{0, 0, 0, 255}, {g, g, g, 255}, {255, 255, 255, 0}});
    const ImportedLogo logo = importLogo(png);
    EXPECT_TRUE(logo.padded);
    EXPECT_EQ(logo.picture.width, 4);
    EXPECT_EQ(logo.picture.height, 2);
    EXPECT_EQ(logo.opaque, 2);
    EXPECT_EQ(std::vector<uint8_t>(logo.picture.bytes.begin(), logo.picture.bytes.begin() + 8),
              (std::vector<uint8_t>{17, 129, 16, 16, 16, 16, 16, 16}));
    ASSERT_EQ(logo.moved.size(), 2u);
    // `from` is the luma before the move: 16 for black and 128 for the grey.
    EXPECT_EQ(logo.moved[0].from, 16);
    EXPECT_EQ(logo.moved[1].from, 128);
    EXPECT_EQ(logo.moved[1].x, 1);
    // The right-hand 2 x 2 block is wholly transparent: neutral chroma.
    EXPECT_EQ(logo.picture.bytes[9], 128);
    EXPECT_EQ(logo.picture.bytes[11], 128);
}

TEST(LogoPictureTest, ThresholdCutsAlpha) {
    const RgbaImage png = picture(
        2, 2,
        {{255, 255, 255, 0}, {255, 255, 255, 127}, {255, 255, 255, 128}, {255, 255, 255, 255}});
    struct Case {
        int threshold;
        int64_t opaque;
    };
    // A pixel is opaque when its alpha is at least the threshold. With alphas 0, 127, 128 and 255,
    // a threshold of 0 keeps all four, 128 keeps two, and 256 lies above any alpha and keeps none.
    const Case cases[] = {{0, 4}, {1, 3}, {128, 2}, {255, 1}, {256, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        EXPECT_EQ(importLogo(png, c.threshold).opaque, c.opaque);
        EXPECT_FALSE(importLogo(png, c.threshold).padded);
    }
}

TEST(LogoPictureTest, CheckCountsTransparentSamplesAndFindsEdges) {
    struct Case {
        const char* name;
        std::vector<uint8_t> luma;  // 4 x 4
        int64_t transparent;
        bool empty;
        bool left, top, right, bottom;
    };
    // Values 0, 16 and 128 count as transparent. In "centred" the 0 and 128 in the top row
    // therefore do not touch the edge, and 16 - 4 = 12 samples are transparent. The 1 in
    // "bottom-right" is opaque although it is next to a key value.
    const Case cases[] = {
        {"empty", std::vector<uint8_t>(16, 16), 16, true, false, false, false, false},
        {"centred",
         {16, 0, 128, 16, 16, 235, 235, 16, 16, 235, 200, 16, 16, 16, 16, 16},
         12,
         false,
         false,
         false,
         false,
         false},
        {"top-left",
         {235, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
         15,
         false,
         true,
         true,
         false,
         false},
        {"bottom-right",
         {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 1},
         15,
         false,
         false,
         false,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YuvImage image = YuvImage::filled(4, 4, watermark::kFormatPlanar, ColourRange::kLimited, 0);
        // The luma comes first in the frame, so the 16 copied values replace just that and leave
        // the chroma alone.
        std::copy(c.luma.begin(), c.luma.end(), image.bytes.begin());
        const LogoCheck check = checkLogo(image);
        EXPECT_EQ(check.samples, 16);
        EXPECT_EQ(check.transparent, c.transparent);
        EXPECT_EQ(check.empty(), c.empty);
        EXPECT_EQ(check.touchesLeft, c.left);
        EXPECT_EQ(check.touchesTop, c.top);
        EXPECT_EQ(check.touchesRight, c.right);
        EXPECT_EQ(check.touchesBottom, c.bottom);
    }
    YuvImage image = YuvImage::filled(4, 4, watermark::kFormatPlanar, ColourRange::kLimited, 16);
    // Bytes 5 and 10 are the samples (1, 1) and (2, 2). The smallest box around both starts at (1,
    // 1) and is 2 x 2, although its other two corners are transparent.
    image.bytes[5] = image.bytes[10] = 235;
    const LogoCheck check = checkLogo(image);
    EXPECT_EQ(check.opaqueLeft, 1);
    EXPECT_EQ(check.opaqueTop, 1);
    EXPECT_EQ(check.opaqueWidth, 2);
    EXPECT_EQ(check.opaqueHeight, 2);
}

// A sample counts as transparent exactly when the compositor's keyed copy leaves the frame's
// sample under it as it was.
TEST(LogoPictureTest, CheckTakesTheCompositorsTransparentValues) {
    for (int v = 0; v < 256; ++v) {
        SCOPED_TRACE(v);
        const YuvImage image = YuvImage::filled(2, 2, watermark::kFormatPlanar,
                                                ColourRange::kLimited, static_cast<uint8_t>(v));
        uint8_t frame[4] = {7, 7, 7, 7};
        // The 2 x 2 luma is four adjacent bytes, so it can be copied as one row of four.
        watermark::copyKeyedRow(frame, image.luma(), 4);
        // A frame sample that is still 7 was skipped, except when the logo's own value is 7: then
        // a copied sample looks the same, so 7 is taken as opaque.
        const bool leftOut = frame[0] == 7 && v != 7;
        // Every luma sample of the picture has the value v, so it is empty exactly when v is
        // transparent.
        EXPECT_EQ(checkLogo(image).empty(), leftOut);
    }
}

}  // namespace
}  // namespace zevcam::tool
