// The stamp command's pipeline: read, orient, stamp, count, write.

#include "tools/images/stamp_pipeline.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "tools/cli/files.h"
#include "tools/images/batch_stamper.h"

namespace zevcam::tool {
namespace {

// Limited-range mid grey: the frame stamped when no input is given.
constexpr uint8_t kMidGrey = 128;

// Marks' regions closer than this are one band: the rows of a mark, the bytes between them read
// and written with them rather than spliced in many small pieces.
constexpr size_t kBandGapBytes = size_t{16} << 10;

// A run of bytes of a packed frame.
struct Span {
    size_t offset;
    size_t size;
};

// What stamps every frame: the marks of a file, or the built-in logo, through BatchStamper: they
// are placed and scaled once, for the geometry of the first frame (as fusionWatermarks and
// addWatermark would place them, with the same log lines), and every frame of that geometry -- all
// frames of a stream -- is stamped with what was prepared. Changed samples are counted within the
// marks' rectangles only (and, for colour marks, the chroma samples under them): nothing else of a
// frame is written.
class CountingStamper {
public:
    explicit CountingStamper(const MarksBatch* marks) : mMarks(marks), mStamper(marks) {}

    struct Changed {
        size_t luma = 0;
        size_t chroma = 0;
    };

    // Stamps `frame`; returns how many samples changed, or nothing when the library refused the
    // frame (it logs why).
    std::optional<Changed> stamp(YuvImage& frame, std::string* error = nullptr) {
        if (!prepare(frame, error)) return std::nullopt;
        return stampPrepared(frame, error);
    }

    // stamp in two steps. prepare lays the marks out for `frame` without reading or writing its
    // samples (false when the library refused it); bands() then holds every sample the stamp
    // reads or writes, and only those need to be in the frame for stampPrepared.
    bool prepare(YuvImage& frame, std::string* error = nullptr) {
        // Text marks are laid out before the regions are found: their sizes follow their words.
        if (!mStamper.prepareFor(frame, error)) return false;
        if (frame.width != mWidth || frame.height != mHeight || frame.format != mFormat ||
            mStamper.layouts() != mLayouts) {
            mLayouts = mStamper.layouts();
            findRegions(frame);
        }
        return true;
    }

    std::optional<Changed> stampPrepared(YuvImage& frame, std::string* error = nullptr) {
        const uint8_t* bytes = frame.bytes.data();
        size_t at = 0;
        for (const Region& r : mRegions) {
            std::memcpy(mBefore.data() + at, bytes + r.offset, r.cols);
            at += r.cols;
        }
        if (!mStamper.stamp(frame, error)) return std::nullopt;
        Changed changed;
        at = 0;
        for (const Region& r : mRegions) {
            const size_t n = countChangedSamples(mBefore.data() + at, bytes + r.offset, r.cols);
            (r.chroma ? changed.chroma : changed.luma) += n;
            at += r.cols;
        }
        return changed;
    }

    std::vector<PlannedMark> plan(int32_t width, int32_t height) const {
        if (mMarks != nullptr) return planBatch(width, height, *mMarks);
        const Watermark logo = builtInLogoRecord();
        return planBatch(width, height, &logo, 1);
    }

private:
    // Part of a row of the packed frame a mark may write: `cols` samples from byte `offset`.
    struct Region {
        size_t offset;
        size_t cols;
        bool chroma;
    };

    // Splits off what earlier regions cover of rows `y0` to `y1` - 1, columns `x0` to `x1` - 1 of
    // the plane at `origin` with rows `pitch` bytes apart, by a mask of the union over the frame.
    void addRect(size_t origin, int64_t pitch, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                 bool chroma, std::vector<uint8_t>& covered) {
        for (int64_t y = y0; y < y1; ++y) {
            const size_t row = origin + size_t(y * pitch);
            int64_t x = x0;
            while (x < x1) {
                while (x < x1 && covered[row + size_t(x)] != 0) ++x;
                const int64_t first = x;
                while (x < x1 && covered[row + size_t(x)] == 0) covered[row + size_t(x++)] = 1;
                if (x > first) {
                    mRegions.push_back({row + size_t(first), size_t(x - first), chroma});
                    mSamples += size_t(x - first);
                }
            }
        }
    }

    // The regions of the marks in a frame of this geometry; marks may overlap, and a sample under
    // two of them is counted once.
    void findRegions(const YuvImage& frame) {
        mWidth = frame.width;
        mHeight = frame.height;
        mFormat = frame.format;
        mRegions.clear();
        mSamples = 0;
        std::vector<uint8_t> covered;
        const size_t luma = frame.lumaBytes();
        for (const PlannedMark& mark : plan(frame.width, frame.height)) {
            if (!mark.placed || mark.empty || mark.unstamped || mark.outside) continue;
            const int64_t x0 = std::max<int64_t>(mark.rect.x, 0);
            const int64_t y0 = std::max<int64_t>(mark.rect.y, 0);
            const int64_t x1 = std::min<int64_t>(int64_t{mark.rect.x} + mark.rect.width, mWidth);
            const int64_t y1 = std::min<int64_t>(int64_t{mark.rect.y} + mark.rect.height, mHeight);
            if (x1 <= x0 || y1 <= y0) continue;
            if (covered.empty()) covered.assign(frame.bytes.size(), 0);
            addRect(0, mWidth, x0, y0, x1, y1, false, covered);
            if (!mark.colour) continue;
            // The chroma samples of the 2 x 2 blocks the rectangle touches.
            const int64_t cx0 = x0 / 2;
            const int64_t cy0 = y0 / 2;
            const int64_t cx1 = (x1 + 1) / 2;
            const int64_t cy1 = (y1 + 1) / 2;
            if (frame.format == watermark::kFormatPlanar) {
                addRect(luma, mWidth / 2, cx0, cy0, cx1, cy1, true, covered);
                addRect(luma + luma / 4, mWidth / 2, cx0, cy0, cx1, cy1, true, covered);
            } else {
                addRect(luma, mWidth, 2 * cx0, cy0, 2 * cx1, cy1, true, covered);
            }
        }
        mBefore.resize(mSamples);
        findBands();
    }

    // The regions in the order of the frame's bytes, joined where fewer than kBandGapBytes lie
    // between them.
    void findBands() {
        std::vector<Span> spans;
        spans.reserve(mRegions.size());
        for (const Region& r : mRegions) spans.push_back({r.offset, r.cols});
        std::sort(spans.begin(), spans.end(),
                  [](const Span& a, const Span& b) { return a.offset < b.offset; });
        mBands.clear();
        for (const Span& span : spans) {
            if (!mBands.empty() &&
                span.offset <= mBands.back().offset + mBands.back().size + kBandGapBytes) {
                Span& last = mBands.back();
                last.size = std::max(last.size, span.offset + span.size - last.offset);
            } else {
                mBands.push_back(span);
            }
        }
    }

public:
    BatchStamper& stamper() { return mStamper; }
    // The runs of the frame's bytes that hold the marks' samples, in order and apart (prepare).
    const std::vector<Span>& bands() const { return mBands; }

private:
    const MarksBatch* mMarks;
    BatchStamper mStamper;
    int64_t mLayouts = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mFormat = 0;
    std::vector<Region> mRegions;
    size_t mSamples = 0;
    std::vector<uint8_t> mBefore;  // the regions' samples before a stamp
    std::vector<Span> mBands;
};

// Writes frames to the output as its kind wants them.
class FrameWriter {
public:
    FrameWriter(OutputFile& out, ImageKind kind, int32_t format, int quality)
        : mOut(out), mKind(kind), mFormat(format), mQuality(quality) {}

    bool write(const YuvImage& frame, const Y4mHeader* stream, std::string& error) {
        if (mKind == ImageKind::kY4m) {
            startY4mFrame(frame, stream);
            writeIn(frame, watermark::kFormatPlanar);
            mOut.flush();  // each frame on its way before the next is read
        } else if (mKind == ImageKind::kYuv) {
            writeIn(frame, mFormat);
            mOut.flush();
        } else {
            if (mFrames > 0) {
                error = std::string("a ") + imageKindName(mKind) +
                        " file holds one frame, and the stream has more: write .y4m or .yuv";
                return false;
            }
            std::optional<std::string> bytes = encodeImage(frame, mKind, error, mQuality);
            if (!bytes) return false;
            mOut.write(*bytes);
        }
        ++mFrames;
        return true;
    }

    // Whether writeBands writes frames in `format`: a stream, raw or Y4M, in the frame's own
    // format.
    bool writesBands(int32_t format) const {
        const int32_t written = mKind == ImageKind::kY4m ? watermark::kFormatPlanar : mFormat;
        return (mKind == ImageKind::kY4m || mKind == ImageKind::kYuv) && format == written;
    }

    // Writes `frame` as write does (writesBands must hold), taking from it only the `bands`, in
    // order: the bytes around them are the same frame's samples in the regular file `file` from
    // byte `at`, moved from there by the kernel (OutputFile::appendFrom). False, with `got` the
    // bytes of the frame the file held, when it held fewer.
    bool writeBands(const YuvImage& frame, const Y4mHeader* stream, const std::vector<Span>& bands,
                    int file, uint64_t at, size_t& got) {
        if (mKind == ImageKind::kY4m) startY4mFrame(frame, stream);
        size_t done = 0;    // bytes of the frame written
        int readError = 0;  // the file's failure, told as a frame cut short as readFrame tells it
        for (size_t i = 0; i <= bands.size(); ++i) {
            const size_t end = i < bands.size() ? bands[i].offset : frame.bytes.size();
            if (end > done) {
                const size_t moved = mOut.appendFrom(file, at + done, end - done, readError);
                if (moved != end - done) {
                    got = done + moved;
                    return false;
                }
            }
            if (i == bands.size()) break;
            mOut.write(frame.bytes.data() + end, bands[i].size);
            done = end + bands[i].size;
        }
        mOut.flush();  // a band at the frame's end too
        ++mFrames;
        return true;
    }

private:
    void startY4mFrame(const YuvImage& frame, const Y4mHeader* stream) {
        if (mFrames == 0) {
            Y4mHeader header = stream != nullptr ? *stream : Y4mHeader{};
            header.width = frame.width;
            header.height = frame.height;
            header.range = frame.range;
            mOut.write(y4mHeaderLine(header));
        }
        mOut.write(kY4mFrameLine);
    }

    // The frame's bytes in `format`, converted only when it is in another.
    void writeIn(const YuvImage& frame, int32_t format) {
        if (frame.format == format) {
            mOut.write(frame.bytes.data(), frame.bytes.size());
            return;
        }
        const YuvImage laid = withFormat(frame, format);
        mOut.write(laid.bytes.data(), laid.bytes.size());
    }

    OutputFile& mOut;
    ImageKind mKind;
    int32_t mFormat;
    int mQuality;
    int64_t mFrames = 0;
};

// One run: the settings and what the run holds while it goes.
class StampRun {
public:
    StampRun(const StampSettings& settings, StampResult& result)
        : mSettings(settings),
          mResult(result),
          mStamper(settings.marks),
          mWriter(mOut, settings.outKind, settings.format, settings.quality) {}

    bool go(std::string& error) {
        bool ok = false;
        if (mSettings.input == StampInput::kY4m) {
            ok = stampStream(error);
        } else {
            ok = stampSingleFrame(error);
        }
        if (!ok || !mOut.commit(error)) return false;
        mResult.width = mFrame.width;
        mResult.height = mFrame.height;
        mResult.range = mFrame.range;
        mResult.matrix = mFrame.matrix;
        // A stream's plan is its first frame's, as its texts are: a text mark's size follows
        // its words, which change from frame to frame.
        if (!mPlanned) mResult.plan = mStamper.plan(mFrame.width, mFrame.height);
        return true;
    }

private:
    ColourRange range(ColourRange otherwise) const {
        return mSettings.range ? *mSettings.range : otherwise;
    }

    // Stamps every frame of the Y4M stream as it is read, writing each before the next is read.
    bool stampStream(std::string& error) {
        const bool standardInput = mSettings.in == "-";
        std::FILE* file = standardInput ? stdin : std::fopen(mSettings.in.c_str(), "rb");
        if (file == nullptr) {
            error = "cannot read " + mSettings.in + ": " + std::strerror(errno);
            return false;
        }
        // A stream piped in crosses in larger pieces.
        if (standardInput) widenPipe(STDIN_FILENO);
        const bool ok = stampFrames(file, error);
        if (!standardInput) std::fclose(file);
        return ok;
    }

    bool stampFrames(std::FILE* file, std::string& error) {
        Y4mReader reader(file, mSettings.head);
        bool ok = reader.readHeader(error) && mOut.open(mSettings.out, error);
        // The stream's own range unless the command line says otherwise.
        Y4mHeader header = reader.header();
        header.range = range(header.range);
        long long numerator = 0;
        long long denominator = 0;
        if (std::sscanf(header.frameRate.c_str(), "%lld:%lld", &numerator, &denominator) == 2 &&
            numerator > 0 && denominator > 0) {
            mContext.rateNumerator = numerator;
            mContext.rateDenominator = denominator;
        }
        const bool planar = mSettings.format == watermark::kFormatPlanar;
        if (ok) mOut.widenPipe();
        // A stream kept in its format and read from a regular file is read only where the marks
        // are: the kernel moves the rest of each frame from the file to the output, into a pipe
        // without a copy.
        const int fd = fileno(file);
        struct stat info {};
        const bool byBands = ok && planar && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                             mWriter.writesBands(mSettings.format);
        int status = ok ? 1 : -1;
        while (ok && (status = reader.readFrameHeader(error)) == 1) {
            const int64_t index = reader.framesRead();
            // Where the frame's samples start in the file, when they are read by bands.
            uint64_t at = 0;
            const bool inFile = byBands && samplesInFile(file, fd, reader.frameBytes(), at);
            if (inFile) {
                shapeFrame(mPlanar, header);
            } else if ((status = reader.readSamples(mPlanar, error)) != 1) {
                break;
            }
            mPlanar.range = header.range;
            mPlanar.matrix = mSettings.matrix;
            if (!planar) mFrame = withFormat(mPlanar, mSettings.format);
            YuvImage& target = planar ? mPlanar : mFrame;
            if (!setTexts(index, error)) {
                ok = false;
                break;
            }
            std::string why;
            std::optional<CountingStamper::Changed> stamped;
            if (mStamper.prepare(target, &why)) {
                size_t got = 0;
                if (inFile && !readBands(fd, at, target, got)) {
                    error = reader.cutShort(got);
                    status = -1;
                    break;
                }
                stamped = mStamper.stampPrepared(target, &why);
            }
            if (!stamped) {
                error = "frame " + std::to_string(index + 1) +
                        (why.empty() ? " was refused by the compositor" : ": " + why);
                ok = false;
                break;
            }
            noteTexts(index);
            if (index == 0) {
                mResult.plan = mStamper.plan(target.width, target.height);
                mPlanned = true;
            }
            mResult.changedLuma += stamped->luma;
            mResult.changedChroma += stamped->chroma;
            if (!inFile) {
                ok = mWriter.write(target, &header, error);
                continue;
            }
            size_t got = 0;
            if (!mWriter.writeBands(target, &header, mStamper.bands(), fd, at, got)) {
                error = reader.cutShort(got);
                status = -1;
                break;
            }
            if (!reader.skipSamples()) {
                error = std::string("cannot read: ") + std::strerror(errno);
                status = -1;
                break;
            }
        }
        if (planar) mFrame = std::move(mPlanar);
        const std::string name = displayName(mSettings.in, false);
        if (!ok || status < 0) {
            error = name + ": " + error;
            return false;
        }
        mResult.frames = reader.framesRead();
        if (mResult.frames == 0) {
            error = name + ": the Y4M stream holds no frame";
            return false;
        }
        return true;
    }

    // Whether `file`, the regular file `fd`, holds all `bytes` samples of the frame whose header
    // was just read from it; `at` is then where they start.
    static bool samplesInFile(std::FILE* file, int fd, size_t bytes, uint64_t& at) {
        const off_t here = ftello(file);
        struct stat info {};
        if (here < 0 || fstat(fd, &info) != 0 || info.st_size < here ||
            static_cast<uint64_t>(info.st_size - here) < bytes) {
            return false;
        }
        at = static_cast<uint64_t>(here);
        return true;
    }

    // `frame` as a frame of the stream, its samples kept when it already is one.
    static void shapeFrame(YuvImage& frame, const Y4mHeader& header) {
        if (frame.width == header.width && frame.height == header.height &&
            frame.format == watermark::kFormatPlanar &&
            frame.bytes.size() == packedImageBytes(header.width, header.height)) {
            return;
        }
        frame = YuvImage::filled(header.width, header.height, watermark::kFormatPlanar,
                                 header.range, 0, 0);
    }

    // Reads into `frame` the bands the marks take of it, from the frame's samples at byte `at`
    // of the file `fd`; the stamp reads and writes nothing else. False, with `got` the bytes of
    // the frame there, when the file ends sooner or cannot be read.
    bool readBands(int fd, uint64_t at, YuvImage& frame, size_t& got) const {
        for (const Span& band : mStamper.bands()) {
            size_t done = 0;
            while (done < band.size) {
                const ssize_t n =
                    ::pread(fd, frame.bytes.data() + band.offset + done, band.size - done,
                            static_cast<off_t>(at + band.offset + done));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    got = band.offset + done;
                    return false;
                }
                done += static_cast<size_t>(n);
            }
        }
        return true;
    }

    bool stampSingleFrame(std::string& error) {
        std::optional<YuvImage> single = readSingleFrame(error);
        if (!single) return false;
        mFrame = std::move(*single);
        if (!setTexts(0, error)) return false;
        std::string why;
        const std::optional<CountingStamper::Changed> stamped = mStamper.stamp(mFrame, &why);
        if (!stamped) {
            error = why.empty() ? "the frame was refused by the compositor" : why;
            return false;
        }
        noteTexts(0);
        mResult.changedLuma = stamped->luma;
        mResult.changedChroma = stamped->chroma;
        return mOut.open(mSettings.out, error) && mWriter.write(mFrame, nullptr, error);
    }

    // The one frame of a picture, a raw file or none.
    std::optional<YuvImage> readSingleFrame(std::string& error) {
        const StampSettings& s = mSettings;
        if (s.input == StampInput::kNone) {
            const ColourRange made = range(ColourRange::kLimited);
            if (s.testFrame) {
                return testFrame(s.size.width, s.size.height, s.format, s.matrix, made);
            }
            YuvImage grey = YuvImage::filled(s.size.width, s.size.height, s.format, made, kMidGrey);
            grey.matrix = s.matrix;
            return grey;
        }
        if (s.input == StampInput::kPicture) return readPicture(error);
        return readRawFrame(error);
    }

    std::optional<YuvImage> readPicture(std::string& error) {
        const StampSettings& s = mSettings;
        const InputFile file = readInput(s.in, kMaxPictureFileBytes);
        if (file.status != InputFile::kRead) {
            error = file.error;
            return std::nullopt;
        }
        mContext.exif = readExifTags(pictureExif(*imageKindForPath(s.in), file.data));
        mContext.exifSource = s.in;
        bool cropped = false;
        std::optional<YuvImage> picture =
            frameFromPicture(*imageKindForPath(s.in), file.data, s.format, s.matrix, cropped, error,
                             &mResult.orientation);
        if (!picture) {
            error = fileError(s.in, error);
            return std::nullopt;
        }
        if (cropped) {
            mResult.warnings.push_back(s.in + ": cropped to " + std::to_string(picture->width) +
                                       "x" + std::to_string(picture->height) +
                                       ", as 4:2:0 needs even sides");
        }
        return picture;
    }

    std::optional<YuvImage> readRawFrame(std::string& error) {
        const StampSettings& s = mSettings;
        const int32_t stride = s.stride == 0 ? s.size.width : s.stride;
        const size_t expected = static_cast<size_t>(stride) * s.size.height * 3 / 2;
        const std::string name = displayName(s.in, false);
        // A regular file is measured whole, standard input's head included.
        InputFile file = readInput(s.in, expected);
        if (file.status == InputFile::kUnreadable) {
            error = file.error;
            return std::nullopt;
        }
        const std::string frameText =
            std::string(s.stride == 0 ? "a packed " : "a ") + formatFrameSize(s.size) + " " +
            formatName(s.format) + " frame" +
            (s.stride != 0 ? " of stride " + std::to_string(stride) : "") + " has " +
            std::to_string(expected);
        const size_t got = s.head.size() + file.data.size();
        if (file.status == InputFile::kTooLarge || got != expected) {
            const std::string holds = file.size && file.status == InputFile::kTooLarge
                                          ? std::to_string(*file.size)
                                      : file.status == InputFile::kTooLarge || got > expected
                                          ? "more than " + std::to_string(expected)
                                          : std::to_string(got);
            error = name + " holds " + holds + " bytes, " + frameText;
            return std::nullopt;
        }
        std::optional<YuvImage> raw =
            unpackRawFrame(s.head + file.data, s.size.width, s.size.height, s.format, s.stride,
                           range(ColourRange::kLimited), error);
        if (!raw) {
            error = name + " " + error;
            return std::nullopt;
        }
        raw->matrix = s.matrix;
        return raw;
    }

    // The words of the text marks for frame `index`; false with `error` naming the input when a
    // field has no value.
    bool setTexts(int64_t index, std::string& error) {
        std::string why;
        if (mStamper.stamper().setFrame(index, mContext, why)) return true;
        const std::string name =
            mSettings.in.empty() ? "the made frame" : displayName(mSettings.in, false);
        error = name + ": " + why;
        return false;
    }

    void noteTexts(int64_t index) {
        if (index > 0 && !mSettings.everyFrameText) return;
        for (const BatchStamper::TextPlacement& t : mStamper.stamper().textPlacements()) {
            mResult.texts.push_back({index, t.index, t.text, t.rect});
        }
    }

    TextContext context() const {
        TextContext c;
        c.start = mSettings.startTime ? *mSettings.startTime : std::time(nullptr);
        c.utcOffset = mSettings.utcOffset;
        return c;
    }

    const StampSettings& mSettings;
    StampResult& mResult;
    TextContext mContext = context();
    CountingStamper mStamper;
    OutputFile mOut;
    FrameWriter mWriter;
    YuvImage mFrame;        // the frame stamped, in the settings' format
    YuvImage mPlanar;       // a stream's frame as read
    bool mPlanned = false;  // the plan is the first frame's
};

}  // namespace

namespace {

using Bytes = uint8_t __attribute__((vector_size(16)));
constexpr size_t kLanes = sizeof(Bytes);
constexpr Bytes kLaneIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

Bytes load(const uint8_t* p) {
    Bytes v;
    std::memcpy(&v, p, kLanes);
    return v;
}

// The sum of the 16 byte lanes, as 16-bit pairs, then quads, within two 64-bit words.
size_t sumLanes(Bytes lanes) {
    uint64_t half[2];
    std::memcpy(half, &lanes, kLanes);
    constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
    const uint64_t pairs = (half[0] & kEvenBytes) + (half[0] >> 8 & kEvenBytes) +
                           (half[1] & kEvenBytes) + (half[1] >> 8 & kEvenBytes);
    return static_cast<size_t>(pairs * 0x0001000100010001ull >> 48);
}

}  // namespace

// Each lane counts its differences in a byte (a comparison is all ones, -1, in a lane that
// differs), added up before it could wrap; a row's last partial 16 is counted from the last 16
// bytes, the lanes counted already masked off.
size_t countChangedSamples(const uint8_t* a, const uint8_t* b, size_t n) {
    constexpr size_t kMaxRounds = 254;  // and one for the last partial 16: within a byte
    if (n < kLanes) {
        size_t count = 0;
        for (size_t i = 0; i < n; ++i) count += a[i] != b[i];
        return count;
    }
    size_t count = 0;
    size_t at = 0;
    while (at < n) {
        Bytes lanes{};
        const size_t rounds = std::min(kMaxRounds, (n - at) / kLanes);
        for (size_t r = 0; r < rounds; ++r, at += kLanes) {
            lanes -= reinterpret_cast<Bytes>(load(a + at) != load(b + at));
        }
        if (n - at < kLanes && at < n) {
            const auto counted = static_cast<uint8_t>(kLanes - (n - at));
            const Bytes fresh = reinterpret_cast<Bytes>(kLaneIndex >= counted);
            lanes -= reinterpret_cast<Bytes>(load(a + n - kLanes) != load(b + n - kLanes)) & fresh;
            at = n;
        }
        count += sumLanes(lanes);
    }
    return count;
}

StampInput stampInputFor(const std::string& path, const std::string& inFormat) {
    if (path.empty()) return StampInput::kNone;
    if (inFormat == "y4m") return StampInput::kY4m;
    if (inFormat == "yuv") return StampInput::kRaw;
    // Standard input says what it is: a Y4M stream by its header, else a raw frame.
    if (path == "-") return StampInput::kSniffed;
    const std::optional<ImageKind> kind = imageKindForPath(path);
    if (kind == ImageKind::kPng || kind == ImageKind::kJpeg) return StampInput::kPicture;
    if (kind == ImageKind::kY4m) return StampInput::kY4m;
    return StampInput::kRaw;
}

std::optional<ImageKind> stampOutputFor(const std::string& path, const std::string& outFormat,
                                        std::string& error) {
    if (!outFormat.empty()) {
        if (std::optional<ImageKind> kind = imageKindByName(outFormat)) return kind;
    }
    if (path == "-") return ImageKind::kYuv;
    if (std::optional<ImageKind> kind = imageKindForPath(path)) return kind;
    error = "cannot tell what to write to " + path +
            ": name it .png, .jpg, .jpeg, .yuv, .y4m, .pgm (any case), or give --out-format";
    return std::nullopt;
}

StampInput sniffStandardInput(std::string& head) {
    const size_t count = kY4mMagic.size();
    head.assign(count, '\0');
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(STDIN_FILENO, head.data() + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    head.resize(got);
    return head == kY4mMagic ? StampInput::kY4m : StampInput::kRaw;
}

StampPipeline::StampPipeline(StampSettings settings) : mSettings(std::move(settings)) {}

bool StampPipeline::run(StampResult& result, std::string& error) {
    result = StampResult{};
    StampRun run(mSettings, result);
    return run.go(error);
}

}  // namespace zevcam::tool
