// Numbers read as the device reads them. Android's C library knows only the "C" locale, so a
// number in a property value or a tuning string has a full stop for its decimal point there. On
// a host, a program that called setlocale(LC_ALL, "") under a comma-decimal locale would make
// the C library's conversions read "1.5" as 1 instead. Internal to libzevcam and its host
// stand-ins; every library that includes it gets a hidden copy of its own.
#pragma once

#include <locale.h>

#include "zevcam/detail/export.h"

namespace zevcam::detail {

// The "C" locale as an object, made once per process under the thread-safe initialisation of a
// local static and never freed (readers may run in other libraries' exit-time destructors).
// glibc hands out its static "C" locale here without allocating.
ZEVCAM_HIDDEN inline locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches the calling thread to the "C" locale for the lifetime of the object, then puts back
// whatever the thread used before (its own locale or the process's). Only this thread is
// affected, and the conversions inside the scope stay the very functions (sscanf's "%f" and
// "%n", strtof, printf's "%.4f") whose syntax the callers rely on. Should the locale object be
// unavailable, nothing is switched.
class ZEVCAM_HIDDEN ScopedCLocale {
public:
    ScopedCLocale() : mPrevious(cLocale() != nullptr ? uselocale(cLocale()) : nullptr) {}
    ~ScopedCLocale() {
        if (mPrevious != nullptr) uselocale(mPrevious);
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    const locale_t mPrevious;
};

}  // namespace zevcam::detail
