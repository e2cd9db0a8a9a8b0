// Prepared marks: a batch prepared once for a frame geometry stamps exactly what fusionWatermarks
// and addWatermark stamp on a frame of that geometry, refuses any other frame untouched, logs only
// while preparing, owns what it stamps, and may stamp from many threads at once.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/watermark.h>

#include "placement_cases.h"
#include "support/log_capture.h"
#include "support/watermark_frame.h"

namespace zevcam::test {
namespace {

using watermark::kFormatPlanar;
using watermark::kFormatSemiPlanarUV;
using watermark::kFormatSemiPlanarVU;
using watermark::kSideHeight;
using watermark::kSideWidth;
using watermark::PreparedMarks;

static_assert(!std::is_copy_constructible_v<PreparedMarks>);
static_assert(!std::is_copy_assignable_v<PreparedMarks>);
static_assert(std::is_nothrow_move_constructible_v<PreparedMarks>);
static_assert(std::is_nothrow_move_assignable_v<PreparedMarks>);

struct FrameSpec {
    int32_t width, height;
    int32_t format = kFormatPlanar;
    int32_t pad = 0;
};

size_t countChanged(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    size_t changed = 0;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) changed += before[i] != after[i];
    return changed;
}

// Stamps `count` marks into two equal frames, one with fusionWatermarks and one through marks
// prepared for its geometry, and expects the same bytes, guard rows, padding and chroma included.
// Preparing must not touch the frame it describes. Returns how many luma bytes the stamp changed.
size_t expectSameAsBatch(const FrameSpec& spec, const Watermark* marks, int32_t count) {
    GuardedFrame direct(spec.width, spec.height, spec.format, spec.pad);
    GuardedFrame prepared(spec.width, spec.height, spec.format, spec.pad);
    const std::vector<uint8_t> before = prepared.luma.bytes();
    const std::vector<uint8_t> chroma = prepared.chroma;

    fusionWatermarks(&direct.image, marks, count);
    const PreparedMarks batch(prepared.image, marks, count);
    EXPECT_EQ(before, prepared.luma.bytes()) << "preparing wrote into the frame";
    EXPECT_TRUE(batch.stamp(&prepared.image));
    EXPECT_EQ(direct.luma.bytes(), prepared.luma.bytes());
    EXPECT_EQ(chroma, prepared.chroma);
    return countChanged(before, prepared.luma.bytes());
}

// The same for the built-in logo: PreparedMarks::logo against addWatermark, host descriptors
// left as they were.
size_t expectLogoSameAsAddWatermark(const FrameSpec& spec) {
    GuardedFrame direct(spec.width, spec.height, spec.format, spec.pad);
    GuardedFrame prepared(spec.width, spec.height, spec.format, spec.pad);
    const zevcam::ImageBuffer directHost = hostFrame(direct, spec.format);
    const zevcam::ImageBuffer preparedHost = hostFrame(prepared, spec.format);
    const zevcam::ImageBuffer hostBefore = preparedHost;
    const std::vector<uint8_t> before = prepared.luma.bytes();
    const std::vector<uint8_t> chroma = prepared.chroma;

    addWatermark(&directHost);
    const PreparedMarks logo = PreparedMarks::logo(preparedHost);
    EXPECT_TRUE(logo.stamp(&preparedHost));
    EXPECT_EQ(direct.luma.bytes(), prepared.luma.bytes());
    EXPECT_EQ(chroma, prepared.chroma);
    EXPECT_EQ(0, std::memcmp(&hostBefore, &preparedHost, sizeof(hostBefore)));
    return countChanged(before, prepared.luma.bytes());
}

// A luma pattern for a `width` x `height` picture that holds the three transparent keys among
// opaque values.
std::vector<uint8_t> patternLuma(int32_t width, int32_t height) {
    std::vector<uint8_t> luma(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>((i * 7 + i / 5) * 3);
    return luma;
}

struct LogoFrame {
    const char* name;
    FrameSpec frame;
};

// Catches a prepared logo that differs from addWatermark's in any frame of the built-in
// placement table, padded, in every format code (code 2 recorded as 0), at the video sizes, and
// where the logo overhangs the frame (960 x 120).
TEST(PreparedMarksTest, LogoStampsWhatAddWatermarkStamps) {
    std::vector<LogoFrame> frames;
    for (const auto& c : kBuiltInPlacements) frames.push_back({c.name, {c.frameW, c.frameH}});
    frames.push_back({"3840x2160", {3840, 2160}});
    frames.push_back({"1920x1080 padded", {1920, 1080, kFormatPlanar, 128}});
    frames.push_back({"1920x1080 format 2", {1920, 1080, 2}});
    frames.push_back({"1920x1080 semi-planar UV", {1920, 1080, kFormatSemiPlanarUV}});
    frames.push_back({"1920x1080 semi-planar VU", {1920, 1080, kFormatSemiPlanarVU, 64}});
    for (const auto& f : frames) {
        SCOPED_TRACE(f.name);
        EXPECT_GT(expectLogoSameAsAddWatermark(f.frame), 0u);
    }
}

// Catches a prepared mark sized differently from fusion's for any row of the size rules: each
// row's picture, sized by the frame as its size anchor and inset by (3, 2).
TEST(PreparedMarksTest, EverySizeRuleStampsWhatTheBatchStamps) {
    for (const auto& c : kScaledSizeRules) {
        SCOPED_TRACE(c.name);
        const TestPicture picture(c.w, c.h, patternLuma(c.w, c.h));
        Watermark wm = makeWatermark(picture.image, 3, 2);
        wm.sizeAnchorSide = c.sizeAnchorSide;
        wm.sizeSide = c.sizeSide;
        wm.sizeSideFactor = c.factor;
        EXPECT_GT(expectSameAsBatch({c.anchorW, c.anchorH}, &wm, 1), 0u);
    }
}

// Single precision holds every integer up to 2^24 but not all beyond: `target` as an anchor
// pivot length (`anchorPivot`, factor 1) minus a pivot length inside the mark (`pivot`) that
// single precision holds exactly, neither of them a side code.
void splitCoordinate(int32_t target, int32_t& anchorPivot, int32_t& pivot) {
    const float f = static_cast<float>(target);
    anchorPivot = f >= 2147483648.0f ? INT32_MAX : static_cast<int32_t>(f);
    const int64_t rest = int64_t{anchorPivot} - target;
    ASSERT_TRUE(rest >= 0 || rest < watermark::kSideLonger) << target;
    pivot = static_cast<int32_t>(rest);
}

// A mark whose rectangle is exactly `rect` on the frame: `picture` (of rect's even size) at its
// own size, its top-left corner placed on (rect.x, rect.y).
Watermark markAt(const watermark::ImageBuffer& picture, const WatermarkRect& rect) {
    Watermark wm = makeWatermark(picture);
    splitCoordinate(rect.x, wm.anchorPivotX, wm.pivotX);
    splitCoordinate(rect.y, wm.anchorPivotY, wm.pivotY);
    return wm;
}

bool overlapsFrame(const WatermarkRect& r, int32_t width, int32_t height) {
    return int64_t{r.x} + r.width > 0 && r.x < width && int64_t{r.y} + r.height > 0 && r.y < height;
}

// Catches a prepared position that differs from fusion's for any row of the pivot table. A row
// whose pivot anchor is not the whole frame becomes a batch of two: a mark placed exactly on
// that anchor rectangle, then the row's mark anchored to it (sized by the frame).
TEST(PreparedMarksTest, EveryPivotPlacementStampsWhatTheBatchStamps) {
    const TestPicture picture(88, 320, patternLuma(88, 320));
    for (const auto& c : kPivotPlacements) {
        SCOPED_TRACE(c.name);
        const FrameSpec frame{c.anchor.width, c.anchor.height};
        Watermark wm = c.wm;
        wm.image = picture.image;
        const WatermarkRect& a = c.anchor.rect;
        const bool onFrame =
            a.x == 0 && a.y == 0 && a.width == frame.width && a.height == frame.height;
        size_t changed = 0;
        if (onFrame) {
            changed = expectSameAsBatch(frame, &wm, 1);
        } else {
            const TestPicture anchorPicture(a.width, a.height, patternLuma(a.width, a.height));
            wm.pivotAnchor = 1;
            const Watermark batch[2] = {markAt(anchorPicture.image, a), wm};
            changed = expectSameAsBatch(frame, batch, 2);
        }
        const bool visible = overlapsFrame(c.expected, frame.width, frame.height) ||
                             (!onFrame && overlapsFrame(a, frame.width, frame.height));
        EXPECT_EQ(visible, changed > 0);
    }
}

// One mark of a batch: its picture (an index into the pictures of BatchesStampWhatTheBatchStamps),
// the anchor it is sized by and placed on, how it is sized (sizeSide 0: its own size times the
// factor; a side code: that side of the anchor times the factor), and the anchor pivot point
// (pixels or a side code, factor 1) that its top-left corner goes to.
struct MarkSpec {
    int32_t picture;
    int32_t anchor;
    int32_t sizeSide;
    float factor;
    int32_t anchorX, anchorY;
};

struct BatchCase {
    const char* name;
    FrameSpec frame;
    std::vector<MarkSpec> marks;
};

// Catches prepared batches that differ from fusionWatermarks: marks anchored to the rounded
// rectangles of earlier ones, an empty mark that still anchors the next, a batch stopped by an
// invalid anchor, later marks covering earlier ones, odd pictures, and marks clipped at every
// edge of packed, padded and semi-planar frames, or wholly outside.
TEST(PreparedMarksTest, BatchesStampWhatTheBatchStamps) {
    const TestPicture keyed(4, 4, kPictureLuma);
    const TestPicture opaque(2, 2, {200, 201, 202, 203});
    const TestPicture odd(3, 3, patternLuma(3, 3), kFormatSemiPlanarVU);
    const watermark::ImageBuffer pictures[] = {keyed.image, opaque.image, odd.image};
    const BatchCase cases[] = {
        {"chain: right of the last and sized by it, then below it",
         {40, 30},
         {{0, 0, 0, 1.25f, 2, 3},
          {0, 1, kSideWidth, 1.0f, kSideWidth, 0},
          {0, 2, 0, 2.0f, 0, kSideHeight}}},
        {"an empty mark anchors the next", {12, 8}, {{1, 0, 0, 0.0f, 5, 6}, {1, 1, 0, 1.0f, 0, 0}}},
        {"an invalid anchor stops the batch",
         {12, 8},
         {{1, 0, 0, 1.0f, 1, 1}, {1, 2, 0, 1.0f, 6, 4}, {1, 0, 0, 1.0f, 8, 2}}},
        {"later marks cover earlier ones",
         {16, 12},
         {{1, 0, 0, 3.0f, 2, 2}, {0, 0, 0, 1.0f, 3, 3}, {1, 1, 0, 0.5f, 1, 1}}},
        {"odd picture scaled to even", {12, 8, kFormatSemiPlanarUV}, {{2, 0, 0, 1.0f, 1, 2}}},
        {"clipped at every edge",
         {20, 14, kFormatPlanar, 3},
         {{0, 0, 0, 2.0f, -5, 3},
          {0, 0, 0, 2.0f, 3, -6},
          {0, 0, 0, 2.0f, 17, 2},
          {0, 0, 0, 2.0f, 2, 11},
          {0, 0, 0, 2.0f, 18, 12}}},
        {"wholly outside", {20, 14}, {{0, 0, 0, 2.0f, 20, 0}, {0, 0, 0, 2.0f, -100, 100000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Watermark> marks;
        for (const MarkSpec& m : c.marks) {
            // A side code picks a point of the anchor; other values are pixel positions, and
            // makeWatermark turns a negative one into the mark's own pivot.
            const bool sideX = m.anchorX < 0 && m.anchorX >= watermark::kSideLonger;
            const bool sideY = m.anchorY < 0 && m.anchorY >= watermark::kSideLonger;
            Watermark wm =
                makeWatermark(pictures[m.picture], sideX ? 0 : m.anchorX, sideY ? 0 : m.anchorY);
            if (sideX) wm.anchorPivotX = m.anchorX;
            if (sideY) wm.anchorPivotY = m.anchorY;
            wm.sizeAnchor = wm.pivotAnchor = m.anchor;
            wm.sizeAnchorSide = wm.sizeSide = m.sizeSide;
            wm.sizeSideFactor = m.factor;
            marks.push_back(wm);
        }
        expectSameAsBatch(c.frame, marks.data(), static_cast<int32_t>(marks.size()));
    }
}

// Catches a prepared row spilling into the next when the frame's pitch is below its width: the
// row takes no more samples than its pitch holds, as fusion's do.
TEST(PreparedMarksTest, PitchBelowWidthStampsWhatTheBatchStamps) {
    const TestPicture picture(4, 4, std::vector<uint8_t>(16, 200));
    const Watermark wm = makeWatermark(picture.image, 4, 2);
    std::vector<uint8_t> direct(6 * 10, 1);
    std::vector<uint8_t> prepared = direct;
    watermark::ImageBuffer frame{};
    frame.strides[0] = 6;
    frame.format = kFormatPlanar;
    frame.width = 12;
    frame.height = 10;
    frame.yuv[0] = direct.data();
    fusionWatermarks(&frame, &wm, 1);
    frame.yuv[0] = prepared.data();
    EXPECT_TRUE(PreparedMarks(frame, &wm, 1).stamp(&frame));
    EXPECT_EQ(direct, prepared);
}

// Catches prepared marks that point into the caller's pictures instead of owning their luma: the
// pictures (scaled and unscaled) are released before the stamp, which ASan would report.
TEST(PreparedMarksTest, PicturesMayBeReleasedAfterPreparing) {
    GuardedFrame direct(20, 14);
    GuardedFrame prepared(20, 14);
    std::unique_ptr<PreparedMarks> marks;
    {
        const auto unscaled = std::make_unique<TestPicture>(4, 4, kPictureLuma);
        const auto scaled = std::make_unique<TestPicture>(3, 5, patternLuma(3, 5));
        Watermark batch[2] = {makeWatermark(unscaled->image, 1, 1),
                              makeWatermark(scaled->image, 9, 2)};
        batch[1].sizeSideFactor = 2.0f;
        fusionWatermarks(&direct.image, batch, 2);
        marks = std::make_unique<PreparedMarks>(prepared.image, batch, 2);
    }
    EXPECT_TRUE(marks->stamp(&prepared.image));
    EXPECT_EQ(direct.luma.bytes(), prepared.luma.bytes());
}

class PreparedMarksLogTest : public LogCaptureTest {
protected:
    // The lines under "Watermark", with the scaled buffer's plane addresses (which differ from
    // one allocation to the next) masked.
    std::vector<LogLine> maskedLines() {
        static const std::regex kScaledPlanes("^(\\[fusionWatermark\\] scaled .*yuv)\\[.*\\]$");
        std::vector<LogLine> lines = logLines("Watermark");
        for (LogLine& line : lines) {
            line.message = std::regex_replace(line.message, kScaledPlanes, "$1[...]");
        }
        return lines;
    }
};

// Catches preparing that logs other lines than the batch: scaled, unscaled and empty marks and
// an invalid anchor give fusionWatermarks' lines, in order; stamping then logs nothing at all.
TEST_F(PreparedMarksLogTest, PreparingLogsWhatTheBatchLogsAndStampingNothing) {
    GuardedFrame frame(20, 14);
    const TestPicture picture(4, 4, kPictureLuma);
    Watermark batch[4] = {makeWatermark(picture.image, 1, 1), makeWatermark(picture.image, 6, 2),
                          makeWatermark(picture.image, 3, 3), makeWatermark(picture.image)};
    batch[1].sizeSideFactor = 2.0f;
    batch[2].sizeSideFactor = 0.0f;
    batch[3].pivotAnchor = 4;
    fusionWatermarks(&frame.image, batch, 4);
    const std::vector<LogLine> direct = maskedLines();
    ASSERT_GT(direct.size(), 10u);

    clearLog();
    const PreparedMarks marks(frame.image, batch, 4);
    EXPECT_EQ(direct, maskedLines());

    clearLog();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(marks.stamp(&frame.image));
    EXPECT_TRUE(logLines().empty());
}

// Catches a prepared logo that logs otherwise than addWatermark does for the same frame (the
// frame's format recorded as addWatermark records it).
TEST_F(PreparedMarksLogTest, PreparedLogoLogsWhatAddWatermarkLogs) {
    GuardedFrame frame(640, 480, 2);
    const zevcam::ImageBuffer host = hostFrame(frame, 2);
    addWatermark(&host);
    const std::vector<LogLine> direct = maskedLines();
    ASSERT_FALSE(direct.empty());
    clearLog();
    const PreparedMarks logo = PreparedMarks::logo(host);
    EXPECT_EQ(direct, maskedLines());
}

struct RefusalCase {
    const char* name;
    FrameSpec frame;  // the frame offered; the marks are prepared for 20 x 14, planar, packed
    int stride;       // which stride to change (-1: none), by 2
    const char* line;
};

std::string refusalLine(const watermark::ImageBuffer& f) {
    char line[256];
    std::snprintf(line, sizeof(line),
                  "[PreparedMarks::stamp] frame format: %d, size: %dx%d, strides[%d-%d-%d] is not "
                  "the prepared format: 1, size: 20x14, strides[20-10-10]",
                  f.format, f.width, f.height, f.strides[0], f.strides[1], f.strides[2]);
    return line;
}

// Catches a frame of another geometry being stamped (the marks would land elsewhere or beyond
// it): another width, height, pitch, chroma stride or format is refused with one WARN line and
// the frame, guards included, is left as it was; so are a null frame and one without luma.
TEST_F(PreparedMarksLogTest, FramesOfAnotherGeometryAreRefusedUntouched) {
    GuardedFrame geometry(20, 14);
    const TestPicture picture(4, 4, kPictureLuma);
    Watermark wm = makeWatermark(picture.image, 2, 3);
    wm.sizeSideFactor = 2.0f;
    const PreparedMarks marks(geometry.image, &wm, 1);

    const RefusalCase cases[] = {
        {"wider", {22, 14}, -1, nullptr},
        {"narrower", {18, 14}, -1, nullptr},
        {"taller", {20, 16}, -1, nullptr},
        {"padded rows", {20, 14, kFormatPlanar, 16}, -1, nullptr},
        {"another format", {20, 14, kFormatSemiPlanarUV}, -1, nullptr},
        {"another U stride", {20, 14}, 1, nullptr},
        {"another V stride", {20, 14}, 2, nullptr},
        {"no luma plane", {20, 14}, -1, "[PreparedMarks::stamp] frame without a luma plane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedFrame frame(c.frame.width, c.frame.height, c.frame.format, c.frame.pad);
        if (c.stride >= 0) frame.image.strides[c.stride] += 2;
        watermark::ImageBuffer offered = frame.image;
        if (c.line != nullptr) offered.yuv[0] = nullptr;
        const std::vector<uint8_t> luma = frame.luma.bytes();
        const std::vector<uint8_t> chroma = frame.chroma;
        clearLog();
        EXPECT_FALSE(marks.stamp(&offered));
        EXPECT_EQ(luma, frame.luma.bytes());
        EXPECT_EQ(chroma, frame.chroma);
        const std::string line = c.line != nullptr ? c.line : refusalLine(offered);
        EXPECT_EQ((std::vector<LogLine>{{ANDROID_LOG_WARN, "Watermark", line}}), logLines());
    }

    clearLog();
    EXPECT_FALSE(marks.stamp(static_cast<watermark::ImageBuffer*>(nullptr)));
    EXPECT_FALSE(marks.stamp(static_cast<const zevcam::ImageBuffer*>(nullptr)));
    const std::vector<LogLine> noFrame(
        2, LogLine{ANDROID_LOG_WARN, "Watermark", "[PreparedMarks::stamp] no frame"});
    EXPECT_EQ(noFrame, logLines());
}

// Catches the host overload comparing formats otherwise than addWatermark reads them: a logo
// prepared for a frame of unhandled format 5 stamps a frame of format 2 (both count as 0), and
// refuses a frame of another size; the descriptor is not changed either way.
TEST_F(PreparedMarksLogTest, HostFramesAreComparedAsAddWatermarkDescribesThem) {
    GuardedFrame prepared(640, 480, 5);
    const PreparedMarks logo = PreparedMarks::logo(hostFrame(prepared, 5));

    GuardedFrame direct(640, 480, 2);
    GuardedFrame stamped(640, 480, 2);
    const zevcam::ImageBuffer directHost = hostFrame(direct, 2);
    addWatermark(&directHost);
    const zevcam::ImageBuffer host = hostFrame(stamped, 2);
    EXPECT_TRUE(logo.stamp(&host));
    EXPECT_EQ(direct.luma.bytes(), stamped.luma.bytes());

    GuardedFrame taller(640, 482, 2);
    const zevcam::ImageBuffer tallerHost = hostFrame(taller, 2);
    const std::vector<uint8_t> luma = taller.luma.bytes();
    clearLog();
    EXPECT_FALSE(logo.stamp(&tallerHost));
    EXPECT_EQ(luma, taller.luma.bytes());
    EXPECT_EQ((std::vector<LogLine>{{ANDROID_LOG_WARN, "Watermark",
                                     "[PreparedMarks::stamp] frame format: 0, size: 640x482, "
                                     "strides[640-320-320] is not the prepared format: 0, size: "
                                     "640x480, strides[640-320-320]"}}),
              logLines());
}

// Catches a move that copies or shares the prepared state: the moved-to object stamps what
// addWatermark stamps, the moved-from ones refuse with one WARN line each and stamp nothing, and
// an assigned-over object releases what it held (LeakSanitizer would report it).
TEST_F(PreparedMarksLogTest, MovedFromMarksRefuseEveryFrame) {
    GuardedFrame reference(640, 480);
    const zevcam::ImageBuffer referenceHost = hostFrame(reference, kFormatPlanar);
    addWatermark(&referenceHost);

    GuardedFrame frame(640, 480);
    const zevcam::ImageBuffer host = hostFrame(frame, kFormatPlanar);
    const std::vector<uint8_t> unstamped = frame.luma.bytes();
    GuardedFrame small(8, 8);
    PreparedMarks first = PreparedMarks::logo(host);
    PreparedMarks second = std::move(first);
    PreparedMarks third = PreparedMarks::logo(hostFrame(small, kFormatPlanar));
    third = std::move(second);

    clearLog();
    EXPECT_FALSE(first.stamp(&host));
    EXPECT_FALSE(second.stamp(&host));
    const std::vector<LogLine> refused(
        2, LogLine{ANDROID_LOG_WARN, "Watermark",
                   "[PreparedMarks::stamp] nothing prepared: moved from"});
    EXPECT_EQ(refused, logLines());
    EXPECT_EQ(unstamped, frame.luma.bytes());

    EXPECT_TRUE(third.stamp(&host));
    EXPECT_EQ(reference.luma.bytes(), frame.luma.bytes());
}

// Catches state shared between stamps (TSan reports a race, the frames differ): 8 threads stamp
// frames of their own from one const object, several times each, and get what
// fusionWatermarks gives.
TEST(PreparedMarksThreadsTest, ConcurrentStampsOnSeparateFramesAgree) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 4;
    const TestPicture keyed(4, 4, kPictureLuma);
    const TestPicture odd(3, 5, patternLuma(3, 5));
    Watermark batch[2] = {makeWatermark(keyed.image, 10, 20), makeWatermark(odd.image)};
    batch[0].sizeSideFactor = 8.0f;
    batch[1].pivotAnchor = 1;
    batch[1].anchorPivotX = kSideWidth;
    batch[1].anchorPivotY = kSideHeight;
    batch[1].sizeSideFactor = 4.0f;

    GuardedFrame reference(320, 240);
    fusionWatermarks(&reference.image, batch, 2);
    const PreparedMarks marks(reference.image, batch, 2);

    std::vector<std::unique_ptr<GuardedFrame>> frames;
    for (int t = 0; t < kThreads; ++t) frames.push_back(std::make_unique<GuardedFrame>(320, 240));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&marks, &frames, t] {
            for (int i = 0; i < kRounds; ++i) {
                if (!marks.stamp(&frames[t]->image)) std::abort();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(reference.luma.bytes(), frames[t]->luma.bytes());
    }
}

}  // namespace
}  // namespace zevcam::test
