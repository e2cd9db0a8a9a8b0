// A fixture that runs each test under a comma-decimal locale, set as a program does it with
// setlocale(LC_ALL, ...), and puts the "C" locale back afterwards. The locale is the one CTest
// compiled into the build tree (LOCPATH), or an installed one; without any the test is skipped.
#pragma once

#include <clocale>
#include <cstdlib>
#include <locale>
#include <string>

#include <gtest/gtest.h>

namespace zevcam::test {

class CommaLocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                                 "nl_NL.UTF-8", "ru_RU.UTF-8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name) != nullptr &&
                std::string(std::localeconv()->decimal_point) == ",") {
                mName = name;
                break;
            }
            std::setlocale(LC_ALL, "C");
        }
        if (mName.empty()) {
            const char* path = std::getenv("LOCPATH");
            GTEST_SKIP() << "no comma-decimal locale could be set (LOCPATH="
                         << (path != nullptr ? path : "unset")
                         << "); localedef -i de_DE -f UTF-8 makes one";
        }
        // The fault the library guards against, shown in this very process: the C library's
        // own conversion now stops at the full stop.
        ASSERT_EQ(1.0, std::strtod("1.5", nullptr)) << mName;
    }

    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
    }

    // The locale's name as setlocale took it, for std::locale and messages.
    const std::string& localeName() const { return mName; }

private:
    std::string mName;
};

}  // namespace zevcam::test
