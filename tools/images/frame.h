// Frame sizes as the image commands take them: "WxH" with even sides up to kMaxFrameSide.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zevcam::tool {

// 4:2:0 needs even sides; 16384 is more than any camera frame. The largest side of a frame or a
// picture the image commands take.
constexpr int32_t kMaxFrameSide = 16384;

struct FrameSize {
    int32_t width = 0;
    int32_t height = 0;
};

// "WxH" with decimal sides, each even and from 2 to kMaxFrameSide.
std::optional<FrameSize> parseFrameSize(std::string_view text);
// Empty when parseFrameSize takes `text`, else the sentence that says why not (a CLI11 check).
std::string frameSizeProblem(const std::string& text);
std::string formatFrameSize(FrameSize size);

}  // namespace zevcam::tool
