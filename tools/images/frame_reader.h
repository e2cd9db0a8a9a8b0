// Every input the image commands read, as a sequence of frames: a PNG or JPEG picture (one frame,
// as stored, with its RGB), a Y4M stream frame by frame, or a raw file of packed frames of a given
// size and format. For the commands that look at inputs rather than stamp them (info, compare).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "tools/images/frame.h"
#include "tools/images/image_files.h"
#include "tools/images/yuv_image.h"

namespace zevcam::tool {

// How a raw input is laid out; a picture or a stream says its own size.
struct RawLayout {
    std::optional<FrameSize> size;
    int32_t format = watermark::kFormatPlanar;
};

class FrameReader {
public:
    FrameReader();
    FrameReader(FrameReader&&) noexcept;
    FrameReader& operator=(FrameReader&&) noexcept;
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;
    ~FrameReader();

    // Opens `path` ("-" for standard input) as the kind its extension names (.png, .jpg/.jpeg,
    // .y4m; anything else raw, which needs `raw.size`). A picture is decoded here, whole. Empty,
    // with `error` the whole message, when it cannot be read.
    static std::optional<FrameReader> open(const std::string& path, const RawLayout& raw,
                                           std::string& error);

    ImageKind kind() const { return mKind; }
    bool isPicture() const { return mKind == ImageKind::kPng || mKind == ImageKind::kJpeg; }
    // A picture's stored size, odd sides included (its frame is cropped to even).
    int32_t pictureWidth() const { return mRgb.width; }
    int32_t pictureHeight() const { return mRgb.height; }
    // A picture's pixels as stored: a PNG's RGB (alpha dropped), a JPEG's converted from its
    // full-range BT.601 samples (JFIF).
    const RgbImage& rgb() const { return mRgb; }
    // A picture's EXIF orientation (1 to 8), not applied.
    int orientation() const { return mOrientation; }
    // The stream's header, for a Y4M input.
    const Y4mHeader& y4mHeader() const { return mY4m; }

    // The next frame in `frame`, planar (I420), in the range it is stored in: 1 for a frame, 0 at
    // the end, -1 with `error` the whole message for a damaged one.
    int next(YuvImage& frame, std::string& error);

private:
    int nextRaw(YuvImage& frame, std::string& error);

    std::string mName;  // for messages
    ImageKind mKind = ImageKind::kYuv;
    std::FILE* mFile = nullptr;
    bool mOwnsFile = false;
    std::unique_ptr<Y4mReader> mReader;
    Y4mHeader mY4m;
    RawLayout mRaw;
    RgbImage mRgb;
    std::optional<YuvImage> mPicture;  // not yet handed out
    int mOrientation = 1;
    int64_t mFrames = 0;
};

}  // namespace zevcam::tool
