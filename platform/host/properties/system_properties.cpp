#include <sys/system_properties.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "host_properties/property_dump.h"

#define ZEVCAM_HOST_EXPORT __attribute__((visibility("default")))

namespace {

struct Store {
    std::mutex mutex;
    std::map<std::string, std::string, std::less<>> values;
};

// What a device's legacy __system_property_get answers for a value too long for its buffer (a
// long ro.* value, set at boot): the value itself only __system_property_read_callback returns.
constexpr char kLongValueAnswer[] = "Must use __system_property_read_callback() to read";
static_assert(sizeof(kLongValueAnswer) - 1 == 50 && sizeof(kLongValueAnswer) <= PROP_VALUE_MAX);

// The property service takes values of any length for read-only properties only.
bool isReadOnlyName(const char* name) {
    return std::strncmp(name, "ro.", 3) == 0;
}

// Never destroyed: properties may be read from other libraries' exit-time destructors.
Store& store() {
    static Store* const instance = new Store;
    return *instance;
}

}  // namespace

extern "C" ZEVCAM_HOST_EXPORT int __system_property_get(const char* name, char* value) {
    if (value == nullptr) return 0;
    value[0] = '\0';
    if (name == nullptr) return 0;
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.values.find(name);
    if (it == s.values.end()) return 0;
    if (it->second.size() >= PROP_VALUE_MAX) {
        std::memcpy(value, kLongValueAnswer, sizeof(kLongValueAnswer));
        return static_cast<int>(sizeof(kLongValueAnswer) - 1);
    }
    std::memcpy(value, it->second.c_str(), it->second.size() + 1);
    return static_cast<int>(it->second.size());
}

extern "C" ZEVCAM_HOST_EXPORT int __system_property_set(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) return -1;
    const size_t length = std::strlen(value);
    if (length >= PROP_VALUE_MAX && !isReadOnlyName(name)) return -1;
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (length == 0) {
        s.values.erase(name);
    } else {
        s.values.insert_or_assign(name, std::string(value, length));
    }
    return 0;
}

namespace zevcam::host {

std::vector<DumpedProperty> storedProperties() {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<DumpedProperty> properties;
    properties.reserve(s.values.size());
    for (const auto& [name, value] : s.values) properties.push_back({name, value, 0});
    return properties;
}

}  // namespace zevcam::host
