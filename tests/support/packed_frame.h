// Packed YUV 4:2:0 frames as callers lay them out, and libyuv's point-sampled scale of a picture:
// the reference that watermark tests and benchmarks compare the compositor with. No test
// framework here, so that benchmarks use it too.
#pragma once

#include <cstddef>
#include <cstdint>

#include <libyuv/scale.h>

#include <zevcam/watermark.h>

namespace zevcam::test {

// Bytes of a packed I420 frame: the luma plane, then U and V at half resolution, rounded up.
inline size_t packedI420Bytes(int32_t width, int32_t height) {
    const size_t chroma = static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    return static_cast<size_t>(width) * height + 2 * chroma;
}

// The descriptor (kFormatPlanar) of a packed I420 frame of `width` x `height` at `base`.
inline watermark::ImageBuffer packedI420(uint8_t* base, int32_t width, int32_t height) {
    watermark::ImageBuffer image{};
    image.format = watermark::kFormatPlanar;
    image.width = width;
    image.height = height;
    image.strides[0] = width;
    image.strides[1] = image.strides[2] = (width + 1) / 2;
    image.yuv[0] = base;
    image.yuv[1] = base + static_cast<size_t>(width) * height;
    image.yuv[2] = image.yuv[1] + static_cast<size_t>(image.strides[1]) * ((height + 1) / 2);
    return image;
}

// The built-in logo as the packed I420 picture it is.
inline watermark::ImageBuffer logoPicture() {
    return packedI420(logo_88x320_i420, 88, 320);
}

// Scales `picture` into `dst` (a packed I420 frame of the size wanted) with libyuv's own scaler
// for the picture's layout, I420Scale or (semi-planar) NV12Scale, and point sampling; an NV12
// result keeps its interleaved chroma where `dst` has U and V. Returns libyuv's status (0 on
// success).
inline int pointScale(const watermark::ImageBuffer& picture, const watermark::ImageBuffer& dst) {
    const watermark::ImageBuffer& p = picture;
    if (p.format == watermark::kFormatSemiPlanarUV || p.format == watermark::kFormatSemiPlanarVU) {
        return libyuv::NV12Scale(p.yuv[0], p.strides[0], p.yuv[1], p.strides[1], p.width, p.height,
                                 dst.yuv[0], dst.strides[0], dst.yuv[1], 2 * dst.strides[1],
                                 dst.width, dst.height, libyuv::kFilterNone);
    }
    return libyuv::I420Scale(p.yuv[0], p.strides[0], p.yuv[1], p.strides[1], p.yuv[2], p.strides[2],
                             p.width, p.height, dst.yuv[0], dst.strides[0], dst.yuv[1],
                             dst.strides[1], dst.yuv[2], dst.strides[2], dst.width, dst.height,
                             libyuv::kFilterNone);
}

}  // namespace zevcam::test
