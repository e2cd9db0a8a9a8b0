#include "zevcam/properties.h"

#include <sys/system_properties.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "internal/c_locale.h"

namespace {

static_assert(PROP_VALUE_MAX == 92, "property values are at most 91 characters and a terminator");

// Reads `key` into a zeroed local buffer. Returns false when the property is unset or empty.
bool readValue(const char* key, char (&value)[PROP_VALUE_MAX]) {
    std::memset(value, 0, sizeof(value));
    return __system_property_get(key, value) != 0;
}

// The strto* family parses exactly what the "%d", "%f" and "%lf" conversions accept, but reports
// a number outside the result type's range instead of leaving it undefined. It may set errno,
// which a property read must not change. Values are read in the "C" locale, as on a device,
// whatever locale the process chose.
template <typename Number, typename Parse>
Number parseOr(const char* text, Number fallback, Parse parse) {
    const int savedErrno = errno;
    errno = 0;
    char* end = nullptr;
    const auto parsed = [&] {
        const zevcam::detail::ScopedCLocale cLocale;
        return parse(text, &end);
    }();
    const bool converted = end != text;
    const bool inRange = errno != ERANGE;
    errno = savedErrno;
    if (!converted) return fallback;
    if constexpr (sizeof(parsed) > sizeof(Number)) {
        if (!inRange || parsed < INT32_MIN || parsed > INT32_MAX) return fallback;
    }
    return static_cast<Number>(parsed);
}

}  // namespace

extern "C" int32_t property_get(const char* key, char* value, const char* default_value) {
    const int length = __system_property_get(key, value);
    if (length != 0) return length;
    std::strcpy(value, default_value);
    return 0;
}

extern "C" int32_t property_get_int32(const char* key, int32_t default_value) {
    char value[PROP_VALUE_MAX];
    if (!readValue(key, value)) return default_value;
    // Out of range is the caller's default, as the platform's own integer readers do.
    return parseOr<int32_t>(value, default_value,
                            [](const char* s, char** end) { return std::strtoll(s, end, 10); });
}

extern "C" float property_get_float(const char* key, float default_value) {
    char value[PROP_VALUE_MAX];
    if (!readValue(key, value)) return default_value;
    return parseOr<float>(value, default_value,
                          [](const char* s, char** end) { return std::strtof(s, end); });
}

extern "C" double property_get_double(const char* key, double default_value) {
    char value[PROP_VALUE_MAX];
    if (!readValue(key, value)) return default_value;
    return parseOr<double>(value, default_value,
                           [](const char* s, char** end) { return std::strtod(s, end); });
}
