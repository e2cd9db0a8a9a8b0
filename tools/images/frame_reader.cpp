// Inputs as sequences of frames, for info and compare.

#include "tools/images/frame_reader.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "tools/cli/files.h"

namespace zevcam::tool {

FrameReader::FrameReader() = default;

FrameReader::FrameReader(FrameReader&& other) noexcept {
    *this = std::move(other);
}

// The file handle moves with its ownership flag: the source is left with a null mFile and
// mOwnsFile false, so one reader alone closes it. The move constructor relies on this too, since
// its members already hold their defaults when it assigns.
FrameReader& FrameReader::operator=(FrameReader&& other) noexcept {
    if (this != &other) {
        // The file held so far is closed before the handle is replaced, or it would stay open for
        // good.
        if (mOwnsFile) std::fclose(mFile);
        mName = std::move(other.mName);
        mKind = other.mKind;
        mFile = std::exchange(other.mFile, nullptr);
        mOwnsFile = std::exchange(other.mOwnsFile, false);
        // The Y4mReader was built on the same FILE pointer, which stays valid after the move.
        mReader = std::move(other.mReader);
        mY4m = other.mY4m;
        mRaw = other.mRaw;
        mRgb = std::move(other.mRgb);
        mPicture = std::move(other.mPicture);
        mOrientation = other.mOrientation;
        mFrames = other.mFrames;
    }
    return *this;
}

FrameReader::~FrameReader() {
    if (mOwnsFile) std::fclose(mFile);
}

std::optional<FrameReader> FrameReader::open(const std::string& path, const RawLayout& raw,
                                             std::string& error) {
    FrameReader reader;
    reader.mName = displayName(path, false);
    reader.mRaw = raw;
    const std::optional<ImageKind> kind = imageKindForPath(path);
    // A PGM, or a path of no known kind, is read as raw samples.
    reader.mKind = kind == ImageKind::kPng || kind == ImageKind::kJpeg || kind == ImageKind::kY4m
                       ? *kind
                       : ImageKind::kYuv;
    if (reader.isPicture()) {
        const InputFile file = readInput(path, kMaxPictureFileBytes);
        if (file.status != InputFile::kRead) {
            error = file.error;
            return std::nullopt;
        }
        // Taken from the file's bytes, as the decoded pixels no longer carry it; the frame stays
        // unturned.
        reader.mOrientation = pictureOrientation(reader.mKind, file.data);
        if (reader.mKind == ImageKind::kPng) {
            const std::optional<RgbaImage> png = decodePng(file.data, error);
            if (!png) {
                error = fileError(path, error);
                return std::nullopt;
            }
            reader.mRgb = withoutAlpha(*png);
            // Checked before the crop, because a side of 1 cropped to even leaves nothing.
            if (png->width < 2 || png->height < 2) {
                error = path + ": a PNG picture of " + std::to_string(png->width) + "x" +
                        std::to_string(png->height) + " pixels is too small for a 4:2:0 frame";
                return std::nullopt;
            }
            // By the definition, so that what compare measures is the same on every machine.
            reader.mPicture = yuvFromRgbByDefinition(cropToEven(reader.mRgb), ColourMatrix::kBt601,
                                                     ColourRange::kLimited);
        } else {
            std::optional<YuvImage> jpeg = decodeJpeg(file.data, error);
            if (!jpeg) {
                error = fileError(path, error);
                return std::nullopt;
            }
            // The RGB is made first because the next line moves the decoded frame out.
            reader.mRgb = rgbFromYuv(*jpeg);
            reader.mPicture = std::move(jpeg);
        }
        return reader;
    }
    if (reader.mKind == ImageKind::kYuv && !raw.size) {
        error = path + ": a raw input needs --size (and --format unless it is i420)";
        return std::nullopt;
    }
    reader.mFile = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (reader.mFile == nullptr) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // Standard input is never closed by the reader.
    reader.mOwnsFile = reader.mFile != stdin;
    if (reader.mKind == ImageKind::kY4m) {
        reader.mReader = std::make_unique<Y4mReader>(reader.mFile);
        // The header is read on opening so that y4mHeader() answers before the first frame; the
        // samples follow in next().
        if (!reader.mReader->readHeader(error)) {
            error = reader.mName + ": " + error;
            return std::nullopt;
        }
        reader.mY4m = reader.mReader->header();
    }
    return reader;
}

int FrameReader::next(YuvImage& frame, std::string& error) {
    if (isPicture()) {
        if (!mPicture) return 0;
        // A picture is one frame: it is moved out and the optional reset, because a moved-from
        // optional still holds a value and the next call must return 0.
        frame = std::move(*mPicture);
        mPicture.reset();
        ++mFrames;
        return 1;
    }
    if (mKind == ImageKind::kYuv) return nextRaw(frame, error);
    const int status = mReader->readFrame(frame, error);
    if (status < 0) error = mName + ": " + error;
    if (status > 0) ++mFrames;
    return status;
}

// A raw frame, read whole before it is believed: a file of any other length is damaged.
int FrameReader::nextRaw(YuvImage& frame, std::string& error) {
    const FrameSize size = *mRaw.size;
    const size_t bytes = packedImageBytes(size.width, size.height);
    YuvImage read = YuvImage::filled(size.width, size.height, mRaw.format, ColourRange::kLimited, 0);
    const size_t got = std::fread(read.bytes.data(), 1, bytes, mFile);
    // No byte at all with the end reached is the regular end; 10 bytes of a 460800-byte 640x480
    // frame, or a read error, make a damaged input.
    if (got == 0 && std::feof(mFile) != 0) return 0;
    if (got != bytes) {
        error = mName + ": frame " + std::to_string(mFrames) +
                " is cut short: " + std::to_string(got) + " of " + std::to_string(bytes) + " bytes";
        return -1;
    }
    // Samples are read in the raw layout and then turned planar, so callers see one layout
    // whatever the format.
    frame = withFormat(read, watermark::kFormatPlanar);
    ++mFrames;
    return 1;
}

}  // namespace zevcam::tool
