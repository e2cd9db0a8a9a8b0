/*
 * Turns WxH text into a frame size and back, and words the refusal through the same parser, so
 * that the check and the parse cannot disagree.
 */
#include "tools/images/frame.h"

#include "tools/cli/numbers.h"

namespace zevcam::tool {

namespace {

std::optional<int32_t> parseSide(std::string_view text) {
    const std::optional<int64_t> side = parseInteger(text, 2, kMaxFrameSide);
    // A value present means text has at least one character, so text[0] exists; the sign test
    // refuses "+640" even though its value is in range.
    if (!side || *side % 2 != 0 || text[0] == '+' || text[0] == '-') return std::nullopt;
    return static_cast<int32_t>(*side);
}

}  // namespace

std::optional<FrameSize> parseFrameSize(std::string_view text) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const std::optional<int32_t> width = parseSide(text.substr(0, x));
    const std::optional<int32_t> height = parseSide(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return FrameSize{*width, *height};
}

std::string frameSizeProblem(const std::string& text) {
    if (parseFrameSize(text)) return {};
    return "'" + text + "' is no WxH with even sides from 2 to " + std::to_string(kMaxFrameSide);
}

std::string formatFrameSize(FrameSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

}  // namespace zevcam::tool
