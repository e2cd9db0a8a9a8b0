// The numbers the tool reads from its command line and prints, each read whole and strictly: no
// blanks, no trailing text, no octal, no overflow, no infinities. What the library's INI source
// refuses, the tool refuses too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zevcam::tool {

// A 64-bit id or bit mask: decimal digits ("16", "016" is sixteen) or "0x"/"0X" and hex digits,
// up to 18446744073709551615. No sign, no blanks.
std::optional<uint64_t> parseUnsigned64(std::string_view text);

// A decimal integer with an optional sign, within [low, high].
std::optional<int64_t> parseInteger(std::string_view text, int64_t low, int64_t high);

// A 32-bit signed decimal integer with an optional sign.
std::optional<int32_t> parseInt32(std::string_view text);

// A finite float in decimal or scientific notation with an optional sign; values that do not
// fit a float (1e39, 1e-50) and "inf"/"nan" are refused.
std::optional<float> parseFiniteFloat(std::string_view text);

// The shortest text that reads back as `value` ("1.5", "0.1", "1e+20").
std::string formatFloat(float value);

// The double nearest to formatFloat(value): what a JSON report prints as the same short text.
double shortestDouble(float value);

// "0x" and lower-case hex digits without leading zeros ("0x10", "0x0").
std::string formatHex(uint64_t value);

}  // namespace zevcam::tool
