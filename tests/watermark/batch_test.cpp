// The exported entry points: batches of watermarks with their anchor list, and addWatermark with
// the built-in logo.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/watermark.h>

#include "support/log_capture.h"
#include "support/watermark_frame.h"

namespace zevcam::test {
namespace {

using watermark::kFormatPlanar;
using watermark::kFormatSemiPlanarUV;
using watermark::kFormatSemiPlanarVU;
using watermark::kSideHeight;
using watermark::kSideWidth;

const std::vector<uint8_t> kOpaque2x2 = {200, 201, 202, 203};

class WatermarkBatchTest : public LogCaptureTest {
protected:
    std::vector<LogLine> batchLines() {
        std::vector<LogLine> out;
        for (const auto& line : logLines("Watermark")) {
            if (line.message.rfind("[fusionWatermarks]", 0) == 0) out.push_back(line);
        }
        return out;
    }
};

// Catches work done for an empty batch: nothing is logged (nor written).
TEST_F(WatermarkBatchTest, CountZeroDoesNothing) {
    GuardedFrame frame(8, 6);
    const std::vector<uint8_t> luma = frame.luma.bytes();
    TestPicture picture(2, 2, kOpaque2x2);
    const Watermark wm = makeWatermark(picture.image);
    fusionWatermarks(&frame.image, &wm, 0);
    EXPECT_EQ(luma, frame.luma.bytes());
    EXPECT_TRUE(logLines().empty());
}

// Catches a negative count read as a huge one: nothing is written, one WARN line says why.
TEST_F(WatermarkBatchTest, NegativeCountWritesNothing) {
    GuardedFrame frame(8, 6);
    const std::vector<uint8_t> luma = frame.luma.bytes();
    TestPicture picture(2, 2, kOpaque2x2);
    const Watermark wm = makeWatermark(picture.image);
    fusionWatermarks(&frame.image, &wm, -1);
    EXPECT_EQ(luma, frame.luma.bytes());
    const std::vector<LogLine> expected = {
        {ANDROID_LOG_WARN, "Watermark", "[fusionWatermarks] invalid count -1"}};
    EXPECT_EQ(expected, logLines());
}

struct AnchorCase {
    const char* name;
    int32_t sizeAnchor0, pivotAnchor0, sizeAnchor1, pivotAnchor1;
    int32_t stamped;  // watermarks stamped before the batch stops
    std::string error;
};

// Catches anchor indices checked against the wrong range (the valid ones for watermark i are 0
// to i), the pivot anchor tested before the size anchor, and a batch that goes on after an
// invalid index.
TEST_F(WatermarkBatchTest, InvalidAnchorsStopTheBatch) {
    const AnchorCase cases[] = {
        {"size anchor 1 for watermark 0", 1, 0, 0, 0, 0,
         "[fusionWatermarks] invalid size anchor at 1 from 0"},
        {"negative size anchor", -1, 0, 0, 0, 0,
         "[fusionWatermarks] invalid size anchor at -1 from 0"},
        {"negative pivot anchor", 0, -3, 0, 0, 0,
         "[fusionWatermarks] invalid pivot anchor at -3 from 0"},
        {"size anchor reported first", 5, 7, 0, 0, 0,
         "[fusionWatermarks] invalid size anchor at 5 from 0"},
        {"pivot anchor 2 for watermark 1", 0, 0, 0, 2, 1,
         "[fusionWatermarks] invalid pivot anchor at 2 from 1"},
        {"size anchor 2 for watermark 1", 0, 0, 2, 1, 1,
         "[fusionWatermarks] invalid size anchor at 2 from 1"},
        {"both valid", 0, 0, 1, 1, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        GuardedFrame frame(12, 8);
        TestPicture picture(2, 2, kOpaque2x2);
        Watermark wms[2] = {makeWatermark(picture.image, 1, 1), makeWatermark(picture.image, 6, 4)};
        wms[0].sizeAnchor = c.sizeAnchor0;
        wms[0].pivotAnchor = c.pivotAnchor0;
        wms[1].sizeAnchor = c.sizeAnchor1;
        wms[1].pivotAnchor = c.pivotAnchor1;
        // Watermark 1 on anchor 1 (watermark 0 at 1, 1, 2 x 2) lands at 7, 5.
        std::vector<uint8_t> expected = frame.luma.bytes();
        if (c.stamped >= 1) expectKeyedCopy(expected, frame.luma, 1, 1, kOpaque2x2.data(), 2, 2, 2);
        if (c.stamped >= 2) expectKeyedCopy(expected, frame.luma, 7, 5, kOpaque2x2.data(), 2, 2, 2);

        fusionWatermarks(&frame.image, wms, 2);
        EXPECT_EQ(expected, frame.luma.bytes());
        std::vector<LogLine> errors;
        for (const auto& line : batchLines()) {
            if (line.priority != ANDROID_LOG_DEBUG) errors.push_back(line);
        }
        std::vector<LogLine> expectedErrors;
        if (!c.error.empty()) expectedErrors.push_back({ANDROID_LOG_ERROR, "Watermark", c.error});
        EXPECT_EQ(expectedErrors, errors);
    }
}

// Catches a later watermark anchored to the unrounded placement of an earlier one (or to the
// wrong entry): watermark 1 is sized by and placed right of watermark 0's even-rounded rectangle,
// and watermark 2 below watermark 1's.
TEST_F(WatermarkBatchTest, WatermarksAnchorToEarlierRoundedRectangles) {
    GuardedFrame frame(40, 30);
    TestPicture picture(4, 4, kPictureLuma);
    Watermark wms[3] = {makeWatermark(picture.image, 2, 3), makeWatermark(picture.image),
                        makeWatermark(picture.image)};
    wms[0].sizeSideFactor = 1.25f;  // 5 x 5, rounded to 6 x 6
    // Watermark 1: its width set from watermark 0's width (6), its left edge on watermark 0's
    // right edge, its top on watermark 0's top.
    wms[1].sizeAnchor = 1;
    wms[1].sizeAnchorSide = kSideWidth;
    wms[1].sizeSide = kSideWidth;
    wms[1].sizeSideFactor = 1.0f;
    wms[1].pivotAnchor = 1;
    wms[1].anchorPivotX = kSideWidth;
    wms[1].anchorPivotFactorX = 1.0f;
    wms[1].anchorPivotY = kSideHeight;
    wms[1].anchorPivotFactorY = 0.0f;
    // Watermark 2: twice its own size, its top-left on watermark 1's bottom-left corner.
    wms[2].sizeSideFactor = 2.0f;
    wms[2].pivotAnchor = 2;
    wms[2].anchorPivotX = 0;
    wms[2].anchorPivotY = kSideHeight;

    fusionWatermarks(&frame.image, wms, 3);

    const std::vector<LogLine> expected = {
        {ANDROID_LOG_DEBUG, "Watermark", "[fusionWatermarks] fusion[0] anchor 0-0, 40x30"},
        {ANDROID_LOG_DEBUG, "Watermark", "[fusionWatermarks] fusion[1] anchor 2-3, 6x6"},
        {ANDROID_LOG_DEBUG, "Watermark", "[fusionWatermarks] fusion[2] anchor 8-3, 6x6"},
    };
    EXPECT_EQ(expected, batchLines());

    // The stamps themselves, against libyuv's point sampling and a plain keyed copy.
    std::vector<uint8_t> want = GuardedFrame(40, 30).luma.bytes();
    auto stamp = [&](int32_t x, int32_t y, int32_t size) {
        expectKeyedCopy(want, frame.luma, x, y, scaledLuma(picture, size, size).data(), size, size,
                        size);
    };
    stamp(2, 3, 6);
    stamp(8, 3, 6);
    stamp(8, 9, 8);
    EXPECT_EQ(want, frame.luma.bytes());
}

// Catches an empty placement left out of the anchor list: it is stored with the size it had.
TEST_F(WatermarkBatchTest, EmptyPlacementIsStoredUnrounded) {
    GuardedFrame frame(12, 8);
    TestPicture picture(2, 2, kOpaque2x2);
    Watermark wms[2] = {makeWatermark(picture.image, 5, 6), makeWatermark(picture.image)};
    wms[0].sizeSideFactor = 0.0f;
    wms[1].pivotAnchor = 1;
    fusionWatermarks(&frame.image, wms, 2);
    const std::vector<LogLine> lines = batchLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("[fusionWatermarks] fusion[1] anchor 5-6, 0x0", lines[1].message);
}

struct LogoCase {
    const char* name;
    int32_t width, height, format, pad;
    WatermarkRect placed;  // even-rounded
};

// Catches a wrong built-in record (size, inset, the rounding of 105 to 106), chroma written, a
// frame's pitch ignored, formats treated differently, and (960 x 120) writes beyond a frame
// that the logo overhangs: its visible part is stamped and nothing past the last row.
TEST_F(WatermarkBatchTest, AddWatermarkStampsTheLogo) {
    const LogoCase cases[] = {
        {"4000x3000", 4000, 3000, kFormatPlanar, 0, {300, 300, 220, 800}},
        {"3000x4000", 3000, 4000, kFormatPlanar, 0, {300, 300, 220, 800}},
        {"1920x1080", 1920, 1080, kFormatPlanar, 0, {108, 108, 106, 384}},
        {"1920x1080 padded", 1920, 1080, kFormatPlanar, 128, {108, 108, 106, 384}},
        {"1920x1080 format 2", 1920, 1080, 2, 0, {108, 108, 106, 384}},
        {"1920x1080 semi-planar UV", 1920, 1080, kFormatSemiPlanarUV, 0, {108, 108, 106, 384}},
        {"1920x1080 semi-planar VU", 1920, 1080, kFormatSemiPlanarVU, 0, {108, 108, 106, 384}},
        {"640x480", 640, 480, kFormatPlanar, 0, {48, 48, 36, 128}},
        {"960x120 overhangs the bottom", 960, 120, kFormatPlanar, 0, {12, 12, 52, 192}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        GuardedFrame frame(c.width, c.height, c.format, c.pad);
        const zevcam::ImageBuffer host = hostFrame(frame, c.format);
        const zevcam::ImageBuffer hostBefore = host;

        std::vector<uint8_t> expected = frame.luma.bytes();
        const std::vector<uint8_t> scaled =
            scaledLuma(logoPicture(), c.placed.width, c.placed.height);
        expectKeyedCopy(expected, frame.luma, c.placed.x, c.placed.y, scaled.data(), c.placed.width,
                        c.placed.width, c.placed.height);
        const std::vector<uint8_t> chroma = frame.chroma;

        addWatermark(&host);
        EXPECT_EQ(expected, frame.luma.bytes());
        EXPECT_EQ(chroma, frame.chroma);
        EXPECT_EQ(0, std::memcmp(&hostBefore, &host, sizeof(host)));

        // The frame's own line shows the format as handled: 0 for code 2.
        char line[256];
        std::snprintf(line, sizeof(line),
                      "[fusionWatermark] image     format: %d, size: %dx%d, strides[%d-%d-%d], "
                      "yuv[%p-%p-%p]",
                      c.format == 2 ? 0 : c.format, c.width, c.height, host.strides[0],
                      host.strides[1], host.strides[2], static_cast<const void*>(host.yuv[0]),
                      static_cast<const void*>(host.yuv[1]), static_cast<const void*>(host.yuv[2]));
        const std::vector<LogLine> lines = logLines("Watermark");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ((LogLine{ANDROID_LOG_DEBUG, "Watermark", line}), lines[1]);
    }
}

// Catches shared state in the compositor (the logo is shared and only read): threads stamping
// frames of their own at once get what one thread gets, and TSan sees no race.
TEST(WatermarkThreadsTest, ConcurrentCallsOnDifferentFramesAgree) {
    constexpr int kThreads = 4;
    GuardedFrame reference(640, 480);
    const zevcam::ImageBuffer referenceHost = hostFrame(reference, kFormatPlanar);
    addWatermark(&referenceHost);
    std::vector<std::unique_ptr<GuardedFrame>> frames;
    for (int t = 0; t < kThreads; ++t) frames.push_back(std::make_unique<GuardedFrame>(640, 480));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&frames, t] {
            const zevcam::ImageBuffer host = hostFrame(*frames[t], kFormatPlanar);
            for (int i = 0; i < 3; ++i) addWatermark(&host);
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(reference.luma.bytes(), frames[t]->luma.bytes());
    }
}

// Catches a missing null check on the host's descriptor.
TEST_F(WatermarkBatchTest, AddWatermarkIgnoresANullFrame) {
    addWatermark(nullptr);
    EXPECT_TRUE(logLines().empty());
}

}  // namespace
}  // namespace zevcam::test
