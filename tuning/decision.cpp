// Choice of a step for a current value, and parameter reads that the chosen step's section
// overrides.
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include <zevcam/tuning.h>

namespace {

using Provider = zevcfg::Configuration<zevcfg::R>::IProvider;

// Keys are "section.name" in a 64-byte buffer, terminator included. A key that would not fit is
// never cut short: its prefix names a different parameter, so it counts as absent instead.
constexpr size_t kKeyBufferSize = 64;

// The key as "%s.%s" would compose it, or nothing when it would be longer than 63 characters.
// Written out rather than through snprintf: decided reads sit on per-frame paths.
std::optional<std::string> composeKey(const char* first, const char* second) {
    const size_t firstLength = std::strlen(first);
    const size_t secondLength = std::strlen(second);
    if (firstLength + 1 + secondLength >= kKeyBufferSize) return std::nullopt;
    char buffer[kKeyBufferSize];
    std::memcpy(buffer, first, firstLength);
    buffer[firstLength] = '.';
    std::memcpy(buffer + firstLength + 1, second, secondLength);
    return std::string(buffer, firstLength + 1 + secondLength);
}

// The six steps shared by the three decided reads; `read(key, default)` is the typed provider
// call. The base read comes first and its result is the default of the step read.
template <typename T, typename Read>
T decidedRead(Provider& provider, const StepTable& table, int32_t step, const char* section,
              const char* name, const T& defaultValue, Read read) {
    const std::optional<std::string> baseKey = composeKey(section, name);
    T base = baseKey ? read(provider, *baseKey, defaultValue) : T(defaultValue);
    const auto entry = table.find(step);
    if (entry == table.end()) return base;
    const std::optional<std::string> stepKey = composeKey(entry->second.c_str(), name);
    if (!stepKey) return base;
    return read(provider, *stepKey, base);
}

}  // namespace

int32_t decision(const char* /*tag*/, StepTable& table, bool flag, int32_t value) {
    if (flag) {
        // Largest key not above the value: the first one at or below it, walking downwards.
        auto above = table.upper_bound(value);
        return above == table.begin() ? 0 : std::prev(above)->first;
    }
    // Smallest key not below the value.
    auto atOrAbove = table.lower_bound(value);
    return atOrAbove == table.end() ? 0 : atOrAbove->first;
}

int32_t decidedInt32(const char* /*tag*/, std::shared_ptr<Provider> provider, StepTable& table,
                     int32_t step, const char* section, const char* name, int32_t defaultValue) {
    if (!provider) return defaultValue;
    return decidedRead<int32_t>(*provider, table, step, section, name, defaultValue,
                                [](Provider& p, const std::string& key, int32_t fallback) {
                                    return p.getInt32(key, fallback);
                                });
}

float decidedFloat32(const char* /*tag*/, std::shared_ptr<Provider> provider, StepTable& table,
                     int32_t step, const char* section, const char* name, float defaultValue) {
    if (!provider) return defaultValue;
    return decidedRead<float>(*provider, table, step, section, name, defaultValue,
                              [](Provider& p, const std::string& key, float fallback) {
                                  return p.getFloat32(key, fallback);
                              });
}

std::string decidedStr(const char* /*tag*/, std::shared_ptr<Provider> provider, StepTable& table,
                       int32_t step, const char* section, const char* name,
                       const std::string& defaultValue) {
    if (!provider) return defaultValue;
    return decidedRead<std::string>(
        *provider, table, step, section, name, defaultValue,
        [](Provider& p, const std::string& key, const std::string& fallback) {
            return p.getStr(key, fallback);
        });
}
