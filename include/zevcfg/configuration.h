// The configuration source as libzevcam sees it: the read interface of the maker's configuration
// library. The library only ever calls it through a handle that the caller passes, and imports
// nothing from the configuration library by name.
#pragma once

#include <cstdint>
#include <string>

namespace zevcfg {

struct R;  // read access
template <typename Access>
class Configuration;

template <>
class Configuration<R> {
public:
    // Every read returns the configured value when `key` is present and exactly `defaultValue`
    // when it is absent. Keys are "section.name" texts.
    class IProvider {  // slot order is ABI: do not reorder
    public:
        // Never called by libzevcam; part of the interface for the configuration's other users.
        virtual bool getBool(const std::string& key, bool defaultValue) = 0;
        virtual int32_t getInt32(const std::string& key, int32_t defaultValue) = 0;
        virtual float getFloat32(const std::string& key, float defaultValue) = 0;
        virtual std::string getStr(const std::string& key, const std::string& defaultValue) = 0;
        virtual ~IProvider() = default;
    };
};

}  // namespace zevcfg
