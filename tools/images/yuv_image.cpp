// YUV images, their formats and their RGB conversions. Every conversion is libyuv's, through
// libzevcam.so: the tool shows what a device's libyuv would make of the same samples.

#include "tools/images/yuv_image.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>

#include "tools/cli/text.h"

namespace zevcam::tool {
namespace {

// Plane pointers and pitches of a packed image, whatever its format.
struct Planes {
    // These pointers borrow the image's bytes and hold only until that vector is resized or
    // destroyed.
    uint8_t* y;
    uint8_t* u;  // I420: the U plane; NV12/NV21: the interleaved plane
    uint8_t* v;  // I420 only
    int yStride;
    int uvStride;
};

// The planes follow each other without padding. At 640 x 480 the luma takes 307200 bytes, so U
// starts at 307200 and, in I420, V at 307200 + 76800 = 384000. Both sides must be even for the
// chroma offsets and pitches to fit. Any format but I420 is laid out as interleaved, with v null.
Planes planesOf(uint8_t* data, int32_t width, int32_t height, int32_t format) {
    const size_t luma = static_cast<size_t>(width) * height;
    if (format == watermark::kFormatPlanar) {
        return {data, data + luma, data + luma + luma / 4, width, width / 2};
    }
    return {data, data + luma, nullptr, width, width};
}

// `image` as I420 (a copy when it already is).
YuvImage toPlanar(const YuvImage& image) {
    return withFormat(image, watermark::kFormatPlanar);
}

struct MatrixName {
    const char* name;
    ColourMatrix matrix;
};
// Both name lookups and the list of names read this table. A new matrix also needs its own case in
// rawConstants, rawToYuvByDefinition and yuvFromRgb, which take everything but BT.709 as BT.601.
constexpr MatrixName kMatrixNames[] = {{"bt601", ColourMatrix::kBt601},
                                       {"bt709", ColourMatrix::kBt709}};

// libyuv's constants for YUV to RGB in R, G, B byte order (its RAW), which it reaches by swapping
// U and V and taking the mirrored constants.
const libyuv::YuvConstants* rawConstants(ColourMatrix matrix, ColourRange range) {
    const bool full = range == ColourRange::kFull;
    if (matrix == ColourMatrix::kBt709) {
        return full ? &libyuv::kYvuF709Constants : &libyuv::kYvuH709Constants;
    }
    // The JPEG constants are BT.601 in full range, the I601 ones BT.601 in limited range.
    return full ? &libyuv::kYvuJPEGConstants : &libyuv::kYvuI601Constants;
}

// R, G, B (even sides) to I420 in `matrix` and `range` by the definition, in double precision:
// Y' = Kr R + Kg G + Kb B, U = (B - Y') / (2 - 2 Kb), V = (R - Y') / (2 - 2 Kr) (BT.709: 0.2126,
// 0.0722; BT.601: 0.299, 0.114), scaled to 219 and 224 steps from 16 and 128 in limited range;
// chroma from the average R, G, B of each 2 x 2 block.
void rawToYuvByDefinition(const RgbImage& picture, ColourMatrix matrix, ColourRange range,
                          const Planes& d) {
    const bool bt709 = matrix == ColourMatrix::kBt709;
    const double kRedWeight = bt709 ? 0.2126 : 0.299;
    const double kBlueWeight = bt709 ? 0.0722 : 0.114;
    // Taken as the remainder so that the weights add up to 1: a grey pixel then keeps its level as
    // luma and gets chroma 128.
    const double kGreenWeight = 1.0 - kRedWeight - kBlueWeight;
    const bool full = range == ColourRange::kFull;
    // In limited range white becomes 16 + 219 / 255 * 255 = 235 and black 16.
    const double ys = full ? 1.0 : 219.0 / 255.0;
    const double cs = full ? 1.0 : 224.0 / 255.0;
    const double y0 = full ? 0.0 : 16.0;
    // Clamps before narrowing to a byte. Pure blue in full range puts U at 128 + 127.5 = 255.5,
    // which can round to 256 and would wrap to 0.
    auto sample = [](double v) {
        return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    };
    const int32_t w = picture.width;
    const uint8_t* rgb = picture.rgb.data();
    for (int32_t r = 0; r < picture.height; ++r) {
        const uint8_t* in = rgb + static_cast<size_t>(r) * w * 3;
        uint8_t* y = d.y + static_cast<size_t>(r) * d.yStride;
        for (int32_t c = 0; c < w; ++c) {
            const uint8_t* px = in + static_cast<size_t>(c) * 3;
            y[c] =
                sample(y0 + ys * (kRedWeight * px[0] + kGreenWeight * px[1] + kBlueWeight * px[2]));
        }
    }
    // One chroma sample covers two rows and two columns, so an odd last row or column would have
    // no part in the chroma.
    for (int32_t r = 0; r < picture.height / 2; ++r) {
        const uint8_t* top = rgb + static_cast<size_t>(2 * r) * w * 3;
        const uint8_t* bottom = top + static_cast<size_t>(w) * 3;
        uint8_t* u = d.u + static_cast<size_t>(r) * d.uvStride;
        uint8_t* v = d.v + static_cast<size_t>(r) * d.uvStride;
        for (int32_t c = 0; c < w / 2; ++c) {
            double sum[3] = {0, 0, 0};
            for (const uint8_t* row : {top, bottom}) {
                // Pixel 2c starts at byte 6c and its right neighbour 3 bytes on; over both rows
                // that sums four pixels for each colour.
                for (int k = 0; k < 3; ++k) sum[k] += row[6 * c + k] + row[6 * c + 3 + k];
            }
            const double red = sum[0] / 4;
            const double blue = sum[2] / 4;
            const double luma = kRedWeight * red + kGreenWeight * sum[1] / 4 + kBlueWeight * blue;
            // The divisor brings the largest blue difference to 127.5, so in limited range pure
            // blue gives 128 + 224 / 255 * 127.5 = 240, the top of the chroma range.
            u[c] = sample(128.0 + cs * (blue - luma) / (2.0 * (1.0 - kBlueWeight)));
            v[c] = sample(128.0 + cs * (red - luma) / (2.0 * (1.0 - kRedWeight)));
        }
    }
}

}  // namespace

const char* colourRangeName(ColourRange range) {
    return range == ColourRange::kFull ? "full" : "limited";
}

// Matches the exact lower-case spelling, unlike formatByName, which takes either case.
std::optional<ColourRange> colourRangeByName(std::string_view name) {
    if (name == "limited") return ColourRange::kLimited;
    if (name == "full") return ColourRange::kFull;
    return std::nullopt;
}

const char* colourMatrixName(ColourMatrix matrix) {
    for (const MatrixName& m : kMatrixNames) {
        if (m.matrix == matrix) return m.name;
    }
    // A value outside the table is named as BT.601, in line with how the conversions treat it.
    return "bt601";
}

std::optional<ColourMatrix> colourMatrixByName(std::string_view name) {
    for (const MatrixName& m : kMatrixNames) {
        if (name == m.name) return m.matrix;
    }
    return std::nullopt;
}

std::vector<std::string> colourMatrixNames() {
    std::vector<std::string> names;
    for (const MatrixName& m : kMatrixNames) names.emplace_back(m.name);
    return names;
}

// An unknown format gives null, so the result must be tested before it is made into a string.
// formatByName passes only the three formats known here.
const char* formatName(int32_t format) {
    switch (format) {
        case watermark::kFormatPlanar:
            return "i420";
        case watermark::kFormatSemiPlanarUV:
            return "nv12";
        case watermark::kFormatSemiPlanarVU:
            return "nv21";
        default:
            return nullptr;
    }
}

std::optional<int32_t> formatByName(std::string_view name) {
    const std::string lower = lowerCase(name);
    for (int32_t format : {watermark::kFormatPlanar, watermark::kFormatSemiPlanarUV,
                           watermark::kFormatSemiPlanarVU}) {
        if (lower == formatName(format)) return format;
    }
    return std::nullopt;
}

std::vector<std::string> formatNames() {
    // Written out by hand: a new format has to be added here, in formatName and in the loop of
    // formatByName.
    return {"i420", "nv12", "nv21"};
}

size_t packedImageBytes(int32_t width, int32_t height) {
    // Full-size luma plus two quarter-size chroma planes: 640 x 480 takes 460800 bytes. The sides
    // are widened first so that the product is not computed in 32 bits.
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 3 / 2;
}

YuvImage YuvImage::filled(int32_t width, int32_t height, int32_t format, ColourRange range,
                          uint8_t luma, uint8_t chroma) {
    YuvImage image;
    image.width = width;
    image.height = height;
    image.format = format;
    image.range = range;
    // The chroma value fills the whole buffer and the luma then overwrites the front. Since U and
    // V get the same byte, this works for planar and interleaved layouts alike.
    image.bytes.assign(packedImageBytes(width, height), chroma);
    std::memset(image.bytes.data(), luma, image.lumaBytes());
    return image;
}

// Describes the image's own bytes without copying them: the image must outlive the descriptor, its
// vector must not be resized meanwhile, and writes through the descriptor change the image.
watermark::ImageBuffer YuvImage::descriptor() {
    watermark::ImageBuffer d{};
    d.yuv[0] = bytes.data();
    d.format = format;
    d.width = width;
    d.height = height;
    d.info(false);
    d.data();
    return d;
}

// The same plane addresses and strides in the library's other descriptor type, so both kinds refer
// to one set of samples.
zevcam::ImageBuffer YuvImage::hostDescriptor() {
    const watermark::ImageBuffer packed = descriptor();
    zevcam::ImageBuffer d{};
    d.format = packed.format;
    d.width = packed.width;
    d.height = packed.height;
    for (int k = 0; k < 3; ++k) {
        d.strides[k] = packed.strides[k];
        d.yuv[k] = packed.yuv[k];
    }
    return d;
}

watermark::ImageBuffer YuvImage::descriptor() const {
    // The compositor's descriptors carry non-const plane addresses; it only reads a picture.
    return const_cast<YuvImage*>(this)->descriptor();
}

// Rearranges chroma without changing any sample value. Between NV12 and NV21 it goes through I420
// and calls itself once more; that second call has a planar source and returns from the first
// branch.
YuvImage withFormat(const YuvImage& image, int32_t format) {
    if (image.format == format) return image;
    YuvImage out = YuvImage::filled(image.width, image.height, format, image.range, 0);
    // filled takes the range but no matrix, so the matrix is carried over separately; losing it
    // would make rgbFromYuv pick the wrong constants.
    out.matrix = image.matrix;
    std::memcpy(out.bytes.data(), image.bytes.data(), image.lumaBytes());
    const int w = image.width;
    const int h = image.height;
    // The luma was copied already; libyuv copies it again with each call, which is cheap beside
    // the chroma shuffle and keeps to its plain entry points.
    auto* src = const_cast<uint8_t*>(image.bytes.data());
    const Planes s = planesOf(src, w, h, image.format);
    const Planes d = planesOf(out.bytes.data(), w, h, format);
    if (image.format == watermark::kFormatPlanar) {
        // Whatever is not NV12 is written as NV21 here, and read as NV21 in the branch below, so
        // both formats must be among the three known ones.
        if (format == watermark::kFormatSemiPlanarUV) {
            libyuv::I420ToNV12(s.y, s.yStride, s.u, s.uvStride, s.v, s.uvStride, d.y, d.yStride,
                               d.u, d.uvStride, w, h);
        } else {
            libyuv::I420ToNV21(s.y, s.yStride, s.u, s.uvStride, s.v, s.uvStride, d.y, d.yStride,
                               d.u, d.uvStride, w, h);
        }
        return out;
    }
    if (format == watermark::kFormatPlanar) {
        if (image.format == watermark::kFormatSemiPlanarUV) {
            libyuv::NV12ToI420(s.y, s.yStride, s.u, s.uvStride, d.y, d.yStride, d.u, d.uvStride,
                               d.v, d.uvStride, w, h);
        } else {
            libyuv::NV21ToI420(s.y, s.yStride, s.u, s.uvStride, d.y, d.yStride, d.u, d.uvStride,
                               d.v, d.uvStride, w, h);
        }
        return out;
    }
    // NV12 <-> NV21: the same pairs in the other order.
    return withFormat(toPlanar(image), format);
}

YuvImage yuvFromRgb(const RgbImage& picture, ColourMatrix matrix, ColourRange range,
                    int32_t format) {
    YuvImage planar =
        YuvImage::filled(picture.width, picture.height, watermark::kFormatPlanar, range, 0);
    // Recorded with the samples because rgbFromYuv chooses its constants from the image's matrix
    // and range.
    planar.matrix = matrix;
    const Planes d =
        planesOf(planar.bytes.data(), picture.width, picture.height, watermark::kFormatPlanar);
    const int pitch = picture.width * 3;
    // libyuv's RAWToI420 and RAWToJ420 use BT.601 weights, in limited and full range, so BT.709
    // goes through the arithmetic above instead.
    if (matrix == ColourMatrix::kBt709) {
        rawToYuvByDefinition(picture, matrix, range, d);
    } else if (range == ColourRange::kFull) {
        libyuv::RAWToJ420(picture.rgb.data(), pitch, d.y, d.yStride, d.u, d.uvStride, d.v,
                          d.uvStride, picture.width, picture.height);
    } else {
        libyuv::RAWToI420(picture.rgb.data(), pitch, d.y, d.yStride, d.u, d.uvStride, d.v,
                          d.uvStride, picture.width, picture.height);
    }
    return withFormat(planar, format);
}

// The result is I420 whatever the matrix. For BT.709 it has the same samples as yuvFromRgb; for
// BT.601 it is computed in double precision, where yuvFromRgb calls libyuv, so single samples may
// differ by rounding.
YuvImage yuvFromRgbByDefinition(const RgbImage& picture, ColourMatrix matrix, ColourRange range) {
    YuvImage planar =
        YuvImage::filled(picture.width, picture.height, watermark::kFormatPlanar, range, 0);
    planar.matrix = matrix;
    rawToYuvByDefinition(
        picture, matrix, range,
        planesOf(planar.bytes.data(), picture.width, picture.height, watermark::kFormatPlanar));
    return planar;
}

// Relies on the image's range and matrix being right: white stored as 235 in limited range would
// come out as grey 235 if the image were marked full.
RgbImage rgbFromYuv(const YuvImage& image) {
    YuvImage planar = toPlanar(image);
    const Planes s =
        planesOf(planar.bytes.data(), image.width, image.height, watermark::kFormatPlanar);
    RgbImage out;
    out.width = image.width;
    out.height = image.height;
    out.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    // RGB24 with U and V swapped and the mirrored constants is R, G, B: libyuv's own I420ToRAW
    // and J420ToRAW, for either matrix.
    libyuv::I420ToRGB24Matrix(s.y, s.yStride, s.v, s.uvStride, s.u, s.uvStride, out.rgb.data(),
                              image.width * 3, rawConstants(image.matrix, image.range), image.width,
                              image.height);
    return out;
}

RgbImage cropToEven(const RgbImage& picture) {
    // Clearing the lowest bit rounds down, so 641 x 481 becomes 640 x 480, dropping the last
    // column and row. A side of 1 becomes 0.
    const int32_t w = picture.width & ~1;
    const int32_t h = picture.height & ~1;
    if (w == picture.width && h == picture.height) return picture;
    RgbImage out;
    out.width = w;
    out.height = h;
    out.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int32_t r = 0; r < h; ++r) {
        // The two pitches differ when the width was odd: source rows advance by the old width,
        // output rows by the new one.
        std::memcpy(out.rgb.data() + static_cast<size_t>(r) * w * 3,
                    picture.rgb.data() + static_cast<size_t>(r) * picture.width * 3,
                    static_cast<size_t>(w) * 3);
    }
    return out;
}

YuvImage testFrame(int32_t width, int32_t height, int32_t format, ColourMatrix matrix,
                   ColourRange range) {
    // 75% bars, as a signal generator shows them: white, yellow, cyan, green, magenta, red, blue.
    constexpr uint8_t k75 = 191;
    constexpr std::array<std::array<uint8_t, 3>, 7> kBars = {{{k75, k75, k75},
                                                              {k75, k75, 0},
                                                              {0, k75, k75},
                                                              {0, k75, 0},
                                                              {k75, 0, k75},
                                                              {k75, 0, 0},
                                                              {0, 0, k75}}};
    RgbImage picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(static_cast<size_t>(width) * height * 3);
    // The upper two thirds hold the bars and the rest a grey ramp: of 480 rows, 320 and 160.
    const int32_t barsHeight = height * 2 / 3;
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* row = picture.rgb.data() + static_cast<size_t>(r) * width * 3;
        for (int32_t c = 0; c < width; ++c) {
            uint8_t* px = row + static_cast<size_t>(c) * 3;
            if (r < barsHeight) {
                // Splits the width into seven near-equal parts. At 640 pixels, column 91 gives 637
                // / 640 = 0 and column 92 gives 644 / 640 = 1. As c stays below the width, the
                // index ends at 6; 64 bits keep the product from overflowing.
                const auto& bar = kBars[static_cast<size_t>(int64_t{c} * 7 / width)];
                std::memcpy(px, bar.data(), 3);
            } else {
                // Dividing by width - 1 makes the ramp run from 0 in the first column to exactly
                // 255 in the last; a single column would divide by zero, so it gets 0.
                const auto level =
                    static_cast<uint8_t>(width > 1 ? int64_t{c} * 255 / (width - 1) : 0);
                px[0] = px[1] = px[2] = level;
            }
        }
    }
    // The pattern is drawn in RGB and converted like any picture, so its samples follow the matrix
    // and range asked for: the ramp's luma spans 16 to 235 in limited range.
    return yuvFromRgb(picture, matrix, range, format);
}

}  // namespace zevcam::tool
