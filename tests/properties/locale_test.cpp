// Property values are numbers with a full stop for their decimal point, as on a device, whatever
// locale the program set: a comma-decimal locale must neither cut "1.5" to 1 nor make "1,5" read
// as one and a half.
#include <sys/system_properties.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zevcam/properties.h>

#include "support/comma_locale.h"
#include "support/properties_fixture.h"

namespace zevcam::test {
namespace {

constexpr char kKey[] = "vendor.test.zevcam.locale";

class PropertiesLocale : public CommaLocaleTest {
protected:
    void TearDown() override {
        __system_property_set(kKey, "");
        CommaLocaleTest::TearDown();
    }
};

// Catches a float or double read through the process's locale: "1.5" read as 1 there, and the
// hex, exponent, infinity and trailing-text forms of the "C" conversions lost or changed.
TEST_F(PropertiesLocale, FloatAndDoubleReadAsInTheCLocale) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* value;
        double expected;  // exact in float and double alike
    };
    const Case cases[] = {
        {"1.5", 1.5},    {"-0.75", -0.75}, {" 2.25xyz", 2.25}, {"1,5", 1.0},
        {"1e3", 1000.0}, {"0x1.8p1", 3.0}, {"+4.5", 4.5},      {".5", 0.5},
        {"inf", kInf},   {"abc", 0.25},    {",5", 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(0, __system_property_set(kKey, c.value));
        EXPECT_EQ(static_cast<float>(c.expected), property_get_float(kKey, 0.25f));
        EXPECT_EQ(c.expected, property_get_double(kKey, 0.25));
    }
    ASSERT_EQ(0, __system_property_set(kKey, "0.1"));
    EXPECT_EQ(0.1, property_get_double(kKey, 0.0));
    ASSERT_EQ(0, __system_property_set(kKey, "nan"));
    EXPECT_TRUE(std::isnan(property_get_float(kKey, 0.0f)));
    EXPECT_EQ(7, property_get_int32(kKey, 7));
    ASSERT_EQ(0, __system_property_set(kKey, " -12.5"));
    EXPECT_EQ(-12, property_get_int32(kKey, 7));
}

// Catches a reader that switches the caller's thread to the "C" locale and leaves it there: the
// program's own conversions keep their locale.
TEST_F(PropertiesLocale, CallersLocaleIsLeftAsItWas) {
    ASSERT_EQ(0, __system_property_set(kKey, "1.5"));
    EXPECT_EQ(1.5f, property_get_float(kKey, 0.0f));
    EXPECT_EQ(1.5, property_get_double(kKey, 0.0));
    EXPECT_EQ(1.5, std::strtod("1,5", nullptr));
    EXPECT_EQ(localeName(), std::setlocale(LC_ALL, nullptr));
}

// Catches a "C" locale object made without a thread-safe once (a race under TSan), and a switch
// of one thread's locale that shows in another: threads read at once, the first reads of the
// process among them.
TEST_F(PropertiesLocale, ConcurrentFirstReadsAgree) {
    ASSERT_EQ(0, __system_property_set(kKey, "2.5"));
    constexpr int kThreads = 4;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 200; ++i) {
                if (property_get_float(kKey, 0.0f) != 2.5f) ++wrong[t];
                if (property_get_double(kKey, 0.0) != 2.5) ++wrong[t];
                if (std::strtod("0,5", nullptr) != 0.5) ++wrong[t];  // the program's locale
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::vector<int>(kThreads, 0), wrong);
}

}  // namespace
}  // namespace zevcam::test
