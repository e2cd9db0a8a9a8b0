// What an input is, as `zevcam info` reports it: its kind, size, how it stores its samples, its
// EXIF orientation and how it is displayed, its colour range and matrix as the tool reads them,
// and for a stream its frames and rate. Every frame is read, so a damaged input is found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/images/frame_reader.h"

namespace zevcam::tool {

struct ImageInfo {
    ImageKind kind = ImageKind::kYuv;
    int32_t width = 0;  // as stored
    int32_t height = 0;
    std::string layout;  // "YCbCr 4:2:0, baseline", "RGBA, 8-bit", "420jpeg", "i420"
    int orientation = 1;
    std::string shown;  // how orientation displays it: "as stored", "turned a quarter clockwise"
    int32_t shownWidth = 0;
    int32_t shownHeight = 0;
    // The range and matrix the tool reads the samples in, and what says so ("JFIF",
    // "XCOLORRANGE", "assumed"); none where the input stores RGB or says nothing.
    std::optional<ColourRange> range;
    std::optional<ColourMatrix> matrix;
    std::string colourSource;
    int64_t frames = 1;
    std::string frameRate;  // a Y4M stream's F, "30:1"
};

// Reads `path` whole as FrameReader does. Empty, with `error` the whole message, when it cannot
// be read or is damaged.
std::optional<ImageInfo> readImageInfo(const std::string& path, const RawLayout& raw,
                                       std::string& error);

// How EXIF `orientation` displays a picture: "as stored", "mirrored left to right", ...
const char* orientationText(int orientation);

}  // namespace zevcam::tool
