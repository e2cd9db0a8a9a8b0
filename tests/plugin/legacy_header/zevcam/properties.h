// Typed reads of Android system properties, exported under plain C names so that plug-ins bind
// them by name. Nothing is cached: every call asks the property service again.
#pragma once

#include <cstdint>

#include "zevcam/detail/export.h"

extern "C" {

// Copies the value of property `key` into `value` and returns its length. When the property is
// unset or empty, copies `default_value` (which must not be null) into `value` and returns 0.
// `value` must hold at least 92 bytes and at least strlen(`default_value`) + 1.
ZEVCAM_EXPORT int32_t property_get(const char* key, char* value, const char* default_value);

// Returns the value of `key` read as a signed decimal integer ("%d": leading blanks skipped,
// trailing text ignored), or `default_value` when the property is unset, empty, holds no number
// or holds a number outside the 32-bit range.
ZEVCAM_EXPORT int32_t property_get_int32(const char* key, int32_t default_value);

// Returns the value of `key` read as a float ("%f"), or exactly `default_value` when the
// property is unset, empty or holds no number.
ZEVCAM_EXPORT float property_get_float(const char* key, float default_value);

// As property_get_float, at double precision ("%lf").
ZEVCAM_EXPORT double property_get_double(const char* key, double default_value);

}  // extern "C"
