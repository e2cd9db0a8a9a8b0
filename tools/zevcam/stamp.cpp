// stamp: a frame stamped by the library -- the built-in logo as addWatermark stamps it, or a batch
// of marks from a JSON file as fusionWatermarks does -- read from a picture, a raw frame or a Y4M
// stream and written as a picture, a raw frame, a Y4M stream or its luma, by the images folder's
// StampPipeline. This command holds its options and its report.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zevcam/watermark.h>

#include "tools/cli/cli.h"
#include "tools/cli/report.h"
#include "tools/images/frame.h"
#include "tools/images/image_files.h"
#include "tools/images/marks_file.h"
#include "tools/images/placement_plan.h"
#include "tools/images/plan_report.h"
#include "tools/images/stamp_pipeline.h"
#include "tools/images/text_fields.h"
#include "tools/images/yuv_image.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::stamp_command {
namespace {

// The kinds --in-format names.
constexpr ImageKind kInputKinds[] = {ImageKind::kY4m, ImageKind::kYuv};

// An empty string means that the option was not given, and runStamp and the checks in setup both
// read it that way: no marks means the built-in logo, no range leaves the choice to the input.
// quality has no such empty state and is compared with its default instead.
struct StampOptions {
    std::string size;
    std::string format = "i420";
    std::string range;
    std::string matrix = "bt601";
    // 0 stands for not given, which means the width; the option itself takes nothing below 2, so a
    // user cannot enter it.
    int32_t stride = 0;
    std::string in;
    std::string inFormat;
    std::string marks;
    bool testFrame = false;
    std::string out;
    std::string outFormat;
    int32_t quality = kDefaultJpegQuality;
    std::string startTime;
    bool json = false;
};

// frame and index say which frame and which mark the text belongs to; the rectangle is where it
// was stamped in that frame.
Json textJson(const StampedText& t) {
    return Json{{"frame", t.frame},       {"index", t.index}, {"text", t.text},
                {"x", t.rect.x},          {"y", t.rect.y},    {"width", t.rect.width},
                {"height", t.rect.height}};
}

// For example: frame 0 mark 1: "12:00", 80x16 at 8,8.
std::string textLine(const StampedText& t) {
    return "frame " + std::to_string(t.frame) + " mark " + std::to_string(t.index) + ": \"" +
           t.text + "\", " + std::to_string(t.rect.width) + "x" + std::to_string(t.rect.height) +
           " at " + std::to_string(t.rect.x) + "," + std::to_string(t.rect.y);
}

// Says what keying loses of the keyed marks, and which marks show nothing (an invisible picture,
// a mark the compositor does not stamp).
void warnAboutMarks(const std::vector<PlannedMark>& plan, const MarksBatch* marks) {
    for (const std::string& warning : keyingWarnings(marks)) printWarning(warning);
    for (const PlannedMark& mark : plan) {
        const std::string name = markName(mark.index, mark.label);
        // A mark gets at most one of the two warnings. An empty mark with no reason in stop is
        // passed over, since there would be nothing to put after the colon.
        if (mark.empty && !mark.stop.empty()) {
            printWarning(name + " shows nothing: " + mark.stop);
        } else if (mark.unstamped) {
            printWarning(name + " is not stamped: " + mark.stop);
        }
    }
}

// Prints what was stamped, as one JSON object or as lines of text. marks is null when the built-in
// logo was used, so it is read only behind a test.
void report(const StampOptions& options, ImageKind kind, bool stream, const StampResult& result,
            const MarksBatch* marks) {
    const std::vector<PlannedMark>& plan = result.plan;
    // One colour mark is enough for the text line to count chroma samples too. The JSON gives both
    // counts in every case.
    const bool colour =
        std::any_of(plan.begin(), plan.end(), [](const PlannedMark& mark) { return mark.colour; });
    if (options.json) {
        Json out{{"width", result.width},
                 {"height", result.height},
                 {"format", options.format},
                 {"range", colourRangeName(result.range)},
                 {"matrix", colourMatrixName(result.matrix)},
                 {"output", options.out},
                 {"written", imageKindName(kind)},
                 {"frames", result.frames},
                 {"changed_luma_samples", result.changedLuma},
                 {"changed_chroma_samples", result.changedChroma}};
        // Orientation 1 is upright in EXIF, so the key appears only when the picture was turned.
        if (result.orientation != 1) out["orientation"] = result.orientation;
        Json list = Json::array();
        for (const PlannedMark& mark : plan) {
            Json entry = plannedMarkJson(mark);
            // A text mark's font as the entry names it and the files it resolved to.
            if (mark.text && marks != nullptr) {
                // mark.index is the mark's place in the batch, not in the plan, so it is the index
                // to look the text entry up by.
                const TextEntry& text = marks->text(mark.index);
                entry["font"] = text.font;
                entry["font_files"] = text.fonts;
            }
            list.push_back(entry);
        }
        out["marks"] = list;
        // The key is absent, not an empty list, when no text was recorded.
        if (!result.texts.empty()) {
            Json texts = Json::array();
            for (const StampedText& t : result.texts) texts.push_back(textJson(t));
            out["texts"] = texts;
        }
        printJson(out);
        return;
    }
    std::string line =
        std::to_string(result.width) + "x" + std::to_string(result.height) + " " + options.format;
    // The frame count is given for a stream even when it is one frame long, and never for a single
    // picture or raw frame.
    if (stream) {
        line += ", " + std::to_string(result.frames) + (result.frames == 1 ? " frame" : " frames");
    }
    if (result.orientation != 1) {
        line += ", turned as EXIF orientation " + std::to_string(result.orientation) + " says";
    }
    // Completes a line such as "1920x1080 nv12, 30 frames: 5000 luma samples changed".
    line += ": " + std::to_string(result.changedLuma) +
            (colour ? " luma and " + std::to_string(result.changedChroma) + " chroma" : " luma") +
            " samples changed";
    std::vector<std::string> lines{line};
    for (const PlannedMark& mark : plan) lines.push_back(plannedMarkLine(mark));
    for (const StampedText& t : result.texts) lines.push_back(textLine(t));
    for (const std::string& text : lines) {
        // With OUT as "-" standard output carries the frame itself, and a line of text among its
        // bytes would spoil it.
        if (options.out == "-") {
            printStatus(text);
        } else {
            std::printf("%s\n", text.c_str());
        }
    }
}

// Turns the parsed options into StampSettings, runs the pipeline and reports. The optionals it
// dereferences without a test were each checked while parsing, so a new caller would have to make
// the same checks as setup first.
int runStamp(const StampOptions& given) {
    // Format names are taken in any case, and reported as the table spells them.
    StampOptions options = given;
    StampSettings settings;
    settings.format = *formatByName(options.format);
    options.format = formatName(settings.format);
    std::string error;
    // The check in setup has already refused an output whose kind cannot be told, so this has a
    // value.
    settings.outKind = *stampOutputFor(options.out, options.outFormat, error);
    settings.input = stampInputFor(options.in, options.inFormat);
    if (settings.input == StampInput::kSniffed) {
        // What standard input holds is known only by reading its start, and a pipe cannot be
        // rewound; the bytes read are kept in settings.head for the pipeline to begin with.
        settings.input = sniffStandardInput(settings.head);
        const bool sized = !options.size.empty();
        // The two sides are equal in just the two wrong cases: a size given for a Y4M stream, or
        // none given for a raw frame. setup could not test this, as it returns early for input
        // that has to be sniffed.
        if (sized == (settings.input == StampInput::kY4m)) {
            printError(sized ? "--size: standard input is a Y4M stream, which says its own size"
                             : "--size: is required for a raw frame on standard input");
            return kExitUsage;
        }
    }
    // A stream piped through stays a stream: standard output carries Y4M for a Y4M input.
    if (options.out == "-" && options.outFormat.empty() && settings.input == StampInput::kY4m) {
        // Has to come after the sniffing, because stampOutputFor sees only names and cannot know
        // that standard input turned out to be Y4M.
        settings.outKind = ImageKind::kY4m;
    }
    // Declared at this level because settings.marks points into it and is used until the report is
    // done; inside the block below it would be gone before the pipeline runs.
    std::optional<MarksBatch> marks;
    if (!options.marks.empty()) {
        marks = readMarksFile(options.marks, error);
        if (!marks) {
            printError(error);
            return kExitFailure;
        }
        settings.marks = &*marks;
    }
    settings.in = options.in;
    if (!options.size.empty()) settings.size = *parseFrameSize(options.size);
    settings.stride = options.stride;
    // Left unset when not given, so that a Y4M stream's own range can apply instead of being
    // overruled by a default.
    if (!options.range.empty()) settings.range = colourRangeByName(options.range);
    settings.matrix = *colourMatrixByName(options.matrix);
    settings.testFrame = options.testFrame;
    settings.out = options.out;
    settings.quality = options.quality;
    if (!options.startTime.empty()) {
        // Also fills utcOffset, so that time fields show the clock of the offset the user wrote
        // and not UTC.
        settings.startTime = parseIsoTime(options.startTime, &settings.utcOffset);
    }
    // Verbose output asks the pipeline for the text of every frame; the texts it returns become
    // the lines and the "texts" list in report.
    settings.everyFrameText = verbosity() == Verbosity::kVerbose;
    // Names the font files each text mark resolved to before anything is stamped, so they are
    // known even when the run then fails. Picture marks have no font and are skipped.
    if (marks && verbosity() == Verbosity::kVerbose) {
        for (int32_t i = 0; i < marks->count(); ++i) {
            if (!marks->isText(i)) continue;
            std::string files;
            for (const std::string& f : marks->text(i).fonts)
                files += (files.empty() ? "" : ", ") + f;
            printStatus("mark " + std::to_string(i) + " font \"" + marks->text(i).font +
                        "\": " + files);
        }
    }

    StampResult result;
    const bool stamped = StampPipeline(settings).run(result, error);
    // Printed before the outcome is tested, because a failed run can leave warnings that help to
    // explain its error.
    for (const std::string& warning : result.warnings) printWarning(warning);
    if (!stamped) {
        printError(error);
        return kExitFailure;
    }
    warnAboutMarks(result.plan, settings.marks);
    report(options, settings.outKind, settings.input == StampInput::kY4m, result, settings.marks);
    return kExitOk;
}

}  // namespace

// Each option checks its own value; the rules between options are in the checkWhenParsed callback,
// which sees them all filled in. The shared options are held by that callback and by the returned
// callable.
Run setup(CLI::App& app) {
    auto options = std::make_shared<StampOptions>();
    app.add_option("--size", options->size,
                   "Frame size of a raw input, or of the frame made when there is no --in; both "
                   "sides even, from 2 to " +
                       std::to_string(kMaxFrameSide))
        ->type_name("WxH")
        ->check(CLI::Validator(frameSizeProblem, "", "FRAME_SIZE"));
    app.add_option("--format", options->format,
                   "Format of the frame: i420 (planar), nv12 or nv21 (semi-planar, U or V first; "
                   "format codes 3 and 4). A raw input is read in it, a picture or a Y4M stream "
                   "converted to it; a raw output is written in it")
        ->transform(cli::oneOfAnyCase(formatNames()))
        ->capture_default_str();
    cli::addInt32(app, "--stride", options->stride,
                  "Row pitch of a raw input's luma in bytes (its chroma rows follow the format: "
                  "half of it for I420's planes, all of it for NV12/NV21); default the width",
                  2, kMaxFrameSide * 2);
    // A picture input has a fixed range, so the callback below refuses this option for one.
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
                   "JSON file of marks stamped as one batch, as fusionWatermarks stamps it "
                   "(fields: docs/marks-file.md); a PNG mark with \"colour\": true is blended in "
                   "its own colours "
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
    app.add_option("--start-time", options->startTime,
                   "The time {time:FORMAT} fields of text marks show for the first frame, ISO "
                   "8601 (2027-01-03T12:00:00Z, or with an offset such as +01:00, whose clock "
                   "they then show); a stream's frame k adds k over its frame rate. Default: now, "
                   "in UTC")
        ->type_name("TIME")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // Only tests that the time can be parsed and leaves the text alone; runStamp
                // parses it again to get the value and the offset.
                return parseIsoTime(text) ? "" : "\"" + text + "\" is no ISO 8601 time";
            },
            "", "ISO_TIME"));
    cli::addJsonFlag(app, options->json);
    app.add_option("OUT", options->out,
                   "Output file, by extension in any case; \"-\" for standard output (the result "
                   "lines then go to standard error). Written whole or not at all")
        ->required()
        ->check(cli::nonEmpty());
    // The order matters: the output is tested first, since the quality rule dereferences the same
    // result, and the size rules come before the stride rule that needs a parsed size.
    cli::checkWhenParsed(app, [options] {
        std::string error;
        if (!stampOutputFor(options->out, options->outFormat, error))
            throw CLI::ValidationError("OUT", error);
        // The JSON report and the frame would both go to standard output and neither could be read
        // back.
        if (options->json && options->out == "-") {
            throw CLI::ValidationError("--json", "standard output carries the frame: name a file");
        }
        const StampInput input = stampInputFor(options->in, options->inFormat);
        // Compared with the default, so a --quality that names the default value passes for other
        // outputs too.
        if (options->quality != kDefaultJpegQuality &&
            *stampOutputFor(options->out, options->outFormat, error) != ImageKind::kJpeg) {
            throw CLI::ValidationError("--quality", "is for a JPEG output only");
        }
        if (!options->inFormat.empty() && options->in.empty()) {
            throw CLI::ValidationError("--in-format", "says what --in holds: give --in");
        }
        // I420 chroma rows have half the luma pitch: a stride of 642 gives 321, while 641 would
        // give no whole number. NV12 and NV21 chroma rows use the full pitch, so odd strides are
        // let through for them.
        if (options->stride != 0 && options->stride % 2 != 0 &&
            *formatByName(options->format) == watermark::kFormatPlanar) {
            throw CLI::ValidationError("--stride", std::to_string(options->stride) +
                                                       " is odd: an I420 frame's chroma rows are "
                                                       "half a luma row, so its stride is even");
        }
        if (input == StampInput::kSniffed) return;  // decided once standard input is seen
        // A folder is refused when it is read, as what it is.
        struct stat info {};
        // A failing stat, as for a file that does not exist, does not stop here; the rules below
        // still apply to such a name.
        if (input != StampInput::kNone && stat(options->in.c_str(), &info) == 0 &&
            S_ISDIR(info.st_mode)) {
            return;
        }
        // A made frame and a raw file carry no size of their own, so they need --size; a picture
        // or a Y4M stream brings its own, and a second one could contradict it.
        const bool sized = input == StampInput::kNone || input == StampInput::kRaw;
        if (sized && options->size.empty()) {
            throw CLI::ValidationError("--size",
                                       input == StampInput::kNone
                                           ? "is required without --in"
                                           : "is required for a raw input such as " + options->in);
        }
        if (!sized && !options->size.empty()) {
            throw CLI::ValidationError("--size", options->in + " says its own size");
        }
        if (options->stride != 0 && input != StampInput::kRaw && input != StampInput::kSniffed) {
            throw CLI::ValidationError("--stride", "is for a raw input only");
        }
        // A stride that gets this far belongs to a raw input, which has been made to have a size
        // above, so the parsed size is there. For 640x480 the stride must be at least 640.
        if (options->stride != 0 && options->stride < parseFrameSize(options->size)->width) {
            throw CLI::ValidationError("--stride", "is shorter than a row of " + options->size);
        }
        // The range of a picture follows from its file type, so there is nothing left to choose.
        if (!options->range.empty() && input == StampInput::kPicture) {
            throw CLI::ValidationError("--range", "a PNG is limited range and a JPEG full range");
        }
        if (options->testFrame && input != StampInput::kNone) {
            throw CLI::ValidationError("--test-frame", "is the frame made without --in");
        }
    });
    // Runs after the callback above has accepted the options, which runStamp depends on.
    return [options] { return runStamp(*options); };
}

}  // namespace zevcam::tool::stamp_command
