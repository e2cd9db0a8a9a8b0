// decision and the decided reads: which step applies, and which section a parameter comes from.
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zevcam/tuning.h>

#include "support/log_capture.h"
#include "support/tuning_map_provider.h"

namespace zevcam::test {
namespace {

constexpr char kTag[] = "TuningTest";

using Read = TuningMapProvider::Read;

// Catches a walk in the wrong direction, a strict comparison where an equal key must qualify,
// and a missing 0 when no key qualifies.
TEST(TuningDecision, ChoosesTheNeighbouringStepInTheAskedDirection) {
    StepTable table{{100, "low"}, {400, "mid"}, {1600, "high"}};
    struct Case {
        bool flag;
        int32_t value;
        int32_t expected;
    };
    const Case cases[] = {
        {false, 50, 100},     {false, 100, 100},       {false, 101, 400},     {false, 1600, 1600},
        {false, 1601, 0},     {false, INT32_MIN, 100}, {false, INT32_MAX, 0}, {true, 50, 0},
        {true, 100, 100},     {true, 399, 100},        {true, 400, 400},      {true, 3200, 1600},
        {true, INT32_MIN, 0}, {true, INT32_MAX, 1600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << ", value " << c.value);
        EXPECT_EQ(c.expected, decision(kTag, table, c.flag, c.value));
    }
}

// Catches a read past the end of an empty table, and shows that the key 0 and "nothing
// qualifies" both come back as 0; negative keys compare as signed numbers.
TEST(TuningDecision, EmptySingleZeroAndNegativeTables) {
    StepTable empty;
    StepTable zero{{0, "zero"}};
    StepTable negative{{-200, "a"}, {-50, "b"}};
    struct Case {
        StepTable* table;
        bool flag;
        int32_t value;
        int32_t expected;
    };
    const Case cases[] = {
        {&empty, false, 0, 0},         {&empty, true, 0, 0},     {&empty, false, INT32_MIN, 0},
        {&empty, true, INT32_MAX, 0},  {&zero, false, -5, 0},    {&zero, false, 5, 0},
        {&zero, true, 5, 0},           {&zero, true, -5, 0},     {&negative, false, -100, -50},
        {&negative, true, -100, -200}, {&negative, false, 0, 0}, {&negative, true, 0, -50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "table of " << c.table->size() << ", flag " << c.flag
                                        << ", value " << c.value);
        EXPECT_EQ(c.expected, decision(kTag, *c.table, c.flag, c.value));
    }
    EXPECT_TRUE(empty.empty());
}

// Catches a step section that does not win, a missing fallback to the base value, and a read
// order other than base first with the caller's default, then step with the base value.
TEST(TuningDecision, StepSectionOverridesBaseSectionForEveryType) {
    StepTable table{{400, "S"}};
    struct Case {
        const char* name;
        bool baseSet;
        bool stepSet;
        int32_t step;
        int32_t expectedInt;
        float expectedFloat;
        const char* expectedStr;
    };
    const Case cases[] = {
        {"both set, step 400", true, true, 400, 9, 9.5f, "step"},
        {"both set, step 100", true, true, 100, 5, 5.5f, "base"},
        {"step absent", true, false, 400, 5, 5.5f, "base"},
        {"both absent, step 400", false, false, 400, -1, -1.5f, "caller"},
        {"both absent, step 100", false, false, 100, -1, -1.5f, "caller"},
        {"only step set", false, true, 400, 9, 9.5f, "step"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto provider = std::make_shared<TuningMapProvider>();
        if (c.baseSet) provider->setInt32("A.P", 5).setFloat32("A.P", 5.5f).setStr("A.P", "base");
        if (c.stepSet) provider->setInt32("S.P", 9).setFloat32("S.P", 9.5f).setStr("S.P", "step");
        EXPECT_EQ(c.expectedInt, decidedInt32(kTag, provider, table, c.step, "A", "P", -1));
        EXPECT_EQ(c.expectedFloat, decidedFloat32(kTag, provider, table, c.step, "A", "P", -1.5f));
        EXPECT_EQ(c.expectedStr, decidedStr(kTag, provider, table, c.step, "A", "P", "caller"));

        std::vector<Read> expected;
        const std::string baseInt = c.baseSet ? "5" : "-1";
        const std::string baseFloat = std::to_string(c.baseSet ? 5.5f : -1.5f);
        const std::string baseStr = c.baseSet ? "base" : "caller";
        expected.push_back({"getInt32", "A.P", "-1"});
        if (c.step == 400) expected.push_back({"getInt32", "S.P", baseInt});
        expected.push_back({"getFloat32", "A.P", std::to_string(-1.5f)});
        if (c.step == 400) expected.push_back({"getFloat32", "S.P", baseFloat});
        expected.push_back({"getStr", "A.P", "caller"});
        if (c.step == 400) expected.push_back({"getStr", "S.P", baseStr});
        EXPECT_EQ(expected, provider->reads());
    }
}

// Catches a lookup that falls back to a neighbouring step (lower_bound instead of find): a step
// that the table lacks reads the base section only.
TEST(TuningDecision, StepMissingFromTableGivesBaseValueNotANeighbour) {
    StepTable table{{100, "S100"}, {400, "S400"}};
    auto provider = std::make_shared<TuningMapProvider>();
    provider->setInt32("A.P", 5).setInt32("S100.P", 1).setInt32("S400.P", 4);
    for (int32_t step : {0, 99, 101, 200, 399, 401, 1600}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(5, decidedInt32(kTag, provider, table, step, "A", "P", -1));
    }
    for (const auto& read : provider->reads()) EXPECT_EQ("A.P", read.key);
}

// Catches a read through an empty handle and a decidedStr that hands back the caller's own
// object: the result is an equal but distinct text, and the default stays as it was.
TEST(TuningDecision, EmptyHandleReturnsTheDefaultWithoutReading) {
    StepTable table{{400, "S"}};
    std::shared_ptr<zevcfg::Configuration<zevcfg::R>::IProvider> none;
    for (int32_t step : {400, 100}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(7, decidedInt32(kTag, none, table, step, "A", "P", 7));
        EXPECT_EQ(0.25f, decidedFloat32(kTag, none, table, step, "A", "P", 0.25f));
        const std::string defaultValue = "a default long enough to live on the heap";
        std::string result = decidedStr(kTag, none, table, step, "A", "P", defaultValue);
        EXPECT_EQ(defaultValue, result);
        EXPECT_NE(static_cast<const void*>(defaultValue.data()),
                  static_cast<const void*>(result.data()));
        result[0] = 'X';
        EXPECT_EQ("a default long enough to live on the heap", defaultValue);
    }
}

// Catches a key cut short at the 64-byte buffer: the cut key names another parameter, which is
// set here to a trap value. 63 characters read normally; 64 count as absent (base: the
// caller's default; step: the base value), and nothing is read under the cut key.
TEST(TuningDecision, KeysOf63CharactersReadAndLongerOnesCountAsAbsent) {
    const std::string sectionFor63(60, 's');  // 60 + "." + "P1" = 63 characters
    const std::string sectionFor64(61, 's');  // 61 + "." + "P1" = 64 characters
    const std::string key63 = sectionFor63 + ".P1";
    const std::string key64 = sectionFor64 + ".P1";
    ASSERT_EQ(63u, key63.size());
    ASSERT_EQ(64u, key64.size());
    const std::string cut = key64.substr(0, 63);  // what a truncating snprintf would read

    struct Case {
        const char* name;
        std::string baseSection;
        std::string stepSection;
        int32_t expected;
    };
    const Case cases[] = {
        {"63-character base key", sectionFor63, "short", 63},
        {"64-character base key", sectionFor64, "short", -1},
        {"63-character step key", "A", sectionFor63, 63},
        {"64-character step key", "A", sectionFor64, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto provider = std::make_shared<TuningMapProvider>();
        provider->setInt32(key63, 63).setInt32(cut, 666).setInt32("A.P1", 5);
        provider->setFloat32(key63, 63.0f).setFloat32(cut, 666.0f).setFloat32("A.P1", 5.0f);
        provider->setStr(key63, "63").setStr(cut, "666").setStr("A.P1", "5");
        StepTable table{{400, c.stepSection}};
        EXPECT_EQ(c.expected,
                  decidedInt32(kTag, provider, table, 400, c.baseSection.c_str(), "P1", -1));
        EXPECT_EQ(static_cast<float>(c.expected),
                  decidedFloat32(kTag, provider, table, 400, c.baseSection.c_str(), "P1", -1.0f));
        EXPECT_EQ(std::to_string(c.expected),
                  decidedStr(kTag, provider, table, 400, c.baseSection.c_str(), "P1", "-1"));
        for (const auto& read : provider->reads()) {
            EXPECT_LE(read.key.size(), 63u) << read;
            EXPECT_NE(cut, read.key) << read;
        }
    }
}

// Catches an empty section name treated as absent or composed without its full stop.
TEST(TuningDecision, EmptySectionNamesComposeALeadingFullStop) {
    auto provider = std::make_shared<TuningMapProvider>();
    provider->setInt32(".P", 3).setStr(".P", "dot");
    StepTable table{{400, ""}};
    EXPECT_EQ(3, decidedInt32(kTag, provider, table, 400, "A", "P", -1));
    EXPECT_EQ(3, decidedInt32(kTag, provider, table, 100, "", "P", -1));
    EXPECT_EQ("dot", decidedStr(kTag, provider, table, 400, "A", "P", "none"));
    const std::vector<Read> expected = {{"getInt32", "A.P", "-1"},
                                        {"getInt32", ".P", "-1"},
                                        {"getInt32", ".P", "-1"},
                                        {"getStr", "A.P", "none"},
                                        {"getStr", ".P", "none"}};
    EXPECT_EQ(expected, provider->reads());
}

// Catches logging from the quiet functions (they take a tag only for symmetry) and any use of
// the tag: a null tag is fine.
TEST(TuningDecision, DecisionAndDecidedReadsNeverLog) {
    LogCapture capture;
    StepTable table{{400, "S"}};
    auto provider = std::make_shared<TuningMapProvider>();
    provider->setInt32("S.P", 1);
    EXPECT_EQ(400, decision(nullptr, table, false, 1));
    EXPECT_EQ(0, decision(kTag, table, true, 1));
    EXPECT_EQ(1, decidedInt32(nullptr, provider, table, 400, "A", "P", 0));
    EXPECT_EQ(0.0f, decidedFloat32(kTag, provider, table, 400, "A", "P", 0.0f));
    EXPECT_EQ("", decidedStr(kTag, provider, table, 400, "A", "P", ""));
    EXPECT_EQ(0, decidedInt32(kTag, nullptr, table, 400, "A", "P", 0));
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(1u, table.size());
}

}  // namespace
}  // namespace zevcam::test
