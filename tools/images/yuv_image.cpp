// YUV images, their layouts and their RGB conversions. Every conversion is libyuv's, through
// libzevcam.so: the tool shows what a device's libyuv would make of the same samples.

#include "images/yuv_image.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>

#include "cli/text.h"

namespace zevcam::tool {
namespace {

// Plane pointers and pitches of a packed image, whatever its layout.
struct Planes {
    uint8_t* y;
    uint8_t* u;  // I420: the U plane; NV12/NV21: the interleaved plane
    uint8_t* v;  // I420 only
    // Strides are in bytes. The interleaved plane's stride is the full width, since each of its
    // width / 2 pairs takes two bytes.
    int yStride;
    int uvStride;
};

// Only computes addresses, and relies on even sides and no row padding. For 8 x 4 the luma takes
// 32 bytes; in I420, U starts at 32 and V at 40 with a stride of 4, while NV12 and NV21 have their
// pairs at 32 with a stride of 8. Any format other than planar is treated as semi-planar.
Planes planesOf(uint8_t* data, int32_t width, int32_t height, int32_t format) {
    const size_t luma = static_cast<size_t>(width) * height;
    if (format == watermark::kFormatPlanar) {
        return {data, data + luma, data + luma + luma / 4, width, width / 2};
    }
    return {data, data + luma, nullptr, width, width};
}

// `image` as I420 (a copy when it already is).
YuvImage toPlanar(const YuvImage& image) {
    return withLayout(image, watermark::kFormatPlanar);
}

}  // namespace

const char* colourRangeName(ColourRange range) {
    return range == ColourRange::kFull ? "full" : "limited";
}

// The match is exact, unlike layoutByName, which ignores case: "Full" gives no value.
std::optional<ColourRange> colourRangeByName(std::string_view name) {
    if (name == "limited") return ColourRange::kLimited;
    if (name == "full") return ColourRange::kFull;
    return std::nullopt;
}

const char* layoutName(int32_t format) {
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

std::optional<int32_t> layoutByName(std::string_view name) {
    const std::string lower = lowerCase(name);
    for (int32_t format : {watermark::kFormatPlanar, watermark::kFormatSemiPlanarUV,
                           watermark::kFormatSemiPlanarVU}) {
        // layoutName returns null for unknown codes, so this comparison depends on the list above
        // holding only codes it knows.
        if (lower == layoutName(format)) return format;
    }
    return std::nullopt;
}

// A separate list from the switch in layoutName: a new layout has to be added to both, and to the
// loop in layoutByName.
std::vector<std::string> layoutNames() {
    return {"i420", "nv12", "nv21"};
}

size_t packedImageBytes(int32_t width, int32_t height) {
    // Widening before multiplying avoids 32-bit overflow, and tripling before halving keeps the
    // result exact for even sides: 4000 x 3000 gives 18,000,000 bytes.
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 3 / 2;
}

YuvImage YuvImage::filled(int32_t width, int32_t height, int32_t format, ColourRange range,
                          uint8_t luma, uint8_t chroma) {
    YuvImage image;
    image.width = width;
    image.height = height;
    image.format = format;
    image.range = range;
    // Fills the whole buffer with the chroma value first, then overwrites the luma at its front.
    // This works for every layout because the chroma always follows the luma, and U and V get the
    // same value.
    image.bytes.assign(packedImageBytes(width, height), chroma);
    std::memset(image.bytes.data(), luma, image.lumaBytes());
    return image;
}

watermark::ImageBuffer YuvImage::descriptor() {
    watermark::ImageBuffer d{};
    d.yuv[0] = bytes.data();
    d.format = format;
    d.width = width;
    d.height = height;
    // The strides and the chroma plane addresses are not set here but come from the library's two
    // calls, so the format, the sides and the first plane address are filled in before them.
    d.info(false);
    d.data();
    return d;
}

zevcam::ImageBuffer YuvImage::hostDescriptor() {
    // Goes through the compositor's descriptor and copies its fields, so both descriptor types
    // describe the planes identically without a second layout calculation.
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

YuvImage withLayout(const YuvImage& image, int32_t format) {
    // Besides saving work, this guarantees that the two formats differ in everything below, which
    // the branches rely on.
    if (image.format == format) return image;
    // The range is carried over unchanged, because rearranging chroma does not alter what a sample
    // value means.
    YuvImage out = YuvImage::filled(image.width, image.height, format, image.range, 0);
    std::memcpy(out.bytes.data(), image.bytes.data(), image.lumaBytes());
    const int w = image.width;
    const int h = image.height;
    // The luma was copied already; libyuv copies it again with each call, which is cheap beside
    // the chroma shuffle and keeps to its plain entry points.
    auto* src = const_cast<uint8_t*>(image.bytes.data());
    const Planes s = planesOf(src, w, h, image.format);
    const Planes d = planesOf(out.bytes.data(), w, h, format);
    // From planar, the separate U and V samples are interleaved: U0 V0 U1 V1 for NV12, V0 U0 V1 U1
    // for NV21. Any target that is not NV12 is taken to be NV21.
    if (image.format == watermark::kFormatPlanar) {
        if (format == watermark::kFormatSemiPlanarUV) {
            libyuv::I420ToNV12(s.y, s.yStride, s.u, s.uvStride, s.v, s.uvStride, d.y, d.yStride,
                               d.u, d.uvStride, w, h);
        } else {
            libyuv::I420ToNV21(s.y, s.yStride, s.u, s.uvStride, s.v, s.uvStride, d.y, d.yStride,
                               d.u, d.uvStride, w, h);
        }
        return out;
    }
    // The source is semi-planar from here on. If the target is too, the code falls through to two
    // steps by way of I420; the recursion ends there, since a planar source returns above.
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
    return withLayout(toPlanar(image), format);
}

YuvImage yuvFromRgb(const RgbPicture& picture, ColourRange range, int32_t format) {
    // The RGB conversions used here write three separate planes, so the picture is always made
    // planar first and rearranged at the end, whatever format was asked for.
    YuvImage planar =
        YuvImage::filled(picture.width, picture.height, watermark::kFormatPlanar, range, 0);
    const Planes d =
        planesOf(planar.bytes.data(), picture.width, picture.height, watermark::kFormatPlanar);
    // The RGB rows are tightly packed, so picture.rgb must hold width * height * 3 bytes.
    const int pitch = picture.width * 3;
    // libyuv's J420 calls are the full-range counterparts of its I420 ones. The choice must match
    // the range stored in the image, or rgbFromYuv would later undo the wrong scaling.
    if (range == ColourRange::kFull) {
        libyuv::RAWToJ420(picture.rgb.data(), pitch, d.y, d.yStride, d.u, d.uvStride, d.v,
                          d.uvStride, picture.width, picture.height);
    } else {
        libyuv::RAWToI420(picture.rgb.data(), pitch, d.y, d.yStride, d.u, d.uvStride, d.v,
                          d.uvStride, picture.width, picture.height);
    }
    return withLayout(planar, format);
}

RgbPicture rgbFromYuv(const YuvImage& image) {
    // A local copy even when the image is already planar, which also provides the non-const bytes
    // that planesOf takes.
    YuvImage planar = toPlanar(image);
    const Planes s =
        planesOf(planar.bytes.data(), image.width, image.height, watermark::kFormatPlanar);
    RgbPicture out;
    out.width = image.width;
    out.height = image.height;
    // Sized before the conversion, because libyuv writes through the raw pointer and does not grow
    // the vector.
    out.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    const int pitch = image.width * 3;
    if (image.range == ColourRange::kFull) {
        libyuv::J420ToRAW(s.y, s.yStride, s.u, s.uvStride, s.v, s.uvStride, out.rgb.data(), pitch,
                          image.width, image.height);
    } else {
        libyuv::I420ToRAW(s.y, s.yStride, s.u, s.uvStride, s.v, s.uvStride, out.rgb.data(), pitch,
                          image.width, image.height);
    }
    return out;
}

RgbPicture cropToEven(const RgbPicture& picture) {
    // Clearing the lowest bit rounds down to even: 641 becomes 640, and a side of 1 becomes 0,
    // which leaves an empty picture.
    const int32_t w = picture.width & ~1;
    const int32_t h = picture.height & ~1;
    if (w == picture.width && h == picture.height) return picture;
    RgbPicture out;
    out.width = w;
    out.height = h;
    out.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int32_t r = 0; r < h; ++r) {
        // The two pictures have different row lengths, so rows are copied one at a time. Cropping
        // a width of 5 to 4 reads rows 15 bytes apart and writes them 12 bytes apart.
        std::memcpy(out.rgb.data() + static_cast<size_t>(r) * w * 3,
                    picture.rgb.data() + static_cast<size_t>(r) * picture.width * 3,
                    static_cast<size_t>(w) * 3);
    }
    return out;
}

YuvImage testFrame(int32_t width, int32_t height, int32_t format, ColourRange range) {
    // 75% bars, as a signal generator shows them: white, yellow, cyan, green, magenta, red, blue.
    constexpr uint8_t k75 = 191;
    // Each entry is in R, G, B order, the order of a pixel in RgbPicture, so a bar is copied as
    // three bytes.
    constexpr std::array<std::array<uint8_t, 3>, 7> kBars = {{{k75, k75, k75},
                                                              {k75, k75, 0},
                                                              {0, k75, k75},
                                                              {0, k75, 0},
                                                              {k75, 0, k75},
                                                              {k75, 0, 0},
                                                              {0, 0, k75}}};
    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(static_cast<size_t>(width) * height * 3);
    // Integer division rounds down, leaving the remainder to the ramp: 480 rows split into 320 of
    // bars and 160 of ramp.
    const int32_t barsHeight = height * 2 / 3;
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* row = picture.rgb.data() + static_cast<size_t>(r) * width * 3;
        for (int32_t c = 0; c < width; ++c) {
            uint8_t* px = row + static_cast<size_t>(c) * 3;
            if (r < barsHeight) {
                // Maps the column to a bar from 0 to 6; since c is below width, the index cannot
                // reach 7. At width 640, column 91 gives 637 / 640 = 0 and column 92 gives 644 /
                // 640 = 1, so bar widths differ by at most one pixel.
                const auto& bar = kBars[static_cast<size_t>(int64_t{c} * 7 / width)];
                std::memcpy(px, bar.data(), 3);
            } else {
                // Dividing by width - 1 makes the last column exactly 255; at width 640, column
                // 320 gives 127. The test for a width of 1 avoids dividing by zero.
                const auto level =
                    static_cast<uint8_t>(width > 1 ? int64_t{c} * 255 / (width - 1) : 0);
                px[0] = px[1] = px[2] = level;
            }
        }
    }
    return yuvFromRgb(picture, range, format);
}

}  // namespace zevcam::tool
