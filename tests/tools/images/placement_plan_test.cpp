// Placement plans: the rectangles planBatch gives are those the compositor logs when it stamps
// the same batch, and the flags say which marks are not wholly inside their frame.

#include "tools/images/placement_plan.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include <zevcam/watermark.h>

#include "support/log_capture.h"
#include "support/watermark_frame.h"
#include "tools/images/yuv_image.h"

namespace zevcam::tool {
namespace {

using test::LogCaptureTest;

// The rectangles the compositor's log lines describe, one per mark it placed: the corner from
// calcWatermarkRect's "diagonal" line, the size from fusionWatermark's "size change to" line (the
// even size it stamps), or the unrounded size when it logged "scale is empty".
std::vector<WatermarkRect> loggedRects(const std::vector<test::LogLine>& lines) {
    std::vector<WatermarkRect> rects;
    for (const test::LogLine& line : lines) {
        int x0, y0, x1, y1, changed, w, h;
        if (std::sscanf(line.message.c_str(), "[calcWatermarkRect] diagonal start %d-%d end %d-%d",
                        &x0, &y0, &x1, &y1) == 4) {
            rects.push_back({x0, y0, x1 - x0, y1 - y0});
        } else if (std::sscanf(line.message.c_str(),
                               "[fusionWatermark] scale isSizeChanged: %d, size change to %dx%d",
                               &changed, &w, &h) == 3) {
            rects.back().width = w;
            rects.back().height = h;
        }
    }
    return rects;
}

void expectPlanMatchesLog(const std::vector<PlannedMark>& plan,
                          const std::vector<WatermarkRect>& logged) {
    size_t placed = 0;
    for (const PlannedMark& mark : plan) {
        if (!mark.placed) continue;
        ASSERT_LT(placed, logged.size());
        const WatermarkRect& r = logged[placed++];
        EXPECT_EQ(mark.rect.x, r.x) << mark.index;
        EXPECT_EQ(mark.rect.y, r.y) << mark.index;
        EXPECT_EQ(mark.rect.width, r.width) << mark.index;
        EXPECT_EQ(mark.rect.height, r.height) << mark.index;
    }
    EXPECT_EQ(placed, logged.size());
}

class PlacementPlanTest : public LogCaptureTest {};

// The built-in logo over the default sizes: the plan of its record is what addWatermark logs.
TEST_F(PlacementPlanTest, BuiltInLogoPlanIsWhatAddWatermarkLogs) {
    const Watermark logo = builtInLogoRecord();
    for (const FrameSize& size : defaultPlanSizes()) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        YuvImage frame = YuvImage::filled(size.width, size.height, watermark::kFormatPlanar,
                                          ColourRange::kLimited, 60);
        const zevcam::ImageBuffer host = frame.hostDescriptor();
        clearLog();
        addWatermark(&host);
        // Read before planning: the plan runs the same placement code, which logs too.
        const std::vector<WatermarkRect> logged = loggedRects(logLines("Watermark"));
        const std::vector<PlannedMark> plan = planBatch(size.width, size.height, &logo, 1);
        ASSERT_EQ(plan.size(), 1u);
        EXPECT_STREQ(plan[0].label.c_str(), "varlo");
        expectPlanMatchesLog(plan, logged);
    }
}

// The record the tool plans with stamps what addWatermark stamps: its copied constants have not
// drifted from the library's.
TEST_F(PlacementPlanTest, BuiltInLogoRecordStampsWhatAddWatermarkStamps) {
    const Watermark logo = builtInLogoRecord();
    for (const FrameSize& size : {FrameSize{640, 480}, FrameSize{300, 900}}) {
        SCOPED_TRACE(size.width);
        YuvImage viaAdd = testFrame(size.width, size.height, watermark::kFormatPlanar,
                                    ColourMatrix::kBt601, ColourRange::kLimited);
        YuvImage viaBatch = viaAdd;
        const zevcam::ImageBuffer host = viaAdd.hostDescriptor();
        addWatermark(&host);
        watermark::ImageBuffer frame = viaBatch.descriptor();
        fusionWatermarks(&frame, &logo, 1);
        EXPECT_EQ(viaAdd.bytes, viaBatch.bytes);
    }
}

// A batch whose marks are anchored to earlier ones, one of them empty, one beyond the frame: the
// plan follows the anchor list as the batch keeps it (rounded sizes, an empty one as computed).
TEST_F(PlacementPlanTest, AnchoredBatchPlanIsWhatFusionWatermarksLogs) {
    const std::vector<uint8_t> luma(8 * 6, 200);
    test::TestPicture picture(8, 6, luma);
    std::vector<Watermark> marks(4, test::makeWatermark(picture.image, 10, 8));
    // 1: a third wider, right of mark 0 with its top on mark 0's bottom edge.
    marks[1].sizeSide = 0;
    marks[1].sizeSideFactor = 1.35f;
    marks[1].pivotAnchor = 1;
    marks[1].anchorPivotX = watermark::kSideWidth;
    marks[1].anchorPivotY = watermark::kSideHeight;
    // 2: sized by mark 1's width times 0 -- empty, placed at mark 1's corner.
    marks[2].sizeAnchor = 2;
    marks[2].sizeAnchorSide = watermark::kSideWidth;
    marks[2].sizeSide = watermark::kSideWidth;
    marks[2].sizeSideFactor = 0.0f;
    marks[2].pivotAnchor = 2;
    marks[2].anchorPivotX = 0;
    marks[2].anchorPivotY = 0;
    // 3: anchored to the empty mark 2, pushed right far beyond the frame.
    marks[3].pivotAnchor = 3;
    marks[3].anchorPivotX = 500;
    for (const FrameSize& size : {FrameSize{64, 48}, FrameSize{24, 12}}) {
        SCOPED_TRACE(size.width);
        YuvImage frame = YuvImage::filled(size.width, size.height, watermark::kFormatPlanar,
                                          ColourRange::kLimited, 60);
        watermark::ImageBuffer d = frame.descriptor();
        clearLog();
        fusionWatermarks(&d, marks.data(), 4);
        const std::vector<WatermarkRect> logged = loggedRects(logLines("Watermark"));
        const std::vector<PlannedMark> plan = planBatch(size.width, size.height, marks.data(), 4);
        expectPlanMatchesLog(plan, logged);
        EXPECT_TRUE(plan[2].empty);
        EXPECT_TRUE(plan[3].outside);
    }
}

TEST_F(PlacementPlanTest, FlagsSayWhatIsNotWhollyInside) {
    const std::vector<uint8_t> luma(4 * 4, 200);
    test::TestPicture picture(4, 4, luma);
    struct Case {
        const char* name;
        int32_t x, y;
        float factor;
        std::vector<std::string> flags;
    };
    const Case cases[] = {
        {"inside", 2, 2, 1.0f, {}},
        {"touching the corner", 12, 12, 1.0f, {}},
        {"right edge", 14, 2, 1.0f, {"clipped"}},
        {"above", 2, -2, 1.0f, {"clipped"}},
        {"beyond", 16, 0, 1.0f, {"outside"}},
        {"left of it", -4, 0, 1.0f, {"outside"}},
        {"empty", 2, 2, 0.1f, {"empty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watermark wm = test::makeWatermark(picture.image, c.x, c.y);
        wm.sizeSideFactor = c.factor;
        const std::vector<PlannedMark> plan = planBatch(16, 16, &wm, 1);
        EXPECT_EQ(planFlags(plan[0]), c.flags);
        EXPECT_EQ(plan[0].wholeInside(), c.flags.empty());
    }
}

// An anchor index that is not the frame or an earlier mark stops the batch there, as
// fusionWatermarks stops it: that mark and the rest are not placed.
TEST_F(PlacementPlanTest, InvalidAnchorStopsThePlan) {
    const std::vector<uint8_t> luma(4 * 4, 200);
    test::TestPicture picture(4, 4, luma);
    std::vector<Watermark> marks(3, test::makeWatermark(picture.image));
    marks[1].pivotAnchor = 2;
    const std::vector<PlannedMark> plan = planBatch(16, 16, marks.data(), 3);
    EXPECT_TRUE(plan[0].placed);
    EXPECT_FALSE(plan[1].placed);
    EXPECT_EQ(plan[1].stop, "invalid pivot anchor 2");
    EXPECT_FALSE(plan[2].placed);
    EXPECT_EQ(plan[2].stop, "");
    EXPECT_EQ(planFlags(plan[2]), std::vector<std::string>{"not placed"});
    marks[0].sizeAnchor = -1;
    EXPECT_EQ(planBatch(16, 16, marks.data(), 3)[0].stop, "invalid size anchor -1");
}

// The logo in the 960 x 120 strip reaches 84 rows below it: clipped.
TEST_F(PlacementPlanTest, LogoIsClippedByTheStrip) {
    const Watermark logo = builtInLogoRecord();
    const std::vector<PlannedMark> plan = planBatch(960, 120, &logo, 1);
    EXPECT_EQ(plan[0].rect.x, 12);
    EXPECT_EQ(plan[0].rect.y, 12);
    EXPECT_EQ(plan[0].rect.width, 52);
    EXPECT_EQ(plan[0].rect.height, 192);
    EXPECT_EQ(planFlags(plan[0]), std::vector<std::string>{"clipped"});
}

}  // namespace
}  // namespace zevcam::tool
