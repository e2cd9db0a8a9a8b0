// Internals of the compositor's entry points, shared by fusionWatermarks and addWatermark with
// the prepared marks and with planning. Hidden; part of the internal object library.
#pragma once

#include <cstdint>
#include <vector>

#include <zevcam/detail/export.h>
#include <zevcam/watermark.h>

#include "internal/watermark/compositor.h"

namespace watermark {

// Why a batch stopped before a watermark: its anchor index is not the frame or an earlier one.
enum class BatchStop { kSizeAnchor, kPivotAnchor };

// What a batch does with each watermark once its anchors are checked: stamp it into the frame,
// keep it for later stamping, or only note where it lands. Returns the rectangle later
// watermarks are anchored to.
class BatchStep {
public:
    virtual WatermarkRect place(const Watermark& wm, const WatermarkAnchor& anchor) = 0;
    // Watermark `index` stops the batch (after its ERROR line); nothing more is placed.
    virtual void stop(int32_t /*index*/, BatchStop /*why*/) {}
    // Whether the walk logs its lines for this step: planning does not repeat what stamping the
    // same batch logs.
    virtual bool logs() const { return true; }

protected:
    ~BatchStep() = default;
};

// Runs the batch as fusionWatermarks does, with its anchor list, checks and log lines, and hands
// each watermark in order to `step`. Nothing happens for a count of 0, a null frame or a null
// array; a negative count is logged.
ZEVCAM_HIDDEN void runBatch(const ImageBuffer* frame, const Watermark* marks, int32_t count,
                            BatchStep& step);

// The compositor's descriptor of a host frame, as addWatermark makes it: planes, strides and
// size copied, the format copied when it is handled and 0 otherwise.
ZEVCAM_HIDDEN ImageBuffer describeHostFrame(const zevcam::ImageBuffer& host);

// Where the watermarks of a batch land in a frame of `width` x `height`, and what fusion does with
// each, from the batch walk of fusionWatermarks with nothing stamped. The walk logs nothing here;
// calcWatermarkRect logs its lines as always.
struct BatchPlan {
    std::vector<PlannedPlacement> placements;  // one per watermark reached, in batch order
    int32_t stoppedAt = -1;                    // the watermark that stopped the batch, if any
    BatchStop stop = BatchStop::kSizeAnchor;
};
ZEVCAM_HIDDEN BatchPlan planBatch(int32_t width, int32_t height, const Watermark* marks,
                                  int32_t count);

// Whether `frame` has the format, width, height and strides of `prepared`, the geometry a batch
// was prepared for. When it has not, logs the WARN line of a prepared batch's stamp under
// `function`, with both geometries.
ZEVCAM_HIDDEN bool matchesPreparedGeometry(const char* function, const ImageBuffer& frame,
                                           const ImageBuffer& prepared);

// Whether a colour or text stamp (`function`) of a batch may blend into `frame`: the batch was
// prepared (`prepared` is its geometry, null for a moved-from batch) for an accepted geometry (not
// `refused`), and `frame` has that geometry and every plane its format needs. When it may not,
// logs the one WARN line that says why under `function`.
ZEVCAM_HIDDEN bool acceptsColourFrame(const char* function, const ImageBuffer* prepared,
                                      bool refused, const ImageBuffer* frame);

// Whether colour or text marks (`kind`: "colour marks", "text marks") may be prepared for
// `geometry` in `matrix` and `range`: a handled format whose every plane's rows fit their strides
// (luma `width` samples, chroma (width + 1) / 2 per plane, twice that interleaved), and a known
// matrix and range. When they may not, logs the one WARN line that says why under `function`.
ZEVCAM_HIDDEN bool acceptsColourGeometry(const char* function, const char* kind,
                                         const ImageBuffer& geometry, ColourMatrix matrix,
                                         ColourRange range);

// The record addWatermark stamps: the built-in logo, sized and inset relative to the frame.
ZEVCAM_HIDDEN Watermark logoWatermark();

}  // namespace watermark
