// YUV 4:2:0 images as the image commands handle them: packed frames of the three formats the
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

// How Y, U and V map to RGB: the library's codes for a frame's matrix (BT.601, the default of
// every conversion here, or BT.709) and the range of its samples (limited: luma 16..235, chroma
// 16..240, video and how PNG input is converted; full: 0..255 for all three, how JPEG pictures
// hold their samples).
using ColourMatrix = watermark::ColourMatrix;
using ColourRange = watermark::ColourRange;

// "limited", "full".
const char* colourRangeName(ColourRange range);
std::optional<ColourRange> colourRangeByName(std::string_view name);
// "bt601", "bt709".
const char* colourMatrixName(ColourMatrix matrix);
std::optional<ColourMatrix> colourMatrixByName(std::string_view name);
std::vector<std::string> colourMatrixNames();

// The one table of formats: "i420", "nv12", "nv21" for the compositor's format codes; nullptr for
// any other code.
const char* formatName(int32_t format);
// The format code of "i420", "nv12" or "nv21", in any case ("NV12"), as extensions are.
std::optional<int32_t> formatByName(std::string_view name);
// "i420", "nv12", "nv21" (for cli::oneOfAnyCase).
std::vector<std::string> formatNames();

// Bytes of a packed 4:2:0 image of `width` x `height` (both even).
size_t packedImageBytes(int32_t width, int32_t height);

// A packed YUV 4:2:0 image: rows without padding, the chroma right after the luma, in the format
// of one of watermark::kFormatPlanar, kFormatSemiPlanarUV (NV12) and kFormatSemiPlanarVU (NV21),
// with the matrix and range its samples are in. Width and height are even.
struct YuvImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = watermark::kFormatPlanar;
    ColourRange range = ColourRange::kLimited;
    ColourMatrix matrix = ColourMatrix::kBt601;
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
struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

// `image` in another format (same samples, chroma rearranged); `image` itself when it already
// is in `format`.
YuvImage withFormat(const YuvImage& image, int32_t format);

// `picture` (even sides) converted to YUV 4:2:0 with `matrix` in `range`, in `format`: luma per
// pixel, chroma from the average of each 2 x 2 block. BT.601 by libyuv; BT.709, which libyuv
// converts only from YUV, by the same rounding in double precision.
YuvImage yuvFromRgb(const RgbImage& picture, ColourMatrix matrix, ColourRange range, int32_t format);

// The same by the matrix's definition in double precision, planar, for either matrix: the same
// samples on every machine (libyuv's own rounding differs between its x86 and Arm code), for
// measuring rather than for stamping.
YuvImage yuvFromRgbByDefinition(const RgbImage& picture, ColourMatrix matrix, ColourRange range);

// `image` converted to RGB with the matrix and range it is in, by libyuv.
RgbImage rgbFromYuv(const YuvImage& image);

// `picture` without its last column and/or row when its width and/or height is odd: 4:2:0 has
// one chroma sample per 2 x 2 luma samples.
RgbImage cropToEven(const RgbImage& picture);

// The built-in test frame, `width` x `height` (even): seven 75% colour bars over the top two
// thirds, a black-to-white ramp across the rest, converted with `matrix` in `range` and laid out
// in `format`.
YuvImage testFrame(int32_t width, int32_t height, int32_t format, ColourMatrix matrix,
                   ColourRange range);

}  // namespace zevcam::tool
