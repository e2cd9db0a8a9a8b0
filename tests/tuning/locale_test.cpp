// Tuning numbers read the same under any locale the program set, as on a device: the list
// parsers, the decimal check and the INI source read "1.5" as one and a half, and the list
// parser's log lines print it so, under a comma-decimal locale as in the "C" locale.
#include <sys/system_properties.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <locale>
#include <string>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/zevcam.h>

#include "support/comma_locale.h"
#include "support/log_capture.h"
#include <zevcfg_ini/ini_provider.h>

#ifndef __has_feature
#define __has_feature(feature) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
// glibc's newlocale, which std::locale(name) calls, keeps the LOCPATH folder list it builds
// (argz_add_sep) when the locale comes from LOCPATH: not ours to mend, so not reported.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:argz_add_sep\n";
}
#endif

namespace zevcam::test {
namespace {

constexpr char kTag[] = "TuningLocale";

class TuningLocale : public CommaLocaleTest {
protected:
    LogCapture mLog;
};

// Catches multiples read through the process's locale ("1.5" read as 1 and its "*2" lost
// without a word) and log lines that print "1,5000".
TEST_F(TuningLocale, EtmArrayReadsAndLogsAsInTheCLocale) {
    struct Case {
        const char* list;
        std::vector<float> values;
        std::vector<int32_t> repeats;
        size_t warnings;
    };
    const Case cases[] = {
        {"1.5,2.25*2", {1.5f, 2.25f, 2.25f}, {1, 2}, 0},
        {"@0.5*3", {0.5f, 0.5f, 0.5f}, {3}, 0},
        {"1e*3", {1, 1, 1}, {3}, 0},  // "%f" takes "1e" as a reading of 1
        {"0x1.8p1", {3.0f}, {1}, 0},
        // In the "C" locale a comma ends the item: "1" and "5", never one and a half.
        {"1,5", {1, 5}, {1, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        mLog.clear();
        int32_t marked = -1;
        std::vector<float> values;
        std::vector<int32_t> repeats;
        parseETMArray(kTag, c.list, marked, values, &repeats);
        EXPECT_EQ(c.values, values);
        EXPECT_EQ(c.repeats, repeats);
        size_t warnings = 0;
        for (const auto& line : mLog.lines()) warnings += line.priority == ANDROID_LOG_WARN;
        EXPECT_EQ(c.warnings, warnings);
    }

    mLog.clear();
    int32_t marked = -1;
    std::vector<float> values;
    parseETMArray(kTag, "1.5,2.25*2", marked, values, nullptr);
    const std::vector<LogLine> expected = {
        {ANDROID_LOG_DEBUG, kTag, "[parseETMArray] step str is 1.5,2.25*2, data.size is 0"},
        {ANDROID_LOG_INFO, kTag, "[parseETMArray] Exposure Time Multiple[0]: 1.5000"},
        {ANDROID_LOG_INFO, kTag, "[parseETMArray] Exposure Time Multiple[1]: 2.2500 repeat 2"},
        {ANDROID_LOG_DEBUG, kTag, "[parseETMArray] step size is 3"},
    };
    EXPECT_EQ(expected, mLog.lines());
    // The program's own conversions keep its locale after the call.
    EXPECT_EQ(1.5, std::strtod("1,5", nullptr));
    EXPECT_EQ(localeName(), std::setlocale(LC_ALL, nullptr));
}

// Catches level items whose blanks or numbers follow the process's locale.
TEST_F(TuningLocale, LevelArrayReadsAsInTheCLocale) {
    std::vector<int32_t> levels;
    parseLevelArray(kTag, "1..3, 7,\t-2..-1,1.5", levels);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 7, -2, -1, 1}), levels);
    EXPECT_TRUE(mLog.lines().empty());
}

// Catches a decimal pattern compiled with the program's global C++ locale, set here to the
// comma-decimal one before the first call compiles it.
TEST_F(TuningLocale, DecimalCheckIgnoresTheGlobalLocale) {
    std::locale::global(std::locale(localeName()));
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"1.5", true},  {"-3.25", true}, {"+.5", true}, {"", true},
        {"1,5", false}, {"1e5", false},  {",5", false}, {"1.2.3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, isDecimal(c.text));
    }
}

// Catches the INI source reading floats, or trimming values, through the process's locale; and
// shows that one text now gives one number by every path: property, list, INI and decided read.
TEST_F(TuningLocale, OneTextReadsTheSameByEveryPath) {
    std::string error;
    const auto ini = zevcfg::ini::loadString(
        "[base]\ngain = 1.5\ncomma = 1,5\nlevel = 12\n[iso400]\nstep_iso = 400\ngain = 2.25\n",
        "locale.ini", &error);
    ASSERT_NE(nullptr, ini) << error;
    EXPECT_EQ(1.5f, ini->getFloat32("base.gain", 0.0f));
    EXPECT_EQ(0.0f, ini->getFloat32("base.comma", 0.0f));  // not a number in any locale
    EXPECT_EQ(12, ini->getInt32("base.level", 0));

    StepTable table;
    parseISOArray(kTag, ini, "iso400", table);
    ASSERT_EQ((StepTable{{400, "iso400"}}), table);
    EXPECT_EQ(2.25f, decidedFloat32(kTag, ini, table, 400, "base", "gain", 0.0f));
    EXPECT_EQ(1.5f, decidedFloat32(kTag, ini, table, 100, "base", "gain", 0.0f));

    constexpr char kKey[] = "vendor.test.zevcam.locale.gain";
    ASSERT_EQ(0, __system_property_set(kKey, "1.5"));
    EXPECT_EQ(1.5f, property_get_float(kKey, 0.0f));
    __system_property_set(kKey, "");

    int32_t marked = -1;
    std::vector<float> values;
    parseETMArray(kTag, ini->getStr("base.gain", ""), marked, values, nullptr);
    EXPECT_EQ(std::vector<float>{1.5f}, values);
}

}  // namespace
}  // namespace zevcam::test
