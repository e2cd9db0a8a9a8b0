// Straight 8-bit R, G, B to a frame's Y, U, V, for colour and text marks. Part of the compositor's
// internal object library; nothing here is exported.
#pragma once

#include <zevcam/detail/export.h>
#include <zevcam/watermark.h>

namespace watermark {

// value = r * R + g * G + b * B + offset. Limited range keeps every value inside 16..240 and
// full-range luma inside 0..255; full-range chroma reaches 255.5 (pure blue, pure red) and is
// capped at 255 by whoever converts. No value falls below 0.
struct Coefficients {
    float r, g, b, offset;
};

struct Conversion {
    Coefficients y, u, v;
};

// The conversion of `matrix` (BT.709 for kBt709, BT.601 otherwise) in `range` (full for kFull,
// limited otherwise).
ZEVCAM_HIDDEN Conversion conversionFor(ColourMatrix matrix, ColourRange range);

}  // namespace watermark
