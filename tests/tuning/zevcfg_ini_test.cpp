// The INI configuration source: keys, typed reads, all-or-nothing loading with the failing line,
// and concurrent reads.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/test_paths.h"
#include <zevcfg_ini/ini_origins.h>
#include <zevcfg_ini/ini_provider.h>

namespace zevcam::test {
namespace {

using zevcfg::ini::KeyRecord;
using zevcfg::ini::keysOf;
using zevcfg::ini::loadFile;
using zevcfg::ini::LoadProblem;
using zevcfg::ini::loadString;
using zevcfg::ini::loadStringTolerant;
using zevcfg::ini::ProviderHandle;

const std::string kDataDir = testPath("ZEVCAM_TUNING_TEST_DATA");

// Catches a wrong key composition (section and name joined other than by a full stop, sections
// folded in case), partial number reads, and anything but the default for an absent key or a
// value of another type.
TEST(TuningIni, ReadsEachTypeOrTheDefault) {
    std::string error = "untouched";
    ProviderHandle ini = loadFile(kDataDir + "/types.ini", &error);
    ASSERT_NE(nullptr, ini) << error;
    EXPECT_EQ("", error);

    struct Case {
        const char* key;
        std::optional<int32_t> asInt;  // nullopt: the default
        std::optional<float> asFloat;
        std::optional<const char*> asStr;
        std::optional<bool> asBool;
    };
    const Case cases[] = {
        {".top", {}, {}, "before any section", {}},
        {"types.int", 42, 42.0f, "42", {}},
        {"Types.int", 1, 1.0f, "1", true},
        {"types.negative", -17, -17.0f, "-17", {}},
        {"types.plus", 8, 8.0f, "+8", {}},
        {"types.max", INT32_MAX, 2147483647.0f, "2147483647", {}},
        {"types.min", INT32_MIN, -2147483648.0f, "-2147483648", {}},
        {"types.over", {}, 2147483648.0f, "2147483648", {}},
        {"types.float", {}, 2.5f, "2.5", {}},
        {"types.exp", {}, 1000.0f, "1e3", {}},
        {"types.int_as_float", 7, 7.0f, "7", {}},
        {"types.bad_number", {}, {}, "12abc", {}},
        {"types.frac", {}, 1.5f, "1.5", {}},
        {"types.hex", {}, {}, "0x10", {}},
        {"types.empty", {}, {}, "", {}},
        {"types.spaced", {}, {}, "padded value", {}},
        {"types.yes", {}, {}, "Yes", true},
        {"types.off", {}, {}, "off", false},
        {"types.one", 1, 1.0f, "1", true},
        {"types.inf", {}, {}, "inf", {}},
        {"types.missing", {}, {}, {}, {}},
        {"types", {}, {}, {}, {}},
        {"types.", {}, {}, {}, {}},
        {"top", {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.asInt.value_or(-99), ini->getInt32(c.key, -99));
        EXPECT_EQ(c.asFloat.value_or(-9.5f), ini->getFloat32(c.key, -9.5f));
        EXPECT_EQ(std::string(c.asStr.value_or("default")), ini->getStr(c.key, "default"));
        EXPECT_EQ(c.asBool.value_or(true), ini->getBool(c.key, true));
        EXPECT_EQ(c.asBool.value_or(false), ini->getBool(c.key, false));
    }
}

// Catches a number kept from its first read that a later read of the other type gets wrong: a
// value is parsed once, whichever read comes first, and both reads answer as each alone would
// (an integer's float is the float of its text, "-0" a negative zero). Short texts too: the
// source's copy of them does not move with the handle.
TEST(TuningIni, NumbersParsedOnceAnswerEitherReadAlike) {
    const std::string text =
        "[n]\nzero = -0\nbig = 16777217\nplus = +5\nlead = 007\nfrac = 0.1\nword = x\n";
    struct Case {
        const char* key;
        std::optional<int32_t> asInt;
        std::optional<float> asFloat;
    };
    const Case cases[] = {
        {"n.zero", 0, -0.0f}, {"n.big", 16777217, 16777216.0f},
        {"n.plus", 5, 5.0f},  {"n.lead", 7, 7.0f},
        {"n.frac", {}, 0.1f}, {"n.word", {}, {}},
    };
    for (const bool intFirst : {true, false}) {
        ProviderHandle ini = loadString(text, "n.ini");
        ASSERT_NE(nullptr, ini);
        const ProviderHandle moved = std::move(ini);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.key) + (intFirst ? ", integer read first" : ", float first"));
            LogCapture capture;
            const auto readInt = [&] { return moved->getInt32(c.key, -99); };
            const auto readFloat = [&] { return moved->getFloat32(c.key, -9.5f); };
            int32_t integer = 0;
            float real = 0.0f;
            if (intFirst) {
                integer = readInt();
                real = readFloat();
            } else {
                real = readFloat();
                integer = readInt();
            }
            EXPECT_EQ(c.asInt.value_or(-99), integer);
            EXPECT_EQ(c.asFloat.value_or(-9.5f), real);
            EXPECT_EQ(std::signbit(c.asFloat.value_or(-9.5f)), std::signbit(real));
            // Read again: the same answers from what was kept.
            EXPECT_EQ(integer, readInt());
            EXPECT_EQ(real, readFloat());
        }
    }
}

// Catches a silent fallback: a present value of another type is reported once per read.
TEST(TuningIni, ValueOfAnotherTypeIsLoggedAndGivesTheDefault) {
    ProviderHandle ini = loadString("[a]\nfrac = 1.5\nword = soft\n");
    ASSERT_NE(nullptr, ini);
    LogCapture capture;
    EXPECT_EQ(3, ini->getInt32("a.frac", 3));
    EXPECT_EQ(0.5f, ini->getFloat32("a.word", 0.5f));
    EXPECT_EQ(true, ini->getBool("a.word", true));
    EXPECT_EQ(1.5f, ini->getFloat32("a.frac", 0.0f));
    EXPECT_EQ(9, ini->getInt32("a.absent", 9));
    const std::vector<LogLine> expected = {
        {ANDROID_LOG_WARN, "zevcfg_ini",
         "[getInt32] <string>: a.frac holds \"1.5\", not a 32-bit integer: returning the default"},
        {ANDROID_LOG_WARN, "zevcfg_ini",
         "[getFloat32] <string>: a.word holds \"soft\", not a float: returning the default"},
        {ANDROID_LOG_WARN, "zevcfg_ini",
         "[getBool] <string>: a.word holds \"soft\", not a boolean: returning the default"},
    };
    EXPECT_EQ(expected, capture.lines());
}

// Catches half-loaded sources: every fault gives an empty handle and names the first failing
// line, including the faults inih itself passes over silently (cut lines and section names).
TEST(TuningIni, FaultyTextIsRefusedWithItsLine) {
    const std::string longValue(197 - 2, 'v');  // "k=" plus the value: inih's longest line
    const std::string longSection(48, 's');
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // empty: loads
    };
    const Case cases[] = {
        {"syntax", "[a]\nk=1\nnot a pair\n",
         "t.ini:3: cannot parse: expected [section], name = value or a comment"},
        {"unclosed section", "[a\nk=1\n",
         "t.ini:1: cannot parse: expected [section], name = value or a comment"},
        {"repeated key", "[a]\nk=1\nj=2\nk=3\n", "t.ini:4: key a.k given twice"},
        {"reopened section", "[a]\nk=1\n[b]\nk=2\n[a]\nk=3\n", "t.ini:6: key a.k given twice"},
        {"continuation line", "[a]\nk=1\n  more\n", "t.ini:3: key a.k given twice"},
        {"longest line", "[a]\nk=" + longValue + "\n", ""},
        {"longest line with CRLF", "[a]\r\nk=" + longValue + "\r\n", ""},
        {"line too long", "[a]\nk=" + longValue + "v\n", "t.ini:2: line longer than 197 characters"},
        {"last line too long, no newline", "[a]\nk=" + longValue + "vv",
         "t.ini:2: line longer than 197 characters"},
        {"longest section", "[" + longSection + "]\nk=1\n", ""},
        {"section too long", "[" + longSection + "s]\nk=1\n",
         "t.ini:2: section name longer than 48 characters"},
        {"NUL", std::string("[a]\nk=1\0x\n", 10), "t.ini:2: NUL character in line"},
        {"first of two faults: syntax", "[a]\nbad\nk=1\nk=2\n",
         "t.ini:2: cannot parse: expected [section], name = value or a comment"},
        {"first of two faults: repeat", "[a]\nk=1\nk=2\nbad\n", "t.ini:3: key a.k given twice"},
        {"empty", "", ""},
        {"comments only", "; one\n# two\n\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        std::string error = "untouched";
        ProviderHandle ini = loadString(c.text, "t.ini", &error);
        EXPECT_EQ(c.error, error);
        if (c.error.empty()) {
            EXPECT_NE(nullptr, ini);
            EXPECT_TRUE(capture.lines().empty());
        } else {
            EXPECT_EQ(nullptr, ini);
            const std::vector<LogLine> expected = {
                {ANDROID_LOG_ERROR, "zevcfg_ini", "[loadString] " + c.error}};
            EXPECT_EQ(expected, capture.lines());
        }
    }
    // The longest line and section are read whole.
    ProviderHandle ini = loadString("[a]\nk=" + longValue + "\n[" + longSection + "]\nk=1\n");
    ASSERT_NE(nullptr, ini);
    EXPECT_EQ(longValue, ini->getStr("a.k", ""));
    EXPECT_EQ(1, ini->getInt32(longSection + ".k", 0));
}

// Catches a tolerant load that stops at the first fault, reports one twice, loses the keys
// after a fault, or lets a repeated key replace the first value: every faulty line is reported
// once, in line order, with the reason the strict load gives, and the rest is read.
TEST(TuningIni, TolerantLoadReportsEveryFaultAndReadsTheRest) {
    const std::string longValue(197 - 2 + 1, 'v');
    const std::string longSection(49, 's');
    using Kind = LoadProblem::Kind;
    const std::string cannotParse = "cannot parse: expected [section], name = value or a comment";
    struct Case {
        const char* name;
        std::string text;
        std::vector<LoadProblem> problems;
        std::vector<std::string> keys;  // "key=value" of what was read, in line order
    };
    const Case cases[] = {
        {"clean", "[a]\nk=1\n; note\n\n[b]\nj=2\n", {}, {"a.k=1", "b.j=2"}},
        {"every kind of fault",
         "[a]\nk=1\nnot a pair\nk=2\n  more\n[b\nj=" + longValue + "\n[" + longSection +
             "]\nx=1\n" + std::string("y=1\0\n", 5) + "[c]\nz=3\n",
         {{3, Kind::kSyntax, cannotParse},
          {4, Kind::kRepeatedKey, "key a.k given twice", 2},
          {5, Kind::kRepeatedKey, "key a.k given twice", 2},
          {6, Kind::kSyntax, cannotParse},
          {7, Kind::kSyntax, "line longer than 197 characters"},
          {9, Kind::kSyntax, "section name longer than 48 characters"},
          {10, Kind::kSyntax, "NUL character in line"}},
         {"a.k=1", "c.z=3"}},
        {"an inline comment closes no section",
         "[a ;x]\nk=1\n",
         {{1, Kind::kSyntax, cannotParse}},
         {".k=1"}},
        {"a byte-order mark, then a fault",
         "\xEF\xBB\xBF"
         "bad\n[a]\nk=1\n",
         {{1, Kind::kSyntax, cannotParse}},
         {"a.k=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        std::vector<LoadProblem> problems = {{99, Kind::kSyntax, "stale"}};
        ProviderHandle ini = loadStringTolerant(c.text, "t.ini", problems);
        ASSERT_NE(nullptr, ini);
        EXPECT_EQ(c.problems, problems);
        std::vector<std::string> keys;
        for (const KeyRecord& key : keysOf(ini)) keys.push_back(key.key + "=" + key.value);
        EXPECT_EQ(c.keys, keys);
        EXPECT_TRUE(capture.lines().empty());
    }
}

// Catches a file fault reported without its name or line, or a missing file that loads empty.
TEST(TuningIni, FileFaultsNameTheFileAndLine) {
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {kDataDir + "/broken_section.ini",
         kDataDir +
             "/broken_section.ini:4: cannot parse: expected [section], name = value or a comment"},
        {kDataDir + "/absent.ini",
         kDataDir + "/absent.ini:0: cannot open: No such file or directory"},
        {kDataDir, kDataDir + ":0: cannot read: Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture capture;
        std::string error;
        EXPECT_EQ(nullptr, loadFile(c.path, &error));
        EXPECT_EQ(c.error, error);
        const std::vector<LogLine> expected = {
            {ANDROID_LOG_ERROR, "zevcfg_ini", "[loadFile] " + c.error}};
        EXPECT_EQ(expected, capture.lines());
        EXPECT_EQ(nullptr, loadFile(c.path)) << "a null error pointer is allowed";
    }
}

// Catches shared mutable state in reads (TSan reports it): many threads read one source.
TEST(TuningIni, ConcurrentReadsAgree) {
    ProviderHandle ini = loadFile(kDataDir + "/types.ini");
    ASSERT_NE(nullptr, ini);
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&ini, &failures, t] {
            for (int i = 0; i < 2000; ++i) {
                if (ini->getInt32("types.int", 0) != 42) ++failures[t];
                if (ini->getFloat32("types.float", 0.0f) != 2.5f) ++failures[t];
                if (ini->getStr("types.spaced", "") != "padded value") ++failures[t];
                if (ini->getBool("types.yes", false) != true) ++failures[t];
                if (ini->getInt32("types.missing", i) != i) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (size_t t = 0; t < failures.size(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(0, failures[t]);
    }
}

}  // namespace
}  // namespace zevcam::test
