// Parsers of list-valued tuning strings: exposure-time multiples, levels, and the decimal check.
#include <locale>
#include <regex>
#include <string>

#include <zevcam/detail/log.h>
#include <zevcam/tuning.h>

#include "internal/c_locale.h"
#include "internal/tuning/list_scanners.h"

namespace {

using zevcam::detail::log;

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
        const zevcam::tuning::MultipleItem multiple = zevcam::tuning::scanMultipleItem(item);
        if (multiple.markOffset) marked = position + *multiple.markOffset;
        const float value = multiple.value;
        const int32_t count = multiple.count.value_or(1);
        if (!multiple.readable) {
            log(ANDROID_LOG_WARN, tag, "[%s] Exposure Time Multiple[%d]: error %s", "parseETMArray",
                position, item.c_str() + multiple.markerLength);
        } else if (multiple.count) {
            log(ANDROID_LOG_INFO, tag, "[%s] Exposure Time Multiple[%d]: %.4f repeat %d",
                "parseETMArray", position, static_cast<double>(value), count);
        } else {
            log(ANDROID_LOG_INFO, tag, "[%s] Exposure Time Multiple[%d]: %.4f", "parseETMArray",
                position, static_cast<double>(value));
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
        const zevcam::tuning::LevelItem level = zevcam::tuning::scanLevelItem(item);
        if (!level.first) {
            log(ANDROID_LOG_WARN, tag, "[%s] invalid level item at %s, skip it", "parseLevelArray",
                item.c_str());
            return;
        }
        if (!level.last) {  // "%d..%d" read one integer only: the item is a single level
            levels.push_back(*level.first);
            return;
        }
        // The end is compared before stepping, so a range ending at INT32_MAX or INT32_MIN
        // stops there instead of wrapping.
        const int32_t from = *level.first;
        const int32_t to = *level.last;
        for (int32_t current = from;; current += (from < to ? 1 : -1)) {
            levels.push_back(current);
            if (current == to) break;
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
