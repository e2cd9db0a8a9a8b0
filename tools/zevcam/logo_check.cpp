// logo check PICTURE: how much of a key-coded picture the compositor leaves out, and whether its
// opaque part is empty or reaches the picture's edge.

#include <cstdio>
#include <memory>
#include <string>

#include "tools/cli/cli.h"
#include "tools/cli/files.h"
#include "tools/cli/report.h"
#include "tools/images/frame.h"
#include "tools/images/image_files.h"
#include "tools/images/logo_picture.h"
#include "tools/images/yuv_image.h"
#include "tools/zevcam/command.h"

namespace zevcam::tool::logo_check_command {
namespace {

struct LogoCheckOptions {
    std::string picture;
    std::string size;
    std::string format = "i420";
    bool json = false;
};

// The status tells three outcomes apart: kExitFailure when the picture could not be read or
// unpacked, kExitNo when the check found something, kExitOk otherwise. Both report forms follow
// the same rule.
int runLogoCheck(const LogoCheckOptions& options) {
    // Neither dereference can meet an empty optional as long as setup keeps --size required and
    // validated, and --format limited to known names.
    const FrameSize size = *parseFrameSize(options.size);
    const int32_t format = *formatByName(options.format);
    const char* name = formatName(format);
    // The packed size is also the read limit. In 4:2:0 it is one and a half bytes per pixel: an
    // 88x320 picture takes 28160 luma and 14080 chroma bytes, 42240 in all.
    const size_t expected = packedImageBytes(size.width, size.height);
    const InputFile file = readInput(options.picture, expected);
    if (file.status == InputFile::kUnreadable) {
        printError(file.error);
        return kExitFailure;
    }
    std::string error;
    // With kUnreadable handled above, a status other than kRead means the input went over the
    // limit. Nothing is unpacked then and error stays empty, which is why the message below looks
    // at the status again.
    std::optional<YuvImage> picture = file.status == InputFile::kRead
                                          ? unpackRawFrame(file.data, size.width, size.height,
                                                           format, 0, ColourRange::kLimited, error)
                                          : std::nullopt;
    if (!picture) {
        printError(displayName(options.picture, false) + " " +
                   (file.status == InputFile::kRead
                        ? error
                        : "holds more than a packed " + options.size + " picture (" +
                              std::to_string(expected) + " bytes)"));
        return kExitFailure;
    }
    const LogoCheck check = checkLogo(*picture);
    std::vector<std::string> edges;
    if (check.touchesLeft) edges.push_back("left");
    if (check.touchesTop) edges.push_back("top");
    if (check.touchesRight) edges.push_back("right");
    if (check.touchesBottom) edges.push_back("bottom");
    // This decides the exit status in both forms; an empty picture is a finding even though it has
    // no edges to list.
    const bool findings = check.empty() || !edges.empty();

    if (options.json) {
        Json edgeList = Json::array();
        for (const std::string& e : edges) edgeList.push_back(e);
        Json result{{"picture", options.picture}, {"width", size.width},
                    {"height", size.height},      {"format", name},
                    {"samples", check.samples},   {"transparent", check.transparent},
                    {"empty", check.empty()},     {"edges", edgeList}};
        // An empty picture has no opaque rectangle, so the key is left out rather than filled with
        // zeros that could pass for a position.
        if (!check.empty()) {
            result["opaque"] = Json{{"x", check.opaqueLeft},
                                    {"y", check.opaqueTop},
                                    {"width", check.opaqueWidth},
                                    {"height", check.opaqueHeight}};
        }
        printJson(result);
        return findings ? kExitNo : kExitOk;
    }
    // Only luma is counted, so an 88x320 picture has 28160 samples, and 7040 transparent ones
    // print as 25.0%. Rounding can show 100.0% with one opaque sample left, so emptiness is taken
    // from check.empty() and not from this figure.
    std::printf("%s: %s %s, %lld of %lld luma samples transparent (%.1f%%)\n",
                options.picture.c_str(), options.size.c_str(), name,
                static_cast<long long>(check.transparent), static_cast<long long>(check.samples),
                100.0 * static_cast<double>(check.transparent) / static_cast<double>(check.samples));
    if (check.empty()) {
        std::printf("empty: every luma sample is 0, 16 or 128, so nothing would be stamped\n");
        // Returns before the rectangle is printed, as there is none to describe.
        return kExitNo;
    }
    std::printf("opaque part: %dx%d at %d,%d\n", check.opaqueWidth, check.opaqueHeight,
                check.opaqueLeft, check.opaqueTop);
    if (!edges.empty()) {
        std::string list;
        // Joins the names in the order they were pushed: left and bottom give "left, bottom", and
        // two or more make the word plural.
        for (const std::string& e : edges) list += (list.empty() ? "" : ", ") + e;
        std::printf("touches the %s edge%s: a mark is cut off there, leave a transparent border\n",
                    list.c_str(), edges.size() > 1 ? "s" : "");
    }
    return findings ? kExitNo : kExitOk;
}

}  // namespace

Run setup(CLI::App& app) {
    // Shared with the returned lambda, because the options write into this struct during parsing,
    // after setup has returned.
    auto options = std::make_shared<LogoCheckOptions>();
    app.add_option("PICTURE", options->picture,
                   "Packed key-coded picture, as logo import writes it (\"-\": standard input)")
        ->required()
        ->check(cli::nonEmpty());
    app.add_option("--size", options->size, "The picture's size; both sides even")
        ->required()
        ->type_name("WxH")
        ->check(CLI::Validator(frameSizeProblem, "", "FRAME_SIZE"));
    app.add_option("--format", options->format, "The picture's format: i420, nv12 or nv21")
        ->transform(cli::oneOfAnyCase(formatNames()))
        ->capture_default_str();
    cli::addJsonFlag(app, options->json);
    app.footer("Exit status 1 when the opaque part is empty or touches an edge of the picture.");
    return [options] { return runLogoCheck(*options); };
}

}  // namespace zevcam::tool::logo_check_command
