// A plug-in library as a vendor would write one: it registers an Hdr provider from its static
// initialiser.
#include "plugin/test_hdr_plugin.h"

#include <memory>

#include <zevcam/plugin.h>

namespace {

using zevcam::AlgorithmPlugin;
using zevcam::Hdr;

struct PluginHdrProvider : AlgorithmPlugin<Hdr>::IProvider {};

int gFactoryCalls = 0;

std::shared_ptr<AlgorithmPlugin<Hdr>::IProvider> makeProvider() {
    ++gFactoryCalls;
    return std::make_shared<PluginHdrProvider>();
}

struct Registration {
    Registration() { zevcam::PluginRegistry<Hdr>::addProvider(&makeProvider, kTestHdrPluginId); }
} gRegistration;

}  // namespace

extern "C" int zevcamTestHdrPluginFactoryCalls() {
    return gFactoryCalls;
}

extern "C" ZevcamTestHdrFactory zevcamTestHdrPluginFactory() {
    return &makeProvider;
}

extern "C" const void* zevcamTestHdrPluginRegistry() {
    return &zevcam::PluginRegistry<Hdr>::sProviderRegistry;
}
