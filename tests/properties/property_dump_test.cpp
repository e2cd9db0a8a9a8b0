// Reading a device's getprop output into the host property store: which lines are taken, which
// are refused and why (with their line numbers), and that the taken ones read back as on the
// device.
#include <sys/system_properties.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zevcam/properties.h>

#include "support/properties_fixture.h"
#include "support/test_paths.h"
#include <host_properties/property_dump.h>

namespace zevcam::test {
namespace {

using zevcam::host::DumpedProperty;
using zevcam::host::DumpProblem;

const std::string kDataDir = testPath("ZEVCAM_PROPERTIES_TEST_DATA");

// Catches a parser that takes a malformed line in part, loses line numbers past blank or CRLF
// lines, takes a value the device could not hold (or refuses a long read-only one it holds),
// cuts a value at a line end or a NUL, or lets a second line for a name win.
TEST(PropertyDump, TakesWellFormedLinesAndReportsTheRest) {
    const std::string longest(91, 'v');
    struct Case {
        const char* name;
        std::string text;
        std::vector<DumpedProperty> properties;
        std::vector<DumpProblem> problems;
    };
    const Case cases[] = {
        {"getprop output",
         "[a.b]: [1]\n[c_d-e@f:g]: [two words]\n[h]: []\n",
         {{"a.b", "1", 1}, {"c_d-e@f:g", "two words", 2}, {"h", "", 3}},
         {}},
        {"CRLF, blank lines, no final newline",
         "\r\n[a]: [1]\r\n  \n\n[b]: [2]",
         {{"a", "1", 2}, {"b", "2", 5}},
         {}},
        {"brackets and separators inside the value", "[a]: [[x]: [y]]\n", {{"a", "[x]: [y]", 1}}, {}},
        {"longest value", "[a]: [" + longest + "]\n", {{"a", longest, 1}}, {}},
        {"value too long",
         "[a]: [" + longest + "v]\n[b]: [1]\n",
         {{"b", "1", 2}},
         {{1, "the value of a has 92 characters; a property other than ro.* holds at most 91"}}},
        // A device holds longer read-only values (set at boot), and getprop prints them.
        {"a long ro. value", "[ro.a]: [" + longest + "vvv]\n", {{"ro.a", longest + "vvv", 1}}, {}},
        {"shapes that are not getprop lines",
         "a: 1\n[a] [1]\n[a]:[1]\n [a]: [1]\n[]: [1]\n[ok]: [yes]\n",
         {{"ok", "yes", 6}},
         {{1, "expected [name]: [value]"},
          {2, "expected [name]: [value]"},
          {3, "expected [name]: [value]"},
          {4, "expected [name]: [value]"},
          {5, "\"\" is not a valid property name"}}},
        // getprop prints a value's line ends as they are: the value goes on to the line that
        // ends it with ']'.
        {"values over several lines",
         "[a]: [first\nsecond]\n[b]: [x\r\n\r\ny\r\nz]\r\n[c]: [1]\n",
         {{"a", "first\nsecond", 1}, {"b", "x\n\ny\nz", 3}, {"c", "1", 7}},
         {}},
        {"a value never closed",
         "[a]: [1\n[b]: [2]\n[c]: [3] \n[d]: [\n",  // d is c's second line
         {{"b", "2", 2}},
         {{1, "the value of a is not closed by ']'"}, {3, "the value of c is not closed by ']'"}}},
        // A NUL would cut the value short where the store keeps it.
        {"a NUL byte",
         std::string("[a]: [x\0y]\n[b]: [1]\n[c]: [p\nq\0]\n", 32),
         {{"b", "1", 2}},
         {{1, "a NUL byte in the line"}, {3, "a NUL byte in the line"}}},
        {"a byte-order mark",
         "\xEF\xBB\xBF"
         "[a]: [1]\n",
         {{"a", "1", 1}},
         {}},
        {"names the property service refuses",
         "[.a]: [1]\n[a.]: [1]\n[a..b]: [1]\n[a b]: [1]\n[a/b]: [1]\n",
         {},
         {{1, "\".a\" is not a valid property name"},
          {2, "\"a.\" is not a valid property name"},
          {3, "\"a..b\" is not a valid property name"},
          {4, "\"a b\" is not a valid property name"},
          {5, "\"a/b\" is not a valid property name"}}},
        {"a name given twice keeps its first line",
         "[a]: [1]\n[b]: [2]\n[a]: [3]\n",
         {{"a", "1", 1}, {"b", "2", 2}},
         {{3, "a is given again (first on line 1)"}}},
        {"empty", "", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dump = zevcam::host::parsePropertyDump(c.text);
        EXPECT_EQ(c.properties, dump.properties);
        EXPECT_EQ(c.problems, dump.problems);
    }
}

class PropertyDumpStore : public PropertyResetTest {
protected:
    PropertyDumpStore()
        : PropertyResetTest({"ro.product.model", "vendor.debug.camera.zev.plugin.debug.level",
                             "vendor.debug.camera.zev.plugin.enable.multiinst",
                             "vendor.test.zevcam.gain", "vendor.test.zevcam.empty"}) {}
};

// Catches a dump that does not reach the store the library reads, and an empty value that reads
// as anything but unset.
TEST_F(PropertyDumpStore, FileReplaysADevicesSwitches) {
    set("vendor.test.zevcam.empty", "before");
    const auto dump = zevcam::host::readPropertyDumpFile(kDataDir + "/device.getprop");
    EXPECT_TRUE(dump.problems.empty());
    ASSERT_EQ(5u, dump.properties.size());
    EXPECT_TRUE(zevcam::host::applyPropertyDump(dump).empty());

    char value[PROP_VALUE_MAX];
    EXPECT_EQ(11, property_get("ro.product.model", value, ""));
    EXPECT_STREQ("Test Camera", value);
    EXPECT_EQ(0, property_get_int32("vendor.debug.camera.zev.plugin.debug.level", 1));
    EXPECT_EQ(1.5f, property_get_float("vendor.test.zevcam.gain", 0.0f));
    EXPECT_EQ(0, property_get("vendor.test.zevcam.empty", value, "unset"));
}

// Catches a missing file that passes as an empty dump.
TEST(PropertyDump, UnreadableFileIsOneProblem) {
    const auto dump = zevcam::host::readPropertyDumpFile(kDataDir + "/no-such.getprop");
    EXPECT_TRUE(dump.properties.empty());
    EXPECT_EQ((std::vector<DumpProblem>{{0, "cannot read: No such file or directory"}}),
              dump.problems);
}

// Catches a store refusal that goes unreported: a dump built by hand, past the parser's checks.
TEST_F(PropertyDumpStore, StoreRefusalIsReportedWithItsLine) {
    zevcam::host::PropertyDump dump;
    dump.properties = {{"vendor.test.zevcam.gain", std::string(92, '1'), 4},
                       {"vendor.test.zevcam.empty", "ok", 5}};
    EXPECT_EQ((std::vector<DumpProblem>{{4, "the store refused vendor.test.zevcam.gain"}}),
              zevcam::host::applyPropertyDump(dump));
    EXPECT_EQ(7, property_get_int32("vendor.test.zevcam.gain", 7));
    char value[PROP_VALUE_MAX];
    EXPECT_EQ(2, property_get("vendor.test.zevcam.empty", value, ""));
}

// Catches a long read-only value lost on its way into the store, or read back past the legacy
// read's buffer: the store keeps it, and the readers answer as a device's legacy read does.
TEST_F(PropertyDumpStore, LongReadOnlyValuesReadAsOnADevice) {
    const std::string longValue(200, 'v');
    const auto dump = zevcam::host::parsePropertyDump("[ro.product.model]: [" + longValue + "]\n");
    ASSERT_TRUE(dump.problems.empty());
    EXPECT_TRUE(zevcam::host::applyPropertyDump(dump).empty());
    char value[PROP_VALUE_MAX];
    std::memset(value, 'x', sizeof(value));
    EXPECT_EQ(50, __system_property_get("ro.product.model", value));
    EXPECT_STREQ("Must use __system_property_read_callback() to read", value);
    EXPECT_EQ(50, property_get("ro.product.model", value, ""));
    EXPECT_EQ(7, property_get_int32("ro.product.model", 7));
    // Only read-only properties take such values, as on a device.
    EXPECT_EQ(-1, __system_property_set("vendor.test.zevcam.gain", longValue.c_str()));
}

}  // namespace
}  // namespace zevcam::test
