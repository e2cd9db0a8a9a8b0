// The one logging helper of this library and of the framework templates that plug-ins
// instantiate. Hidden and inline: every library gets its own copy and none exports it.
#pragma once

#include <cerrno>
#include <cstdarg>

#include <android/log.h>

#include "zevcam/detail/export.h"

namespace zevcam::detail {

// Writes one line to the Android log. Adds nothing before liblog's own priority filter, and
// leaves errno as the caller had it.
ZEVCAM_HIDDEN __attribute__((format(printf, 3, 4))) inline void log(int priority, const char* tag,
                                                                    const char* format, ...) {
    const int savedErrno = errno;
    va_list args;
    va_start(args, format);
    __android_log_vprint(priority, tag, format, args);
    va_end(args);
    errno = savedErrno;
}

}  // namespace zevcam::detail
