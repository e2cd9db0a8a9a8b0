// Image files the image commands read and write: PNG (libpng), JPEG (libyuv's decoder through
// libzevcam.so; libjpeg to write), raw packed or strided YUV 4:2:0, Y4M 4:2:0 streams and luma
// PGM. Nothing here throws; a failure is an empty result with `error` saying what was wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/images/yuv_image.h"

namespace zevcam::tool {

enum class ImageKind {
    kPng,   // full colour: YUV converted to RGB with the frame's range
    kJpeg,  // full colour, as a device would encode the frame
    kYuv,   // the packed frame (every frame of a stream, one after the other)
    kY4m,   // a YUV4MPEG2 stream, 4:2:0
    kPgm,   // the luma plane as a binary greyscale picture
};

// Every kind, in the order imageKindNames lists them.
inline constexpr ImageKind kImageKinds[] = {ImageKind::kPng, ImageKind::kJpeg, ImageKind::kYuv,
                                            ImageKind::kY4m, ImageKind::kPgm};

// "png", "jpeg", "yuv", "y4m", "pgm".
const char* imageKindName(ImageKind kind);
// The names imageKindByName takes for `kinds` (for cli::oneOfAnyCase): each as imageKindName
// spells it, "jpg" after "jpeg".
std::vector<std::string> imageKindNames(std::span<const ImageKind> kinds = kImageKinds);

// The kind a path's extension names, in any case: .png, .jpg or .jpeg, .yuv, .y4m, .pgm. Empty
// for any other extension or none.
std::optional<ImageKind> imageKindForPath(const std::string& path);
// The kind of a name as imageKindName spells it, or "jpg"; any case.
std::optional<ImageKind> imageKindByName(std::string_view name);

// The header of a binary greyscale picture of `width` x `height` 8-bit samples.
std::string pgmHeader(int32_t width, int32_t height);

// A picture with alpha: four bytes per pixel, R, G, B, A.
struct RgbaImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Any PNG (palette, grey, 16-bit, with or without alpha) as 8-bit RGBA; no alpha reads as opaque.
std::optional<RgbaImage> decodePng(std::string_view data, std::string& error);
// The RGB of `picture`, alpha dropped.
RgbImage withoutAlpha(const RgbaImage& picture);
// `picture` with a wholly transparent column on the right where its width is odd and a row at
// the bottom where its height is: the even size every mark's picture is described at, keyed
// (importLogo pads the same way) or in colour, so that a record lands on one rectangle whatever
// its kind.
RgbaImage paddedToEven(RgbaImage picture);

// An 8-bit PNG of `width` x `height` pixels of `channels` bytes each (1 grey, 3 RGB, 4 RGBA).
std::optional<std::string> encodePng(const uint8_t* pixels, int32_t width, int32_t height,
                                     int channels, std::string& error);

// A JPEG decoded into I420, full range (JFIF), odd sides cropped to even: by libyuv's MJPEG
// decoder, as a device decodes it, or by libjpeg for the samplings libyuv does not take (4:1:1,
// 4:4:0, ...). CMYK pictures are refused as such; so are a file too small for the pixels its
// header declares (before anything is allocated for them) and a file cut short, whose missing
// rows a decoder would make up.
std::optional<YuvImage> decodeJpeg(std::string_view data, std::string& error);

// What libexif reads a picture's EXIF from: a JPEG's bytes (it finds the APP1 segment), or a PNG's
// eXIf chunk behind the "Exif\0\0" header; empty for a PNG without one or another kind.
std::string pictureExif(ImageKind kind, std::string_view data);

// The EXIF orientation of a JPEG (APP1) or PNG (eXIf) picture, 1 to 8; 1 (as stored) when it has
// none, or when the tool is built without libexif (orientationSupported()).
int pictureOrientation(ImageKind kind, std::string_view data);
bool orientationSupported();

// `image` turned and mirrored as EXIF `orientation` says it is displayed (1: itself; 5 to 8
// swap its sides).
YuvImage oriented(const YuvImage& image, int orientation);
// `picture` as a baseline JFIF JPEG with 4:2:0 chroma at `quality` (1 to 100).
std::optional<std::string> encodeJpeg(const RgbImage& picture, int quality, std::string& error);

// The JPEG quality written unless told otherwise.
inline constexpr int kDefaultJpegQuality = 95;

// The bytes of a single-picture file of `kind` (not kY4m) holding `image`: PNG and JPEG (at
// `quality`) convert it to RGB with its matrix and range, kYuv is its packed bytes, kPgm its luma.
std::optional<std::string> encodeImage(const YuvImage& image, ImageKind kind, std::string& error,
                                       int quality = kDefaultJpegQuality);

// A picture file larger than this is not read.
inline constexpr size_t kMaxPictureFileBytes = size_t{256} << 20;

// How a PNG or JPEG picture stores its pixels, from its header: "RGBA, 8-bit", "palette, 8-bit,
// interlaced", "YCbCr 4:2:0, baseline", "grey, progressive". Empty when the header is not one.
std::string pictureLayout(ImageKind kind, std::string_view data);

// What went wrong reading the file `name`: "name: " and `error`, or "name " and `error` when it is
// said of the file itself ("is cut short: 720 of 1200 rows could be decoded").
std::string fileError(const std::string& name, const std::string& error);

// A PNG or JPEG picture as a frame in `format` and `matrix`, as it is displayed: its EXIF
// orientation applied (reported in `orientation` when given). PNG converted to limited range (its
// alpha ignored), JPEG kept in full range: as decoded for BT.601, the matrix JFIF stores, and
// through RGB for BT.709. Odd sides are cropped to even; `cropped` tells. encodeImage converts
// the frame back with the same matrix.
std::optional<YuvImage> frameFromPicture(ImageKind kind, std::string_view data, int32_t format,
                                         ColourMatrix matrix, bool& cropped, std::string& error,
                                         int* orientation = nullptr);

// A raw frame of `width` x `height` in `format`, whose luma rows are `stride` bytes apart (0: the
// width) and whose chroma rows are as far apart as the format makes them of such rows (stride / 2
// for I420's planes, stride for the semi-planar one). `data` must hold exactly the frame.
std::optional<YuvImage> unpackRawFrame(std::string_view data, int32_t width, int32_t height,
                                       int32_t format, int32_t stride, ColourRange range,
                                       std::string& error);

// A YUV4MPEG2 stream's header fields as this tool keeps them.
struct Y4mHeader {
    int32_t width = 0;
    int32_t height = 0;
    std::string frameRate = "30:1";  // F
    std::string interlacing = "p";   // I
    std::string aspect = "1:1";      // A
    std::string chroma = "420jpeg";  // C: one of the 4:2:0 siting variants
    ColourRange range = ColourRange::kLimited;
    bool rangeGiven = false;  // the stream says its range (XCOLORRANGE)
};

// The header line, newline included, with XCOLORRANGE naming `header.range`.
std::string y4mHeaderLine(const Y4mHeader& header);
// What a Y4M stream starts with.
inline constexpr std::string_view kY4mMagic = "YUV4MPEG2";
// "FRAME\n", which every frame's samples follow.
inline constexpr std::string_view kY4mFrameLine = "FRAME\n";

// Reads a Y4M stream frame by frame from `file`, which the caller opens and closes. Only 8-bit
// 4:2:0 streams with even sides are taken.
class Y4mReader {
public:
    // `head`: bytes of the stream already read from `file`, taken first.
    explicit Y4mReader(std::FILE* file, std::string head = {})
        : mFile(file), mHead(std::move(head)) {}

    // Reads the stream header; false, with `error` set, when it is not a Y4M 4:2:0 header.
    bool readHeader(std::string& error);
    const Y4mHeader& header() const { return mHeader; }

    // Reads the next frame into `frame` (I420, in the header's range), reusing its bytes when it
    // already has the stream's size.
    // Returns 1 for a frame, 0 at the end of the stream, -1 with `error` set for a damaged one.
    int readFrame(YuvImage& frame, std::string& error);
    // readFrame in two steps: the next frame's header line, with the same results (1: a frame's
    // samples follow), then its samples. Between them a caller that reads the samples another way
    // (from the file's descriptor, at ftello of the file) skips them with skipSamples, which
    // seeks past them and counts the frame; false when the file cannot seek.
    int readFrameHeader(std::string& error);
    int readSamples(YuvImage& frame, std::string& error);
    bool skipSamples();
    // The bytes of a frame's samples.
    size_t frameBytes() const;
    // readFrame's message for a frame of which only `got` bytes could be read.
    std::string cutShort(size_t got) const;
    // Frames read so far.
    int64_t framesRead() const { return mFrames; }

private:
    bool readLine(std::string& line, size_t limit);
    int next();

    std::FILE* mFile;
    std::string mHead;
    size_t mHeadRead = 0;
    Y4mHeader mHeader;
    int64_t mFrames = 0;
};

// Parses a header line (without its newline); false with `error` set when it cannot be taken.
bool parseY4mHeader(std::string_view line, Y4mHeader& header, std::string& error);

}  // namespace zevcam::tool
