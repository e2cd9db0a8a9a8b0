#include <sys/system_properties.h>

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <zevcam/properties.h>

#include "support/properties_fixture.h"

namespace zevcam::test {
namespace {

constexpr char kKey[] = "vendor.test.zevcam.prop";

class PropertiesTest : public PropertyResetTest {
protected:
    PropertiesTest() : PropertyResetTest({kKey}) {}
};

// A set value is returned with its length and the default is not copied over it; an unset one
// yields the default in the buffer and 0, which tells the caller the default was used.
TEST_F(PropertiesTest, PropertyGetReturnsValueOrCopiesDefault) {
    char value[PROP_VALUE_MAX];
    std::memset(value, 'x', sizeof(value));
    EXPECT_EQ(0, property_get(kKey, value, "fallback"));
    EXPECT_STREQ("fallback", value);

    set(kKey, "1");
    std::memset(value, 'x', sizeof(value));
    EXPECT_EQ(1, property_get(kKey, value, "fallback"));
    EXPECT_STREQ("1", value);
}

// The "%d" reading: blanks skipped, trailing text ignored, no hex, and the default wherever no
// number can be read -- or where the number does not fit 32 bits (a defined choice of ours).
TEST_F(PropertiesTest, Int32ReadsLikeScanfAndFallsBackToDefault) {
    struct Case {
        const char* value;  // nullptr: property unset
        int32_t expected;
    };
    const Case cases[] = {
        {nullptr, 1},
        {"", 1},
        {"abc", 1},
        {"0", 0},
        {"-3", -3},
        {" 42", 42},
        {"12abc", 12},
        {"1.9", 1},
        {"0x10", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", 1},
        {"-2147483649", 1},
        {"99999999999999999999999", 1},
        {"+7", 7},
        {"-", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        set(kKey, c.value ? c.value : "");
        EXPECT_EQ(c.expected, property_get_int32(kKey, 1));
    }
}

TEST_F(PropertiesTest, FloatAndDoubleReadNumbersOrReturnDefaultExactly) {
    struct Case {
        const char* value;
        float expected;
    };
    const Case cases[] = {
        {nullptr, 0.25f}, {"abc", 0.25f},    {"1.5", 1.5f},
        {"2", 2.0f},      {"-0.75", -0.75f}, {" 3.5xyz", 3.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        set(kKey, c.value ? c.value : "");
        EXPECT_EQ(c.expected, property_get_float(kKey, 0.25f));
        EXPECT_EQ(static_cast<double>(c.expected), property_get_double(kKey, 0.25));
    }
    // Double precision all the way: not a float's approximation of one tenth.
    set(kKey, "0.1");
    EXPECT_EQ(0.1, property_get_double(kKey, 0.0));
    EXPECT_NE(static_cast<double>(0.1f), property_get_double(kKey, 0.0));
}

// The longest value the platform allows (91 characters) is read in full by every reader, and a
// longer one is refused by the store.
TEST_F(PropertiesTest, LongestValueIsReadInFull) {
    const std::string digits = "1" + std::string(90, '0');  // 91 characters, no sign
    ASSERT_EQ(91u, digits.size());
    set(kKey, digits);
    char value[PROP_VALUE_MAX];
    EXPECT_EQ(91, property_get(kKey, value, ""));
    EXPECT_EQ(digits, value);
    EXPECT_EQ(7, property_get_int32(kKey, 7));             // out of range: the default
    EXPECT_EQ(HUGE_VALF, property_get_float(kKey, 0.0f));  // overflows float: +inf, never garbage
    EXPECT_EQ(1e90, property_get_double(kKey, 0.0));

    const std::string zeros = std::string(90, '0') + "5";
    set(kKey, zeros);
    EXPECT_EQ(5, property_get_int32(kKey, 7));
    EXPECT_EQ(5.0f, property_get_float(kKey, 0.0f));

    EXPECT_EQ(-1, __system_property_set(kKey, std::string(92, '1').c_str()));
}

// Property reads never change errno: the plug-in framework reads switches in the middle of a
// caller's own error handling.
TEST_F(PropertiesTest, ReadersPreserveErrno) {
    set(kKey, "99999999999999999999999");
    errno = EINTR;
    property_get_int32(kKey, 0);
    property_get_float(kKey, 0);
    property_get_double(kKey, 0);
    EXPECT_EQ(EINTR, errno);
}

}  // namespace
}  // namespace zevcam::test
