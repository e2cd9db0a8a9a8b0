// Internals of the compositor's entry points, shared by fusionWatermarks and addWatermark with
// the prepared marks. Compiled into libzevcam.so alone, and hidden there.
#pragma once

#include <cstdint>

#include <zevcam/detail/export.h>
#include <zevcam/watermark.h>

namespace watermark {

// What a batch does with each watermark once its anchors are checked: stamp it into the frame,
// or keep it for later stamping. Returns the rectangle later watermarks are anchored to.
class BatchStep {
public:
    virtual WatermarkRect place(const Watermark& wm, const WatermarkAnchor& anchor) = 0;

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

// Whether `frame` has the format, width, height and strides of `prepared`, the geometry a batch
// was prepared for. When it has not, logs the WARN line of a prepared batch's stamp under
// `function`, with both geometries.
ZEVCAM_HIDDEN bool matchesPreparedGeometry(const char* function, const ImageBuffer& frame,
                                           const ImageBuffer& prepared);

// The record addWatermark stamps: the built-in logo, sized and inset relative to the frame.
ZEVCAM_HIDDEN Watermark logoWatermark();

}  // namespace watermark
