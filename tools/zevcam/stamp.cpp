// stamp: the built-in logo stamped into a frame by the library's addWatermark.

#include <cstdio>
#include <memory>
#include <string>

#include <zevcam/watermark.h>

#include "command.h"
#include "common/cli.h"
#include "common/files.h"
#include "common/frame.h"
#include "common/report.h"

namespace zevcam::tool {
namespace {

// The frame stamped when no input is given.
constexpr uint8_t kMidGrey = 128;

struct StampOptions {
    FrameSize size;
    std::string format = "i420";
    std::string in;
    std::string out;
    std::string outFormat;
    bool json = false;
};

int run_stamp(const StampOptions& options) {
    const PixelFormat format = *pixelFormatByName(options.format);
    std::string error;
    const ImageFileKind kind = *outputImageKind(options.out, options.outFormat, error);
    Frame frame = Frame::filled(options.size, format, kMidGrey);
    if (!options.in.empty()) {
        std::optional<Frame> input = readFrame(options.in, options.size, format, error);
        if (!input) {
            printError(error);
            return kExitFailure;
        }
        frame = std::move(*input);
    }

    const std::vector<uint8_t> before(frame.bytes.data(), frame.bytes.data() + frame.lumaBytes());
    const zevcam::ImageBuffer image = frame.descriptor();
    addWatermark(&image);
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) changed += before[i] != frame.bytes[i];

    OutputFile out;
    if (!out.open(options.out, error)) {
        printError(error);
        return kExitFailure;
    }
    if (kind == ImageFileKind::kPgm) {
        out.write(pgmHeader(options.size.width, options.size.height));
        out.write(frame.bytes.data(), frame.lumaBytes());
    } else {
        out.write(frame.bytes.data(), frame.bytes.size());
    }
    if (!out.commit(error)) {
        printError(error);
        return kExitFailure;
    }

    if (options.json) {
        printJson(Json{{"width", options.size.width},
                       {"height", options.size.height},
                       {"format", options.format},
                       {"output", options.out},
                       {"written", imageFileKindName(kind)},
                       {"changed_luma_samples", changed}});
        return kExitOk;
    }
    const std::string line = formatFrameSize(options.size) + " " + options.format + ": " +
                             std::to_string(changed) + " luma samples changed";
    if (options.out == "-") {
        printStatus(line);
    } else {
        std::printf("%s\n", line.c_str());
    }
    return kExitOk;
}

Run setup_stamp(CLI::App& app) {
    auto options = std::make_shared<StampOptions>();
    app.add_option_function<std::string>(
           "--size", [options](const std::string& text) { options->size = *parseFrameSize(text); },
           "Frame size; both sides even, from 2 to " + std::to_string(kMaxFrameSide))
        ->required()
        ->type_name("WxH")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return parseFrameSize(text)
                           ? std::string()
                           : "'" + text + "' is no WxH with even sides from 2 to " +
                                 std::to_string(kMaxFrameSide);
            },
            "", "FRAME_SIZE"));
    app.add_option("--format", options->format,
                   "Layout of the frame: i420 (planar), nv12 or nv21 (semi-planar, U or V first)")
        ->check(cli::oneOf(pixelFormatNames()))
        ->capture_default_str();
    app.add_option("--in", options->in,
                   "Packed frame to stamp, exactly one frame of --size and --format (\"-\": "
                   "standard input); without it a mid-grey frame")
        ->type_name("FRAME")
        ->check(cli::nonEmpty());
    app.add_option("--out-format", options->outFormat,
                   "What to write: yuv (the packed frame) or pgm (its luma as a greyscale "
                   "picture); by default OUT's extension says, and \"-\" gets yuv")
        ->check(cli::oneOf(imageFileKindNames()));
    cli::addJsonFlag(app, options->json);
    app.add_option("OUT", options->out,
                   "Output file, *.yuv or *.pgm in any case; \"-\" for standard output (the "
                   "result line then goes to standard error). Written whole or not at all")
        ->required()
        ->check(cli::nonEmpty());
    app.parse_complete_callback([options] {
        std::string error;
        if (!outputImageKind(options->out, options->outFormat, error)) {
            throw CLI::ValidationError("OUT", error);
        }
        if (options->json && options->out == "-") {
            throw CLI::ValidationError("--json", "standard output carries the frame: name a file");
        }
    });
    return [options] { return run_stamp(*options); };
}

[[maybe_unused]] const bool kAdded = addCommand(
    {"stamp", "Stamp the built-in logo into a frame with addWatermark", "Images", &setup_stamp});

}  // namespace
}  // namespace zevcam::tool
