// The example's Mfnr provider: more frames to merge in low light.
#include <cstdint>
#include <memory>

#include <zevcam/plugin.h>

#include "example_algorithms.h"

namespace example {
namespace {

constexpr int32_t kLowLightIso = 800;

class LowLightMfnr : public MfnrAlgorithm {
public:
    int32_t frames(int32_t iso) override { return iso >= kLowLightIso ? 6 : 3; }
};

std::shared_ptr<zevcam::AlgorithmPlugin<zevcam::Mfnr>::IProvider> makeMfnr() {
    return std::make_shared<LowLightMfnr>();
}

struct Registration {
    Registration() { zevcam::PluginRegistry<zevcam::Mfnr>::addProvider(&makeMfnr, kMfnrId); }
} gRegistration;

}  // namespace
}  // namespace example
