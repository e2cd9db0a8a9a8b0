// stamp: a frame stamped by the library -- the built-in logo as addWatermark stamps it, or a batch
// of marks from a JSON file as fusionWatermarks does, both prepared once by PreparedMarks -- read
// from a picture, a raw frame or a Y4M stream and written as a picture, a raw frame, a Y4M stream
// or its luma.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zevcam/watermark.h>

#include "cli/cli.h"
#include "cli/files.h"
#include "cli/report.h"
#include "command.h"
#include "images/frame.h"
#include "images/image_files.h"
#include "images/marks_file.h"
#include "images/placement_plan.h"
#include "images/yuv_image.h"

namespace zevcam::tool::stamp_command {
namespace {

// Limited-range mid grey: the frame stamped when no input is given.
constexpr uint8_t kMidGrey = 128;
// A picture file larger than this is not read.
constexpr size_t kMaxPictureBytes = size_t{256} << 20;

enum class InputKind { kNone, kPicture, kY4m, kRaw };

struct StampOptions {
    std::string size;
    std::string format = "i420";
    std::string range;
    int32_t stride = 0;
    std::string in;
    std::string marks;
    bool testFrame = false;
    std::string out;
    std::string outFormat;
    bool json = false;
};

// The names --out-format takes, as imageKindName spells them.
std::vector<std::string> outputKindNames() {
    return {"png", "jpeg", "yuv", "y4m", "pgm"};
}

std::optional<ImageKind> outputKind(const StampOptions& options, std::string& error) {
    if (!options.outFormat.empty()) {
        for (ImageKind kind : {ImageKind::kPng, ImageKind::kJpeg, ImageKind::kYuv, ImageKind::kY4m,
                               ImageKind::kPgm}) {
            if (options.outFormat == imageKindName(kind)) return kind;
        }
    }
    if (options.out == "-") return ImageKind::kYuv;
    if (std::optional<ImageKind> kind = imageKindForPath(options.out)) return kind;
    error = "cannot tell what to write to " + options.out +
            ": name it .png, .jpg, .jpeg, .yuv, .y4m, .pgm (any case), or give --out-format";
    return std::nullopt;
}

InputKind inputKind(const StampOptions& options) {
    if (options.in.empty()) return InputKind::kNone;
    const std::optional<ImageKind> kind = imageKindForPath(options.in);
    if (kind == ImageKind::kPng || kind == ImageKind::kJpeg) return InputKind::kPicture;
    if (kind == ImageKind::kY4m) return InputKind::kY4m;
    return InputKind::kRaw;
}

Json markJson(const PlannedMark& mark) {
    Json flags = Json::array();
    for (const std::string& flag : planFlags(mark)) flags.push_back(flag);
    return Json{{"index", mark.index}, {"label", mark.label},      {"x", mark.rect.x},
                {"y", mark.rect.y},    {"width", mark.rect.width}, {"height", mark.rect.height},
                {"flags", flags}};
}

std::string markLine(const PlannedMark& mark) {
    std::string line = "mark " + std::to_string(mark.index);
    if (!mark.label.empty()) line += " " + mark.label;
    if (!mark.placed) return line + ": not placed" + (mark.stop.empty() ? "" : ", " + mark.stop);
    line += ": " + std::to_string(mark.rect.width) + "x" + std::to_string(mark.rect.height) +
            " at " + std::to_string(mark.rect.x) + "," + std::to_string(mark.rect.y);
    for (const std::string& flag : planFlags(mark)) line += ", " + flag;
    return line;
}

// What stamps every frame: the marks of a file, or the built-in logo. They are placed and scaled
// once, for the geometry of the first frame (as fusionWatermarks and addWatermark would place
// them, with the same log lines), and every frame of that geometry -- all frames of a stream -- is
// stamped with the keyed copy of the prepared luma alone.
class Stamper {
public:
    explicit Stamper(const MarksBatch* marks) : mMarks(marks) {}

    // Stamps `frame`; returns how many luma samples changed, or nothing when the library refused
    // the frame (it logs why).
    std::optional<size_t> stamp(YuvImage& frame) {
        if (!mPrepared || frame.width != mWidth || frame.height != mHeight ||
            frame.format != mFormat) {
            prepare(frame);
        }
        const std::vector<uint8_t> before(frame.luma(), frame.luma() + frame.lumaBytes());
        bool stamped = false;
        if (mMarks != nullptr) {
            watermark::ImageBuffer d = frame.descriptor();
            stamped = mPrepared->stamp(&d);
        } else {
            const zevcam::ImageBuffer host = frame.hostDescriptor();
            stamped = mPrepared->stamp(&host);
        }
        if (!stamped) return std::nullopt;
        size_t changed = 0;
        for (size_t i = 0; i < before.size(); ++i) changed += before[i] != frame.luma()[i];
        return changed;
    }

    std::vector<PlannedMark> plan(int32_t width, int32_t height) const {
        if (mMarks != nullptr) return planBatch(width, height, mMarks->records(), mMarks->count());
        const Watermark logo = builtInLogoRecord();
        return planBatch(width, height, &logo, 1);
    }

private:
    // Only the frame's geometry is read; its planes are neither read nor written.
    void prepare(YuvImage& frame) {
        if (mMarks != nullptr) {
            mPrepared.emplace(frame.descriptor(), mMarks->records(), mMarks->count());
        } else {
            mPrepared.emplace(watermark::PreparedMarks::logo(frame.hostDescriptor()));
        }
        mWidth = frame.width;
        mHeight = frame.height;
        mFormat = frame.format;
    }

    const MarksBatch* mMarks;
    std::optional<watermark::PreparedMarks> mPrepared;
    // The geometry prepared for; rows are packed, so these fix the strides too.
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mFormat = 0;
};

// Writes frames to the output as its kind wants them.
class FrameWriter {
public:
    FrameWriter(OutputFile& out, ImageKind kind, int32_t format)
        : mOut(out), mKind(kind), mFormat(format) {}

    bool write(const YuvImage& frame, const Y4mHeader* stream, std::string& error) {
        if (mKind == ImageKind::kY4m) {
            const YuvImage planar = withLayout(frame, watermark::kFormatPlanar);
            if (mFrames == 0) {
                Y4mHeader header = stream != nullptr ? *stream : Y4mHeader{};
                header.width = frame.width;
                header.height = frame.height;
                header.range = frame.range;
                mOut.write(y4mHeaderLine(header));
            }
            mOut.write(kY4mFrameLine);
            mOut.write(planar.bytes.data(), planar.bytes.size());
        } else if (mKind == ImageKind::kYuv) {
            const YuvImage laid = withLayout(frame, mFormat);
            mOut.write(laid.bytes.data(), laid.bytes.size());
        } else {
            if (mFrames > 0) {
                error = std::string("a ") + imageKindName(mKind) +
                        " file holds one frame, and the stream has more: write .y4m or .yuv";
                return false;
            }
            std::optional<std::string> bytes = encodeImage(frame, mKind, error);
            if (!bytes) return false;
            mOut.write(*bytes);
        }
        ++mFrames;
        return true;
    }

private:
    OutputFile& mOut;
    ImageKind mKind;
    int32_t mFormat;
    int64_t mFrames = 0;
};

int run_stamp(const StampOptions& options) {
    const int32_t format = *layoutByName(options.format);
    std::string error;
    const ImageKind kind = *outputKind(options, error);
    const InputKind input = inputKind(options);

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
    FrameWriter writer(out, kind, format);
    YuvImage frame;
    size_t changed = 0;
    int64_t frames = 1;
    if (input == InputKind::kY4m) {
        std::FILE* file = options.in == "-" ? stdin : std::fopen(options.in.c_str(), "rb");
        if (file == nullptr) {
            printError("cannot read " + options.in + ": " + std::strerror(errno));
            return kExitFailure;
        }
        Y4mReader reader(file);
        bool ok = reader.readHeader(error) && out.open(options.out, error);
        // The stream's own range unless the command line says otherwise.
        Y4mHeader header = reader.header();
        if (!options.range.empty()) header.range = *colourRangeByName(options.range);
        int status = ok ? 1 : -1;
        while (ok && (status = reader.readFrame(frame, error)) == 1) {
            frame.range = header.range;
            frame = withLayout(frame, format);
            const std::optional<size_t> stamped = stamper.stamp(frame);
            if (!stamped) {
                error = "frame " + std::to_string(reader.framesRead()) +
                        " was refused by the compositor";
                ok = false;
                break;
            }
            changed += *stamped;
            ok = writer.write(frame, &header, error);
        }
        if (file != stdin) std::fclose(file);
        if (!ok || status < 0) {
            printError(options.in + ": " + error);
            return kExitFailure;
        }
        frames = reader.framesRead();
        if (frames == 0) {
            printError(options.in + ": the Y4M stream holds no frame");
            return kExitFailure;
        }
    } else {
        if (input == InputKind::kNone) {
            const FrameSize size = *parseFrameSize(options.size);
            const ColourRange range =
                options.range.empty() ? ColourRange::kLimited : *colourRangeByName(options.range);
            frame = options.testFrame
                        ? testFrame(size.width, size.height, format, range)
                        : YuvImage::filled(size.width, size.height, format, range, kMidGrey);
        } else if (input == InputKind::kPicture) {
            const InputFile file = readInput(options.in, kMaxPictureBytes);
            if (file.status != InputFile::kRead) {
                printError(file.error);
                return kExitFailure;
            }
            bool cropped = false;
            std::optional<YuvImage> picture =
                frameFromPicture(*imageKindForPath(options.in), file.data, format, cropped, error);
            if (!picture) {
                printError(options.in + ": " + error);
                return kExitFailure;
            }
            frame = std::move(*picture);
            if (cropped) {
                printWarning(options.in + ": cropped to " + std::to_string(frame.width) + "x" +
                             std::to_string(frame.height) + ", as 4:2:0 needs even sides");
            }
        } else {
            const FrameSize size = *parseFrameSize(options.size);
            const ColourRange range =
                options.range.empty() ? ColourRange::kLimited : *colourRangeByName(options.range);
            std::optional<YuvImage> raw;
            if (options.stride == 0) {
                // Packed: the frame helpers read it, bounded by the frame's size.
                std::optional<Frame> packed =
                    readFrame(options.in, size, *pixelFormatByName(options.format), error);
                if (packed) {
                    raw = YuvImage{size.width, size.height, format, range, std::move(packed->bytes)};
                }
            } else {
                const size_t expected = static_cast<size_t>(options.stride) * size.height * 3 / 2;
                const InputFile file = readInput(options.in, expected);
                const std::string name = displayName(options.in, false);
                if (file.status == InputFile::kRead) {
                    raw = unpackRawFrame(file.data, size.width, size.height, format, options.stride,
                                         range, error);
                    if (!raw) error = name + " " + error;
                } else if (file.status == InputFile::kTooLarge) {
                    error = name + " holds more than " + std::to_string(expected) + " bytes, a " +
                            options.size + " " + options.format + " frame of stride " +
                            std::to_string(options.stride) + " has " + std::to_string(expected);
                } else {
                    error = file.error;
                }
            }
            if (!raw) {
                printError(error);
                return kExitFailure;
            }
            frame = std::move(*raw);
        }
        const std::optional<size_t> stamped = stamper.stamp(frame);
        if (!stamped) {
            printError("the frame was refused by the compositor");
            return kExitFailure;
        }
        changed = *stamped;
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
    if (options.json) {
        Json result{{"width", frame.width},     {"height", frame.height},
                    {"format", options.format}, {"range", colourRangeName(frame.range)},
                    {"output", options.out},    {"written", imageKindName(kind)},
                    {"frames", frames},         {"changed_luma_samples", changed}};
        Json list = Json::array();
        for (const PlannedMark& mark : plan) list.push_back(markJson(mark));
        result["marks"] = list;
        printJson(result);
        return kExitOk;
    }
    std::string summary =
        std::to_string(frame.width) + "x" + std::to_string(frame.height) + " " + options.format;
    if (input == InputKind::kY4m) summary += ", " + std::to_string(frames) + " frames";
    summary += ": " + std::to_string(changed) + " luma samples changed";
    std::vector<std::string> lines{summary};
    for (const PlannedMark& mark : plan) lines.push_back(markLine(mark));
    for (const std::string& line : lines) {
        if (options.out == "-") {
            printStatus(line);
        } else {
            std::printf("%s\n", line.c_str());
        }
    }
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
        ->check(cli::oneOf(pixelFormatNames()))
        ->capture_default_str();
    cli::addInt32(app, "--stride", options->stride,
                  "Row pitch of a raw input's luma in bytes (its chroma rows follow the layout: "
                  "half of it for I420's planes, all of it for NV12/NV21); default the width",
                  2, kMaxFrameSide * 2);
    app.add_option("--range", options->range,
                   "Colour range of a raw or Y4M input, or of the made frame: limited (16-235, "
                   "the default; a Y4M stream's XCOLORRANGE otherwise) or full (0-255). It "
                   "decides how a PNG or JPEG output shows the frame")
        ->check(cli::oneOf({"limited", "full"}));
    app.add_option("--in", options->in,
                   "Frame to stamp, by extension in any case: .png (converted with BT.601 to "
                   "limited range, alpha ignored), .jpg/.jpeg (decoded by libyuv's MJPEG decoder; "
                   "JFIF full range), .y4m (every frame of a 4:2:0 stream), anything else a raw "
                   "frame of --size and --format (\"-\": standard input). Odd picture sides are "
                   "cropped to even")
        ->type_name("FILE")
        ->check(cli::nonEmpty());
    app.add_flag("--test-frame", options->testFrame,
                 "Without --in: colour bars over a black-to-white ramp instead of mid grey");
    app.add_option("--marks", options->marks,
                   "JSON file of marks stamped as one batch, as fusionWatermarks stamps it (see "
                   "the README); without it the built-in logo, as addWatermark stamps it. Either "
                   "is placed and scaled once and copied into every frame of a stream")
        ->type_name("FILE")
        ->check(cli::nonEmpty());
    app.add_option("--out-format", options->outFormat,
                   "What to write: png or jpeg (full colour: the stamped luma with the frame's "
                   "chroma, converted with its range), yuv (the packed frame; every frame of a "
                   "stream), y4m, or pgm (the luma); by default OUT's extension says, and \"-\" "
                   "gets yuv")
        ->check(cli::oneOf(outputKindNames()));
    cli::addJsonFlag(app, options->json);
    app.add_option("OUT", options->out,
                   "Output file, by extension in any case; \"-\" for standard output (the result "
                   "lines then go to standard error). Written whole or not at all")
        ->required()
        ->check(cli::nonEmpty());
    app.parse_complete_callback([options] {
        std::string error;
        if (!outputKind(*options, error)) throw CLI::ValidationError("OUT", error);
        if (options->json && options->out == "-") {
            throw CLI::ValidationError("--json", "standard output carries the frame: name a file");
        }
        const InputKind input = inputKind(*options);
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
        if (options->stride != 0 && input != InputKind::kRaw) {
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
