// Where the marks of a batch land in a frame, and whether they stamp, computed by the compositor's
// own batch walk and placement (the hidden internals it is built from), without stamping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zevcam/watermark.h>

#include "tools/images/frame.h"

namespace zevcam::tool {

struct PlannedMark {
    int32_t index = 0;
    std::string label;
    // False when the batch stopped at or before this mark: an anchor index that is not the frame
    // or an earlier mark stops it, as fusionWatermarks does. `stop` then says why (for the mark
    // that stopped it) and the rest of the fields are zero.
    bool placed = false;
    std::string stop;
    // The rectangle the compositor hands back for the mark: its size rounded up to even once it
    // is not empty. Not clamped to the frame.
    WatermarkRect rect{};
    bool empty = false;      // width or height below 1, or no opaque sample: nothing shows
    bool unstamped = false;  // the compositor copies nothing of it (`stop` says why)
    bool clipped = false;    // partly outside the frame: only the part inside is stamped
    bool outside = false;    // wholly outside the frame: nothing is stamped
    bool colour = false;     // a colour or text mark: its chroma is blended too
    bool text = false;       // a text mark, drawn by PreparedTextMarks at its words' size

    bool wholeInside() const { return placed && !empty && !unstamped && !clipped && !outside; }
};

// The placements of `count` marks in a `width` x `height` frame, in batch order.
std::vector<PlannedMark> planBatch(int32_t width, int32_t height, const Watermark* marks,
                                   int32_t count);

// The same for a marks file's batch: its colour marks as PreparedColourMarks stamps them (placed
// as their records are; empty when the picture is wholly transparent).
class MarksBatch;
std::vector<PlannedMark> planBatch(int32_t width, int32_t height, const MarksBatch& batch);

// The record addWatermark stamps the built-in logo with (the compositor's own).
Watermark builtInLogoRecord();

// Whether `picture` holds a luma sample the compositor copies (not 0, 16 or 128).
bool hasOpaqueLuma(const watermark::ImageBuffer& picture);

// The frame sizes a plan covers unless told otherwise: the 4:3 and 16:9 shapes a camera shoots,
// both orientations, VGA, and a strip too short for the logo.
std::vector<FrameSize> defaultPlanSizes();

// How the mark is stamped: "keyed" (its opaque luma copied by the keyed compositor), "colour" or
// "text" (drawn by the text marks at the size of its words).
const char* planKind(const PlannedMark& mark);

// "not placed", "empty", "not stamped", "outside" or "clipped" (the first that holds), or none
// for a mark wholly inside.
std::vector<std::string> planFlags(const PlannedMark& mark);

}  // namespace zevcam::tool
