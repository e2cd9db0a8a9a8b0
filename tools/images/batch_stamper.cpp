// Batches of keyed and colour marks stamped through PreparedMarks and PreparedColourMarks.

#include "tools/images/batch_stamper.h"

#include <algorithm>

#include "tools/images/placement_plan.h"

namespace zevcam::tool {

BatchStamper::BatchStamper(const MarksBatch* marks) : mMarks(marks) {}

bool BatchStamper::stamp(YuvImage& frame) {
    if (!mPrepared || frame.width != mWidth || frame.height != mHeight || frame.format != mFormat ||
        frame.matrix != mMatrix || frame.range != mRange) {
        prepare(frame);
    }
    watermark::ImageBuffer d = frame.descriptor();
    if (mMarks == nullptr) {
        const zevcam::ImageBuffer host = frame.hostDescriptor();
        return mPasses.front().keyed->stamp(&host);
    }
    for (const Pass& pass : mPasses) {
        if (pass.keyed ? !pass.keyed->stamp(&d) : !pass.colour->stamp(&d)) return false;
    }
    return true;
}

// Only the frame's geometry, matrix and range are read; its planes are neither read nor written.
void BatchStamper::prepare(YuvImage& frame) {
    mPrepared = true;
    mWidth = frame.width;
    mHeight = frame.height;
    mFormat = frame.format;
    mMatrix = frame.matrix;
    mRange = frame.range;
    mPasses.clear();
    if (mMarks == nullptr) {
        mPasses.push_back({watermark::PreparedMarks::logo(frame.hostDescriptor()), std::nullopt});
        return;
    }
    const watermark::ImageBuffer geometry = frame.descriptor();
    const MarksBatch& marks = *mMarks;
    const int32_t count = marks.count();
    if (!marks.hasColour()) {
        mPasses.push_back(
            {watermark::PreparedMarks(geometry, marks.records(), count), std::nullopt});
        return;
    }
    // The batch stops where its walk stops; a run beyond that is never reached.
    int32_t reached = count;
    for (const PlannedMark& mark : planBatch(frame.width, frame.height, marks)) {
        if (!mark.placed) {
            reached = mark.index + 1;
            break;
        }
    }
    std::vector<watermark::RgbaPicture> pictures(static_cast<size_t>(count));
    std::vector<std::vector<uint8_t>> blanks(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        pictures[static_cast<size_t>(i)] = marks.colourPicture(i);
    }
    int32_t start = 0;
    while (start < reached) {
        const bool colour = marks.isColour(start);
        int32_t end = start + 1;
        while (end < count && marks.isColour(end) == colour) ++end;
        // The marks before the run are placed for the run's anchors; their pictures left out.
        if (colour) {
            std::vector<watermark::RgbaPicture> run(pictures.begin(), pictures.begin() + end);
            for (int32_t i = 0; i < start; ++i) {
                if (marks.isColour(i)) continue;
                const Watermark& wm = marks.record(i);
                std::vector<uint8_t>& blank = blanks[static_cast<size_t>(i)];
                blank.assign(size_t(wm.image.width) * size_t(wm.image.height) * 4, 0);
                run[static_cast<size_t>(i)] = {blank.data(), wm.image.width, wm.image.height,
                                               wm.image.width * 4};
            }
            mPasses.push_back(
                {std::nullopt, watermark::PreparedColourMarks(geometry, frame.matrix, frame.range,
                                                              marks.records(), run.data(), end)});
        } else {
            std::vector<Watermark> run(marks.records(), marks.records() + end);
            // A colour mark's record has no planes already: placed, nothing stamped.
            mPasses.push_back({watermark::PreparedMarks(geometry, run.data(), end), std::nullopt});
        }
        start = end;
    }
}

}  // namespace zevcam::tool
