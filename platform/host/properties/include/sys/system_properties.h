// Host stand-in for the device's system-property calls, with the same names and contracts, so
// that code written for the device builds and runs unchanged on a Linux host. Values live in an
// in-process store; nothing is persisted and no property service is involved.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Longest value, terminator included.
#define PROP_VALUE_MAX 92

// Copies the value of `name` with its terminator into `value`, which must hold PROP_VALUE_MAX
// bytes, and returns its length. An unset name yields the empty string and 0. A value of
// PROP_VALUE_MAX or more characters (a long ro.* value) yields what a device's legacy read
// gives: "Must use __system_property_read_callback() to read" and 50.
int __system_property_get(const char* name, char* value);

// Sets `name` to `value`; an empty value makes the property read as unset. Returns 0, or -1 when
// an argument is null or `value` has PROP_VALUE_MAX or more characters and `name` does not begin
// with "ro." (as on a device, only read-only properties hold longer values).
int __system_property_set(const char* name, const char* value);

#ifdef __cplusplus
}
#endif
