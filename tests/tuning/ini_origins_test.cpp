// Where the INI source says each key and section came from: file and line, in the order of the
// text, for the host tools that explain and check tuning files.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_paths.h"
#include "support/tuning_map_provider.h"
#include <zevcfg_ini/ini_origins.h>
#include <zevcfg_ini/ini_provider.h>

namespace zevcam::test {
namespace {

using zevcfg::ini::KeyRecord;
using zevcfg::ini::Origin;
using zevcfg::ini::SectionRecord;

const std::string kDataDir = testPath("ZEVCAM_TUNING_TEST_DATA");

// Catches line numbers that drift past comments, blank lines, CRLF ends, a byte-order mark or
// an inline comment; type flags that differ from the reads; a section opened twice or left empty
// that is not listed; and keys listed out of the text's order.
TEST(TuningIniOrigins, EveryKeyAndSectionHasItsLine) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<KeyRecord> keys;
        std::vector<SectionRecord> sections;
    };
    const Case cases[] = {
        {"plain",
         "; tuning\n\n[a]\nk = 1\nname = soft ; inline\n[b]\nk=2\n",
         {{"a", "k", "a.k", "1", {"t.ini", 4}, true, true, true},
          {"a", "name", "a.name", "soft", {"t.ini", 5}},
          {"b", "k", "b.k", "2", {"t.ini", 7}, true, true, false}},
         {{"a", {"t.ini", 3}}, {"b", {"t.ini", 6}}}},
        {"before any section, CRLF",
         "top = 1\r\n\r\n[s]\r\nx = yes\r\n",
         {{"", "top", ".top", "1", {"t.ini", 1}, true, true, true},
          {"s", "x", "s.x", "yes", {"t.ini", 4}, false, false, true}},
         {{"s", {"t.ini", 3}}}},
        {"byte-order mark, indented and empty sections",
         "\xEF\xBB\xBF[first]\n  [empty]\n\t[last] ; closes\nv = 0.5\n",
         {{"last", "v", "last.v", "0.5", {"t.ini", 4}, false, true, false}},
         {{"first", {"t.ini", 1}}, {"empty", {"t.ini", 2}}, {"last", {"t.ini", 3}}}},
        {"section opened twice",
         "[a]\nk=1\n[b]\nj=2\n[a]\nm=-3\n",
         {{"a", "k", "a.k", "1", {"t.ini", 2}, true, true, true},
          {"b", "j", "b.j", "2", {"t.ini", 4}, true, true, false},
          {"a", "m", "a.m", "-3", {"t.ini", 6}, true, true, false}},
         {{"a", {"t.ini", 1}}, {"b", {"t.ini", 3}}, {"a", {"t.ini", 5}}}},
        {"comment lines that look like sections",
         "# [not]\n; [neither]\n[yes]\n",
         {},
         {{"yes", {"t.ini", 3}}}},
        {"empty", "", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto ini = zevcfg::ini::loadString(c.text, "t.ini", &error);
        ASSERT_NE(nullptr, ini) << error;
        EXPECT_EQ(c.keys, zevcfg::ini::keysOf(ini));
        EXPECT_EQ(c.sections, zevcfg::ini::sectionsOf(ini));
        for (const auto& key : c.keys) {
            SCOPED_TRACE(key.key);
            EXPECT_EQ(key.origin, zevcfg::ini::originOf(ini, key.key));
            EXPECT_EQ(key, zevcfg::ini::recordOf(ini, key.key));
            EXPECT_EQ(key.value, ini->getStr(key.key, "absent"));
        }
    }
}

// Catches a file's origins that name something other than the path it was loaded from.
TEST(TuningIniOrigins, FileOriginsNameThePath) {
    const std::string path = kDataDir + "/camera_nr.ini";
    const auto ini = zevcfg::ini::loadFile(path);
    ASSERT_NE(nullptr, ini);
    EXPECT_EQ(path, zevcfg::ini::sourceOf(ini));
    EXPECT_EQ((Origin{path, 4}), zevcfg::ini::originOf(ini, "nr.iso_steps"));
    EXPECT_EQ((Origin{path, 13}), zevcfg::ini::originOf(ini, "iso100.step_iso"));
    const auto sections = zevcfg::ini::sectionsOf(ini);
    ASSERT_FALSE(sections.empty());
    EXPECT_EQ((SectionRecord{"nr", {path, 3}}), sections.front());
}

// Catches an origin invented for an absent key, and a cast that trusts any provider.
TEST(TuningIniOrigins, AbsentKeysAndOtherProvidersHaveNone) {
    const auto ini = zevcfg::ini::loadString("[a]\nk=1\n");
    ASSERT_NE(nullptr, ini);
    EXPECT_EQ(std::nullopt, zevcfg::ini::originOf(ini, "a.absent"));
    EXPECT_EQ(std::nullopt, zevcfg::ini::recordOf(ini, "a.absent"));
    EXPECT_EQ(std::nullopt, zevcfg::ini::originOf(ini, "a"));
    EXPECT_EQ((Origin{"<string>", 2}), zevcfg::ini::originOf(ini, "a.k"));
    EXPECT_EQ("<string>", zevcfg::ini::sourceOf(ini));

    const zevcfg::ini::ProviderHandle other = std::make_shared<TuningMapProvider>();
    EXPECT_EQ(std::nullopt, zevcfg::ini::originOf(other, "a.k"));
    EXPECT_EQ(std::nullopt, zevcfg::ini::sourceOf(other));
    EXPECT_EQ(std::nullopt, zevcfg::ini::recordOf(other, "a.k"));
    EXPECT_TRUE(zevcfg::ini::keysOf(other).empty());
    EXPECT_TRUE(zevcfg::ini::sectionsOf(other).empty());
    EXPECT_EQ(std::nullopt, zevcfg::ini::originOf(nullptr, "a.k"));
    EXPECT_TRUE(zevcfg::ini::keysOf(nullptr).empty());
}

}  // namespace
}  // namespace zevcam::test
