// Defined-for-every-input conversions used by placement and fusion.

#include <cmath>
#include <cstdint>

#include "internal/watermark/compositor.h"

namespace watermark {

int32_t truncToInt32(float value) {
    // 2^31 is exactly representable; every float below it and at or above -2^31 truncates into
    // the range.
    constexpr float kLimit = 2147483648.0f;
    if (std::isnan(value)) return 0;
    if (value >= kLimit) return INT32_MAX;
    if (value < -kLimit) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t saturateToInt32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t roundUpToEven(int32_t value) {
    if (value % 2 == 0) return value;
    return value == INT32_MAX ? value - 1 : value + 1;
}

}  // namespace watermark
