/*
 * Checks loadTuningFile on both outcomes: a good INI file gives a provider whose values can be
 * read, and a refused path gives null with an exact message in error. The good file is found
 * through sourcePath, so that test depends on ZEVCAM_SOURCE_DIR or the working folder. The refused
 * ones, apart from /dev/zero, live in a temporary folder that the test removes at its end.
 */
#include "tools/tuning/tuning_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "source_path.h"

namespace zevcam::tool {
namespace {

using zevcam::test::sourcePath;

TEST(ToolTuningFile, LoadsAnIniFile) {
    std::string error;
    const zevcfg::ini::ProviderHandle provider =
        loadTuningFile(sourcePath("tools/examples/tuning.ini"), error);
    ASSERT_NE(provider, nullptr) << error;
    EXPECT_EQ(provider->getInt32("nr_iso400.step_iso", -1), 400);
}

TEST(ToolTuningFile, RefusesWhatIsNoTuningFile) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zevcam-tuning-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern;
    std::ofstream(dir + "/bad.ini") << "[a]\nx = 1\nx = 2\n";
    { std::ofstream(dir + "/huge.ini"); }
    // Grows the empty file to one byte over the limit, 16777217 against 16777216, without writing
    // that much data.
    std::filesystem::resize_file(dir + "/huge.ini", kMaxTuningFileBytes + 1);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {dir, "cannot read " + dir + ": Is a directory"},
        {dir + "/huge.ini", dir + "/huge.ini holds 16777217 bytes, more than 16777216"},
        {"/dev/zero", "/dev/zero holds more than 16777216 bytes"},
        {dir + "/bad.ini",
         "cannot load " + dir + "/bad.ini: " + dir + "/bad.ini:3: key a.x given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(loadTuningFile(c.path, error), nullptr);
        EXPECT_EQ(error, c.error);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zevcam::tool
