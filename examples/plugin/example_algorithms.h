// The algorithm interfaces of the example: what a camera HAL calls on the providers it gets from
// libzevcam. The framework's IProvider has no algorithm operations of its own; each family's
// interface is agreed between the HAL and the plug-ins that serve it.
#pragma once

#include <cstdint>

#include <zevcam/plugin.h>

namespace example {

// The ids the example plug-in registers under. A request matches an entry that shares a bit
// with it, so one bit each keeps them apart.
inline constexpr unsigned long long kHdrId = 0x4;
inline constexpr unsigned long long kMfnrId = 0x8;

// Every provider the example registers for Hdr implements this.
class HdrAlgorithm : public zevcam::AlgorithmPlugin<zevcam::Hdr>::IProvider {
public:
    // The tone-mapping strength to use at `iso`.
    virtual int32_t strength(int32_t iso) = 0;
};

// Every provider the example registers for Mfnr implements this.
class MfnrAlgorithm : public zevcam::AlgorithmPlugin<zevcam::Mfnr>::IProvider {
public:
    // How many frames to merge at `iso`.
    virtual int32_t frames(int32_t iso) = 0;
};

}  // namespace example
