// Contact sheets: frames drawn to one scale, marks stamped by the library and outlined in the
// colour of their flag.

#include "tools/images/contact_sheet.h"

#include <set>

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

// The lengths of the runs of `c` along the rows (`vertical` false) or the columns.
std::set<int> runs(const RgbImage& sheet, SheetColour c, bool vertical) {
    const int32_t lines = vertical ? sheet.width : sheet.height;
    const int32_t length = vertical ? sheet.height : sheet.width;
    std::set<int> found;
    for (int32_t l = 0; l < lines; ++l) {
        int run = 0;
        for (int32_t i = 0; i <= length; ++i) {
            const int32_t x = vertical ? l : i;
            const int32_t y = vertical ? i : l;
            const uint8_t* px =
                i < length ? &sheet.rgb[(static_cast<size_t>(y) * sheet.width + x) * 3] : nullptr;
            if (px != nullptr && px[0] == c.r && px[1] == c.g && px[2] == c.b) {
                ++run;
                continue;
            }
            if (run > 0) found.insert(run);
            run = 0;
        }
    }
    return found;
}

// A frame drawn too small to see its marks (640 x 480 beside 4000 x 3000: 76 pixels wide) is
// drawn again, 320 x 240, with its marks outlined to that scale.
TEST(ContactSheetTest, SmallFramesGetAnInsetLargeEnoughToSeeTheirMarks) {
    const Watermark logo = builtInLogoRecord();
    std::vector<SheetFrame> frames;
    for (const FrameSize& size : {FrameSize{4000, 3000}, FrameSize{640, 480}}) {
        frames.push_back({size.width, size.height, planBatch(size.width, size.height, &logo, 1)});
    }
    const RgbImage sheet = renderContactSheet(frames, nullptr);
    // The inset's border, and the large frame's; none for the large one alone.
    EXPECT_EQ(runs(sheet, kSheetFrame, false).count(320 + 2), 1u);
    EXPECT_EQ(runs(sheet, kSheetFrame, true).count(240 + 2), 1u);
    EXPECT_EQ(runs(sheet, kSheetFrame, false).count(kSheetLongestSide + 2), 1u);
    EXPECT_EQ(runs(renderContactSheet({frames[0]}, nullptr), kSheetFrame, false).count(322), 0u);
    // The logo's outline in the inset: half its height in the frame.
    EXPECT_EQ(runs(sheet, kSheetInside, true).count(frames[1].marks[0].rect.height / 2), 1u);
}

// Each mark is labelled on the sheet: with its label where it has one, else its index.
TEST(ContactSheetTest, MarksAreLabelled) {
    std::string error;
    const std::vector<uint8_t> white(4 * 4 * 4, 255);
    static std::string sPng;
    sPng = *encodePng(white.data(), 4, 4, 4, error);
    const PictureReader read = [](const std::string&, std::string&) {
        return std::optional<std::string>(sPng);
    };
    auto inside = [&](const std::string& label) {
        const std::optional<MarksBatch> batch = parseMarks(
            R"({"marks": [{"picture": "w.png", "sizeSideFactor": 40, "anchorPivotX": 200,
                "anchorPivotY": 200)" +
                (label.empty() ? std::string() : ", \"label\": \"" + label + "\"") + "}]}",
            "", read, error);
        EXPECT_TRUE(batch) << error;
        const std::vector<SheetFrame> frames = {{480, 360, planBatch(480, 360, *batch)}};
        return countColour(renderContactSheet(frames, &*batch), kSheetInside);
    };
    const int index = inside("");
    const int label = inside("WWWWWW");
    // The outline is the same; six wide letters take more pixels than one digit.
    EXPECT_GT(label, index + 6 * 10);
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
