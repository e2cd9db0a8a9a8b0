// The contact sheet of a placement plan: every frame drawn to one scale, the marks stamped into
// it by the library and each mark's rectangle outlined in the colour of its flag.
#pragma once

#include <cstdint>
#include <vector>

#include <zevcam/watermark.h>

#include "tools/images/marks_file.h"
#include "tools/images/placement_plan.h"
#include "tools/images/yuv_image.h"

namespace zevcam::tool {

struct SheetFrame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<PlannedMark> marks;  // planBatch's placements of the batch in this frame
};

// Outline colours, R, G, B.
struct SheetColour {
    uint8_t r, g, b;
};
inline constexpr SheetColour kSheetInside = {64, 224, 96};
inline constexpr SheetColour kSheetClipped = {255, 168, 0};
inline constexpr SheetColour kSheetOutside = {255, 64, 64};
inline constexpr SheetColour kSheetEmpty = {224, 64, 255};
inline constexpr SheetColour kSheetFrame = {200, 200, 200};

// The longest frame side of a plan is drawn this long; every other length to the same scale.
inline constexpr int32_t kSheetLongestSide = 480;

// Draws `frames`: each is a mid-dark grey frame of its size, stamped with `marks` (the built-in
// logo when null) as the stamp command stamps them (keyed marks in luma, colour marks in colour,
// BT.601 limited range), scaled down, outlined, with its size and the flagged marks written under
// it. Rectangles beyond a frame are drawn in the margin around it.
RgbImage renderContactSheet(const std::vector<SheetFrame>& frames, const MarksBatch* marks);

// The colour a mark is outlined in.
SheetColour sheetColour(const PlannedMark& mark);

}  // namespace zevcam::tool
