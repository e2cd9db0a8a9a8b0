// A camera HAL in miniature: it links libzevcam, loads plug-in libraries the way a camera HAL
// does (dlopen with RTLD_LOCAL) and asks the framework for the providers it needs.
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <memory>

#include <zevcam/plugin.h>

#include "example_algorithms.h"

// Loads the plug-in at `path`, then prints the Hdr strength and the Mfnr frame count for each
// of the `count` ISO values. Returns 0 when both providers were found, 1 when one is missing, 2
// when the plug-in cannot be loaded.
extern "C" __attribute__((visibility("default"))) int exampleHalRun(const char* path,
                                                                    const int* isos, size_t count) {
    if (dlopen(path, RTLD_NOW | RTLD_LOCAL) == nullptr) {
        std::fprintf(stderr, "example_hal: %s\n", dlerror());
        return 2;
    }
    // The HAL's contract with its plug-ins: what they register under these ids implements the
    // family's example interface.
    auto hdrProvider =
        zevcam::AlgorithmPlugin<zevcam::Hdr>::getInstance(0)->findProvider(example::kHdrId);
    auto mfnrProvider =
        zevcam::AlgorithmPlugin<zevcam::Mfnr>::getInstance(0)->findProvider(example::kMfnrId);
    auto* hdr = static_cast<example::HdrAlgorithm*>(hdrProvider.get());
    auto* mfnr = static_cast<example::MfnrAlgorithm*>(mfnrProvider.get());
    for (size_t i = 0; i < count; ++i) {
        std::printf("ISO %d:", isos[i]);
        if (hdr != nullptr) std::printf(" Hdr strength %d", hdr->strength(isos[i]));
        if (mfnr != nullptr) std::printf(" Mfnr frames %d", mfnr->frames(isos[i]));
        std::printf("\n");
    }
    if (hdr == nullptr) std::printf("no Hdr provider for id %llu\n", example::kHdrId);
    if (mfnr == nullptr) std::printf("no Mfnr provider for id %llu\n", example::kMfnrId);
    return hdr != nullptr && mfnr != nullptr ? 0 : 1;
}
