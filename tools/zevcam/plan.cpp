// plan: where the built-in logo or a batch of marks lands over a set of frame sizes, from the
// compositor's own placement code: a table of rectangles with flags, and a contact sheet.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/cli/files.h"
#include "tools/cli/report.h"
#include "tools/images/batch_stamper.h"
#include "tools/images/contact_sheet.h"
#include "tools/images/frame.h"
#include "tools/images/image_files.h"
#include "tools/images/marks_file.h"
#include "tools/images/placement_plan.h"
#include "tools/images/plan_report.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::plan_command {
namespace {

// Filled by the option parser and read by runPlan. An empty string means the option was not given:
// no marks selects the built-in logo, no sizes the default list, and no sheet skips the drawing.
struct PlanOptions {
    std::string marks;
    std::string sizes;
    std::string sheet;
    bool json = false;
};

// "4000x3000,1920x1080": frame sizes as --size takes them, at least one.
std::optional<std::vector<FrameSize>> parseSizes(const std::string& text, std::string& error) {
    std::vector<FrameSize> sizes;
    std::stringstream in(text);
    std::string item;
    // The first item that does not parse ends the whole list, and error then describes that item
    // alone; sizes read before it are dropped.
    while (std::getline(in, item, ',')) {
        const std::optional<FrameSize> size = parseFrameSize(item);
        if (!size) {
            error = frameSizeProblem(item);
            return std::nullopt;
        }
        sizes.push_back({size->width, size->height});
    }
    // getline yields no last empty item for text that ends in a comma, so "640x480," would pass as
    // one size without the second test. The empty test must stay first: it is true for empty text,
    // on which back() may not be called.
    if (sizes.empty() || text.back() == ',') {
        error = "expected frame sizes separated by commas, such as 4000x3000,1920x1080";
        return std::nullopt;
    }
    return sizes;
}

// Joins the flags with commas and adds the reason the batch stopped in parentheses: flags a and b
// with the stop text c give "a,b (c)". With neither, a dash keeps the table cell filled.
std::string flagsText(const PlannedMark& mark) {
    std::string text;
    for (const std::string& flag : planFlags(mark)) text += (text.empty() ? "" : ",") + flag;
    if (!mark.stop.empty()) text += " (" + mark.stop + ")";
    return text.empty() ? "-" : text;
}

int runPlan(const PlanOptions& options) {
    std::string error;
    // The dereference relies on the validator that setup attaches to --sizes, which has already
    // run the same parser over this text. A caller that fills PlanOptions in another way must
    // check the sizes first.
    const std::vector<FrameSize> sizes =
        options.sizes.empty() ? defaultPlanSizes() : *parseSizes(options.sizes, error);
    std::optional<MarksBatch> marks;
    if (!options.marks.empty()) {
        marks = readMarksFile(options.marks, error);
        if (!marks) {
            printError(error);
            return kExitFailure;
        }
    }
    // A null pointer tells the callee that no marks file was given. Warnings are printed before
    // any planning and do not change the exit status.
    for (const std::string& warning : keyingWarnings(marks ? &*marks : nullptr)) {
        printWarning(warning);
    }
    const Watermark logo = builtInLogoRecord();

    std::vector<SheetFrame> frames;
    bool allInside = true;
    for (const FrameSize& size : sizes) {
        // Text marks take the size of their words in this frame.
        if (marks) layoutTextMarks(*marks, size.width, size.height);
        // The planning must follow the text layout for this same size, since the layout works on
        // the one shared batch and is redone for the next size.
        SheetFrame frame{size.width, size.height,
                         marks ? planBatch(size.width, size.height, *marks)
                               : planBatch(size.width, size.height, &logo, 1)};
        // One mark that is not wholly inside, in just one of the sizes, turns allInside false for
        // good. A frame without marks leaves it as it was.
        for (const PlannedMark& mark : frame.marks) allInside = allInside && mark.wholeInside();
        // The frame is moved away here, so its marks have to be examined before this line.
        frames.push_back(std::move(frame));
    }

    // The sheet is written before any result is printed, so a failure to encode or write it leaves
    // no table or JSON on standard output.
    if (!options.sheet.empty()) {
        const RgbImage sheet = renderContactSheet(frames, marks ? &*marks : nullptr);
        // Holds the encoded bytes of either format. The validator on --sheet lets through PNG and
        // JPEG names only, so whatever is not JPEG here is PNG.
        std::optional<std::string> png =
            imageKindForPath(options.sheet) == ImageKind::kJpeg
                ? encodeJpeg(sheet, kDefaultJpegQuality, error)
                : encodePng(sheet.rgb.data(), sheet.width, sheet.height, 3, error);
        // The write is tried only if the encoding succeeded, so error belongs to whichever of the
        // two steps failed.
        if (!png || !writeOutput(options.sheet, *png, error)) {
            printError(error);
            return kExitFailure;
        }
    }

    if (options.json) {
        Json list = Json::array();
        for (const SheetFrame& frame : frames) {
            Json planned = Json::array();
            for (const PlannedMark& mark : frame.marks) planned.push_back(plannedMarkJson(mark));
            list.push_back(
                Json{{"width", frame.width}, {"height", frame.height}, {"marks", planned}});
        }
        // The sheet key is added below only when a sheet was written, so scripts must allow for
        // its absence; the other two keys are there in every result.
        Json result{{"frames", list}, {"all_inside", allInside}};
        if (!options.sheet.empty()) result["sheet"] = options.sheet;
        printJson(result);
    } else {
        TextTable table({"frame", "mark", "label", "kind", "x", "y", "width", "height", "flags"});
        for (const SheetFrame& frame : frames) {
            for (const PlannedMark& mark : frame.marks) {
                // A mark that was not placed has no rectangle to show, so its four number columns
                // hold dashes while its index, kind and flags are still printed.
                const bool p = mark.placed;
                table.add({std::to_string(frame.width) + "x" + std::to_string(frame.height),
                           std::to_string(mark.index), mark.label.empty() ? "-" : mark.label,
                           planKind(mark), p ? std::to_string(mark.rect.x) : "-",
                           p ? std::to_string(mark.rect.y) : "-",
                           p ? std::to_string(mark.rect.width) : "-",
                           p ? std::to_string(mark.rect.height) : "-", flagsText(mark)});
            }
        }
        table.print();
    }
    // The table and the JSON share this status. If five sizes hold their marks and a sixth clips
    // one, the whole run ends with kExitNo.
    return allInside ? kExitOk : kExitNo;
}

}  // namespace

// The parser writes into the options through plain references, and the returned Run shares
// ownership of them. The caller must keep that Run while the app parses, or the references would
// dangle.
Run setup(CLI::App& app) {
    auto options = std::make_shared<PlanOptions>();
    app.add_option(
           "--marks", options->marks,
           "JSON file of marks to plan as one batch (fields: docs/marks-file.md); without it the "
           "built-in logo as addWatermark places it")
        ->type_name("FILE")
        ->check(cli::nonEmpty());
    app.add_option("--sizes", options->sizes,
                   "Frame sizes, separated by commas (default 4000x3000,3000x4000,1920x1080,"
                   "1080x1920,640x480,960x120)")
        ->type_name("WxH,...")
        ->check(CLI::Validator(
            [](const std::string& text) {
                // A validator answers with an empty string to accept and with a message to refuse.
                // The parsed sizes are thrown away here, and runPlan parses the text again.
                std::string error;
                return parseSizes(text, error) ? std::string() : error;
            },
            "", "SIZES"));
    app.add_option("--sheet", options->sheet,
                   "Also draw a contact sheet into this .png or .jpg/.jpeg file: every frame to "
                   "one scale, the marks stamped as stamp stamps them (colour marks in colour), "
                   "outlined (green inside, orange clipped, red outside, a magenta cross where a "
                   "mark is empty) and labelled with their label or index; a frame drawn too "
                   "small to see its marks is drawn again larger beneath. Written whole or not "
                   "at all")
        ->type_name("FILE")
        ->check(CLI::Validator(
            [](const std::string& path) {
                // For a name whose kind cannot be told the optional is empty and equals neither
                // value, so it is refused like any other unsupported kind, before any planning is
                // done.
                const std::optional<ImageKind> kind = imageKindForPath(path);
                return kind == ImageKind::kPng || kind == ImageKind::kJpeg
                           ? std::string()
                           : "cannot tell what to write to " + path +
                                 ": name it .png, .jpg or .jpeg (any case)";
            },
            "", "SHEET"));
    cli::addJsonFlag(app, options->json);
    app.footer(
        "A mark is flagged empty (a side below 1: nothing stamped), clipped (partly outside its "
        "frame), outside (wholly outside it) or not placed (the batch stopped at an invalid "
        "anchor before it). The rectangles are the compositor's: sizes rounded up to even, "
        "corners unclamped. Exit status 1 when any mark is not wholly inside its frame.");
    return [options] { return runPlan(*options); };
}

}  // namespace zevcam::tool::plan_command
