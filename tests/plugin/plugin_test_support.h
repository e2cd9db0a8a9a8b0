// Shared pieces of the plug-in framework tests: the twelve families as a list, the two switches,
// a fixture that captures the framework's log lines, and labelled test providers.
#pragma once

#include <sys/system_properties.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zevcam/plugin.h>

#include "support/log_capture.h"

namespace zevcam::test {

inline constexpr char kMultiInstanceProperty[] = "vendor.debug.camera.zev.plugin.enable.multiinst";
inline constexpr char kDebugLevelProperty[] = "vendor.debug.camera.zev.plugin.debug.level";
inline constexpr char kPluginTag[] = "Zevcam/Algo_Plugin";

// The twelve families in family order, for typed tests and for visiting each one in turn.
using AllFamilies =
    ::testing::Types<Fb, Portrait, Ldc, Filter, Mfnr, Hdr, Sn, Eis, Panorama, Classify, Dd, Sat>;

template <typename... Families>
struct FamilyList {
    template <typename Visit>
    static void forEach(Visit&& visit) {
        (visit.template operator()<Families>(), ...);
    }
};
using Families =
    FamilyList<Fb, Portrait, Ldc, Filter, Mfnr, Hdr, Sn, Eis, Panorama, Classify, Dd, Sat>;

// The name each family must carry, written out independently of the library.
template <typename T>
const char* spelledName();
#define ZEVCAM_TEST_SPELLING(Tag)           \
    template <>                             \
    inline const char* spelledName<Tag>() { \
        return #Tag;                        \
    }
ZEVCAM_TEST_SPELLING(Fb)
ZEVCAM_TEST_SPELLING(Portrait)
ZEVCAM_TEST_SPELLING(Ldc)
ZEVCAM_TEST_SPELLING(Filter)
ZEVCAM_TEST_SPELLING(Mfnr)
ZEVCAM_TEST_SPELLING(Hdr)
ZEVCAM_TEST_SPELLING(Sn)
ZEVCAM_TEST_SPELLING(Eis)
ZEVCAM_TEST_SPELLING(Panorama)
ZEVCAM_TEST_SPELLING(Classify)
ZEVCAM_TEST_SPELLING(Dd)
ZEVCAM_TEST_SPELLING(Sat)
#undef ZEVCAM_TEST_SPELLING

// printf into a std::string, with the C library's own rendering of %p (as liblog uses).
__attribute__((format(printf, 1, 2))) inline std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char buffer[512];
    std::vsnprintf(buffer, sizeof(buffer), fmt, args);
    va_end(args);
    return buffer;
}

inline LogLine debugLine(std::string text) {
    return {ANDROID_LOG_DEBUG, kPluginTag, std::move(text)};
}
inline LogLine infoLine(std::string text) {
    return {ANDROID_LOG_INFO, kPluginTag, std::move(text)};
}
inline LogLine errorLine(std::string text) {
    return {ANDROID_LOG_ERROR, kPluginTag, std::move(text)};
}

// A provider that says which factory made it.
template <typename T>
struct LabelledProvider : AlgorithmPlugin<T>::IProvider {
    explicit LabelledProvider(char providerLabel) : label(providerLabel) {}
    char label;
};

template <typename T, char Label>
std::shared_ptr<typename AlgorithmPlugin<T>::IProvider> makeLabelled() {
    return std::make_shared<LabelledProvider<T>>(Label);
}

// The label of `provider`, '-' for an empty reference.
template <typename T>
char labelOf(const std::shared_ptr<typename AlgorithmPlugin<T>::IProvider>& provider) {
    if (provider == nullptr) return '-';
    auto* labelled = dynamic_cast<LabelledProvider<T>*>(provider.get());
    return labelled != nullptr ? labelled->label : '?';
}

// Both switches unset before and after each test, and the framework's lines captured.
class PluginTest : public ::testing::Test {
protected:
    PluginTest() { resetSwitches(); }
    ~PluginTest() override { resetSwitches(); }

    static void setSwitch(const char* name, const char* value) {
        ASSERT_EQ(0, __system_property_set(name, value == nullptr ? "" : value)) << name;
    }
    std::vector<LogLine> pluginLines() const { return mLog.lines(kPluginTag); }
    std::vector<LogLine> allLines() const { return mLog.lines(); }
    void clearLog() { mLog.clear(); }

private:
    static void resetSwitches() {
        __system_property_set(kMultiInstanceProperty, "");
        __system_property_set(kDebugLevelProperty, "");
    }
    LogCapture mLog;
};

}  // namespace zevcam::test
