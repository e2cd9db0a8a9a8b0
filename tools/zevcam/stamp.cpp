// stamp: a frame stamped by the library -- the built-in logo as addWatermark stamps it, or a batch
// of marks from a JSON file as fusionWatermarks does, both prepared once by PreparedMarks -- read
// from a picture, a raw frame or a Y4M stream and written as a picture, a raw frame, a Y4M stream
// or its luma.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zevcam/watermark.h>

#include "tools/cli/cli.h"
#include "tools/cli/files.h"
#include "tools/cli/report.h"
#include "tools/images/batch_stamper.h"
#include "tools/images/frame.h"
#include "tools/images/image_files.h"
#include "tools/images/marks_file.h"
#include "tools/images/placement_plan.h"
#include "tools/images/yuv_image.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::stamp_command {
namespace {

// Limited-range mid grey: the frame stamped when no input is given.
constexpr uint8_t kMidGrey = 128;
// A picture file larger than this is not read.
constexpr size_t kMaxPictureBytes = size_t{256} << 20;

enum class InputKind { kNone, kPicture, kY4m, kRaw, kSniffed };
// The kinds --in-format names.
constexpr ImageKind kInputKinds[] = {ImageKind::kY4m, ImageKind::kYuv};

struct StampOptions {
    std::string size;
    std::string format = "i420";
    std::string range;
    std::string matrix = "bt601";
    int32_t stride = 0;
    std::string in;
    std::string inFormat;
    std::string marks;
    bool testFrame = false;
    std::string out;
    std::string outFormat;
    int32_t quality = kDefaultJpegQuality;
    bool json = false;
};

std::optional<ImageKind> outputKind(const StampOptions& options, std::string& error) {
    if (!options.outFormat.empty()) {
        if (std::optional<ImageKind> kind = imageKindByName(options.outFormat)) return kind;
    }
    if (options.out == "-") return ImageKind::kYuv;
    if (std::optional<ImageKind> kind = imageKindForPath(options.out)) return kind;
    error = "cannot tell what to write to " + options.out +
            ": name it .png, .jpg, .jpeg, .yuv, .y4m, .pgm (any case), or give --out-format";
    return std::nullopt;
}

InputKind inputKind(const StampOptions& options) {
    if (options.in.empty()) return InputKind::kNone;
    if (options.inFormat == "y4m") return InputKind::kY4m;
    if (options.inFormat == "yuv") return InputKind::kRaw;
    // Standard input says what it is: a Y4M stream by its header, else a raw frame.
    if (options.in == "-") return InputKind::kSniffed;
    const std::optional<ImageKind> kind = imageKindForPath(options.in);
    if (kind == ImageKind::kPng || kind == ImageKind::kJpeg) return InputKind::kPicture;
    if (kind == ImageKind::kY4m) return InputKind::kY4m;
    return InputKind::kRaw;
}

Json markJson(const PlannedMark& mark) {
    Json flags = Json::array();
    for (const std::string& flag : planFlags(mark)) flags.push_back(flag);
    return Json{{"index", mark.index},        {"label", mark.label}, {"colour", mark.colour},
                {"x", mark.rect.x},           {"y", mark.rect.y},    {"width", mark.rect.width},
                {"height", mark.rect.height}, {"flags", flags}};
}

std::string markName(const PlannedMark& mark) {
    return "mark " + std::to_string(mark.index) + (mark.label.empty() ? "" : " " + mark.label);
}

std::string markLine(const PlannedMark& mark) {
    std::string line = markName(mark);
    if (!mark.placed) return line + ": not placed" + (mark.stop.empty() ? "" : ", " + mark.stop);
    line += ": " + std::to_string(mark.rect.width) + "x" + std::to_string(mark.rect.height) +
            " at " + std::to_string(mark.rect.x) + "," + std::to_string(mark.rect.y);
    if (mark.colour) line += ", in colour";
    for (const std::string& flag : planFlags(mark)) line += ", " + flag;
    return line;
}

// What stamps every frame: the marks of a file, or the built-in logo, through BatchStamper: they
// are placed and scaled once, for the geometry of the first frame (as fusionWatermarks and
// addWatermark would place them, with the same log lines), and every frame of that geometry -- all
// frames of a stream -- is stamped with what was prepared. Changed samples are counted within the
// marks' rectangles only (and, for colour marks, the chroma samples under them): nothing else of a
// frame is written.
class Stamper {
public:
    explicit Stamper(const MarksBatch* marks) : mMarks(marks), mStamper(marks) {}

    struct Changed {
        size_t luma = 0;
        size_t chroma = 0;
    };

    // Stamps `frame`; returns how many samples changed, or nothing when the library refused the
    // frame (it logs why).
    std::optional<Changed> stamp(YuvImage& frame) {
        if (frame.width != mWidth || frame.height != mHeight || frame.format != mFormat) {
            findRegions(frame);
        }
        const uint8_t* bytes = frame.bytes.data();
        size_t at = 0;
        for (const Region& r : mRegions) {
            std::memcpy(mBefore.data() + at, bytes + r.offset, r.cols);
            at += r.cols;
        }
        if (!mStamper.stamp(frame)) return std::nullopt;
        Changed changed;
        at = 0;
        for (const Region& r : mRegions) {
            const uint8_t* now = bytes + r.offset;
            size_t n = 0;
            for (size_t c = 0; c < r.cols; ++c) n += mBefore[at + c] != now[c];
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
    }

    const MarksBatch* mMarks;
    BatchStamper mStamper;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mFormat = 0;
    std::vector<Region> mRegions;
    size_t mSamples = 0;
    std::vector<uint8_t> mBefore;  // the regions' samples before a stamp
};

// Writes frames to the output as its kind wants them.
class FrameWriter {
public:
    FrameWriter(OutputFile& out, ImageKind kind, int32_t format, int quality)
        : mOut(out), mKind(kind), mFormat(format), mQuality(quality) {}

    bool write(const YuvImage& frame, const Y4mHeader* stream, std::string& error) {
        if (mKind == ImageKind::kY4m) {
            if (mFrames == 0) {
                Y4mHeader header = stream != nullptr ? *stream : Y4mHeader{};
                header.width = frame.width;
                header.height = frame.height;
                header.range = frame.range;
                mOut.write(y4mHeaderLine(header));
            }
            mOut.write(kY4mFrameLine);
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

private:
    // The frame's bytes in `format`, converted only when it is in another.
    void writeIn(const YuvImage& frame, int32_t format) {
        if (frame.format == format) {
            mOut.write(frame.bytes.data(), frame.bytes.size());
            return;
        }
        const YuvImage laid = withLayout(frame, format);
        mOut.write(laid.bytes.data(), laid.bytes.size());
    }

    OutputFile& mOut;
    ImageKind mKind;
    int32_t mFormat;
    int mQuality;
    int64_t mFrames = 0;
};

// What standard input starts with: the first bytes, read without stdio's buffer so that the rest
// can still be read either way.
std::string peekStandardInput(size_t count) {
    std::string head(count, '\0');
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(STDIN_FILENO, head.data() + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    head.resize(got);
    return head;
}

struct Summary {
    size_t changed = 0;  // luma samples
    size_t changedChroma = 0;
    int64_t frames = 1;
    int orientation = 1;
};

// Stamps every frame of the Y4M stream `file` as it is read, writing each before the next is
// read; the stream is never held whole.
int stampStream(const StampOptions& options, std::FILE* file, std::string head, int32_t format,
                Stamper& stamper, OutputFile& out, FrameWriter& writer, YuvImage& frame,
                Summary& summary) {
    std::string error;
    Y4mReader reader(file, std::move(head));
    bool ok = reader.readHeader(error) && out.open(options.out, error);
    // The stream's own range unless the command line says otherwise.
    Y4mHeader header = reader.header();
    if (!options.range.empty()) header.range = *colourRangeByName(options.range);
    int status = ok ? 1 : -1;
    YuvImage planar;
    while (ok && (status = reader.readFrame(planar, error)) == 1) {
        planar.range = header.range;
        planar.matrix = *colourMatrixByName(options.matrix);
        YuvImage& target = format == watermark::kFormatPlanar ? planar : frame;
        if (&target == &frame) frame = withLayout(planar, format);
        const std::optional<Stamper::Changed> stamped = stamper.stamp(target);
        if (!stamped) {
            error =
                "frame " + std::to_string(reader.framesRead()) + " was refused by the compositor";
            ok = false;
            break;
        }
        summary.changed += stamped->luma;
        summary.changedChroma += stamped->chroma;
        ok = writer.write(target, &header, error);
    }
    if (&frame != &planar && format == watermark::kFormatPlanar) frame = std::move(planar);
    if (!ok || status < 0) {
        printError(displayName(options.in, false) + ": " + error);
        return kExitFailure;
    }
    summary.frames = reader.framesRead();
    if (summary.frames == 0) {
        printError(displayName(options.in, false) + ": the Y4M stream holds no frame");
        return kExitFailure;
    }
    return kExitOk;
}

// The one frame of a picture, a raw file or none; empty with the reason printed.
std::optional<YuvImage> readSingleFrame(const StampOptions& options, InputKind input,
                                        const std::string& head, int32_t format, Summary& summary) {
    std::string error;
    const ColourRange range =
        options.range.empty() ? ColourRange::kLimited : *colourRangeByName(options.range);
    const ColourMatrix matrix = *colourMatrixByName(options.matrix);
    if (input == InputKind::kNone) {
        const FrameSize size = *parseFrameSize(options.size);
        if (options.testFrame) return testFrame(size.width, size.height, format, matrix, range);
        YuvImage grey = YuvImage::filled(size.width, size.height, format, range, kMidGrey);
        grey.matrix = matrix;
        return grey;
    }
    if (input == InputKind::kPicture) {
        const InputFile file = readInput(options.in, kMaxPictureBytes);
        if (file.status != InputFile::kRead) {
            printError(file.error);
            return std::nullopt;
        }
        bool cropped = false;
        std::optional<YuvImage> picture =
            frameFromPicture(*imageKindForPath(options.in), file.data, format, matrix, cropped,
                             error, &summary.orientation);
        if (!picture) {
            printError(options.in + ": " + error);
            return std::nullopt;
        }
        if (cropped) {
            printWarning(options.in + ": cropped to " + std::to_string(picture->width) + "x" +
                         std::to_string(picture->height) + ", as 4:2:0 needs even sides");
        }
        return picture;
    }
    const FrameSize size = *parseFrameSize(options.size);
    const int32_t stride = options.stride == 0 ? size.width : options.stride;
    const size_t expected = static_cast<size_t>(stride) * size.height * 3 / 2;
    const std::string name = displayName(options.in, false);
    // A regular file is measured whole, standard input's head included.
    InputFile file = readInput(options.in, expected);
    if (file.status == InputFile::kUnreadable) {
        printError(file.error);
        return std::nullopt;
    }
    const std::string frameText =
        std::string(options.stride == 0 ? "a packed " : "a ") + options.size + " " + options.format +
        " frame" + (options.stride != 0 ? " of stride " + std::to_string(stride) : "") + " has " +
        std::to_string(expected);
    const size_t got = head.size() + file.data.size();
    if (file.status == InputFile::kTooLarge || got != expected) {
        const std::string holds = file.size && file.status == InputFile::kTooLarge
                                      ? std::to_string(*file.size)
                                  : file.status == InputFile::kTooLarge || got > expected
                                      ? "more than " + std::to_string(expected)
                                      : std::to_string(got);
        printError(name + " holds " + holds + " bytes, " + frameText);
        return std::nullopt;
    }
    std::optional<YuvImage> raw = unpackRawFrame(head + file.data, size.width, size.height, format,
                                                 options.stride, range, error);
    if (!raw) {
        printError(name + " " + error);
        return std::nullopt;
    }
    raw->matrix = matrix;
    return raw;
}

// Says which marks show nothing: an invisible picture, a mark the compositor does not stamp.
void warnAboutMarks(const std::vector<PlannedMark>& plan) {
    for (const PlannedMark& mark : plan) {
        if (mark.empty && !mark.stop.empty()) {
            printWarning(markName(mark) + " shows nothing: " + mark.stop);
        } else if (mark.unstamped) {
            printWarning(markName(mark) + " is not stamped: " + mark.stop);
        }
    }
}

void report(const StampOptions& options, ImageKind kind, bool stream, const YuvImage& frame,
            const Summary& summary, const std::vector<PlannedMark>& plan) {
    const bool colour =
        std::any_of(plan.begin(), plan.end(), [](const PlannedMark& mark) { return mark.colour; });
    if (options.json) {
        Json result{{"width", frame.width},
                    {"height", frame.height},
                    {"format", options.format},
                    {"range", colourRangeName(frame.range)},
                    {"matrix", colourMatrixName(frame.matrix)},
                    {"output", options.out},
                    {"written", imageKindName(kind)},
                    {"frames", summary.frames},
                    {"changed_luma_samples", summary.changed},
                    {"changed_chroma_samples", summary.changedChroma}};
        if (summary.orientation != 1) result["orientation"] = summary.orientation;
        Json list = Json::array();
        for (const PlannedMark& mark : plan) list.push_back(markJson(mark));
        result["marks"] = list;
        printJson(result);
        return;
    }
    std::string line =
        std::to_string(frame.width) + "x" + std::to_string(frame.height) + " " + options.format;
    if (stream) {
        line += ", " + std::to_string(summary.frames) + (summary.frames == 1 ? " frame" : " frames");
    }
    if (summary.orientation != 1) {
        line += ", turned as EXIF orientation " + std::to_string(summary.orientation) + " says";
    }
    line += ": " + std::to_string(summary.changed) +
            (colour ? " luma and " + std::to_string(summary.changedChroma) + " chroma" : " luma") +
            " samples changed";
    std::vector<std::string> lines{line};
    for (const PlannedMark& mark : plan) lines.push_back(markLine(mark));
    for (const std::string& text : lines) {
        if (options.out == "-") {
            printStatus(text);
        } else {
            std::printf("%s\n", text.c_str());
        }
    }
}

int run_stamp(const StampOptions& given) {
    // Layout names are taken in any case, and reported as the table spells them.
    StampOptions options = given;
    const int32_t format = *layoutByName(options.format);
    options.format = layoutName(format);
    std::string error;
    ImageKind kind = *outputKind(options, error);
    InputKind input = inputKind(options);
    std::string head;
    if (input == InputKind::kSniffed) {
        head = peekStandardInput(kY4mMagic.size());
        input = head == kY4mMagic ? InputKind::kY4m : InputKind::kRaw;
        const bool sized = !options.size.empty();
        if (sized == (input == InputKind::kY4m)) {
            printError(sized ? "--size: standard input is a Y4M stream, which says its own size"
                             : "--size: is required for a raw frame on standard input");
            return kExitUsage;
        }
    }
    // A stream piped through stays a stream: standard output carries Y4M for a Y4M input.
    if (options.out == "-" && options.outFormat.empty() && input == InputKind::kY4m) {
        kind = ImageKind::kY4m;
    }

    std::optional<MarksBatch> marks;
    if (!options.marks.empty()) {
        marks = readMarksFile(options.marks, error);
        if (!marks) {
            printError(error);
            return kExitFailure;
        }
    }
    Stamper stamper(marks ? &*marks : nullptr);
    OutputFile out;
    FrameWriter writer(out, kind, format, options.quality);
    YuvImage frame;
    Summary summary;
    if (input == InputKind::kY4m) {
        std::FILE* file = options.in == "-" ? stdin : std::fopen(options.in.c_str(), "rb");
        if (file == nullptr) {
            printError("cannot read " + options.in + ": " + std::strerror(errno));
            return kExitFailure;
        }
        const int status =
            stampStream(options, file, head, format, stamper, out, writer, frame, summary);
        if (file != stdin) std::fclose(file);
        if (status != kExitOk) return status;
    } else {
        std::optional<YuvImage> single = readSingleFrame(options, input, head, format, summary);
        if (!single) return kExitFailure;
        frame = std::move(*single);
        const std::optional<Stamper::Changed> stamped = stamper.stamp(frame);
        if (!stamped) {
            printError("the frame was refused by the compositor");
            return kExitFailure;
        }
        summary.changed = stamped->luma;
        summary.changedChroma = stamped->chroma;
        if (!out.open(options.out, error) || !writer.write(frame, nullptr, error)) {
            printError(error);
            return kExitFailure;
        }
    }
    if (!out.commit(error)) {
        printError(error);
        return kExitFailure;
    }
    const std::vector<PlannedMark> plan = stamper.plan(frame.width, frame.height);
    warnAboutMarks(plan);
    report(options, kind, input == InputKind::kY4m, frame, summary, plan);
    return kExitOk;
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<StampOptions>();
    app.add_option("--size", options->size,
                   "Frame size of a raw input, or of the frame made when there is no --in; both "
                   "sides even, from 2 to " +
                       std::to_string(kMaxFrameSide))
        ->type_name("WxH")
        ->check(CLI::Validator(frameSizeProblem, "", "FRAME_SIZE"));
    app.add_option("--format", options->format,
                   "Layout of the frame: i420 (planar), nv12 or nv21 (semi-planar, U or V first; "
                   "format codes 3 and 4). A raw input is read in it, a picture or a Y4M stream "
                   "converted to it; a raw output is written in it")
        ->transform(cli::oneOfAnyCase(layoutNames()))
        ->capture_default_str();
    cli::addInt32(app, "--stride", options->stride,
                  "Row pitch of a raw input's luma in bytes (its chroma rows follow the layout: "
                  "half of it for I420's planes, all of it for NV12/NV21); default the width",
                  2, kMaxFrameSide * 2);
    app.add_option("--range", options->range,
                   "Colour range of a raw or Y4M input, or of the made frame: limited (16-235, "
                   "the default; a Y4M stream's XCOLORRANGE otherwise) or full (0-255). It "
                   "decides how a PNG or JPEG output shows the frame")
        ->transform(cli::oneOfAnyCase(
            {colourRangeName(ColourRange::kLimited), colourRangeName(ColourRange::kFull)}));
    app.add_option("--matrix", options->matrix,
                   "Colour matrix of the frame: bt601 (the default; what JFIF stores) or bt709. "
                   "A PNG or JPEG input is converted to the frame with it and a PNG or JPEG "
                   "output back from it; colour marks are converted to it")
        ->transform(cli::oneOfAnyCase(colourMatrixNames()))
        ->capture_default_str();
    app.add_option("--in", options->in,
                   "Frame to stamp, by extension in any case: .png (converted with --matrix to "
                   "limited range, alpha ignored), .jpg/.jpeg (JFIF full range), both turned as "
                   "their EXIF orientation says; .y4m (every frame of a 4:2:0 stream, stamped and "
                   "written one by one), anything else a raw frame of --size and --format (\"-\": "
                   "standard input, a Y4M stream when it starts with a Y4M header). Odd picture "
                   "sides are cropped to even")
        ->type_name("FILE")
        ->check(cli::nonEmpty());
    app.add_option("--in-format", options->inFormat,
                   "What --in holds when its name does not say: y4m (a stream) or yuv (a raw "
                   "frame). Standard input is taken as Y4M when it starts with a Y4M header")
        ->transform(cli::oneOfAnyCase(imageKindNames(kInputKinds)));
    app.add_flag("--test-frame", options->testFrame,
                 "Without --in: colour bars over a black-to-white ramp instead of mid grey");
    app.add_option("--marks", options->marks,
                   "JSON file of marks stamped as one batch, as fusionWatermarks stamps it (see "
                   "the README); a PNG mark with \"colour\": true is blended in its own colours "
                   "with its alpha, in the frame's --matrix and range. Without it the built-in "
                   "logo, as addWatermark stamps it. Either is placed and scaled once and stamped "
                   "into every frame of a stream")
        ->type_name("FILE")
        ->check(cli::nonEmpty());
    app.add_option("--out-format", options->outFormat,
                   "What to write: png or jpeg (full colour: the stamped frame converted with "
                   "its matrix and range), yuv (the packed frame; every frame of a "
                   "stream), y4m, or pgm (the luma); by default OUT's extension says, and \"-\" "
                   "gets y4m for a Y4M input and yuv otherwise")
        ->transform(cli::oneOfAnyCase(imageKindNames()));
    cli::addInt32(app, "--quality", options->quality,
                  "JPEG quality of a .jpg/.jpeg output, 1 to 100; default " +
                      std::to_string(kDefaultJpegQuality),
                  1, 100);
    cli::addJsonFlag(app, options->json);
    app.add_option("OUT", options->out,
                   "Output file, by extension in any case; \"-\" for standard output (the result "
                   "lines then go to standard error). Written whole or not at all")
        ->required()
        ->check(cli::nonEmpty());
    app.parse_complete_callback([options, &app] {
        // An unknown option is named as such by the parser, after this callback.
        for (const CLI::App* a = &app; a != nullptr; a = a->get_parent()) {
            if (!a->remaining().empty()) return;
        }
        std::string error;
        if (!outputKind(*options, error)) throw CLI::ValidationError("OUT", error);
        if (options->json && options->out == "-") {
            throw CLI::ValidationError("--json", "standard output carries the frame: name a file");
        }
        const InputKind input = inputKind(*options);
        if (options->quality != kDefaultJpegQuality &&
            *outputKind(*options, error) != ImageKind::kJpeg) {
            throw CLI::ValidationError("--quality", "is for a JPEG output only");
        }
        if (!options->inFormat.empty() && options->in.empty()) {
            throw CLI::ValidationError("--in-format", "says what --in holds: give --in");
        }
        if (options->stride != 0 && options->stride % 2 != 0 &&
            *layoutByName(options->format) == watermark::kFormatPlanar) {
            throw CLI::ValidationError("--stride", std::to_string(options->stride) +
                                                       " is odd: an I420 frame's chroma rows are "
                                                       "half a luma row, so its stride is even");
        }
        if (input == InputKind::kSniffed) return;  // decided once standard input is seen
        // A folder is refused when it is read, as what it is.
        struct stat info {};
        if (input != InputKind::kNone && stat(options->in.c_str(), &info) == 0 &&
            S_ISDIR(info.st_mode)) {
            return;
        }
        const bool sized = input == InputKind::kNone || input == InputKind::kRaw;
        if (sized && options->size.empty()) {
            throw CLI::ValidationError("--size",
                                       input == InputKind::kNone
                                           ? "is required without --in"
                                           : "is required for a raw input such as " + options->in);
        }
        if (!sized && !options->size.empty()) {
            throw CLI::ValidationError("--size", options->in + " says its own size");
        }
        if (options->stride != 0 && input != InputKind::kRaw && input != InputKind::kSniffed) {
            throw CLI::ValidationError("--stride", "is for a raw input only");
        }
        if (options->stride != 0 && options->stride < parseFrameSize(options->size)->width) {
            throw CLI::ValidationError("--stride", "is shorter than a row of " + options->size);
        }
        if (!options->range.empty() && input == InputKind::kPicture) {
            throw CLI::ValidationError("--range", "a PNG is limited range and a JPEG full range");
        }
        if (options->testFrame && input != InputKind::kNone) {
            throw CLI::ValidationError("--test-frame", "is the frame made without --in");
        }
    });
    return [options] { return run_stamp(*options); };
}

}  // namespace zevcam::tool::stamp_command
