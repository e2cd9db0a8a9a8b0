// Frames stamped with a batch of marks through the library's prepared batches, as the stamp
// command and the contact sheet stamp them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <zevcam/watermark.h>

#include "tools/images/marks_file.h"
#include "tools/images/yuv_image.h"

namespace zevcam::tool {

// Stamps frames with the marks of a file, or with the built-in logo as addWatermark stamps it.
// What stamps is prepared once for a frame geometry, matrix and range, and again only when a
// frame differs in one of them: keyed marks by PreparedMarks, colour marks by PreparedColourMarks
// in the frame's matrix and range. A batch of both kinds is stamped in batch order, by one
// prepared batch per run of marks of one kind; each walks the batch up to the end of its run, so
// that every mark is placed as fusionWatermarks places it, and stamps only its run's marks (the
// other marks' pictures are left out: planeless records for PreparedMarks, transparent pictures
// for PreparedColourMarks).
class BatchStamper {
public:
    // `marks`, when given, must outlive the stamper.
    explicit BatchStamper(const MarksBatch* marks);

    // Stamps `frame`; false when the library refused it (it logs why).
    bool stamp(YuvImage& frame);

private:
    struct Pass {
        std::optional<watermark::PreparedMarks> keyed;
        std::optional<watermark::PreparedColourMarks> colour;
    };

    void prepare(YuvImage& frame);

    const MarksBatch* mMarks;
    std::vector<Pass> mPasses;
    bool mPrepared = false;
    // What the passes were prepared for; rows are packed, so these fix the strides too.
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mFormat = 0;
    ColourMatrix mMatrix = ColourMatrix::kBt601;
    ColourRange mRange = ColourRange::kLimited;
};

}  // namespace zevcam::tool
