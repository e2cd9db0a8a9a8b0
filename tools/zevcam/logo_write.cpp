// logo write OUT: the built-in logo picture as the library holds it.

#include <memory>
#include <string>

#include <zevcam/watermark.h>

#include "cli/cli.h"
#include "cli/files.h"
#include "cli/report.h"
#include "command.h"
#include "images/frame.h"

namespace zevcam::tool::logo_write_command {
namespace {

// The built-in logo: a packed I420 picture at the start of logo_88x320_i420.
constexpr FrameSize kLogoSize{88, 320};

struct LogoWriteOptions {
    std::string out;
    std::string outFormat;
};

int run_logo_write(const LogoWriteOptions& options) {
    std::string error;
    const ImageFileKind kind = *outputImageKind(options.out, options.outFormat, error);
    const size_t luma = static_cast<size_t>(kLogoSize.width) * kLogoSize.height;
    OutputFile out;
    if (!out.open(options.out, error)) {
        printError(error);
        return kExitFailure;
    }
    if (kind == ImageFileKind::kPgm) {
        out.write(pgmHeader(kLogoSize.width, kLogoSize.height));
        out.write(logo_88x320_i420, luma);
    } else {
        out.write(logo_88x320_i420, packedFrameBytes(kLogoSize));
    }
    if (!out.commit(error)) {
        printError(error);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<LogoWriteOptions>();
    app.add_option("--out-format", options->outFormat,
                   "What to write: yuv (the packed 88x320 I420 picture) or pgm (its luma as a "
                   "greyscale picture); by default OUT's extension says, and \"-\" gets yuv")
        ->check(cli::oneOf(imageFileKindNames()));
    app.add_option("OUT", options->out,
                   "Output file, *.yuv or *.pgm in any case; \"-\" for standard output. Written "
                   "whole or not at all")
        ->required()
        ->check(cli::nonEmpty());
    app.parse_complete_callback([options] {
        std::string error;
        if (!outputImageKind(options->out, options->outFormat, error)) {
            throw CLI::ValidationError("OUT", error);
        }
    });
    return [options] { return run_logo_write(*options); };
}

}  // namespace zevcam::tool::logo_write_command
