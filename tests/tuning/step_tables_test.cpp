// parseIndexArray and parseISOArray: list splitting, first insertion wins, thresholds read per
// section, and their exact log lines.
#include <memory>
#include <string>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/tuning.h>

#include "support/log_capture.h"
#include "support/tuning_map_provider.h"

namespace zevcam::test {
namespace {

constexpr char kTag[] = "TuningTables";

using Read = TuningMapProvider::Read;
using ProviderHandle = std::shared_ptr<zevcfg::Configuration<zevcfg::R>::IProvider>;

class TuningStepTables : public LogCaptureTest {};

// Catches splitting that trims, drops empty items, adds one after a trailing comma or counts
// positions over non-empty items only.
TEST_F(TuningStepTables, IndexArraySplitsLikeGetlineWithCommas) {
    struct Case {
        const char* list;
        StepTable expected;
    };
    const Case cases[] = {
        {"a,b,c", {{0, "a"}, {1, "b"}, {2, "c"}}},
        {"a,,c", {{0, "a"}, {1, ""}, {2, "c"}}},
        {"a,b,", {{0, "a"}, {1, "b"}}},
        {",a", {{0, ""}, {1, "a"}}},
        {",", {{0, ""}}},
        {"", {}},
        {"a, b ,\tc\n", {{0, "a"}, {1, " b "}, {2, "\tc\n"}}},
        {"only", {{0, "only"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        StepTable table;
        parseIndexArray(kTag, nullptr, c.list, table);
        EXPECT_EQ(c.expected, table);
    }
}

// Catches wrong formats, priorities, tag or entry counts in the two DEBUG lines.
TEST_F(TuningStepTables, IndexArrayLogsEntryCountsBeforeAndAfter) {
    StepTable table;
    parseIndexArray(kTag, nullptr, "a,b,c", table);
    const std::vector<LogLine> expected = {
        {ANDROID_LOG_DEBUG, kTag, "[parseIndexArray] str is a,b,c, data.size is 0"},
        {ANDROID_LOG_DEBUG, kTag, "[parseIndexArray] size is 3"},
    };
    EXPECT_EQ(expected, logLines());
}

// Catches a later call that replaces entries or restarts positions after the existing ones:
// positions restart at 0 and a held position keeps its first section.
TEST_F(TuningStepTables, IndexArrayKeepsTheFirstInsertionOfEachPosition) {
    auto provider = std::make_shared<TuningMapProvider>();
    StepTable table;
    parseIndexArray(kTag, provider, "a,b", table);
    parseIndexArray(kTag, provider, "x,y,z", table);
    EXPECT_EQ((StepTable{{0, "a"}, {1, "b"}, {2, "z"}}), table);
    EXPECT_TRUE(provider->reads().empty()) << "the provider is not consulted";
    const std::vector<LogLine> expected = {
        {ANDROID_LOG_DEBUG, kTag, "[parseIndexArray] str is a,b, data.size is 0"},
        {ANDROID_LOG_DEBUG, kTag, "[parseIndexArray] size is 2"},
        {ANDROID_LOG_DEBUG, kTag, "[parseIndexArray] str is x,y,z, data.size is 2"},
        {ANDROID_LOG_DEBUG, kTag, "[parseIndexArray] size is 3"},
    };
    EXPECT_EQ(expected, logLines());
}

// Catches a section without a threshold that is inserted (under -1) or not reported, and a
// line out of order: VERBOSE for every item, WARN for the one without, DEBUG around them.
TEST_F(TuningStepTables, IsoArrayKeysSectionsByTheirThresholdAndReportsMissingOnes) {
    auto provider = std::make_shared<TuningMapProvider>();
    provider->setInt32("first.step_iso", 100).setInt32("third.step_iso", 800);
    StepTable table;
    parseISOArray(kTag, provider, "first,second,third", table);
    EXPECT_EQ((StepTable{{100, "first"}, {800, "third"}}), table);
    const std::vector<Read> reads = {{"getInt32", "first.step_iso", "-1"},
                                     {"getInt32", "second.step_iso", "-1"},
                                     {"getInt32", "third.step_iso", "-1"}};
    EXPECT_EQ(reads, provider->reads());
    const std::vector<LogLine> expected = {
        {ANDROID_LOG_DEBUG, kTag, "[parseISOArray] step str is first,second,third, data.size is 0"},
        {ANDROID_LOG_VERBOSE, kTag, "[parseISOArray] step first step_iso: 100"},
        {ANDROID_LOG_VERBOSE, kTag, "[parseISOArray] step second step_iso: -1"},
        {ANDROID_LOG_WARN, kTag, "[parseISOArray] not found step_iso in second"},
        {ANDROID_LOG_VERBOSE, kTag, "[parseISOArray] step third step_iso: 800"},
        {ANDROID_LOG_DEBUG, kTag, "[parseISOArray] step size is 2"},
    };
    EXPECT_EQ(expected, logLines());
}

// Catches a duplicate threshold that replaces the first section or is reported as missing; an
// entry already in the table from before the call also stays.
TEST_F(TuningStepTables, IsoArrayKeepsTheFirstSectionOfADuplicateThreshold) {
    auto provider = std::make_shared<TuningMapProvider>();
    provider->setInt32("a.step_iso", 400).setInt32("b.step_iso", 400).setInt32("c.step_iso", 100);
    StepTable table{{100, "earlier"}};
    parseISOArray(kTag, provider, "a,b,c", table);
    EXPECT_EQ((StepTable{{100, "earlier"}, {400, "a"}}), table);
    const std::vector<LogLine> expected = {
        {ANDROID_LOG_DEBUG, kTag, "[parseISOArray] step str is a,b,c, data.size is 1"},
        {ANDROID_LOG_VERBOSE, kTag, "[parseISOArray] step a step_iso: 400"},
        {ANDROID_LOG_VERBOSE, kTag, "[parseISOArray] step b step_iso: 400"},
        {ANDROID_LOG_VERBOSE, kTag, "[parseISOArray] step c step_iso: 100"},
        {ANDROID_LOG_DEBUG, kTag, "[parseISOArray] step size is 2"},
    };
    EXPECT_EQ(expected, logLines());
}

// Catches a table kept in listing order (decision must walk thresholds), 0 or negative
// thresholds refused, and an explicit -1 taken as a threshold.
TEST_F(TuningStepTables, IsoArrayOrdersByThresholdAndAcceptsZeroAndNegatives) {
    auto provider = std::make_shared<TuningMapProvider>();
    provider->setInt32("s800.step_iso", 800)
        .setInt32("s100.step_iso", 100)
        .setInt32("s400.step_iso", 400)
        .setInt32("zero.step_iso", 0)
        .setInt32("neg.step_iso", -5)
        .setInt32("minus1.step_iso", -1);
    StepTable table;
    parseISOArray(kTag, provider, "s800,s100,s400,zero,neg,minus1", table);
    EXPECT_EQ((StepTable{{-5, "neg"}, {0, "zero"}, {100, "s100"}, {400, "s400"}, {800, "s800"}}),
              table);
    EXPECT_EQ(400, decision(kTag, table, false, 101));
    EXPECT_EQ(100, decision(kTag, table, true, 399));
    const std::vector<LogLine> warnings = {
        {ANDROID_LOG_WARN, kTag, "[parseISOArray] not found step_iso in minus1"}};
    std::vector<LogLine> actual;
    for (const auto& line : logLines()) {
        if (line.priority == ANDROID_LOG_WARN) actual.push_back(line);
    }
    EXPECT_EQ(warnings, actual);
}

// Catches a fixed-size key buffer (or the 63-character limit of the decided reads) applied to
// threshold keys, and an empty item that is skipped instead of read as ".step_iso".
TEST_F(TuningStepTables, IsoArrayBuildsThresholdKeysOfAnyLength) {
    const std::string longSection(200, 'L');
    auto provider = std::make_shared<TuningMapProvider>();
    provider->setInt32(longSection + ".step_iso", 3200).setInt32(".step_iso", 50);
    StepTable table;
    parseISOArray(kTag, provider, longSection + ",", table);
    parseISOArray(kTag, provider, ",x", table);
    EXPECT_EQ((StepTable{{50, ""}, {3200, longSection}}), table);
    const std::vector<Read> reads = {{"getInt32", longSection + ".step_iso", "-1"},
                                     {"getInt32", ".step_iso", "-1"},
                                     {"getInt32", "x.step_iso", "-1"}};
    EXPECT_EQ(reads, provider->reads());
}

// Catches an empty list that reads the configuration or touches the table: only the two DEBUG
// lines of each function appear.
TEST_F(TuningStepTables, EmptyListLeavesTableAloneAndReadsNothing) {
    auto provider = std::make_shared<TuningMapProvider>();
    const StepTable before{{3, "kept"}, {100, "also kept"}};
    StepTable table = before;
    parseIndexArray(kTag, provider, "", table);
    parseISOArray(kTag, provider, "", table);
    EXPECT_EQ(before, table);
    EXPECT_TRUE(provider->reads().empty());
    const std::vector<LogLine> expected = {
        {ANDROID_LOG_DEBUG, kTag, "[parseIndexArray] str is , data.size is 2"},
        {ANDROID_LOG_DEBUG, kTag, "[parseIndexArray] size is 2"},
        {ANDROID_LOG_DEBUG, kTag, "[parseISOArray] step str is , data.size is 2"},
        {ANDROID_LOG_DEBUG, kTag, "[parseISOArray] step size is 2"},
    };
    EXPECT_EQ(expected, logLines());
}

// Catches a dereference of an empty handle: without a configuration source every item is
// reported as a section that declares no threshold, and the table stays as it was.
TEST_F(TuningStepTables, IsoArrayWithEmptyHandleReportsEveryItemAsWithoutThreshold) {
    StepTable table{{7, "kept"}};
    parseISOArray(kTag, ProviderHandle(), "a,b", table);
    EXPECT_EQ((StepTable{{7, "kept"}}), table);
    const std::vector<LogLine> expected = {
        {ANDROID_LOG_DEBUG, kTag, "[parseISOArray] step str is a,b, data.size is 1"},
        {ANDROID_LOG_VERBOSE, kTag, "[parseISOArray] step a step_iso: -1"},
        {ANDROID_LOG_WARN, kTag, "[parseISOArray] not found step_iso in a"},
        {ANDROID_LOG_VERBOSE, kTag, "[parseISOArray] step b step_iso: -1"},
        {ANDROID_LOG_WARN, kTag, "[parseISOArray] not found step_iso in b"},
        {ANDROID_LOG_DEBUG, kTag, "[parseISOArray] step size is 1"},
    };
    EXPECT_EQ(expected, logLines());
}

// Catches a fixed tag: every line goes under the tag the caller passes.
TEST_F(TuningStepTables, LinesGoUnderTheCallersTag) {
    auto provider = std::make_shared<TuningMapProvider>();
    provider->setInt32("s.step_iso", 100);
    StepTable table;
    parseIndexArray("PluginA", provider, "s", table);
    parseISOArray("PluginB", provider, "s", table);
    EXPECT_EQ(2u, logLines("PluginA").size());
    EXPECT_EQ(3u, logLines("PluginB").size());
    EXPECT_EQ(5u, logLines().size());
}

}  // namespace
}  // namespace zevcam::test
