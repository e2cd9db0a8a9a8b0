// The font files the text tests draw with (Debian's fonts-dejavu-core, fonts-noto-core and
// fonts-droid-fallback, which install-deps.sh installs), and a skip for a machine without them.
#pragma once

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

namespace zevcam::test {

inline const std::string kFonts = "/usr/share/fonts/truetype/";
inline const std::string kDejaVu = kFonts + "dejavu/DejaVuSans.ttf";
inline const std::string kArabic = kFonts + "noto/NotoSansArabic-Regular.ttf";
inline const std::string kDevanagari = kFonts + "noto/NotoSansDevanagari-Regular.ttf";
inline const std::string kCjk = kFonts + "droid/DroidSansFallbackFull.ttf";

inline bool haveFonts() {
    struct stat st {};
    for (const std::string& f : {kDejaVu, kArabic, kDevanagari, kCjk}) {
        if (stat(f.c_str(), &st) != 0) return false;
    }
    return true;
}

}  // namespace zevcam::test

#define REQUIRE_FONTS()                                       \
    if (!zevcam::test::haveFonts())                           \
    GTEST_SKIP() << "fonts-dejavu-core, fonts-noto-core and " \
                    "fonts-droid-fallback are needed (install-deps.sh)"
