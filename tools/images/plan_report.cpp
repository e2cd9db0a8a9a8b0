// Planned marks as the image commands show them.

#include "tools/images/plan_report.h"

namespace zevcam::tool {

// Turns planned marks into JSON entries and text lines, and gathers a batch's keying warnings.
// Both renderings take their flags from planFlags, so they describe a mark's state alike. The JSON
// also carries the stop reason of a placed but unstamped mark, which the line leaves out.
Json plannedMarkJson(const PlannedMark& mark) {
    Json flags = Json::array();
    for (const std::string& flag : planFlags(mark)) flags.push_back(flag);
    Json entry{{"index", mark.index},
               {"label", mark.label},
               {"kind", planKind(mark)},
               {"colour", mark.colour},
               {"placed", mark.placed}};
    if (mark.placed) {
        entry["x"] = mark.rect.x;
        entry["y"] = mark.rect.y;
        entry["width"] = mark.rect.width;
        entry["height"] = mark.rect.height;
    }
    if (!mark.stop.empty()) entry["stop"] = mark.stop;
    entry["flags"] = flags;
    return entry;
}

std::string plannedMarkLine(const PlannedMark& mark) {
    std::string line = markName(mark.index, mark.label);
    // Returning here keeps the zeroed rectangle out of the line.
    if (!mark.placed) return line + ": not placed" + (mark.stop.empty() ? "" : ", " + mark.stop);
    line += ": " + std::to_string(mark.rect.width) + "x" + std::to_string(mark.rect.height) +
            " at " + std::to_string(mark.rect.x) + "," + std::to_string(mark.rect.y);
    // A text mark has colour set too, so text is tested first; otherwise it would read "in
    // colour".
    if (mark.text) {
        line += ", text";
    } else if (mark.colour) {
        line += ", in colour";
    }
    for (const std::string& flag : planFlags(mark)) line += ", " + flag;
    return line;
}

std::vector<std::string> keyingWarnings(const MarksBatch* marks) {
    std::vector<std::string> warnings;
    // The null test precedes count(), so a null batch gives an empty list.
    for (int32_t i = 0; marks != nullptr && i < marks->count(); ++i) {
        std::string warning = marks->keyingWarning(i);
        if (!warning.empty()) warnings.push_back(std::move(warning));
    }
    return warnings;
}

}  // namespace zevcam::tool
