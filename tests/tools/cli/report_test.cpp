#include "tools/cli/report.h"

#include <cstdio>

#include <android/log.h>

#include <gtest/gtest.h>

namespace zevcam::tool {
namespace {

// The statuses are compared with literal numbers because callers of the tool see the numbers, not
// the constants.
TEST(ToolReport, ExitStatusesAreDocumented) {
    EXPECT_EQ(kExitOk, 0);
    EXPECT_EQ(kExitNo, 1);
    EXPECT_EQ(kExitUsage, 2);
    EXPECT_EQ(kExitFailure, 3);
    const std::string help = kExitStatusHelp;
    // The newline at the start of each pattern makes the status begin a line of the help, so a
    // digit elsewhere in the text does not count.
    for (const char* line :
         {"\n  0  success", "\n  1  no, or findings", "\n  2  usage error", "\n  3  failure"}) {
        EXPECT_NE(help.find(line), std::string::npos) << line;
    }
}

TEST(ToolReport, VerbosityFiltersLogLinesAndMessages) {
    const struct {
        Verbosity verbosity;
        const char* expected;
    } cases[] = {
        {Verbosity::kQuiet, "E/tag: [f] error\nzevcam: failed\n"},
        {Verbosity::kNormal,
         "W/tag: [f] warn\nE/tag: [f] error\nzevcam: failed\nzevcam: warning: odd\nstatus\n"},
        {Verbosity::kVerbose,
         "V/tag: [f] verbose\nD/tag: [f] debug\nI/tag: [f] info\nW/tag: [f] warn\n"
         "E/tag: [f] error\nzevcam: failed\nzevcam: warning: odd\nstatus\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.verbosity));
        setVerbosity(c.verbosity);
        EXPECT_EQ(verbosity(), c.verbosity);
        testing::internal::CaptureStderr();
        for (const int priority : {ANDROID_LOG_VERBOSE, ANDROID_LOG_DEBUG, ANDROID_LOG_INFO,
                                   ANDROID_LOG_WARN, ANDROID_LOG_ERROR}) {
            // Indexed by Android's priority values, which run from 2 for verbose to 6 for error;
            // the two empty entries fill the places below.
            const char* names[] = {"", "", "verbose", "debug", "info", "warn", "error"};
            __android_log_print(priority, "tag", "[f] %s", names[priority]);
        }
        printError("failed");
        printWarning("odd");
        printStatus("status");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
}

TEST(ToolReport, JsonKeepsKeyOrderAndReplacesBadText) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // Plain nlohmann::json would sort "a" before "b", and its default dump() throws on text that
    // is not UTF-8. Here the order of insertion is kept, and the stray byte 0xff becomes U+FFFD,
    // the bytes EF BF BD.
    printJson(Json{{"b", 1}, {"a", "x\xff"}, {"list", Json::array()}}, out);
    // Switching a stream from writing to reading needs a flush or a reposition in between;
    // rewind() does that and goes back to the start.
    std::rewind(out);
    char text[128] = {};
    const size_t size = std::fread(text, 1, sizeof(text) - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(text, size),
              "{\n  \"b\": 1,\n  \"a\": \"x\xef\xbf\xbd\",\n  \"list\": []\n}\n");
}

TEST(ToolReport, TextTablePadsColumns) {
    // Two alignments are given for three columns, and the third comes out left-aligned. Each
    // column is as wide as its longest cell, header included: 8 for "Panorama", 7 for "entries",
    // with two blanks between. Lines carry no trailing blanks, even where the last cell is empty.
    TextTable table({"family", "entries", "ids"}, {TextTable::kLeft, TextTable::kRight});
    table.add({"Hdr", "1", "0x10"});
    table.add({"Panorama", "12"});          // a missing cell is empty
    table.add({"Fb", "0", "", "dropped"});  // an extra one is dropped
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    table.print(out);
    std::rewind(out);
    char text[256] = {};
    const size_t size = std::fread(text, 1, sizeof(text) - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(text, size),
              "family    entries  ids\n"
              "Hdr             1  0x10\n"
              "Panorama       12\n"
              "Fb              0\n");
}

TEST(ToolReport, FinishOutputTurnsWriteErrorsIntoFailure) {
    std::FILE* fine = std::tmpfile();
    ASSERT_NE(fine, nullptr);
    std::fputs("result\n", fine);
    // A successful write leaves the command's own status alone, even one that is not zero.
    EXPECT_EQ(finishOutput(kExitNo, fine, "fine"), kExitNo);

    const struct {
        int status;
        int expected;
        const char* message;
    } cases[] = {
        {kExitOk, kExitFailure, "zevcam: cannot write full: No space left on device\n"},
        {kExitNo, kExitFailure, "zevcam: cannot write full: No space left on device\n"},
        // A failure already said why; nothing more is added.
        {kExitFailure, kExitFailure, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Capturing flushes every stream: start it before anything is buffered.
        testing::internal::CaptureStderr();
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        // This short text only reaches the stream's buffer, so the device's error does not appear
        // until finishOutput() flushes it.
        std::fputs("result\n", full);
        EXPECT_EQ(finishOutput(c.status, full, "full"), c.expected);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
}

}  // namespace
}  // namespace zevcam::tool
