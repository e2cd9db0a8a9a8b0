// The stamping pipeline of the stamp command: a frame read from a picture, a raw frame, a Y4M
// stream or made, turned as its EXIF orientation says, stamped by the library (a batch of marks
// from a marks file, or the built-in logo as addWatermark stamps it), its changed samples counted,
// and written as a picture, a raw frame, a Y4M stream or its luma. A stream is stamped and written
// frame by frame, never held whole; the output is committed only once everything was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <zevcam/watermark.h>

#include "tools/images/frame.h"
#include "tools/images/image_files.h"
#include "tools/images/marks_file.h"
#include "tools/images/placement_plan.h"
#include "tools/images/yuv_image.h"

namespace zevcam::tool {

// What a stamp run reads its frames from.
enum class StampInput {
    kNone,     // no input: a frame of the settings' size is made
    kPicture,  // a PNG or JPEG picture
    kY4m,      // a Y4M stream, every frame stamped
    kRaw,      // one raw frame of the settings' size, format and stride
    kSniffed,  // standard input, a Y4M stream or a raw frame by what it starts with
};

// The input a path names by its extension (any case), or `inFormat` ("y4m", "yuv") when given;
// standard input ("-") is kSniffed, no path kNone.
StampInput stampInputFor(const std::string& path, const std::string& inFormat);

// What to write to `path`: the kind `outFormat` names when given, else raw YUV for standard
// output ("-"), else the kind its extension names. Empty, with `error` saying what is taken, when
// none says.
std::optional<ImageKind> stampOutputFor(const std::string& path, const std::string& outFormat,
                                        std::string& error);

// Reads the first bytes of standard input into `head` (without stdio's buffer, so that the rest
// can still be read either way): kY4m when they are a Y4M header's, else kRaw.
StampInput sniffStandardInput(std::string& head);

// How many of the `n` bytes at `before` and `after` differ: the samples a stamp changed. Sixteen
// bytes at a time.
size_t countChangedSamples(const uint8_t* before, const uint8_t* after, size_t n);

// What the command configures a run with.
struct StampSettings {
    StampInput input = StampInput::kNone;
    std::string in;    // the input's path, "-" for standard input
    std::string head;  // bytes of standard input already read by sniffStandardInput
    // The made frame's or a raw input's size, format and luma stride (0: the width); a picture or
    // a stream is converted to the format.
    FrameSize size;
    int32_t format = watermark::kFormatPlanar;
    int32_t stride = 0;
    // A raw frame's, a stream's (over its own) or the made frame's range; limited by default.
    std::optional<ColourRange> range;
    ColourMatrix matrix = ColourMatrix::kBt601;
    bool testFrame = false;  // the made frame: colour bars instead of mid grey
    std::string out;         // the output's path, "-" for standard output
    ImageKind outKind = ImageKind::kYuv;
    int quality = kDefaultJpegQuality;
    const MarksBatch* marks = nullptr;  // null: the built-in logo
    // The time {time:...} fields start from (a stream's frame k adds k over its rate); now
    // when not given.
    std::optional<std::time_t> startTime;
    long utcOffset = 0;           // the start time's zone, which {time:...} shows
    bool everyFrameText = false;  // report the text marks of every frame, not only the first
};

// A text mark as it was stamped into one frame.
struct StampedText {
    int64_t frame = 0;
    int32_t index = 0;
    std::string text;
    WatermarkRect rect{};
};

// What a run did.
struct StampResult {
    // The (last) frame's size, colour range and matrix.
    int32_t width = 0;
    int32_t height = 0;
    ColourRange range = ColourRange::kLimited;
    ColourMatrix matrix = ColourMatrix::kBt601;
    int64_t frames = 1;
    int orientation = 1;  // the picture's EXIF orientation, applied
    size_t changedLuma = 0;
    size_t changedChroma = 0;
    // Where the marks landed in the frame, as the compositor placed them.
    std::vector<PlannedMark> plan;
    // The text marks' words and rectangles: of the first frame, or of every frame.
    std::vector<StampedText> texts;
    // What the user should know even when the run succeeds ("x.png: cropped to ...").
    std::vector<std::string> warnings;
};

class StampPipeline {
public:
    // `settings.marks`, when given, must outlive the pipeline.
    explicit StampPipeline(StampSettings settings);

    // Reads, stamps and writes every frame. False, with `error` set to the whole message, when an
    // input cannot be read, the library refuses a frame or the output cannot be written; the
    // output is then left as it was. `result.warnings` is filled either way.
    bool run(StampResult& result, std::string& error);

private:
    StampSettings mSettings;
};

}  // namespace zevcam::tool
