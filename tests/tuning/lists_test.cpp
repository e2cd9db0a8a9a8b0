// parseETMArray, parseLevelArray and isDecimal: marker and repeat rules, range expansion at the
// ends of the 32-bit range, the decimal pattern, and their exact log lines.
#include <pthread.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/tuning.h>

#include "support/log_capture.h"

namespace zevcam::test {
namespace {

constexpr char kTag[] = "TuningLists";
constexpr float kInf = std::numeric_limits<float>::infinity();

class TuningLists : public LogCaptureTest {
protected:
    // The captured lines at `priority`.
    std::vector<LogLine> linesAt(int priority) const {
        std::vector<LogLine> out;
        for (const auto& line : logLines()) {
            if (line.priority == priority) out.push_back(line);
        }
        return out;
    }
};

// Catches markers that are not consumed by the prefix rule, a doubled marker that does not
// point one step on, repeat counts that are not expanded (or expanded when 0 or negative), an
// unreadable item that does not count as 1.0, and outputs that are cleared instead of extended.
TEST_F(TuningLists, EtmArrayFollowsMarkerAndRepeatRules) {
    struct Case {
        const char* list;
        std::vector<float> values;     // appended after the sentinel 9
        std::vector<int32_t> repeats;  // appended after the sentinel 7
        int32_t marked;                // starts as -42
        size_t warnings;
    };
    const Case cases[] = {
        {"", {}, {}, -42, 0},
        {"1,2,4", {1, 2, 4}, {1, 1, 1}, -42, 0},
        {"0.5*3", {0.5f, 0.5f, 0.5f}, {3}, -42, 0},
        {"2*0", {}, {0}, -42, 0},
        {"2*-1", {}, {-1}, -42, 0},
        {"1,@2", {1, 2}, {1, 1}, 1, 0},
        {"1,@@2", {1, 2}, {1, 1}, 2, 0},
        {"1,#2", {1, 2}, {1, 1}, 1, 0},
        {"1,##2", {1, 2}, {1, 1}, 2, 0},
        {"@1,#2", {1, 2}, {1, 1}, 1, 0},
        {"@@@1", {1}, {1}, 0, 0},
        {"5,@#1", {5, 1}, {1, 1}, 1, 0},
        {"@", {1}, {1}, 0, 1},
        {"abc", {1}, {1}, -42, 1},
        {"1,,2", {1, 1, 2}, {1, 1, 1}, -42, 1},
        {" @2", {1}, {1}, -42, 1},
        {" 2", {2}, {1}, -42, 0},
        {"1.5*x", {1.5f}, {1}, -42, 0},
        {"1.5 *2", {1.5f}, {1}, -42, 0},
        {"1.5* 2", {1.5f, 1.5f}, {2}, -42, 0},
        {"@0.25*2,3,", {0.25f, 0.25f, 3}, {2, 1}, 0, 0},
        // A count that does not fit 32 bits is not a readable count: the multiple is read once.
        {"3*99999999999", {3}, {1}, -42, 0},
        {"3*-99999999999", {3}, {1}, -42, 0},
        // Overflowing multiples read as infinities, as the float conversion gives them.
        {"1e40*2", {kInf, kInf}, {2}, -42, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        clearLog();
        int32_t marked = -42;
        std::vector<float> values = {9};
        std::vector<int32_t> repeats = {7};
        parseETMArray(kTag, c.list, marked, values, &repeats);
        std::vector<float> expectedValues = {9};
        expectedValues.insert(expectedValues.end(), c.values.begin(), c.values.end());
        std::vector<int32_t> expectedRepeats = {7};
        expectedRepeats.insert(expectedRepeats.end(), c.repeats.begin(), c.repeats.end());
        EXPECT_EQ(expectedValues, values);
        EXPECT_EQ(expectedRepeats, repeats);
        EXPECT_EQ(c.marked, marked);
        EXPECT_EQ(c.warnings, linesAt(ANDROID_LOG_WARN).size());
        EXPECT_EQ(2u, linesAt(ANDROID_LOG_DEBUG).size());

        // Without a repeat array the values are the same.
        std::vector<float> valuesOnly;
        int32_t markedOnly = -42;
        parseETMArray(kTag, c.list, markedOnly, valuesOnly, nullptr);
        EXPECT_EQ(c.values, valuesOnly);
        EXPECT_EQ(c.marked, markedOnly);
    }
}

// Catches wrong formats, priorities or positions: INFO with and without repeat, WARN with the
// text after the marker prefix, DEBUG counts that include what the array held before.
TEST_F(TuningLists, EtmArrayLogsEveryItemExactly) {
    int32_t marked = 0;
    std::vector<float> values = {1, 1};
    parseETMArray(kTag, "@0.5*3,#abc,2,2*0,1.5*x", marked, values, nullptr);
    const std::vector<LogLine> expected = {
        {ANDROID_LOG_DEBUG, kTag,
         "[parseETMArray] step str is @0.5*3,#abc,2,2*0,1.5*x, data.size is 2"},
        {ANDROID_LOG_INFO, kTag, "[parseETMArray] Exposure Time Multiple[0]: 0.5000 repeat 3"},
        {ANDROID_LOG_WARN, kTag, "[parseETMArray] Exposure Time Multiple[1]: error abc"},
        {ANDROID_LOG_INFO, kTag, "[parseETMArray] Exposure Time Multiple[2]: 2.0000"},
        {ANDROID_LOG_INFO, kTag, "[parseETMArray] Exposure Time Multiple[3]: 2.0000 repeat 0"},
        {ANDROID_LOG_INFO, kTag, "[parseETMArray] Exposure Time Multiple[4]: 1.5000"},
        {ANDROID_LOG_DEBUG, kTag, "[parseETMArray] step size is 8"},
    };
    EXPECT_EQ(expected, logLines());
    EXPECT_EQ(1, marked);
}

// Catches '@' alone that is not a marker or not logged with an empty remaining text.
TEST_F(TuningLists, EtmLoneMarkerWarnsWithEmptyText) {
    int32_t marked = 5;
    std::vector<float> values;
    parseETMArray(kTag, "@", marked, values, nullptr);
    EXPECT_EQ(0, marked);
    EXPECT_EQ(std::vector<float>{1.0f}, values);
    const std::vector<LogLine> expected = {
        {ANDROID_LOG_WARN, kTag, "[parseETMArray] Exposure Time Multiple[0]: error "}};
    EXPECT_EQ(expected, linesAt(ANDROID_LOG_WARN));
}

// Catches ranges walked in one direction only, a range end that wraps (signed overflow, which
// UBSan reports) at INT32_MAX or INT32_MIN, and scanning that differs from "%d..%d" then "%d".
TEST_F(TuningLists, LevelArrayExpandsRangesAndStopsAtTheEndsOfTheIntRange) {
    struct Case {
        const char* list;
        std::vector<int32_t> levels;  // appended after the sentinel 42
        size_t warnings;
    };
    const Case cases[] = {
        {"1..4", {1, 2, 3, 4}, 0},
        {"4..1", {4, 3, 2, 1}, 0},
        {"3..3", {3}, 0},
        {"-2..1", {-2, -1, 0, 1}, 0},
        {"2,7..9,abc,4", {2, 7, 8, 9, 4}, 1},
        {"1,,2", {1, 2}, 1},
        {"1,2,", {1, 2}, 0},
        {"", {}, 0},
        {"1..", {1}, 0},
        {"1..x", {1}, 0},
        {"1 ..3", {1}, 0},
        {"1.. 3", {1, 2, 3}, 0},
        {" 5 , +6", {5, 6}, 0},
        {"0x10", {0}, 0},
        {"-", {}, 1},
        {"2147483645..2147483647", {2147483645, 2147483646, 2147483647}, 0},
        {"2147483647..2147483647", {INT32_MAX}, 0},
        {"2147483647..2147483645", {2147483647, 2147483646, 2147483645}, 0},
        {"-2147483646..-2147483648", {-2147483646, -2147483647, INT32_MIN}, 0},
        {"-2147483648..-2147483646", {INT32_MIN, -2147483647, -2147483646}, 0},
        // Numbers that do not fit 32 bits are not readable integers (sscanf leaves them
        // undefined): alone the item is skipped, as the end of a range it leaves a single level.
        {"2147483648", {}, 1},
        {"-2147483649", {}, 1},
        {"99999999999999999999", {}, 1},
        {"1..2147483648", {1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        clearLog();
        std::vector<int32_t> levels = {42};
        parseLevelArray(kTag, c.list, levels);
        std::vector<int32_t> expected = {42};
        expected.insert(expected.end(), c.levels.begin(), c.levels.end());
        EXPECT_EQ(expected, levels);
        EXPECT_EQ(c.warnings, logLines().size());
        EXPECT_EQ(c.warnings, linesAt(ANDROID_LOG_WARN).size());
    }
}

// Catches a wrong warning format or a line at the start or end of the call.
TEST_F(TuningLists, LevelArrayWarnsOnlyForUnreadableItems) {
    std::vector<int32_t> levels;
    parseLevelArray(kTag, "2,abc,,4", levels);
    const std::vector<LogLine> expected = {
        {ANDROID_LOG_WARN, kTag, "[parseLevelArray] invalid level item at abc, skip it"},
        {ANDROID_LOG_WARN, kTag, "[parseLevelArray] invalid level item at , skip it"},
    };
    EXPECT_EQ(expected, logLines());
    EXPECT_EQ((std::vector<int32_t>{2, 4}), levels);
}

// Catches a search instead of a whole-text match and a pattern that differs from
// [-+]?[0-9]*\.?[0-9]*.
TEST(TuningDecimal, MatchesTheWholeTextAgainstThePattern) {
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"12", true},   {"-3.25", true}, {"+.5", true},    {"5.", true},   {"", true},
        {"-", true},    {".", true},     {"+", true},      {"-.", true},   {"007", true},
        {"1e5", false}, {"0x10", false}, {"1.2.3", false}, {"--1", false}, {"abc", false},
        {" 1", false},  {"1 ", false},   {"1-", false},    {"+-1", false}, {"1,5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, isDecimal(c.text));
    }
    EXPECT_FALSE(
        isDecimal(std::string("1\0"
                              "2",
                              3)));
}

// Texts of every length from 0 to 300, and some far longer, built in shapes that are or are not
// decimals. Short ones go through std::regex, long ones through the bounded-stack matcher.
// Texts that start with a literal are built with append(): GCC 12 at -O3 reports a false overlap
// (-Wrestrict) inside `"-" + std::string(...)`, its operator+(const char*, std::string&&).
struct Shape {
    const char* name;
    bool decimal;
    std::string (*make)(size_t length);
};

const Shape kShapes[] = {
    {"digits", true, [](size_t n) { return std::string(n, '7'); }},
    {"sign and digits", true,
     [](size_t n) { return n == 0 ? std::string() : std::string("-").append(n - 1, '1'); }},
    {"digits point digits", true,
     [](size_t n) {
         std::string s(n, '3');
         if (n > 0) s[n / 2] = '.';
         return s;
     }},
    {"letter at the end", false,
     [](size_t n) { return n == 0 ? std::string("x") : std::string(n - 1, '5') + "x"; }},
    {"two points", false,
     [](size_t n) { return n < 2 ? std::string("..") : std::string(".").append(n - 2, '2') + "."; }},
    {"sign in the middle", false,
     [](size_t n) {
         std::string s(n < 3 ? 3 : n, '9');
         s[s.size() / 2] = '+';
         return s;
     }},
};

std::vector<size_t> lengthsToTry() {
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (size_t n : {511u, 512u, 1000u, 4096u, 100000u}) lengths.push_back(n);
    return lengths;
}

// Catches the two sides of the length switch disagreeing: every shape gives its one answer at
// every length, and up to where the engine is safe on the main thread, the engine's own.
TEST(TuningDecimal, ShortAndLongTextsGetTheSameAnswer) {
    const std::regex reference("[-+]?[0-9]*\\.?[0-9]*");
    for (const auto& shape : kShapes) {
        for (size_t length : lengthsToTry()) {
            const std::string text = shape.make(length);
            SCOPED_TRACE(testing::Message() << shape.name << ", " << text.size() << " characters");
            EXPECT_EQ(shape.decimal, isDecimal(text));
            if (text.size() <= 1000) {
                EXPECT_EQ(std::regex_match(text, reference), isDecimal(text));
            }
        }
    }
}

// Runs `body` on a thread with a 256 KiB stack, the size of a small camera thread.
void runOnSmallStack(void (*body)()) {
    constexpr size_t kStackSize = 256 * 1024;
    pthread_attr_t attr;
    ASSERT_EQ(0, pthread_attr_init(&attr));
    ASSERT_EQ(0, pthread_attr_setstacksize(&attr, kStackSize));
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(
                     &thread, &attr,
                     [](void* arg) -> void* {
                         reinterpret_cast<void (*)()>(arg)();
                         return nullptr;
                     },
                     reinterpret_cast<void*>(body)));
    pthread_attr_destroy(&attr);
    ASSERT_EQ(0, pthread_join(thread, nullptr));
}

// Catches a stack overflow on long texts: std::regex recursion per character overflowed a
// 256 KiB stack at about 1,000 characters. The answers are checked on that thread as well.
TEST(TuningDecimal, LongTextsAreSafeOnSmallStacks) {
    static bool results[6];
    runOnSmallStack([] {
        results[0] = isDecimal(std::string(64, '1'));
        results[1] = isDecimal(std::string(1000, '1'));
        results[2] = isDecimal(std::string("-").append(100000, '1').append(".").append(100000, '2'));
        results[3] = isDecimal(std::string(100000, '1') + "x");
        results[4] = isDecimal(std::string(5000, '.'));
        results[5] = isDecimal(std::string("+").append(300, '4') + ".");
    });
    const bool expected[6] = {true, true, true, false, false, true};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i], results[i]);
    }
}

// Catches a pattern set up without a thread-safe one-time initialisation (TSan reports the
// race): the first calls of the process come from many threads at once.
TEST(TuningDecimal, ConcurrentFirstCallsAgree) {
    std::vector<std::thread> threads;
    std::vector<int> answers(8, -1);
    for (size_t i = 0; i < answers.size(); ++i) {
        threads.emplace_back([&answers, i] {
            answers[i] = (i % 2 == 0 ? isDecimal("-12.5") : isDecimal("1e5")) ? 1 : 0;
        });
    }
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i % 2 == 0 ? 1 : 0, answers[i]);
    }
}

}  // namespace
}  // namespace zevcam::test
