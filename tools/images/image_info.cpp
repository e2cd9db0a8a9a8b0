// What an input is.

#include "tools/images/image_info.h"

#include "tools/cli/files.h"

namespace zevcam::tool {

// Returns string literals, so the caller owns nothing and frees nothing. Orientation 1 and every
// value outside 2 to 8 take the default, so no range check is needed before the call.
const char* orientationText(int orientation) {
    switch (orientation) {
        case 2:
            return "mirrored left to right";
        case 3:
            return "turned half a turn";
        case 4:
            return "mirrored top to bottom";
        case 5:
            return "mirrored along its diagonal";
        case 6:
            return "turned a quarter clockwise";
        case 7:
            return "mirrored along its other diagonal";
        case 8:
            return "turned a quarter anticlockwise";
        default:
            return "as stored";
    }
}

std::optional<ImageInfo> readImageInfo(const std::string& path, const RawLayout& raw,
                                       std::string& error) {
    std::optional<FrameReader> reader = FrameReader::open(path, raw, error);
    if (!reader) return std::nullopt;
    ImageInfo info;
    info.kind = reader->kind();
    YuvImage frame;
    int64_t frames = 0;
    int status = 0;
    // Reading goes on to the last frame, which both counts the frames and brings out damage late
    // in a stream. Any status but 1 ends the loop; a negative one is a failure, and `error` then
    // already holds the message from next.
    while ((status = reader->next(frame, error)) == 1) {
        // The first frame's size stands for the whole input; later frames are only counted.
        if (frames == 0) {
            info.width = frame.width;
            info.height = frame.height;
        }
        ++frames;
    }
    if (status < 0) return std::nullopt;
    if (frames == 0) {
        error = displayName(path, false) + ": holds no frame";
        return std::nullopt;
    }
    info.frames = frames;
    // The reader's picture size replaces the size taken from the first frame, so the displayed
    // size below is worked out from it.
    if (reader->isPicture()) {
        info.width = reader->pictureWidth();
        info.height = reader->pictureHeight();
        const InputFile file = readInput(path, kMaxPictureFileBytes);
        info.layout = pictureLayout(info.kind, file.data);
        info.orientation = reader->orientation();
        if (info.kind == ImageKind::kJpeg) {
            info.range = ColourRange::kFull;
            info.matrix = ColourMatrix::kBt601;
            info.colourSource = "JFIF";
        }
    } else if (info.kind == ImageKind::kY4m) {
        const Y4mHeader& header = reader->y4mHeader();
        info.layout = header.chroma;
        info.range = header.range;
        // The range is filled in either way; only this text tells a range the stream states from
        // one the tool assumed.
        info.colourSource = header.rangeGiven ? "XCOLORRANGE" : "assumed: no XCOLORRANGE";
        info.frameRate = header.frameRate;
    } else {
        info.layout = formatName(raw.format);
    }
    info.shown = orientationText(info.orientation);
    // Orientations 5 to 8 swap the axes, so a 640 x 480 picture with orientation 6 is displayed as
    // 480 x 640.
    const bool quarter = info.orientation >= 5 && info.orientation <= 8;
    info.shownWidth = quarter ? info.height : info.width;
    info.shownHeight = quarter ? info.width : info.height;
    return info;
}

}  // namespace zevcam::tool
