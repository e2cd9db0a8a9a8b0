// Placements from the compositor's internals: its batch walk with the planning step, which
// places each mark as fusion does and says whether fusion would copy anything of it.

#include "tools/images/placement_plan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "internal/watermark/batch.h"
#include "internal/watermark/compositor.h"
#include "tools/images/marks_file.h"

namespace zevcam::tool {
namespace {

// Gives the wording planMarks stores in `stop` for a keyed mark that fusion would not stamp. The
// switch has no default, so a compiler that warns about unhandled enumerators can point out a new
// outcome.
const char* outcomeText(watermark::PlacementOutcome outcome) {
    using watermark::PlacementOutcome;
    switch (outcome) {
        case PlacementOutcome::kTooLarge:
            return "its scaled picture is too large";
        case PlacementOutcome::kScalerRefused:
            return "the scaler refuses its picture";
        case PlacementOutcome::kUnsupportedFormat:
            return "the scaler does not take its picture's format";
        case PlacementOutcome::kNoLuma:
            return "its picture has no luma plane";
        case PlacementOutcome::kStamps:
        case PlacementOutcome::kEmpty:
            break;
    }
    return "";
}

}  // namespace

// Stops at the first luma sample that is not transparent. A null luma plane or a height of zero
// gives false.
bool hasOpaqueLuma(const watermark::ImageBuffer& picture) {
    if (picture.yuv[0] == nullptr) return false;
    // A row is read no further than its stride: width 64 with stride -48 gives 48 columns. The
    // stride is widened before std::abs because the lowest int32_t has no positive counterpart.
    const size_t cols =
        static_cast<size_t>(std::min<int64_t>(picture.width, std::abs(int64_t{picture.strides[0]})));
    for (int32_t y = 0; y < picture.height; ++y) {
        // The row offset is computed in 64 bits, and a negative stride steps backwards from
        // yuv[0].
        const uint8_t* row = picture.yuv[0] + static_cast<int64_t>(y) * picture.strides[0];
        for (size_t x = 0; x < cols; ++x) {
            if (!watermark::isTransparentLuma(row[x])) return true;
        }
    }
    return false;
}

namespace {

// Whether a colour picture has a pixel that is not wholly transparent.
bool hasVisiblePixel(const watermark::RgbaPicture& picture) {
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.rgba + static_cast<int64_t>(y) * picture.stride;
        for (int32_t x = 0; x < picture.width; ++x) {
            // Alpha is the last of a pixel's four bytes, so pixel 2 is tested at row[11].
            if (row[4 * x + 3] != 0) return true;
        }
    }
    return false;
}

// The placements of a batch whose colour marks, if any, are in `batch`.
std::vector<PlannedMark> planMarks(int32_t width, int32_t height, const Watermark* marks,
                                   int32_t count, const MarksBatch* batch) {
    // A negative count gives an empty plan, and the loop below then does not run.
    std::vector<PlannedMark> plan(static_cast<size_t>(count > 0 ? count : 0));
    const watermark::BatchPlan walked = watermark::planBatch(width, height, marks, count);
    for (int32_t i = 0; i < count; ++i) {
        const Watermark& wm = marks[i];
        PlannedMark& mark = plan[static_cast<size_t>(i)];
        mark.index = i;
        // The length is bounded by the array, so a label that fills it without a terminator is
        // still read within bounds.
        mark.label.assign(wm.label, strnlen(wm.label, sizeof(wm.label)));
        mark.text = batch != nullptr && batch->isText(i);
        // A text mark also counts as colour, so text has to be tested before colour, both below
        // and in planKind.
        mark.colour = batch != nullptr && (batch->isColour(i) || mark.text);
        if (i == walked.stoppedAt) {
            const bool size = walked.stop == watermark::BatchStop::kSizeAnchor;
            mark.stop = std::string(size ? "invalid size anchor " : "invalid pivot anchor ") +
                        std::to_string(size ? wm.sizeAnchor : wm.pivotAnchor);
        }
        // The walk can return fewer placements than marks. Those past its end skip the geometry,
        // and planFlags reports them as "not placed".
        if (static_cast<size_t>(i) >= walked.placements.size()) continue;
        const watermark::PlannedPlacement& placed = walked.placements[static_cast<size_t>(i)];
        mark.placed = true;
        mark.rect = placed.rect;
        if (placed.outcome == watermark::PlacementOutcome::kEmpty) {
            // An empty placement skips the picture and frame tests, so it gets no reason and is
            // neither outside nor clipped.
            mark.empty = true;
            continue;
        }
        if (mark.text) {
            // Drawn by the text marks' object at the size of its words; placed here as laid out.
        } else if (mark.colour) {
            // Blended, not scaled by libyuv: only a wholly transparent picture shows nothing.
            if (!hasVisiblePixel(batch->colourPicture(i))) {
                mark.empty = true;
                mark.stop = "its picture is wholly transparent";
            }
        } else if (placed.outcome != watermark::PlacementOutcome::kStamps) {
            // Only keyed marks get here: the scaler's verdict is ignored for colour and text
            // marks.
            mark.unstamped = true;
            mark.stop = outcomeText(placed.outcome);
        } else if (!hasOpaqueLuma(wm.image)) {
            mark.empty = true;
            mark.stop = "its picture has no opaque sample";
        }
        // The edges are 64-bit so that adding position and size cannot overflow.
        const int64_t left = mark.rect.x;
        const int64_t top = mark.rect.y;
        const int64_t right = left + mark.rect.width;
        const int64_t bottom = top + mark.rect.height;
        const bool inside = left >= 0 && top >= 0 && right <= width && bottom <= height;
        // Right and bottom are exclusive. In a frame 640 wide, a mark 80 wide at x 600 ends at 680
        // and is clipped, while at x 640 it is outside.
        const bool meets = left < width && top < height && right > 0 && bottom > 0;
        mark.outside = !meets;
        mark.clipped = meets && !inside;
    }
    return plan;
}

}  // namespace

std::vector<PlannedMark> planBatch(int32_t width, int32_t height, const Watermark* marks,
                                   int32_t count) {
    // Without a batch each mark is planned as keyed, so the null pointer is never followed.
    return planMarks(width, height, marks, count, nullptr);
}

// Text marks are planned at the size last given to sizeText, so lay them out before calling this.
std::vector<PlannedMark> planBatch(int32_t width, int32_t height, const MarksBatch& batch) {
    return planMarks(width, height, batch.records(), batch.count(), &batch);
}

Watermark builtInLogoRecord() {
    return watermark::logoWatermark();
}

std::vector<FrameSize> defaultPlanSizes() {
    return {{4000, 3000}, {3000, 4000}, {1920, 1080}, {1080, 1920}, {640, 480}, {960, 120}};
}

const char* planKind(const PlannedMark& mark) {
    return mark.text ? "text" : mark.colour ? "colour" : "keyed";
}

// Gives at most one flag, the first that applies: an empty mark that is also clipped reports only
// "empty".
std::vector<std::string> planFlags(const PlannedMark& mark) {
    if (!mark.placed) return {"not placed"};
    if (mark.empty) return {"empty"};
    if (mark.unstamped) return {"not stamped"};
    if (mark.outside) return {"outside"};
    if (mark.clipped) return {"clipped"};
    return {};
}

}  // namespace zevcam::tool
