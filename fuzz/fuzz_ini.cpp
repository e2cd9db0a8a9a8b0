// The INI configuration source on arbitrary text, and reads through the tuning functions.
#include <cstddef>
#include <cstdint>
#include <string>

#include <android/log.h>

#include <zevcam/tuning.h>

#include <zevcfg_ini/ini_provider.h>

// Each input is loaded as INI text, its a.steps entry becomes the step table, and the step chosen
// for 400 steers the typed reads that follow.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static initialiser runs once per process, so logging is silenced before the first parse
    // and not again.
    static const bool kQuiet = (__android_log_set_minimum_priority(ANDROID_LOG_SILENT), true);
    (void)kQuiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto provider = zevcfg::ini::loadString(text, "fuzz");
    if (!provider) return 0;
    StepTable table;
    parseISOArray("fuzz", provider, provider->getStr("a.steps", "a,b,c"), table);
    const int32_t step = decision("fuzz", table, false, 400);
    decidedInt32("fuzz", provider, table, step, "a", "i", 0);
    decidedFloat32("fuzz", provider, table, step, "a", "f", 0.0f);
    decidedStr("fuzz", provider, table, step, "a", "s", "");
    provider->getBool("a.b", false);
    return 0;
}
