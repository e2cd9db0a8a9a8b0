// Linked into the colour-mark and keyed-copy suites so that each can run again on the kernels of
// a narrower CPU: LIBYUV_DISABLE_AVX512BW, LIBYUV_DISABLE_AVX2, LIBYUV_DISABLE_SSE2,
// LIBYUV_DISABLE_NEON or LIBYUV_DISABLE_ASM set to a value other than 0 masks those flags off
// with libyuv's MaskCpuFlags before any test runs, as libyuv's own test programs honour them.
// (The libyuv the library links reads no environment itself.)

#include <cstdlib>
#include <cstring>

#include <libyuv/cpu_id.h>

#include <gtest/gtest.h>

namespace zevcam::test {
namespace {

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

class CpuFlagsFromEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        int mask = -1;
        if (set("LIBYUV_DISABLE_AVX512BW")) mask &= ~libyuv::kCpuHasAVX512BW;
        if (set("LIBYUV_DISABLE_AVX2")) mask &= ~libyuv::kCpuHasAVX2;
        if (set("LIBYUV_DISABLE_SSE2")) mask &= ~(libyuv::kCpuHasSSE2 | libyuv::kCpuHasAVX2);
        if (set("LIBYUV_DISABLE_NEON")) mask &= ~libyuv::kCpuHasNEON;
        if (set("LIBYUV_DISABLE_ASM")) mask = libyuv::kCpuInitialized;
        libyuv::MaskCpuFlags(mask);
    }
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CpuFlagsFromEnvironment);

}  // namespace
}  // namespace zevcam::test
