#include "tools/cli/numbers.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zevcam::tool {
namespace {

// The row for 2^63 catches a signed parser, whose largest value is 2^63 - 1. Signs are refused
// before the digits and after "0x" alike, although strtoull() would accept a leading one.
TEST(ToolNumbers, Unsigned64) {
    const struct {
        const char* text;
        std::optional<uint64_t> value;
    } cases[] = {
        {"0", 0},
        {"16", 16},
        {"016", 16},  // decimal, never octal
        {"0x10", 16},
        {"0X10", 16},
        {"0xffFF", 0xffff},
        {"0x00000000000000000010", 16},  // leading zeros beyond 16 digits
        {"18446744073709551615", UINT64_MAX},
        {"0xffffffffffffffff", UINT64_MAX},
        {"9223372036854775808", uint64_t{1} << 63},
        {"18446744073709551616", std::nullopt},  // 2^64
        {"0x10000000000000000", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+16", std::nullopt},
        {" 16", std::nullopt},
        {"16 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x", std::nullopt},
        {"0x-1", std::nullopt},
        {"0x+1", std::nullopt},
        {"0b10", std::nullopt},
        {"12abc", std::nullopt},
        {"0xg", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // An optional equals nullopt only when it is empty, so a refused text that came back as 0
        // would fail.
        EXPECT_EQ(parseUnsigned64(c.text), c.value);
    }
}

// The bounds are inclusive, and one sign of either kind is allowed. The last row has the widest
// possible bounds, so its refusal must come from detecting the overflow, not from the range check.
TEST(ToolNumbers, Integer) {
    const struct {
        const char* text;
        int64_t low, high;
        std::optional<int64_t> value;
    } cases[] = {
        {"0", -5, 5, 0},
        {"-5", -5, 5, -5},
        {"+5", -5, 5, 5},
        {"010", 0, 100, 10},  // decimal, never octal
        {"6", -5, 5, std::nullopt},
        {"-6", -5, 5, std::nullopt},
        {"", -5, 5, std::nullopt},
        {"-", -5, 5, std::nullopt},
        {"+", -5, 5, std::nullopt},
        {"+-1", -5, 5, std::nullopt},
        {"--1", -5, 5, std::nullopt},
        {"1.0", -5, 5, std::nullopt},
        {"0x1", -5, 5, std::nullopt},
        {" 1", -5, 5, std::nullopt},
        {"99999999999999999999", INT64_MIN, INT64_MAX, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInteger(c.text, c.low, c.high), c.value);
    }
}

// Without bounds the whole int32 range is allowed. It reaches one further below zero, so a parser
// that negates a positive int32 would lose -2147483648.
TEST(ToolNumbers, Int32) {
    EXPECT_EQ(parseInt32("2147483647"), INT32_MAX);
    EXPECT_EQ(parseInt32("-2147483648"), INT32_MIN);
    EXPECT_EQ(parseInt32("2147483648"), std::nullopt);
    EXPECT_EQ(parseInt32("-2147483649"), std::nullopt);
}

// Values out of range either way are refused rather than rounded: 1e39 would become infinity and
// 1e-50 zero. strtof() accepts inf, nan and the hex form 0x1p3, so these rows rule out passing its
// result straight on.
TEST(ToolNumbers, FiniteFloat) {
    const struct {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {"1.5", 1.5f},
        {"-2.5", -2.5f},
        {"+2.5", 2.5f},
        {".5", 0.5f},
        {"3", 3.0f},
        {"1e3", 1000.0f},
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"1e39", std::nullopt},  // beyond float
        {"-1e39", std::nullopt},
        {"1e-50", std::nullopt},  // below the smallest float
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"nan", std::nullopt},
        {"infinity", std::nullopt},
        {"0x1p3", std::nullopt},
        {"", std::nullopt},
        {"1.5x", std::nullopt},
        {" 1.5", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseFiniteFloat(c.text), c.value);
    }
}

// The text has just enough digits to name one float: "0.1" is enough for 0.1f, while 1.0000001f,
// the next float after 1, needs all eight.
TEST(ToolNumbers, FormatFloatIsShortestRoundTrip) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {1.5f, "1.5"},    {0.1f, "0.1"}, {2.0f, "2"}, {-3.25f, "-3.25"}, {1.0000001f, "1.0000001"},
        {1e20f, "1e+20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatFloat(c.value), c.text);
        EXPECT_EQ(parseFiniteFloat(formatFloat(c.value)), c.value);
    }
    // As JSON prints doubles: the double of the same short text, not the float widened.
    EXPECT_EQ(shortestDouble(0.1f), 0.1);
    // Widening keeps the float's rounding error (about 0.1000000015), which shows that the check
    // above is not true by itself.
    EXPECT_NE(static_cast<double>(0.1f), 0.1);
}

// Lower case without padding, and zero still gets a digit.
TEST(ToolNumbers, FormatHex) {
    EXPECT_EQ(formatHex(0), "0x0");
    EXPECT_EQ(formatHex(16), "0x10");
    EXPECT_EQ(formatHex(UINT64_MAX), "0xffffffffffffffff");
}

}  // namespace
}  // namespace zevcam::tool
