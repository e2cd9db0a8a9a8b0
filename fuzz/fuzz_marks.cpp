// Marks files as a red team writes them, through what plan and stamp do with them: parsed (deep
// nesting, repeated keys, numbers beyond any range), planned over frame sizes by the compositor's
// batch walk, drawn as a contact sheet (canvas coordinates of marks far outside their frames) and
// stamped once; text marks laid out with their fields filled (or left as written) for each
// frame size and drawn with them. Every picture a file names is a small key-coded I420 picture from
// memory, so that nothing is read from disk; the frames are small, so that a case runs in microseconds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zevcam/watermark.h>

#include "tools/images/batch_stamper.h"
#include "tools/images/contact_sheet.h"
#include "tools/images/marks_file.h"
#include "tools/images/placement_plan.h"
#include "tools/images/yuv_image.h"

namespace {

// A 4 x 2 picture, two of its samples opaque, for any name; the name's length picks its size
// among those a raw picture may have, so that mismatched sizes are exercised too.
std::optional<std::string> pictureFromMemory(const std::string& path, std::string& error) {
    if (path.size() % 7 == 0) {
        error = "cannot read " + path + ": No such file or directory";
        return std::nullopt;
    }
    std::string picture(4 * 2 * 3 / 2, '\x10');
    picture[1] = '\xC8';
    picture[6] = '\x60';
    return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A marks file is small; far larger inputs only make the fuzzer slower.
    if (size > size_t{64} * 1024) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<zevcam::tool::MarksBatch> batch =
        zevcam::tool::parseMarks(text, "art", &pictureFromMemory, error);
    if (!batch) return 0;
    std::vector<zevcam::tool::SheetFrame> frames;
    for (const auto& [width, height] : {std::pair{64, 48}, std::pair{48, 64}, std::pair{96, 12}}) {
        static_cast<void>(zevcam::tool::layoutTextMarks(*batch, width, height));
        frames.push_back({width, height, zevcam::tool::planBatch(width, height, *batch)});
        for (const zevcam::tool::PlannedMark& mark : frames.back().marks) {
            static_cast<void>(zevcam::tool::planFlags(mark));
        }
    }
    // Scaled pictures of far-off marks are refused by the compositor, not allocated: a case may
    // still ask for large ones, which keep the fuzzer from running fast, so only batches whose
    // marks all stay small are drawn and stamped.
    for (const zevcam::tool::SheetFrame& frame : frames) {
        for (const zevcam::tool::PlannedMark& mark : frame.marks) {
            if (int64_t{mark.rect.width} * mark.rect.height > 1 << 16) return 0;
        }
    }
    const zevcam::tool::RgbImage sheet = zevcam::tool::renderContactSheet(frames, &*batch);
    static_cast<void>(sheet);
    return 0;
}
