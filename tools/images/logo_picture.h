// Key-coded logo pictures: a designer's PNG with transparency turned into the I420 picture the
// compositor reads (transparent luma where the PNG is transparent, no opaque luma on a transparent
// value), and the checks of such a picture.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/images/image_files.h"
#include "tools/images/yuv_image.h"

namespace zevcam::tool {

// The luma a transparent pixel gets: the compositor leaves 0, 16 and 128 out
// (watermark::kTransparentLuma), and 16 is black in limited range, which keeps a preview of the
// raw picture readable.
inline constexpr uint8_t kTransparentLumaOut = 16;
// Alpha at or above this counts as opaque unless told otherwise.
inline constexpr int kDefaultAlphaThreshold = 128;

struct MovedSample {
    int32_t x;
    int32_t y;
    uint8_t from;  // 0, 16 or 128
};

struct ImportedLogo {
    YuvImage picture;  // I420, limited range, even sides
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    bool padded = false;  // a transparent column and/or row was added to make the sides even
    int64_t opaque = 0;   // opaque pixels of the source
    std::vector<MovedSample> moved;  // opaque samples moved up by one off a key value, in order
};

// `png` converted with BT.601 in limited range; pixels with alpha below `threshold` (0 to 256)
// become transparent, opaque luma on 0, 16 or 128 becomes 1, 17 or 129. Odd sides are padded
// with transparent pixels on the right and at the bottom.
ImportedLogo importLogo(const RgbaImage& png, int threshold = kDefaultAlphaThreshold);

// Moves every opaque sample (where `opaque` is non-zero) off the key values, in place; returns
// what it moved. `luma` and `opaque` hold `width` x `height` samples each.
std::vector<MovedSample> moveOffKeyValues(uint8_t* luma, const uint8_t* opaque, int32_t width,
                                          int32_t height);

struct LogoCheck {
    int64_t samples = 0;
    int64_t transparent = 0;  // luma samples the compositor leaves out
    // The smallest rectangle holding every opaque sample (empty when there is none).
    int32_t opaqueLeft = 0;
    int32_t opaqueTop = 0;
    int32_t opaqueWidth = 0;
    int32_t opaqueHeight = 0;
    // Edges of the picture the opaque part reaches: a mark scaled and placed is cut there.
    bool touchesLeft = false;
    bool touchesTop = false;
    bool touchesRight = false;
    bool touchesBottom = false;

    bool empty() const { return transparent == samples; }
    bool touchesEdge() const { return touchesLeft || touchesTop || touchesRight || touchesBottom; }
};

// Counts the transparent luma samples of `picture` and finds where its opaque part lies.
LogoCheck checkLogo(const YuvImage& picture);

}  // namespace zevcam::tool
