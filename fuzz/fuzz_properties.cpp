// The typed property readers on every value the property store accepts.
#include <sys/system_properties.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <zevcam/properties.h>

// Stores the input under one key and reads it back through each typed reader; a refused value ends
// the case.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr char kKey[] = "vendor.fuzz.value";
    std::string value(reinterpret_cast<const char*>(data), size);
    // Without a NUL, find returns npos and substr keeps the whole input.
    value = value.substr(0, value.find('\0'));
    if (__system_property_set(kKey, value.c_str()) != 0) return 0;
    property_get_int32(kKey, 1);
    property_get_float(kKey, 1.0f);
    property_get_double(kKey, 1.0);
    char buffer[PROP_VALUE_MAX];
    property_get(kKey, buffer, "");
    return 0;
}
