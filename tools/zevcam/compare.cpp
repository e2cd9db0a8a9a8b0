// compare A B: two inputs sample for sample -- PSNR per plane, the largest difference and where,
// the rectangle holding every difference, and a picture of them -- exit 0 when they are equal
// (or within --psnr-min), 1 when they differ.

#include <cstdio>
#include <memory>
#include <string>

#include "tools/cli/cli.h"
#include "tools/cli/files.h"
#include "tools/cli/report.h"
#include "tools/images/frame.h"
#include "tools/images/frame_reader.h"
#include "tools/images/image_compare.h"
#include "tools/images/image_files.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::compare_command {
namespace {

// Empty `size` and `diff` mean the option was not given; a psnrMin of 0 means no threshold, so
// that only equal inputs pass.
struct CompareOptions {
    std::string first;
    std::string second;
    std::string size;
    std::string format = "i420";
    float psnrMin = 0.0f;
    std::string diff;
    bool json = false;
};

std::string decibels(const PlaneDifference& plane) {
    const std::optional<double> db = plane.psnr();
    if (!db) return "equal";
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f dB", *db);
    return text;
}

// `equal` and `passed` can disagree: inputs that differ slightly but meet --psnr-min are passed
// without being equal. The mismatch, the count of differing frames, the position and the rectangle
// appear only when there is something to tell, so a reader must expect them to be absent.
Json jsonOf(const Comparison& c, bool passed) {
    Json planes = Json::object();
    for (const PlaneDifference& plane : c.planes) {
        const std::optional<double> db = plane.psnr();
        // Null stands where the text report says "equal".
        planes[plane.name] = Json{{"psnr", db ? Json(*db) : Json()}, {"largest", plane.largest}};
    }
    Json result{{"equal", c.equal()},
                {"passed", passed},
                {"frames", c.frames},
                {"planes", planes},
                {"largest", c.largest}};
    if (!c.mismatch.empty()) result["mismatch"] = c.mismatch;
    if (c.differingFrames > 0) result["differing_frames"] = c.differingFrames;
    if (c.largest > 0) {
        result["at"] = Json{{"plane", c.largestPlane},
                            {"frame", c.largestFrame},
                            {"x", c.largestX},
                            {"y", c.largestY}};
        result["rectangle"] =
            Json{{"x", c.left}, {"y", c.top}, {"width", c.width}, {"height", c.height}};
    }
    return result;
}

void printText(const Comparison& c, bool stream, float psnrMin, bool passed) {
    if (!c.mismatch.empty()) std::printf("differ: %s\n", c.mismatch.c_str());
    // Without a compared frame there are no figures to show, so the mismatch printed above is the
    // whole report.
    if (c.frames == 0) return;
    std::string planes;
    for (const PlaneDifference& plane : c.planes) {
        // The separator goes before each plane but the first, giving for example "Y 41.23 dB, U
        // equal, V equal".
        planes += (planes.empty() ? "" : ", ") + plane.name + " " + decibels(plane);
    }
    std::printf("PSNR: %s\n", planes.c_str());
    if (psnrMin > 0.0f) {
        std::printf("%s --psnr-min %g\n", passed ? "passes" : "fails", static_cast<double>(psnrMin));
    }
    // No sample differs, so there is no position or rectangle to print. "equal" is withheld after
    // a mismatch, which it would contradict.
    if (c.largest == 0) {
        if (c.mismatch.empty()) std::printf("equal\n");
        return;
    }
    // The temporary string built for the frame number lives until the printf call has finished, so
    // its c_str() stays valid.
    std::printf("largest difference %d, %s at %d,%d%s\n", c.largest, c.largestPlane.c_str(),
                c.largestX, c.largestY,
                stream ? (" of frame " + std::to_string(c.largestFrame)).c_str() : "");
    // The line is left open here: a stream adds its frame counts before the newline at the end.
    std::printf("every difference within %dx%d at %d,%d", c.width, c.height, c.left, c.top);
    if (stream) {
        std::printf(", in %lld of %lld frames", static_cast<long long>(c.differingFrames),
                    static_cast<long long>(c.frames));
    }
    std::printf("\n");
}

// Returns kExitFailure when an input cannot be opened or compared or the picture cannot be
// written, and kExitNo when the comparison worked but did not pass.
int runCompare(const CompareOptions& options) {
    RawLayout raw;
    // Without --size the layout keeps its default size; the check in setup has already refused
    // that for raw inputs.
    if (!options.size.empty()) raw.size = parseFrameSize(options.size);
    // Dereferenced without a test because the option's transform admits only listed names. The
    // default in CompareOptions must therefore be a name that formatByName knows.
    raw.format = *formatByName(options.format);
    std::string error;
    std::optional<FrameReader> first = FrameReader::open(options.first, raw, error);
    // Each step runs only if the one before succeeded, so `error` describes the first failure and
    // one test of `result` covers all three.
    std::optional<FrameReader> second =
        first ? FrameReader::open(options.second, raw, error) : std::nullopt;
    std::optional<Comparison> result =
        second ? compareInputs(*first, *second, !options.diff.empty(), error) : std::nullopt;
    if (!result) {
        printError(error);
        return kExitFailure;
    }
    // The picture is written before anything is reported, so a failed write ends the command
    // without a report, even for inputs that would pass. When the comparison yields no pixels, no
    // file is written.
    if (!options.diff.empty() && !result->picture.rgb.empty()) {
        const RgbImage& picture = result->picture;
        const std::optional<std::string> png =
            encodePng(picture.rgb.data(), picture.width, picture.height, 3, error);
        if (!png || !writeOutput(options.diff, *png, error)) {
            printError(error);
            return kExitFailure;
        }
    }
    // A threshold replaces the test for equality. The same verdict goes into the report and the
    // exit status, so the two cannot disagree.
    const bool passed = options.psnrMin > 0.0f ? result->passes(options.psnrMin) : result->equal();
    if (options.json) {
        printJson(jsonOf(*result, passed));
    } else {
        // One input that is not a picture is enough for the report to name frames.
        printText(*result, !first->isPicture() || !second->isPicture(), options.psnrMin, passed);
    }
    return passed ? kExitOk : kExitNo;
}

}  // namespace

// The parser keeps references to the fields of `options`, which are used after this function has
// returned; the check and the returned runner each share ownership to keep them alive.
Run setup(CLI::App& app) {
    auto options = std::make_shared<CompareOptions>();
    app.add_option("A", options->first,
                   "First input, by extension in any case: .png, .jpg/.jpeg, .y4m; anything else "
                   "a raw file of packed frames of --size and --format")
        ->required()
        ->check(cli::nonEmpty());
    app.add_option("B", options->second, "Second input, of any kind A may be")
        ->required()
        ->check(cli::nonEmpty());
    app.add_option("--size", options->size, "The frame size of raw inputs; both sides even")
        ->type_name("WxH")
        ->check(CLI::Validator(frameSizeProblem, "", "FRAME_SIZE"));
    // A transform rather than a check, since it may replace the typed text with the listed name
    // that runCompare looks up.
    app.add_option("--format", options->format, "The format of raw inputs: i420, nv12 or nv21")
        ->transform(cli::oneOfAnyCase(formatNames()))
        ->capture_default_str();
    cli::addFiniteFloat(app, "--psnr-min", options->psnrMin,
                        "Pass (exit 0) when every plane's PSNR is at least DB decibels, "
                        "rather than only when the inputs are equal")
        ->type_name("DB");
    app.add_option("--diff", options->diff,
                   "Also write a PNG of the differences: the frame with the largest difference, "
                   "each differing pixel red (brighter the larger it is) over the first input's "
                   "luma, dimmed. Written whole or not at all")
        ->type_name("FILE")
        ->check(cli::nonEmpty());
    cli::addJsonFlag(app, options->json);
    app.footer(
        "Frames are compared in 4:2:0, planar, as stored: Y, U and V planes; two pictures also in "
        "RGB (their alpha ignored). Two streams are compared frame by frame. PSNR is "
        "10 log10(255^2 / mean squared error) over every frame. Exit status 0 when the inputs "
        "are equal (or pass --psnr-min), 1 when they differ or their sizes or frame counts do, "
        "3 when an input cannot be read.");
    // Waits for the whole line, as --size may follow the inputs that need it.
    cli::checkWhenParsed(app, [options] {
        for (const std::string& file : {options->first, options->second}) {
            const std::optional<ImageKind> kind = imageKindForPath(file);
            // An empty optional is unequal to every kind, so a path of no recognised kind counts
            // as raw, and so does a recognised kind other than these three.
            const bool raw =
                kind != ImageKind::kPng && kind != ImageKind::kJpeg && kind != ImageKind::kY4m;
            if (raw && options->size.empty()) {
                throw CLI::ValidationError("--size", "is required for a raw input such as " + file);
            }
        }
        // 0 is accepted and acts like leaving the option out, because runCompare applies a
        // threshold only above 0.
        if (options->psnrMin < 0.0f) {
            throw CLI::ValidationError("--psnr-min", "is a number of decibels, not below 0");
        }
        // Refused before any input is read; a name of no recognised kind fails here too.
        if (!options->diff.empty() && imageKindForPath(options->diff) != ImageKind::kPng) {
            throw CLI::ValidationError("--diff", "writes a PNG: name it .png");
        }
    });
    return [options] { return runCompare(*options); };
}

}  // namespace zevcam::tool::compare_command
