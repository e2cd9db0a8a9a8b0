// A plug-in whose static initialiser registers an Eis provider from one thread it starts and
// joins, then looks it up from a second one, while the loading thread holds the dynamic loader's
// lock. What the lookup found is left in zevcamTestLookupResult for the test to read.
#include <memory>
#include <thread>

#include <zevcam/plugin.h>

// -1 before the lookup, 1 when it found a provider, 0 when it did not.
extern "C" {
__attribute__((visibility("default"))) int zevcamTestLookupResult = -1;
}

namespace {

using zevcam::AlgorithmPlugin;
using zevcam::Eis;
using zevcam::PluginRegistry;

struct LookupProvider : AlgorithmPlugin<Eis>::IProvider {};

std::shared_ptr<AlgorithmPlugin<Eis>::IProvider> makeProvider() {
    return std::make_shared<LookupProvider>();
}

void lookUp() {
    zevcamTestLookupResult = AlgorithmPlugin<Eis>::getInstance(0)->findProvider(0x10) != nullptr;
}

struct RegisterAndLookUp {
    RegisterAndLookUp() {
        std::thread registering([] { PluginRegistry<Eis>::addProvider(&makeProvider, 0x10); });
        registering.join();
        std::thread looking(&lookUp);
        looking.join();
    }
} gRegisterAndLookUp;

}  // namespace
