// logo write OUT: the built-in logo picture as the library holds it.

#include <memory>
#include <string>

#include <zevcam/watermark.h>

#include "tools/cli/cli.h"
#include "tools/cli/files.h"
#include "tools/cli/report.h"
#include "tools/images/image_files.h"
#include "tools/images/placement_plan.h"
#include "tools/images/yuv_image.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::logo_write_command {
namespace {

// The kinds the logo is written as: its packed I420 bytes, its luma, or a PNG of it.
constexpr ImageKind kLogoKinds[] = {ImageKind::kYuv, ImageKind::kPgm, ImageKind::kPng};

// An empty outFormat means that --out-format was not given, which is how logoKind knows to go by
// OUT instead.
struct LogoWriteOptions {
    std::string out;
    std::string outFormat;
};

// --out-format when given, else OUT's extension in any case, else yuv for "-".
std::optional<ImageKind> logoKind(const LogoWriteOptions& options, std::string& error) {
    std::optional<ImageKind> kind;
    if (!options.outFormat.empty()) {
        kind = imageKindByName(options.outFormat);
    } else if (options.out == "-") {
        kind = ImageKind::kYuv;
    } else {
        kind = imageKindForPath(options.out);
    }
    // An empty kind equals none of these, so an unknown extension ends in the error below, and so
    // does a known kind that the logo is not written as, such as JPEG.
    for (ImageKind allowed : kLogoKinds) {
        if (kind == allowed) return kind;
    }
    error = options.outFormat.empty()
                ? "cannot tell what to write to " + options.out +
                      ": name it .yuv, .pgm or .png (any case), or give --out-format"
                : "'" + options.outFormat + "' is not one of yuv, pgm, png";
    return std::nullopt;
}

int runLogoWrite(const LogoWriteOptions& options) {
    std::string error;
    // Setup's check ran the same function on the same options and refused an empty result, so
    // there is a kind here.
    const ImageKind kind = *logoKind(options, error);
    // The logo picture as the library's own record describes it.
    const Watermark record = builtInLogoRecord();
    YuvImage logo;
    logo.width = record.image.width;
    logo.height = record.image.height;
    logo.format = record.image.format;
    // One copy from the first plane's pointer takes the whole picture, so the chroma must follow
    // the luma without a gap in the record's memory: for 88x320, 28160 bytes of luma and 14080 of
    // chroma.
    logo.bytes.assign(record.image.yuv[0],
                      record.image.yuv[0] + packedImageBytes(logo.width, logo.height));
    const std::optional<std::string> bytes = encodeImage(logo, kind, error);
    if (!bytes || !writeOutput(options.out, *bytes, error)) {
        printError(error);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<LogoWriteOptions>();
    app.add_option("--out-format", options->outFormat,
                   "What to write: yuv (the packed 88x320 I420 picture), pgm (its luma as a "
                   "greyscale picture) or png; by default OUT's extension says, and \"-\" gets yuv")
        ->transform(cli::oneOfAnyCase(imageKindNames(kLogoKinds)));
    app.add_option(
           "OUT", options->out,
           "Output file, *.yuv, *.pgm or *.png in any case; \"-\" for standard output. Written "
           "whole or not at all")
        ->required()
        ->check(cli::nonEmpty());
    // The kind depends on two options that may come in either order, so it is checked once both
    // are known. --out-format has already been held to kLogoKinds by its transform, which leaves
    // OUT as the one to blame.
    cli::checkWhenParsed(app, [options] {
        std::string error;
        if (!logoKind(*options, error)) {
            throw CLI::ValidationError("OUT", error);
        }
    });
    return [options] { return runLogoWrite(*options); };
}

}  // namespace zevcam::tool::logo_write_command
