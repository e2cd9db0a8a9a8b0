// A map-backed configuration source for the tuning tests: values set per key and type, absent
// keys answered with the default, and every read recorded so that tests can show which keys
// were read, in what order and with which default.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <zevcfg/configuration.h>

namespace zevcam::test {

class TuningMapProvider : public zevcfg::Configuration<zevcfg::R>::IProvider {
public:
    struct Read {
        std::string operation;  // "getInt32", "getFloat32", "getStr" or "getBool"
        std::string key;
        std::string defaultValue;  // the default passed, as text

        bool operator==(const Read&) const = default;
    };

    TuningMapProvider& setInt32(const std::string& key, int32_t value) {
        mInt32[key] = value;
        return *this;
    }
    TuningMapProvider& setFloat32(const std::string& key, float value) {
        mFloat32[key] = value;
        return *this;
    }
    TuningMapProvider& setStr(const std::string& key, const std::string& value) {
        mStr[key] = value;
        return *this;
    }

    bool getBool(const std::string& key, bool defaultValue) override {
        record("getBool", key, defaultValue ? "true" : "false");
        return defaultValue;
    }
    int32_t getInt32(const std::string& key, int32_t defaultValue) override {
        record("getInt32", key, std::to_string(defaultValue));
        return lookup(mInt32, key, defaultValue);
    }
    float getFloat32(const std::string& key, float defaultValue) override {
        record("getFloat32", key, std::to_string(defaultValue));
        return lookup(mFloat32, key, defaultValue);
    }
    std::string getStr(const std::string& key, const std::string& defaultValue) override {
        record("getStr", key, defaultValue);
        return lookup(mStr, key, defaultValue);
    }

    std::vector<Read> reads() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mReads;
    }

private:
    template <typename T>
    static T lookup(const std::map<std::string, T>& values, const std::string& key,
                    const T& defaultValue) {
        const auto it = values.find(key);
        return it == values.end() ? defaultValue : it->second;
    }

    void record(const char* operation, const std::string& key, std::string defaultValue) {
        std::lock_guard<std::mutex> lock(mMutex);
        mReads.push_back({operation, key, std::move(defaultValue)});
    }

    std::map<std::string, int32_t> mInt32;
    std::map<std::string, float> mFloat32;
    std::map<std::string, std::string> mStr;
    mutable std::mutex mMutex;
    std::vector<Read> mReads;
};

inline std::ostream& operator<<(std::ostream& os, const TuningMapProvider::Read& read) {
    return os << read.operation << "(\"" << read.key << "\", " << read.defaultValue << ")";
}

}  // namespace zevcam::test
