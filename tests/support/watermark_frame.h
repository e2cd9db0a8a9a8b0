// Frames and pictures for the watermark tests: planes that end where their mapping ends, guard
// bytes around and between rows, and the keyed copy computed the plain way for expectations.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <zevcam/watermark.h>

#include "support/packed_frame.h"

namespace zevcam::test {

// Bytes whose last one lies just before an inaccessible page, so a write past the end faults
// (libyuv unit_test's align_buffer_page_end). Writes before the start are caught by guard rows.
class PageEndBuffer {
public:
    explicit PageEndBuffer(size_t size) : mSize(size) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t dataPages = (size + page - 1) / page;
        mMapped = (dataPages + 1) * page;
        void* map =
            mmap(nullptr, mMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            ADD_FAILURE() << "mmap of " << mMapped << " bytes failed";
            map = nullptr;
            mMapped = 0;
            return;
        }
        mBase = static_cast<uint8_t*>(map);
        mprotect(mBase + dataPages * page, page, PROT_NONE);
        mData = mBase + dataPages * page - size;
    }
    ~PageEndBuffer() {
        if (mBase != nullptr) munmap(mBase, mMapped);
    }
    PageEndBuffer(const PageEndBuffer&) = delete;
    PageEndBuffer& operator=(const PageEndBuffer&) = delete;

    uint8_t* data() const { return mData; }
    size_t size() const { return mSize; }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(mData, mData + mSize); }

private:
    size_t mSize;
    size_t mMapped = 0;
    uint8_t* mBase = nullptr;
    uint8_t* mData = nullptr;
};

// Value of every byte that the compositor must never write: padding and guard rows.
inline constexpr uint8_t kWatermarkGuard = 0xA5;

// One plane of `width` x `height` samples, `pad` guard bytes after each row (so the pitch is
// width + pad) and `guardRows` rows of guard bytes above and below it, in a page-end buffer.
// Samples start as a pattern with no transparent key value and no 235 in it.
class GuardedPlane {
public:
    GuardedPlane(int32_t planeWidth, int32_t planeHeight, int32_t pad = 0, int32_t guardRows = 2)
        : width(planeWidth),
          height(planeHeight),
          stride(planeWidth + pad),
          mGuardRows(guardRows),
          mBuffer(static_cast<size_t>(stride) * (planeHeight + 2 * guardRows)) {
        std::memset(mBuffer.data(), kWatermarkGuard, mBuffer.size());
        for (int32_t r = 0; r < height; ++r) {
            for (int32_t c = 0; c < width; ++c) plane()[offset(r, c)] = sample(r, c);
        }
    }

    static uint8_t sample(int32_t r, int32_t c) {
        return static_cast<uint8_t>(40 + (r * 7 + c) % 50);
    }

    uint8_t* plane() const { return mBuffer.data() + static_cast<size_t>(stride) * mGuardRows; }
    size_t offset(int64_t r, int64_t c) const { return static_cast<size_t>(r * stride + c); }
    // The whole allocation, guards included.
    std::vector<uint8_t> bytes() const { return mBuffer.bytes(); }
    // Index into bytes() of the sample at row `r`, column `c` of the plane.
    size_t byteIndex(int64_t r, int64_t c) const {
        return static_cast<size_t>((r + mGuardRows) * stride + c);
    }

    const int32_t width;
    const int32_t height;
    const int32_t stride;

private:
    int32_t mGuardRows;
    PageEndBuffer mBuffer;
};

// A test frame: a guarded luma plane and chroma planes filled with a pattern, described as the
// compositor's descriptor with the given format code.
struct GuardedFrame {
    GuardedFrame(int32_t width, int32_t height, int32_t format = watermark::kFormatPlanar,
                 int32_t pad = 0)
        : luma(width, height, pad), chroma(static_cast<size_t>(width) * ((height + 1) / 2) + 64) {
        for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = static_cast<uint8_t>(i * 13 + 5);
        image.yuv[0] = luma.plane();
        image.yuv[1] = chroma.data();
        image.yuv[2] = chroma.data() + chroma.size() / 2;
        image.strides[0] = luma.stride;
        image.strides[1] = image.strides[2] = width / 2;
        image.format = format;
        image.width = width;
        image.height = height;
    }

    GuardedPlane luma;
    std::vector<uint8_t> chroma;
    watermark::ImageBuffer image{};
};

// The host's descriptor of `frame`, with the format code `format`.
inline zevcam::ImageBuffer hostFrame(const GuardedFrame& frame, int32_t format) {
    zevcam::ImageBuffer host{};
    host.format = format;
    host.width = frame.image.width;
    host.height = frame.image.height;
    for (int k = 0; k < 3; ++k) {
        host.strides[k] = frame.image.strides[k];
        host.yuv[k] = frame.image.yuv[k];
    }
    return host;
}

inline bool isTransparentLuma(uint8_t v) {
    return v == 0 || v == 16 || v == 128;
}

// The keyed copy as the plain definition has it, clipped to the frame: applied to `expected`, a
// copy of `plane.bytes()`.
inline void expectKeyedCopy(std::vector<uint8_t>& expected, const GuardedPlane& plane, int64_t x,
                            int64_t y, const uint8_t* src, int64_t srcStride, int64_t cols,
                            int64_t rows) {
    for (int64_t i = 0; i < rows; ++i) {
        for (int64_t j = 0; j < cols; ++j) {
            const uint8_t v = src[i * srcStride + j];
            const int64_t r = y + i;
            const int64_t c = x + j;
            if (isTransparentLuma(v) || r < 0 || r >= plane.height || c < 0 || c >= plane.width) {
                continue;
            }
            expected[plane.byteIndex(r, c)] = v;
        }
    }
}

// A packed picture of `width` x `height` in format `format` (an unhandled format gets the planar
// layout), with `lumaStride` >= width; chroma is 128 throughout.
struct TestPicture {
    TestPicture(int32_t width, int32_t height, const std::vector<uint8_t>& luma,
                int32_t format = watermark::kFormatPlanar, int32_t lumaStride = 0)
        : pixels(static_cast<size_t>(lumaStride ? lumaStride : width) * height +
                     static_cast<size_t>(width) * height,
                 kWatermarkGuard) {
        const int32_t stride = lumaStride ? lumaStride : width;
        for (int32_t r = 0; r < height; ++r) {
            std::memcpy(pixels.data() + static_cast<size_t>(r) * stride,
                        luma.data() + static_cast<size_t>(r) * width, static_cast<size_t>(width));
        }
        uint8_t* chroma = pixels.data() + static_cast<size_t>(stride) * height;
        std::memset(chroma, 128, static_cast<size_t>(width) * height);
        image.yuv[0] = pixels.data();
        image.format = format;
        image.width = width;
        image.height = height;
        const bool semiPlanar =
            format == watermark::kFormatSemiPlanarUV || format == watermark::kFormatSemiPlanarVU;
        image.strides[0] = stride;
        image.strides[1] = image.strides[2] = semiPlanar ? width : width / 2;
        image.yuv[1] = chroma;
        image.yuv[2] = semiPlanar ? chroma : chroma + static_cast<size_t>(width / 2) * (height / 2);
    }

    std::vector<uint8_t> pixels;
    watermark::ImageBuffer image{};
};

// A 4 x 4 picture's luma with every kind of sample: the three transparent keys, and opaque values
// next to them (1, 15, 17, 127, 129) and at the ends of the range.
inline const std::vector<uint8_t> kPictureLuma = {
    0,   200, 16,  235,  //
    128, 17,  255, 1,    //
    235, 0,   129, 16,   //
    50,  128, 15,  240,
};

// `picture`'s luma scaled to `w` x `h` by libyuv with point sampling (pointScale), as the tests'
// own reference.
inline std::vector<uint8_t> scaledLuma(const watermark::ImageBuffer& picture, int32_t w, int32_t h) {
    std::vector<uint8_t> planes(packedI420Bytes(w, h));
    EXPECT_EQ(0, pointScale(picture, packedI420(planes.data(), w, h)));
    planes.resize(static_cast<size_t>(w) * h);
    return planes;
}

inline std::vector<uint8_t> scaledLuma(const TestPicture& picture, int32_t w, int32_t h) {
    return scaledLuma(picture.image, w, h);
}

// The whole frame of `width` x `height` as the anchor (the first entry of a batch's list).
inline WatermarkAnchor frameAnchor(int32_t width, int32_t height) {
    return WatermarkAnchor{{0, 0, width, height}, width, height};
}

inline WatermarkAnchor frameAnchor(const watermark::ImageBuffer& frame) {
    return frameAnchor(frame.width, frame.height);
}

// A watermark record for `picture`: sized by its own size (sizeSide 0, factor 1) and placed with
// its top-left corner at (`x`, `y`) of the frame, unless the caller changes fields afterwards.
inline Watermark makeWatermark(const watermark::ImageBuffer& picture, int32_t x = 0, int32_t y = 0) {
    // Pixel lengths with factor 1; a negative corner comes from the watermark's own pivot, since
    // pivot values kSideWidth to kSideLonger are side codes.
    Watermark wm{};
    wm.image = picture;
    wm.sizeSide = 0;
    wm.sizeSideFactor = 1.0f;
    wm.pivotX = x < 0 ? -x : 0;
    wm.pivotFactorX = 1.0f;
    wm.pivotY = y < 0 ? -y : 0;
    wm.pivotFactorY = 1.0f;
    wm.anchorPivotX = x < 0 ? 0 : x;
    wm.anchorPivotFactorX = 1.0f;
    wm.anchorPivotY = y < 0 ? 0 : y;
    wm.anchorPivotFactorY = 1.0f;
    return wm;
}

}  // namespace zevcam::test
