// The compositor's entry points: a batch of watermarks anchored to the frame or to one another,
// and the built-in logo stamped with fixed parameters. The batch walk itself is in batch_walk.cpp.

#include "internal/watermark/batch.h"

#include <cstdint>

#include <zevcam/watermark.h>

#include "internal/watermark/compositor.h"

namespace {

// The batch's step of fusionWatermarks: each watermark stamped into the frame at once.
class StampStep final : public watermark::BatchStep {
public:
    explicit StampStep(watermark::ImageBuffer* frame) : mFrame(frame) {}

    WatermarkRect place(const Watermark& wm, const WatermarkAnchor& anchor) override {
        WatermarkRect result{};
        watermark::fusionWatermark(mFrame, wm, anchor, &result);
        return result;
    }

private:
    watermark::ImageBuffer* mFrame;
};

}  // namespace

extern "C" void fusionWatermarks(watermark::ImageBuffer* image, const Watermark* watermarks,
                                 int32_t count) {
    StampStep step(image);
    watermark::runBatch(image, watermarks, count, step);
}

void addWatermark(const zevcam::ImageBuffer* image) {
    if (image == nullptr) return;
    watermark::ImageBuffer frame = watermark::describeHostFrame(*image);
    const Watermark wm = watermark::logoWatermark();
    fusionWatermarks(&frame, &wm, 1);
}
