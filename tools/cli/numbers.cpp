#include "tools/cli/numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace zevcam::tool {

namespace {

bool allOf(std::string_view text, bool (*accept)(char)) {
    // Without this an empty text, or a lone "-" whose sign was cut off, would pass as all digits.
    if (text.empty()) return false;
    for (const char c : text) {
        if (!accept(c)) return false;
    }
    return true;
}

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A leading '+' is allowed before a digit or a point, as the INI source allows it.
std::string_view withoutPlus(std::string_view text) {
    // from_chars accepts no plus, so it is removed here. In "+-5" and "++5" it stays, which makes
    // the parsers refuse them.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    return text;
}

template <typename T>
std::optional<T> readWhole(std::string_view text, int base) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value, base);
    // The first test catches overflow, such as 18446744073709551616 for 64 bits; the second
    // catches text left over after the number.
    if (ec != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<uint64_t> parseUnsigned64(std::string_view text) {
    // A bare "0x" is too short for this branch and is refused below, since x is no decimal digit.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        if (!allOf(text, isHexDigit)) return std::nullopt;
        return readWhole<uint64_t>(text, 16);
    }
    if (!allOf(text, isDecimalDigit)) return std::nullopt;
    return readWhole<uint64_t>(text, 10);
}

std::optional<int64_t> parseInteger(std::string_view text, int64_t low, int64_t high) {
    text = withoutPlus(text);
    // Only the check skips the sign. The conversion gets it too, so the lowest int64_t, whose
    // magnitude does not fit as a positive value, can be read.
    const std::string_view digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
    if (!allOf(digits, isDecimalDigit)) return std::nullopt;
    const std::optional<int64_t> value = readWhole<int64_t>(text, 10);
    if (!value || *value < low || *value > high) return std::nullopt;
    return value;
}

std::optional<int32_t> parseInt32(std::string_view text) {
    const std::optional<int64_t> value = parseInteger(text, INT32_MIN, INT32_MAX);
    if (!value) return std::nullopt;
    return static_cast<int32_t>(*value);
}

std::optional<float> parseFiniteFloat(std::string_view text) {
    text = withoutPlus(text);
    if (text.empty()) return std::nullopt;
    float value = 0.0f;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    // from_chars itself accepts "inf" and "nan", so they have to be refused afterwards.
    if (ec != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string formatFloat(float value) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof(text), value);
    if (ec != std::errc()) return "?";
    return std::string(text, end);
}

double shortestDouble(float value) {
    // Widening 0.1f directly would give 0.10000000149011612; going through the short text gives
    // 0.1.
    const std::string text = formatFloat(value);
    double result = value;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

std::string formatHex(uint64_t value) {
    char text[24] = "0x";
    // The digits follow the prefix: at most 16, so 18 of the 24 characters are used. to_chars adds
    // no terminator, so the string is built up to the returned end.
    const auto [end, ec] = std::to_chars(text + 2, text + sizeof(text), value, 16);
    if (ec != std::errc()) return "?";
    return std::string(text, end);
}

}  // namespace zevcam::tool
