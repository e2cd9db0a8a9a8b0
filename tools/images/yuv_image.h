// YUV 4:2:0 images as the image commands handle them: packed frames of the three layouts the
// compositor takes, with the colour range their samples are in, and their conversions to and
// from RGB through libyuv (reached through libzevcam.so, which exports it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zevcam/watermark.h>

namespace zevcam::tool {

// How Y, U and V map to RGB. Both use the BT.601 matrix; they differ in the range of the samples.
enum class ColourRange {
    kLimited,  // luma 16..235, chroma 16..240: video, and how PNG input is converted
    kFull,     // 0..255 for all three (JFIF): how JPEG pictures hold their samples
};

// "limited", "full".
const char* colourRangeName(ColourRange range);
std::optional<ColourRange> colourRangeByName(std::string_view name);

// The one table of layouts: "i420", "nv12", "nv21" for the compositor's format codes; nullptr for
// any other code.
const char* layoutName(int32_t format);
// The format code of "i420", "nv12" or "nv21", in any case ("NV12"), as extensions are.
std::optional<int32_t> layoutByName(std::string_view name);
// "i420", "nv12", "nv21" (for cli::oneOfAnyCase).
std::vector<std::string> layoutNames();

// Bytes of a packed 4:2:0 image of `width` x `height` (both even).
size_t packedImageBytes(int32_t width, int32_t height);

// A packed YUV 4:2:0 image: rows without padding, the chroma right after the luma, in the layout
// of one of watermark::kFormatPlanar, kFormatSemiPlanarUV (NV12) and kFormatSemiPlanarVU (NV21).
// Width and height are even.
struct YuvImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = watermark::kFormatPlanar;
    ColourRange range = ColourRange::kLimited;
    std::vector<uint8_t> bytes;

    // An image whose luma samples are all `luma` and chroma samples all `chroma`.
    static YuvImage filled(int32_t width, int32_t height, int32_t format, ColourRange range,
                           uint8_t luma, uint8_t chroma = 128);

    size_t lumaBytes() const { return static_cast<size_t>(width) * height; }
    uint8_t* luma() { return bytes.data(); }
    const uint8_t* luma() const { return bytes.data(); }

    // The host's descriptor of this image, as addWatermark takes it; the compositor's descriptor,
    // as fusionWatermarks takes a frame or a Watermark record takes its picture, made by the
    // library's own ImageBuffer::info() and data(). Both point into `bytes` and are valid while
    // it is not resized.
    zevcam::ImageBuffer hostDescriptor();
    watermark::ImageBuffer descriptor();
    // The same for reading only (a mark's picture).
    watermark::ImageBuffer descriptor() const;
};

// An RGB picture, three bytes per pixel in the order R, G, B (libyuv calls this order RAW).
struct RgbPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

// `image` in another layout (same samples, chroma rearranged); `image` itself when it already
// is in `format`.
YuvImage withLayout(const YuvImage& image, int32_t format);

// `picture` (even sides) converted to YUV 4:2:0 in `range` with the BT.601 matrix, in `format`.
YuvImage yuvFromRgb(const RgbPicture& picture, ColourRange range, int32_t format);

// `image` converted to RGB with the matrix and range it is in.
RgbPicture rgbFromYuv(const YuvImage& image);

// `picture` without its last column and/or row when its width and/or height is odd: 4:2:0 has
// one chroma sample per 2 x 2 luma samples.
RgbPicture cropToEven(const RgbPicture& picture);

// The built-in test frame, `width` x `height` (even): seven 75% colour bars over the top two
// thirds, a black-to-white ramp across the rest, converted in `range` and laid out in `format`.
YuvImage testFrame(int32_t width, int32_t height, int32_t format, ColourRange range);

}  // namespace zevcam::tool
