// How the image commands show planned marks: as JSON, as a line of text, and what keying loses
// of the batch's keyed marks.
#pragma once

#include <string>
#include <vector>

#include "tools/cli/report.h"
#include "tools/images/marks_file.h"
#include "tools/images/placement_plan.h"

namespace zevcam::tool {

// {"index", "label", "kind", "colour", "placed", "x", "y", "width", "height", "stop", "flags"}:
// the rectangle only for a placed mark, "stop" only when it says something.
Json plannedMarkJson(const PlannedMark& mark);

// "mark 0 badge: 122x50 at 40,30, in colour, clipped", or "mark 2: not placed, invalid pivot
// anchor 7".
std::string plannedMarkLine(const PlannedMark& mark);

// MarksBatch::keyingWarning of every keyed mark of `marks` that loses something, in batch order;
// none for the built-in logo (null).
std::vector<std::string> keyingWarnings(const MarksBatch* marks);

}  // namespace zevcam::tool
