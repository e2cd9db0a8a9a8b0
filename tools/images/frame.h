// Frames as the tool handles them: the YUV 4:2:0 layouts by name, frame sizes, packed frames in
// memory with the library's descriptor over them, and the image files they are written as.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zevcam/watermark.h>

namespace zevcam::tool {

// The YUV 4:2:0 layouts the compositor takes.
enum class PixelFormat {
    kI420,  // planar: luma, then the U plane, then the V plane (watermark::kFormatPlanar)
    kNv12,  // semi-planar: luma, then U, V pairs (watermark::kFormatSemiPlanarUV)
    kNv21,  // semi-planar: luma, then V, U pairs (watermark::kFormatSemiPlanarVU)
};

// "i420", "nv12", "nv21".
const char* pixelFormatName(PixelFormat format);
std::optional<PixelFormat> pixelFormatByName(std::string_view name);
std::vector<std::string> pixelFormatNames();
// The code of zevcam::ImageBuffer::format for `format`.
int32_t pixelFormatCode(PixelFormat format);

// 4:2:0 needs even sides; 16384 is more than any camera frame.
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

// Bytes of a packed 4:2:0 frame: width * height luma samples and half as many chroma samples.
size_t packedFrameBytes(FrameSize size);

// A packed frame: its rows without padding, the chroma right after the luma.
struct Frame {
    FrameSize size;
    PixelFormat format = PixelFormat::kI420;
    std::vector<uint8_t> bytes;

    // A frame with every sample `fill`.
    static Frame filled(FrameSize size, PixelFormat format, uint8_t fill);
    // The library's descriptor of this frame; valid while `bytes` is not resized.
    zevcam::ImageBuffer descriptor();
    size_t lumaBytes() const { return static_cast<size_t>(size.width) * size.height; }
};

// Reads a packed frame of `size` and `format` from `path` ("-": standard input), reading no more
// than such a frame holds (plus one byte, from a pipe or device, to tell that it is larger).
// Empty, with `error` set, when the input cannot be read or does not hold exactly one frame.
std::optional<Frame> readFrame(const std::string& path, FrameSize size, PixelFormat format,
                               std::string& error);

// The image files frames and pictures are written as.
enum class ImageFileKind {
    kYuv,  // the packed bytes as they are in memory
    kPgm,  // the luma plane as a binary greyscale picture
};

const char* imageFileKindName(ImageFileKind kind);
std::vector<std::string> imageFileKindNames();

// The kind of image file to write to `path`: `chosen` when not empty (one of
// imageFileKindNames()), else the path's extension in any case (".yuv", ".PGM"), else raw YUV
// for "-". Empty, with `error` saying what would do, otherwise.
std::optional<ImageFileKind> outputImageKind(const std::string& path, const std::string& chosen,
                                             std::string& error);

// The header of a binary greyscale picture of `width` x `height` 8-bit samples.
std::string pgmHeader(int32_t width, int32_t height);

}  // namespace zevcam::tool
