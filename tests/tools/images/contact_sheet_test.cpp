// Contact sheets: frames drawn to one scale, marks stamped by the library and outlined in the
// colour of their flag.

#include "tools/images/contact_sheet.h"

#include <gtest/gtest.h>

#include "tools/images/image_files.h"
#include "tools/images/marks_file.h"

namespace zevcam::tool {
namespace {

int countColour(const RgbImage& sheet, SheetColour c) {
    int n = 0;
    for (size_t i = 0; i < sheet.rgb.size(); i += 3) {
        n += sheet.rgb[i] == c.r && sheet.rgb[i + 1] == c.g && sheet.rgb[i + 2] == c.b;
    }
    return n;
}

// Two frames with the logo: 4000 x 3000 (inside, green) and 960 x 120 (clipped, orange). The
// larger is drawn kSheetLongestSide wide; the logo's bright mark shows inside its outline.
TEST(ContactSheetTest, FramesAreDrawnToScaleWithOutlinedStampedMarks) {
    const Watermark logo = builtInLogoRecord();
    std::vector<SheetFrame> frames;
    for (const FrameSize& size : {FrameSize{4000, 3000}, FrameSize{960, 120}}) {
        frames.push_back({size.width, size.height, planBatch(size.width, size.height, &logo, 1)});
    }
    const RgbImage sheet = renderContactSheet(frames, nullptr);
    ASSERT_GT(sheet.width, kSheetLongestSide);
    EXPECT_EQ(sheet.width % 2, 0);
    EXPECT_EQ(sheet.height % 2, 0);
    EXPECT_GT(countColour(sheet, kSheetInside), 0);
    EXPECT_GT(countColour(sheet, kSheetClipped), 0);
    EXPECT_EQ(countColour(sheet, kSheetOutside), 0);

    // The first frame's border: a row of kSheetFrame pixels kSheetLongestSide + 2 long.
    int longestRun = 0;
    for (int32_t y = 0; y < sheet.height; ++y) {
        int run = 0;
        for (int32_t x = 0; x < sheet.width; ++x) {
            const uint8_t* px = &sheet.rgb[(static_cast<size_t>(y) * sheet.width + x) * 3];
            const bool border =
                px[0] == kSheetFrame.r && px[1] == kSheetFrame.g && px[2] == kSheetFrame.b;
            run = border ? run + 1 : 0;
            longestRun = std::max(longestRun, run);
        }
    }
    EXPECT_EQ(longestRun, kSheetLongestSide + 2);

    // Somewhere the stamped mark is far brighter than the frame around it.
    int bright = 0;
    for (size_t i = 0; i < sheet.rgb.size(); i += 3) {
        bright += sheet.rgb[i] > 180 && sheet.rgb[i] == sheet.rgb[i + 1] &&
                  sheet.rgb[i] == sheet.rgb[i + 2] && sheet.rgb[i] != kSheetFrame.r;
    }
    EXPECT_GT(bright, 100);
}

// A colour mark is drawn in its colours: an orange square of a marks file shows orange on the
// sheet, where a keyed mark of the same picture shows only its brightness.
TEST(ContactSheetTest, ColourMarksAreDrawnInColour) {
    const std::vector<uint8_t> orange = [] {
        std::vector<uint8_t> rgba;
        for (int i = 0; i < 16 * 16; ++i) rgba.insert(rgba.end(), {240, 140, 20, 255});
        return rgba;
    }();
    std::string error;
    static std::string sPng;
    sPng = *encodePng(orange.data(), 16, 16, 4, error);
    const PictureReader read = [](const std::string&, std::string&) {
        return std::optional<std::string>(sPng);
    };
    const auto orangePixels = [](const RgbImage& sheet) {
        int n = 0;
        for (size_t i = 0; i < sheet.rgb.size(); i += 3) {
            n += sheet.rgb[i] > 200 && sheet.rgb[i + 1] > 100 && sheet.rgb[i + 1] < 180 &&
                 sheet.rgb[i + 2] < 60;
        }
        return n;
    };
    for (const bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "keyed");
        const std::optional<MarksBatch> batch =
            parseMarks(std::string(R"({"marks": [{"picture": "o.png", "sizeSideFactor": 8,
                                       "colour": )") +
                           (colour ? "true" : "false") + "}]}",
                       "", read, error);
        ASSERT_TRUE(batch) << error;
        const std::vector<SheetFrame> frames = {{480, 360, planBatch(480, 360, *batch)}};
        const RgbImage sheet = renderContactSheet(frames, &*batch);
        if (colour) {
            EXPECT_GT(orangePixels(sheet), 100 * 100);
        } else {
            EXPECT_EQ(orangePixels(sheet), 0);
        }
    }
}

TEST(ContactSheetTest, ColoursFollowTheFlags) {
    PlannedMark mark;
    mark.placed = true;
    EXPECT_EQ(sheetColour(mark).g, kSheetInside.g);
    mark.clipped = true;
    EXPECT_EQ(sheetColour(mark).r, kSheetClipped.r);
    mark.clipped = false;
    mark.outside = true;
    EXPECT_EQ(sheetColour(mark).g, kSheetOutside.g);
    mark.placed = false;
    EXPECT_EQ(sheetColour(mark).b, kSheetEmpty.b);
}

}  // namespace
}  // namespace zevcam::tool
