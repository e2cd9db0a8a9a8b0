// Parsers of list-valued tuning strings: exposure-time multiples, levels, and the decimal check.
#include <climits>
#include <cstdio>
#include <locale>
#include <optional>
#include <regex>
#include <string>

#include <zevcam/detail/log.h>
#include <zevcam/tuning.h>

#include "internal/c_locale.h"
#include "tuning/list_items.h"

namespace {

using zevcam::detail::log;

// White space as "%d" skips it in the "C" locale, whatever locale the process chose.
bool isCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// An integer read with the syntax of "%d" (leading white space, an optional sign, at least one
// decimal digit) from `text` at `*pos`, advancing `*pos` past it. sscanf leaves a number that
// does not fit 32 bits undefined; here such a number is simply not a readable integer, so a
// scan that needs it fails at that point, as it would on a letter.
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

// "%f*%d" and, failing that, "%f" on `text`. The float is read by sscanf itself (an
// out-of-range float becomes an infinity, which is defined); the count after the '*' goes
// through scanInt32. Returns whether a multiple was read; `*count` is set only with "%f*%d".
bool scanMultiple(const std::string& text, float* value, std::optional<int32_t>* count) {
    float scanned = 0.0f;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%f%n", &scanned, &consumed) != 1) return false;
    *value = scanned;
    size_t pos = static_cast<size_t>(consumed);
    if (pos < text.size() && text[pos] == '*') {
        ++pos;
        *count = scanInt32(text, &pos);
    }
    return true;
}

bool isMarker(char c) {
    return c == '@' || c == '#';
}

// Past this length isDecimal leaves std::regex: libstdc++'s matcher recurses once per character
// at about 330 bytes of stack each (measured on x86_64 and aarch64, with and without
// sanitizers), so 64 characters stay under ~30 KiB, a small part of a camera thread's stack,
// while no plain decimal a tuning file holds comes near that length.
constexpr size_t kRegexMaxLength = 64;

// The language of "[-+]?[0-9]*\.?[0-9]*" recognised in one pass with constant stack.
bool matchesDecimalPattern(const std::string& text) {
    size_t i = 0;
    const auto skipDigits = [&] {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    skipDigits();
    if (i < text.size() && text[i] == '.') ++i;
    skipDigits();
    return i == text.size();
}

}  // namespace

void parseETMArray(const char* tag, const std::string& list, int32_t& marked,
                   std::vector<float>& values, std::vector<int32_t>* repeats) {
    // Multiples are read by "%f" and logged by "%.4f", both with the "C" locale's full stop.
    const zevcam::detail::ScopedCLocale cLocale;
    log(ANDROID_LOG_DEBUG, tag, "[%s] step str is %s, data.size is %d", "parseETMArray",
        list.c_str(), static_cast<int>(values.size()));
    int32_t position = 0;
    zevcam::tuning::forEachListItem(list, [&](const std::string& item) {
        size_t start = 0;
        while (start < item.size() && isMarker(item[start])) {
            if (start + 1 < item.size() && item[start + 1] == item[start]) {
                marked = position + 1;  // a doubled marker points at the next step
                start += 2;
            } else {
                marked = position;
                start += 1;
            }
        }
        const std::string rest = item.substr(start);

        float value = 1.0f;
        int32_t count = 1;
        std::optional<int32_t> scannedCount;
        if (scanMultiple(rest, &value, &scannedCount)) {
            if (scannedCount) {
                count = *scannedCount;
                log(ANDROID_LOG_INFO, tag, "[%s] Exposure Time Multiple[%d]: %.4f repeat %d",
                    "parseETMArray", position, static_cast<double>(value), count);
            } else {
                log(ANDROID_LOG_INFO, tag, "[%s] Exposure Time Multiple[%d]: %.4f", "parseETMArray",
                    position, static_cast<double>(value));
            }
        } else {
            log(ANDROID_LOG_WARN, tag, "[%s] Exposure Time Multiple[%d]: error %s", "parseETMArray",
                position, rest.c_str());
        }
        if (repeats != nullptr) repeats->push_back(count);
        if (count > 0) values.insert(values.end(), static_cast<size_t>(count), value);
        ++position;
    });
    log(ANDROID_LOG_DEBUG, tag, "[%s] step size is %d", "parseETMArray",
        static_cast<int>(values.size()));
}

void parseLevelArray(const char* tag, const std::string& list, std::vector<int32_t>& levels) {
    zevcam::tuning::forEachListItem(list, [&](const std::string& item) {
        size_t pos = 0;
        const std::optional<int32_t> first = scanInt32(item, &pos);
        if (!first) {
            log(ANDROID_LOG_WARN, tag, "[%s] invalid level item at %s, skip it", "parseLevelArray",
                item.c_str());
            return;
        }
        std::optional<int32_t> last;
        if (item.compare(pos, 2, "..") == 0) {
            pos += 2;
            last = scanInt32(item, &pos);
        }
        if (!last) {  // "%d..%d" read one integer only: the item is a single level
            levels.push_back(*first);
            return;
        }
        // The end is compared before stepping, so a range ending at INT32_MAX or INT32_MIN
        // stops there instead of wrapping.
        const int32_t from = *first;
        const int32_t to = *last;
        for (int32_t level = from;; level += (from < to ? 1 : -1)) {
            levels.push_back(level);
            if (level == to) break;
        }
    });
}

bool isDecimal(const std::string& text) {
    // Compiled on first use; C++ makes the initialisation of a local static thread-safe. The
    // classic locale keeps the pattern's meaning independent of the program's global locale.
    static const std::regex pattern = [] {
        std::regex compiled;
        compiled.imbue(std::locale::classic());
        compiled.assign("[-+]?[0-9]*\\.?[0-9]*");
        return compiled;
    }();
    if (text.size() > kRegexMaxLength) return matchesDecimalPattern(text);
    return std::regex_match(text, pattern);
}
