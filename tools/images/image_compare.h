// Two inputs compared sample for sample, frame by frame: PSNR per plane (Y, U and V of every
// input; R, G and B together for two pictures), the largest difference and where it is, the
// rectangle that holds every difference, and a picture of the differences.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/images/frame_reader.h"
#include "tools/images/yuv_image.h"

namespace zevcam::tool {

struct PlaneDifference {
    std::string name;  // "y", "u", "v" or "rgb"
    uint64_t squaredError = 0;
    uint64_t samples = 0;
    int largest = 0;  // the largest absolute difference of a sample

    // 10 log10(255^2 / mean squared error) in dB; none when the plane is equal throughout.
    std::optional<double> psnr() const;
};

struct Comparison {
    // Empty when the inputs cannot be compared sample for sample: then why ("a.png is 64x48,
    // b.png 64x64"; "a.y4m holds 3 frames, b.y4m 2": the common frames are still compared).
    std::string mismatch;
    std::vector<PlaneDifference> planes;
    int64_t frames = 0;  // frames compared
    int64_t differingFrames = 0;
    // The largest difference: its plane, frame and position in that plane (its value is 0 when
    // there is none).
    int largest = 0;
    std::string largestPlane;
    int64_t largestFrame = 0;
    int32_t largestX = 0;
    int32_t largestY = 0;
    // The smallest rectangle of pixels (luma samples) holding every difference, over all frames;
    // a chroma difference counts for the pixels it covers. Width 0 when there is none.
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    // The frame with the largest difference, its differences in red over its first input's
    // luma, dimmed (an equal frame is all grey). Only when asked for.
    RgbImage picture;

    bool equal() const { return mismatch.empty() && largest == 0; }
    // Whether they count as equal within `psnrMin` dB: comparable, and every plane's PSNR at
    // least that.
    bool passes(double psnrMin) const;
};

// Compares every frame of `a` with the frame of `b` at the same position. Empty, with `error`
// the whole message, when an input cannot be read; `picture` is drawn when `draw` is set.
std::optional<Comparison> compareInputs(FrameReader& a, FrameReader& b, bool draw,
                                        std::string& error);

}  // namespace zevcam::tool
