// The colour conversion of colour and text marks (colour_space.h).

#include "internal/watermark/colour_space.h"

#include <zevcam/watermark.h>

namespace watermark {
namespace {

// The matrices' luma weights of red and blue; green takes the rest.
struct MatrixWeights {
    double kr, kb;
};

constexpr MatrixWeights kBt601Weights{0.299, 0.114};
constexpr MatrixWeights kBt709Weights{0.2126, 0.0722};

// Limited range puts luma on 16..235 (219 steps) and chroma on 128 +- 112 (224 steps); full range
// uses all 255 steps for both.
constexpr double kLimitedLumaSteps = 219.0;
constexpr double kLimitedChromaSteps = 224.0;
constexpr double kLimitedLumaFloor = 16.0;
constexpr double kChromaZero = 128.0;

}  // namespace

Conversion conversionFor(ColourMatrix matrix, ColourRange range) {
    const MatrixWeights m = matrix == ColourMatrix::kBt709 ? kBt709Weights : kBt601Weights;
    const bool full = range == ColourRange::kFull;
    const double kg = 1.0 - m.kr - m.kb;
    const double ys = (full ? 255.0 : kLimitedLumaSteps) / 255.0;
    const double cs = (full ? 255.0 : kLimitedChromaSteps) / 255.0;
    // U = (B - Y') / (2 (1 - kb)), V = (R - Y') / (2 (1 - kr)), with Y' = kr R + kg G + kb B.
    const double ud = 2.0 * (1.0 - m.kb);
    const double vd = 2.0 * (1.0 - m.kr);
    auto f = [](double v) { return static_cast<float>(v); };
    Conversion c{};
    c.y = {f(m.kr * ys), f(kg * ys), f(m.kb * ys), f(full ? 0.0 : kLimitedLumaFloor)};
    c.u = {f(-m.kr / ud * cs), f(-kg / ud * cs), f((1.0 - m.kb) / ud * cs), f(kChromaZero)};
    c.v = {f((1.0 - m.kr) / vd * cs), f(-kg / vd * cs), f(-m.kb / vd * cs), f(kChromaZero)};
    return c;
}

}  // namespace watermark
