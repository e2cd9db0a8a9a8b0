// info FILE...: what each input is -- kind, size, how it stores its samples, orientation, colour
// range and matrix as the tool reads them, a stream's frames and rate -- one line each.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/cli/report.h"
#include "tools/images/frame.h"
#include "tools/images/image_files.h"
#include "tools/images/image_info.h"
#include "tools/images/yuv_image.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::info_command {
namespace {

// Options are bound to these members by setup, so parsing fills them in. An empty size means
// --size was not given; the check after parsing and runInfo both rely on that.
struct InfoOptions {
    std::vector<std::string> files;
    std::string size;
    std::string format = "i420";
    bool json = false;
};

std::string sizeText(int32_t width, int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Range and matrix are stored independently, so one may be present without the other: with only a
// matrix the text is "range not stored, " and the matrix's name. The source in brackets belongs to
// the range and is dropped when there is none. A PNG answers before either is looked at.
std::string colourText(const ImageInfo& info) {
    if (info.kind == ImageKind::kPng) return "RGB";
    if (!info.range && !info.matrix) return "range and matrix not stored";
    std::string text = info.range ? std::string(colourRangeName(*info.range)) + " range"
                                  : std::string("range not stored");
    if (info.range && !info.colourSource.empty()) text += " (" + info.colourSource + ")";
    text += info.matrix ? std::string(", ") + colourMatrixName(*info.matrix)
                        : std::string(", matrix not stored");
    return text;
}

std::string line(const std::string& file, const ImageInfo& info) {
    std::string text = file + ": " + imageKindName(info.kind) + " " +
                       sizeText(info.width, info.height) + ", " + info.layout;
    // Orientation 1 is EXIF's "shown as stored", so it adds nothing to the line. For the others
    // the size already in the text is the stored one, and the one in brackets is the size as
    // shown, which swaps the sides for a quarter turn.
    if (info.orientation != 1) {
        text += ", EXIF orientation " + std::to_string(info.orientation) + " (shown " + info.shown +
                ", " + sizeText(info.shownWidth, info.shownHeight) + ")";
    }
    // Only these two kinds can hold several frames, so a still picture's line leaves the count
    // out, while json() gives it for every kind.
    if (info.kind == ImageKind::kY4m || info.kind == ImageKind::kYuv) {
        text += ", " + std::to_string(info.frames) + (info.frames == 1 ? " frame" : " frames");
        if (!info.frameRate.empty()) text += " at " + info.frameRate;
    }
    return text + ", " + colourText(info);
}

// Range, matrix and colour_source keep their keys with an empty value when nothing is stored, so a
// reader can rely on them. The exception is frame_rate, whose key is added only when there is a
// rate.
Json json(const std::string& file, const ImageInfo& info) {
    Json result{{"file", file},
                {"kind", imageKindName(info.kind)},
                {"width", info.width},
                {"height", info.height},
                {"layout", info.layout},
                {"orientation", info.orientation},
                {"shown", info.shown},
                {"shown_width", info.shownWidth},
                {"shown_height", info.shownHeight},
                {"range", info.range ? Json(colourRangeName(*info.range)) : Json()},
                {"matrix", info.matrix ? Json(colourMatrixName(*info.matrix)) : Json()},
                {"colour_source", info.colourSource.empty() ? Json() : Json(info.colourSource)},
                {"frames", info.frames}};
    if (!info.frameRate.empty()) result["frame_rate"] = info.frameRate;
    return result;
}

int runInfo(const InfoOptions& options) {
    // raw.size stays unset without --size; setup's check has then made sure that no input is raw.
    // The format can be dereferenced because its option accepts only names from formatNames().
    RawLayout raw;
    if (!options.size.empty()) raw.size = parseFrameSize(options.size);
    raw.format = *formatByName(options.format);
    int status = kExitOk;
    Json list = Json::array();
    for (const std::string& file : options.files) {
        std::string error;
        const std::optional<ImageInfo> info = readImageInfo(file, raw, error);
        if (!info) {
            printError(error);
            // One bad input does not stop the rest, and later good ones do not reset the status:
            // with the second of three files damaged, two are reported, one error is printed and
            // the command still fails.
            status = kExitFailure;
            continue;
        }
        if (options.json) {
            list.push_back(json(file, *info));
        } else {
            std::printf("%s\n", line(file, *info).c_str());
        }
    }
    // Text lines go out as each file is read, but JSON has to be one array, so it is printed once
    // at the end, and as an empty array if every input failed.
    if (options.json) printJson(list);
    return status;
}

}  // namespace

Run setup(CLI::App& app) {
    // The options hold references to these members and the lambdas copy the pointer, so the struct
    // outlives setup and is still there when the command runs.
    auto options = std::make_shared<InfoOptions>();
    app.add_option("FILE", options->files,
                   "Inputs, by extension in any case: .png, .jpg/.jpeg, .y4m; anything else a raw "
                   "file of packed frames of --size and --format. Each is read whole, so a "
                   "damaged one is found")
        ->required()
        ->check(cli::nonEmpty());
    app.add_option("--size", options->size, "The frame size of raw inputs; both sides even")
        ->type_name("WxH")
        ->check(CLI::Validator(frameSizeProblem, "", "FRAME_SIZE"));
    app.add_option("--format", options->format, "The format of raw inputs: i420, nv12 or nv21")
        ->transform(cli::oneOfAnyCase(formatNames()))
        ->capture_default_str();
    cli::addJsonFlag(app, options->json);
    app.footer(
        "One line per input: kind, size as stored, how its samples are stored, its EXIF "
        "orientation and how that shows it, the colour range and matrix the image commands read "
        "it in (a PNG is RGB; a JPEG full-range BT.601, as JFIF says), and for a stream or a raw "
        "file its frames. Exit status 3 when an input cannot be read or is damaged; the others "
        "are still reported.");
    // This waits for the whole command line, so --size may come after the files.
    cli::checkWhenParsed(app, [options] {
        for (const std::string& file : options->files) {
            const std::optional<ImageKind> kind = imageKindForPath(file);
            // An empty optional differs from every kind, so an unknown extension counts as raw,
            // and so does a known one outside these three, such as .pgm.
            const bool raw =
                kind != ImageKind::kPng && kind != ImageKind::kJpeg && kind != ImageKind::kY4m;
            if (raw && options->size.empty()) {
                throw CLI::ValidationError("--size", "is required for a raw input such as " + file);
            }
        }
    });
    return [options] { return runInfo(*options); };
}

}  // namespace zevcam::tool::info_command
