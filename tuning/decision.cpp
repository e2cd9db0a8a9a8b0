// Choice of a step for a current value, and parameter reads that the chosen step's section
// overrides.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include <zevcam/tuning.h>

#include "internal/tuning/list_scanners.h"

namespace {

using Provider = zevcfg::Configuration<zevcfg::R>::IProvider;

using zevcam::tuning::kKeyBufferSize;

// Writes `first`.`second` into `key` as "%s.%s" would compose it (the lengths are the strlen of
// each part) and returns true, or returns false when the key would be longer than 63
// characters. Written straight into the text object rather than through snprintf and a copy:
// decided reads sit on per-frame paths.
bool composeKey(std::string& key, const char* first, size_t firstLength, const char* second,
                size_t secondLength) {
    if (!zevcam::tuning::keyFits(firstLength, secondLength)) return false;
    const size_t length = firstLength + 1 + secondLength;
    key.assign(length, '.');
    std::memcpy(key.data(), first, firstLength);
    std::memcpy(key.data() + firstLength + 1, second, secondLength);
    return true;
}

// The six steps shared by the three decided reads; `read(key, default)` is the typed provider
// call. The base read comes first and its result is the default of the step read.
template <typename T, typename Read>
T decidedRead(Provider& provider, const StepTable& table, int32_t step, const char* section,
              const char* name, const T& defaultValue, Read read) {
    const auto entry = table.find(step);
    // The step's section name goes in as "%s" takes it: up to its first NUL.
    const char* stepSection = entry == table.end() ? nullptr : entry->second.c_str();
    const size_t nameLength = std::strlen(name);
    const size_t sectionLength = std::strlen(section);
    const size_t stepSectionLength = stepSection != nullptr ? std::strlen(stepSection) : 0;

    // One text object serves both keys, sized once for the longer of them.
    std::string key;
    const size_t longest = std::max(sectionLength, stepSectionLength) + 1 + nameLength;
    if (longest < kKeyBufferSize && longest > key.capacity()) key.reserve(longest);

    T base = composeKey(key, section, sectionLength, name, nameLength)
                 ? read(provider, key, defaultValue)
                 : T(defaultValue);
    if (stepSection == nullptr) return base;
    if (!composeKey(key, stepSection, stepSectionLength, name, nameLength)) return base;
    return read(provider, key, base);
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
