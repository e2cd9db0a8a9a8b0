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
// bytes, and returns its length. An unset name yields the empty string and 0.
int __system_property_get(const char* name, char* value);

// Sets `name` to `value`; an empty value makes the property read as unset. Returns 0, or -1 when
// `value` has PROP_VALUE_MAX or more characters or an argument is null.
int __system_property_set(const char* name, const char* value);

#ifdef __cplusplus
}
#endif
