// The tuning functions over a real INI file: the ISO table built from the file's sections, the
// step chosen per ISO value, and parameters read with the step's section overriding the base.
#include <cstdint>
#include <string>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/zevcam.h>

#include "support/log_capture.h"
#include "support/test_paths.h"
#include <zevcfg_ini/ini_provider.h>

namespace zevcam::test {
namespace {

constexpr char kTag[] = "NrPlugin";
const std::string kNrFile = std::string(testPath("ZEVCAM_TUNING_TEST_DATA")) + "/camera_nr.ini";

class TuningIniTables : public LogCaptureTest {
protected:
    void SetUp() override {
        std::string error;
        mIni = zevcfg::ini::loadFile(kNrFile, &error);
        ASSERT_NE(nullptr, mIni) << error;
    }

    zevcfg::ini::ProviderHandle mIni;
};

// Catches a table that is not keyed by the thresholds the sections declare (listing order, a
// later duplicate winning, a section without one let in) and a step section that does not
// override the base one, for every ISO value a camera would pass.
TEST_F(TuningIniTables, IsoTableFromTheFileDrivesDecidedReads) {
    const std::string list = mIni->getStr("nr.iso_steps", "");
    StepTable table;
    parseISOArray(kTag, mIni, list, table);
    ASSERT_EQ((StepTable{{100, "iso100"}, {400, "iso400"}, {800, "iso800"}, {1600, "iso1600"}}),
              table);

    struct Case {
        int32_t iso;
        bool flag;
        int32_t step;
        int32_t strength;
        float gain;
        const char* mode;
    };
    const Case cases[] = {
        {50, false, 100, 3, 1.25f, "soft"},   {100, false, 100, 3, 1.25f, "soft"},
        {200, false, 400, 5, 2.5f, "medium"}, {400, false, 400, 5, 2.5f, "medium"},
        {401, false, 800, 7, 1.25f, "soft"},  {1600, false, 1600, 9, 4.0f, "strong"},
        {3200, false, 0, 5, 1.25f, "soft"},   {3200, true, 1600, 9, 4.0f, "strong"},
        {799, true, 400, 5, 2.5f, "medium"},  {50, true, 0, 5, 1.25f, "soft"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ISO " << c.iso << ", flag " << c.flag);
        const int32_t step = decision(kTag, table, c.flag, c.iso);
        EXPECT_EQ(c.step, step);
        EXPECT_EQ(c.strength, decidedInt32(kTag, mIni, table, step, "nr", "strength", -1));
        EXPECT_EQ(c.gain, decidedFloat32(kTag, mIni, table, step, "nr", "gain", -1.0f));
        EXPECT_EQ(c.mode, decidedStr(kTag, mIni, table, step, "nr", "mode", "unset"));
        EXPECT_EQ(-1, decidedInt32(kTag, mIni, table, step, "nr", "absent", -1));
    }
}

// Catches lines that differ from what the file's sections declare: the duplicate still shows
// its threshold, the section without one is warned about by name.
TEST_F(TuningIniTables, IsoTableLogsWhatEachSectionDeclares) {
    StepTable table;
    parseISOArray(kTag, mIni, mIni->getStr("nr.iso_steps", ""), table);
    const std::vector<LogLine> expected = {
        {ANDROID_LOG_DEBUG, kTag,
         "[parseISOArray] step str is iso800,iso100,iso_none,iso400,iso_dup,iso1600, data.size "
         "is 0"},
        {ANDROID_LOG_VERBOSE, kTag, "[parseISOArray] step iso800 step_iso: 800"},
        {ANDROID_LOG_VERBOSE, kTag, "[parseISOArray] step iso100 step_iso: 100"},
        {ANDROID_LOG_VERBOSE, kTag, "[parseISOArray] step iso_none step_iso: -1"},
        {ANDROID_LOG_WARN, kTag, "[parseISOArray] not found step_iso in iso_none"},
        {ANDROID_LOG_VERBOSE, kTag, "[parseISOArray] step iso400 step_iso: 400"},
        {ANDROID_LOG_VERBOSE, kTag, "[parseISOArray] step iso_dup step_iso: 400"},
        {ANDROID_LOG_VERBOSE, kTag, "[parseISOArray] step iso1600 step_iso: 1600"},
        {ANDROID_LOG_DEBUG, kTag, "[parseISOArray] step size is 4"},
    };
    EXPECT_EQ(expected, logLines());
}

// Catches an index table whose positions do not select the listed sections.
TEST_F(TuningIniTables, IndexTableFromTheFileSelectsSectionsByPosition) {
    StepTable table;
    parseIndexArray(kTag, mIni, mIni->getStr("nr.index_steps", ""), table);
    ASSERT_EQ((StepTable{{0, "iso100"}, {1, "iso1600"}}), table);
    struct Case {
        int32_t position;
        int32_t strength;
        const char* mode;
    };
    const Case cases[] = {{0, 3, "soft"}, {1, 9, "strong"}, {2, 5, "soft"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(c.strength, decidedInt32(kTag, mIni, table, c.position, "nr", "strength", -1));
        EXPECT_EQ(c.mode, decidedStr(kTag, mIni, table, c.position, "nr", "mode", "unset"));
    }
}

// Catches list values that reach the parsers altered by the configuration source.
TEST_F(TuningIniTables, ListValuesFromTheFileParse) {
    int32_t marked = -1;
    std::vector<float> values;
    std::vector<int32_t> repeats;
    parseETMArray(kTag, mIni->getStr("nr.etm", ""), marked, values, &repeats);
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f, 1.0f, 2.0f, 2.0f}), values);
    EXPECT_EQ((std::vector<int32_t>{2, 1, 2}), repeats);
    EXPECT_EQ(0, marked);

    std::vector<int32_t> levels;
    parseLevelArray(kTag, mIni->getStr("nr.levels", ""), levels);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 8}), levels);
}

}  // namespace
}  // namespace zevcam::test
