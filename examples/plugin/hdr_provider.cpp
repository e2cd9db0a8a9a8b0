// The example's Hdr provider: its strength comes from the ISO steps of a tuning file, read with
// libzevcam's tuning functions through an INI configuration source.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <zevcam/plugin.h>
#include <zevcam/properties.h>
#include <zevcam/tuning.h>

#include "example_algorithms.h"
#include <zevcfg_ini/ini_provider.h>

namespace example {
namespace {

constexpr char kTag[] = "ExampleHdr";
// The tuning file: this property when it is set (as a device's tuning engineer would point at a
// file of their own), else the example's sample file, which its build puts beside this library.
constexpr char kTuningProperty[] = "vendor.camera.example.hdr.tuning";
constexpr char kSampleTuningFile[] = "example_tuning.ini";
constexpr size_t kPropertyValueMax = 92;  // PROP_VALUE_MAX of <sys/system_properties.h>
constexpr int32_t kDefaultStrength = 1;

// The sample file beside this library, wherever it was loaded from.
std::string sampleTuningFile() {
    Dl_info info{};
    std::string path;
    if (dladdr(kSampleTuningFile, &info) != 0 && info.dli_fname != nullptr) {
        path = info.dli_fname;
    }
    return path.substr(0, path.rfind('/') + 1) + kSampleTuningFile;
}

class TunedHdr : public HdrAlgorithm {
public:
    TunedHdr() {
        char value[kPropertyValueMax];
        const std::string path =
            property_get(kTuningProperty, value, "") > 0 ? value : sampleTuningFile();
        // Empty when the file cannot be read (an ERROR line says why): the defaults then hold.
        mTuning = zevcfg::ini::loadFile(path);
        const std::string steps = mTuning != nullptr ? mTuning->getStr("hdr.steps", "") : "";
        parseISOArray(kTag, mTuning, steps, mSteps);
    }

    int32_t strength(int32_t iso) override {
        // The step of the largest threshold not above `iso`; none below the first step.
        const int32_t step = decision(kTag, mSteps, true, iso);
        return decidedInt32(kTag, mTuning, mSteps, step, "hdr", "strength", kDefaultStrength);
    }

private:
    zevcfg::ini::ProviderHandle mTuning;
    StepTable mSteps;
};

std::shared_ptr<zevcam::AlgorithmPlugin<zevcam::Hdr>::IProvider> makeHdr() {
    return std::make_shared<TunedHdr>();
}

// Registers when the camera process loads this library.
struct Registration {
    Registration() { zevcam::PluginRegistry<zevcam::Hdr>::addProvider(&makeHdr, kHdrId); }
} gRegistration;

}  // namespace
}  // namespace example
