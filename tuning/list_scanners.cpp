#include "internal/tuning/list_scanners.h"

#include <climits>
#include <cstdio>

namespace zevcam::tuning {
namespace {

// White space as "%d" skips it in the "C" locale, whatever locale the process chose.
bool isCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isMarker(char c) {
    return c == '@' || c == '#';
}

}  // namespace

std::optional<int32_t> scanInt32(const std::string& text, size_t* pos) {
    size_t i = *pos;
    while (i < text.size() && isCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t digitsStart = i;
    // Accumulated as a magnitude in 64 bits; once past 2^31 the number cannot fit either way.
    constexpr int64_t kLimit = static_cast<int64_t>(INT32_MAX) + 1;
    int64_t magnitude = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (magnitude <= kLimit) magnitude = magnitude * 10 + (text[i] - '0');
        ++i;
    }
    if (i == digitsStart) return std::nullopt;
    if (magnitude > (negative ? kLimit : INT32_MAX)) return std::nullopt;
    *pos = i;
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

LevelItem scanLevelItem(const std::string& item) {
    LevelItem level;
    size_t pos = 0;
    level.first = scanInt32(item, &pos);
    if (!level.first) return level;
    if (item.compare(pos, 2, "..") == 0) {
        size_t end = pos + 2;
        level.last = scanInt32(item, &end);
        if (level.last) pos = end;  // "%d..%d" read one integer only: a single level
    }
    level.length = pos;
    return level;
}

MultipleItem scanMultipleItem(const std::string& item) {
    MultipleItem multiple;
    size_t start = 0;
    while (start < item.size() && isMarker(item[start])) {
        if (start + 1 < item.size() && item[start + 1] == item[start]) {
            multiple.markOffset = 1;  // a doubled marker points at the next step
            start += 2;
        } else {
            multiple.markOffset = 0;
            start += 1;
        }
    }
    multiple.markerLength = start;
    multiple.length = start;
    // The float is read by sscanf itself (an out-of-range float becomes an infinity, which is
    // defined); the count after the '*' goes through scanInt32.
    const std::string rest = item.substr(start);
    float scanned = 0.0f;
    int consumed = 0;
    if (std::sscanf(rest.c_str(), "%f%n", &scanned, &consumed) != 1) return multiple;
    multiple.readable = true;
    multiple.value = scanned;
    size_t pos = static_cast<size_t>(consumed);
    if (pos < rest.size() && rest[pos] == '*') {
        size_t end = pos + 1;
        multiple.count = scanInt32(rest, &end);
        if (multiple.count) pos = end;
    }
    multiple.length = start + pos;
    return multiple;
}

}  // namespace zevcam::tuning
