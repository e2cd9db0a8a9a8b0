// logo import IN.png OUT.yuv: a designer's PNG with transparency as a key-coded I420 picture,
// ready to be a mark's picture.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "tools/cli/cli.h"
#include "tools/cli/files.h"
#include "tools/cli/report.h"
#include "tools/images/image_files.h"
#include "tools/images/logo_picture.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::logo_import_command {
namespace {

// The text report lists this many moved samples; --json lists all of them.
constexpr size_t kListedMoves = 20;
// 256 MiB, or 268435456 bytes. It bounds the PNG file as read, not the pixels it decodes to.
constexpr size_t kMaxPngBytes = size_t{256} << 20;

// What OUT's extension names: the packed I420 picture, its luma, or a PNG of it. JPEG would
// blur the key values, and is not offered.
std::optional<ImageKind> importOutputKind(const std::string& out, std::string& error) {
    // "-" has no extension to go by, so it is settled before the path lookup.
    if (out == "-") return ImageKind::kYuv;
    const std::optional<ImageKind> kind = imageKindForPath(out);
    // A kind that is recognised but not offered, such as JPEG, falls through to the same message
    // as an unknown extension.
    if (kind == ImageKind::kYuv || kind == ImageKind::kPgm || kind == ImageKind::kPng) return kind;
    error = "cannot tell what to write to " + out +
            ": name it .yuv (the packed I420 picture), .pgm (its luma) or .png (any case)";
    return std::nullopt;
}

struct LogoImportOptions {
    std::string in;
    std::string out;
    int32_t threshold = kDefaultAlphaThreshold;
    bool json = false;
};

// The picture is written before anything is reported, so a report, in text or JSON, means that OUT
// was written. Every failure on the way returns kExitFailure with only an error printed.
int runLogoImport(const LogoImportOptions& options) {
    const InputFile file = readInput(options.in, kMaxPngBytes);
    if (file.status != InputFile::kRead) {
        printError(file.error);
        return kExitFailure;
    }
    std::string error;
    const std::optional<RgbaImage> png = decodePng(file.data, error);
    if (!png) {
        printError(options.in + ": " + error);
        return kExitFailure;
    }
    const ImportedLogo logo = importLogo(*png, options.threshold);
    // The dereference relies on setup's check, which has already refused an OUT that names no
    // kind. Both calls share error, and it matters only if the result is empty.
    const std::optional<std::string> bytes =
        encodeImage(logo.picture, *importOutputKind(options.out, error), error);
    // Writing is tried only once encoding has succeeded, so a failed encode leaves OUT alone and
    // error holds the message of the step that failed.
    if (!bytes || !writeOutput(options.out, *bytes, error)) {
        printError(error);
        return kExitFailure;
    }
    // Alpha is the fourth byte of each RGBA pixel, hence the start at 3 and the step of 4. The
    // maximum helps in choosing a threshold: if it is 90 and the threshold 128, nothing is opaque,
    // and --threshold 90 would keep at least one pixel.
    int highestAlpha = 0;
    for (size_t i = 3; i < png->rgba.size(); i += 4)
        highestAlpha = std::max<int>(highestAlpha, png->rgba[i]);

    int64_t from[3] = {0, 0, 0};  // moves off 0, 16 and 128
    // The last slot takes whatever is neither 0 nor 16, so the count is right only while
    // importLogo moves samples off 0, 16 and 128 alone. Another key value would need a slot of its
    // own.
    for (const MovedSample& m : logo.moved) ++from[m.from == 0 ? 0 : m.from == 16 ? 1 : 2];
    const std::string size =
        std::to_string(logo.picture.width) + "x" + std::to_string(logo.picture.height);
    if (options.json) {
        Json moved = Json::array();
        for (const MovedSample& m : logo.moved) {
            moved.push_back(Json{{"x", m.x}, {"y", m.y}, {"from", m.from}, {"to", m.from + 1}});
        }
        printJson(Json{{"input", options.in},
                       {"input_width", logo.sourceWidth},
                       {"input_height", logo.sourceHeight},
                       {"output", options.out},
                       {"width", logo.picture.width},
                       {"height", logo.picture.height},
                       {"format", "i420"},
                       {"padded", logo.padded},
                       {"threshold", options.threshold},
                       {"opaque_pixels", logo.opaque},
                       {"highest_alpha", highestAlpha},
                       {"moved", moved}});
        // With no opaque pixel the file is still written; only the status says that the mark would
        // be invisible. The text form ends the same way.
        return logo.opaque == 0 ? kExitNo : kExitOk;
    }
    std::printf("%s: %dx%d, %lld opaque pixels (alpha %d or more)\n", options.in.c_str(),
                logo.sourceWidth, logo.sourceHeight, static_cast<long long>(logo.opaque),
                options.threshold);
    if (logo.padded) {
        std::string what;
        // The source's sides are tested because the picture's are already even. A 101x51 PNG
        // becomes 102x52 and gets both phrases, joined by " and ".
        if (logo.sourceWidth % 2 != 0) what = "a transparent column on the right";
        if (logo.sourceHeight % 2 != 0) {
            what += std::string(what.empty() ? "" : " and ") + "a transparent row at the bottom";
        }
        std::printf("padded to %s with %s: 4:2:0 needs even sides\n", size.c_str(), what.c_str());
    }
    std::printf(
        "moved %zu opaque samples up by one off a transparent luma value (%lld from 0, "
        "%lld from 16, %lld from 128)\n",
        logo.moved.size(), static_cast<long long>(from[0]), static_cast<long long>(from[1]),
        static_cast<long long>(from[2]));
    for (size_t i = 0; i < logo.moved.size() && i < kListedMoves; ++i) {
        const MovedSample& m = logo.moved[i];
        std::printf("  at %d,%d: %d -> %d\n", m.x, m.y, m.from, m.from + 1);
    }
    // With 25 moved samples the loop prints 20 and this line says "and 5 more"; with exactly 20 it
    // is not printed.
    if (logo.moved.size() > kListedMoves) {
        std::printf("  ... and %zu more (--json lists all)\n", logo.moved.size() - kListedMoves);
    }
    // The same lookup as for encoding, so the wording matches the kind that was written.
    const ImageKind kind = *importOutputKind(options.out, error);
    const char* what = kind == ImageKind::kPgm   ? "its luma as a greyscale picture"
                       : kind == ImageKind::kPng ? "in full colour as PNG"
                                                 : "key-coded (transparent luma 16)";
    std::printf("wrote %s: %s i420, %s\n", options.out.c_str(), size.c_str(), what);
    if (logo.opaque == 0) {
        std::printf(
            "invisible: no pixel has alpha %d or more (the highest alpha is %d), so nothing "
            "would be stamped; give a lower --threshold\n",
            options.threshold, highestAlpha);
        return kExitNo;
    }
    return kExitOk;
}

}  // namespace

Run setup(CLI::App& app) {
    auto options = std::make_shared<LogoImportOptions>();
    app.add_option("IN", options->in, "PNG picture, with alpha for its transparent parts")
        ->required()
        ->check(cli::nonEmpty());
    app.add_option("OUT", options->out,
                   "Picture to write, by extension in any case: .yuv (packed I420), .pgm (its "
                   "luma) or .png; \"-\" for standard output (packed I420). Written whole or not "
                   "at all")
        ->required()
        ->check(cli::nonEmpty());
    // Alpha is a byte, 0 to 255, so 256 is allowed as the one threshold that no pixel reaches,
    // just as 0 is the one that every pixel meets.
    cli::addInt32(
        app, "--threshold", options->threshold,
        "Alpha at or above which a pixel is opaque (0: every pixel; 256: none); default " +
            std::to_string(kDefaultAlphaThreshold),
        0, 256);
    cli::addJsonFlag(app, options->json);
    app.footer(
        "Colours are converted with BT.601 to limited range, as PNG frames are. Transparent "
        "pixels get luma 16; an opaque pixel whose luma falls on 0, 16 or 128 -- the values the "
        "compositor leaves out -- is moved up by one, and the report says where. Odd sides are "
        "padded to even with transparent pixels. Exit status 1 when no pixel is opaque.");
    // Refusing a bad OUT here costs no reading or decoding of IN, and it is what lets
    // runLogoImport dereference the kind without testing it.
    cli::checkWhenParsed(app, [options] {
        std::string error;
        if (!importOutputKind(options->out, error)) throw CLI::ValidationError("OUT", error);
        // With "-" the picture's bytes take standard output, and a JSON report there would end up
        // mixed with them.
        if (options->json && options->out == "-") {
            throw CLI::ValidationError("--json",
                                       "standard output carries the picture: name a file");
        }
    });
    return [options] { return runLogoImport(*options); };
}

}  // namespace zevcam::tool::logo_import_command
