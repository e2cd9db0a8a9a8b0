// The list parsers and the decimal check on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <android/log.h>

#include <zevcam/tuning.h>

namespace {

// A number of more than five digits can ask for a range or a repeat count of billions of values,
// which is what the parsers are for, not a fault: such inputs are cut short.
bool hasLongNumber(const std::string& text) {
    int run = 0;
    for (char c : text) {
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run > 5) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool kQuiet = (__android_log_set_minimum_priority(ANDROID_LOG_SILENT), true);
    (void)kQuiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    isDecimal(text);

    StepTable table;
    parseIndexArray("fuzz", nullptr, text, table);
    parseISOArray("fuzz", nullptr, text, table);
    if (hasLongNumber(text)) return 0;

    int32_t marked = -1;
    std::vector<float> values;
    std::vector<int32_t> repeats;
    parseETMArray("fuzz", text, marked, values, &repeats);
    std::vector<int32_t> levels;
    parseLevelArray("fuzz", text, levels);
    return 0;
}
