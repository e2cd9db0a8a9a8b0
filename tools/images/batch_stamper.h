// Frames stamped with a batch of marks through the library's prepared batches, as the stamp
// command and the contact sheet stamp them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zevcam/text.h>
#include <zevcam/watermark.h>

#include "tools/images/marks_file.h"
#include "tools/images/text_fields.h"
#include "tools/images/yuv_image.h"

namespace zevcam::tool {

// Stamps frames with the marks of a file, or with the built-in logo as addWatermark stamps it.
// What stamps is prepared once for a frame geometry, matrix and range, and again only when a
// frame differs in one of them: keyed marks by PreparedMarks, colour marks by PreparedColourMarks
// in the frame's matrix and range. A batch of both kinds is stamped in batch order, by one
// prepared batch per run of marks of one kind; each walks the batch up to the end of its run, so
// that every mark is placed as fusionWatermarks places it, and stamps only its run's marks (the
// other marks' pictures are left out: planeless records for PreparedMarks, transparent pictures
// for PreparedColourMarks). Text marks are drawn by one PreparedTextMarks over the whole batch,
// after the pictures; their words are set for each frame (setFrame), and their placed sizes go
// into the batch's records (MarksBatch::sizeText), so that the pictures' walks place every mark
// as the text marks' walk does. A change of size prepares the pictures' passes again.
class BatchStamper {
public:
    // `marks`, when given, must outlive the stamper.
    explicit BatchStamper(const MarksBatch* marks);

    // The words of the text marks for frame `frame` of a run: false with `error` set when a field
    // has no value (and the entry does not take it as empty) or a text is longer than the library
    // takes. Without a call the texts are their frame 0 with every field left as written.
    bool setFrame(int64_t frame, const TextContext& context, std::string& error);

    // Prepares what stamps a frame like `frame` (once per geometry, matrix and range) and lays
    // out the texts for it: false, with `error` set, when a text mark is wider than the frame.
    // Its planes are neither read nor written.
    bool prepareFor(YuvImage& frame, std::string* error = nullptr);

    // Stamps `frame` (prepareFor first); false when the library refused it (it logs why) or
    // prepareFor failed.
    bool stamp(YuvImage& frame, std::string* error = nullptr);

    // Each text mark's words and rectangle as last stamped.
    struct TextPlacement {
        int32_t index;
        std::string text;
        WatermarkRect rect;
    };
    std::vector<TextPlacement> textPlacements() const;

    // Counts the layouts whose text sizes differed from the one before.
    int64_t layouts() const { return mLayouts; }

private:
    struct Pass {
        std::optional<watermark::PreparedMarks> keyed;
        std::optional<watermark::PreparedColourMarks> colour;
    };

    void prepare(YuvImage& frame);
    void preparePictures(YuvImage& frame);
    // Sets the words on the text marks and sizes their records; true when a size changed.
    bool layoutTexts();

    const MarksBatch* mMarks;
    std::vector<std::string> mWords;  // per mark; only text marks' are used
    std::optional<watermark::PreparedTextMarks> mTexts;
    int64_t mLayouts = 0;
    std::vector<Pass> mPasses;
    bool mPrepared = false;
    // What the passes were prepared for; rows are packed, so these fix the strides too.
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mFormat = 0;
    ColourMatrix mMatrix = ColourMatrix::kBt601;
    ColourRange mRange = ColourRange::kLimited;
};

// Lays out the text marks of `marks` for a `width` x `height` frame, with the words of frame 0
// (fields read as a stamp would; those without a value left as written), so that planBatch
// places them at their size. Returns each text mark's words and rectangle.
std::vector<BatchStamper::TextPlacement> layoutTextMarks(const MarksBatch& marks, int32_t width,
                                                         int32_t height);

}  // namespace zevcam::tool
