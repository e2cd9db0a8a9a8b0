// A plug-in whose static initialisers register from threads they start and join, while the
// loading thread holds the dynamic loader's lock: one Hdr provider from one thread, then two
// initialisers that each register in three more families from three threads at once.
#include <memory>
#include <thread>

#include <zevcam/plugin.h>

namespace {

using zevcam::AlgorithmPlugin;
using zevcam::PluginRegistry;

template <typename T>
struct ThreadProvider : AlgorithmPlugin<T>::IProvider {};

template <typename T>
std::shared_ptr<typename AlgorithmPlugin<T>::IProvider> makeProvider() {
    return std::make_shared<ThreadProvider<T>>();
}

template <typename T>
void registerNow() {
    PluginRegistry<T>::addProvider(&makeProvider<T>, 0x10);
}

// Each family from its own thread: registrations must not overlap within a family.
template <typename... Families>
void registerFromThreads() {
    std::thread workers[] = {std::thread(&registerNow<Families>)...};
    for (std::thread& worker : workers) worker.join();
}

struct RegisterHdr {
    RegisterHdr() {
        std::thread worker(&registerNow<zevcam::Hdr>);
        worker.join();
    }
} gRegisterHdr;

struct RegisterFirstThree {
    RegisterFirstThree() { registerFromThreads<zevcam::Fb, zevcam::Portrait, zevcam::Ldc>(); }
} gRegisterFirstThree;

struct RegisterNextThree {
    RegisterNextThree() { registerFromThreads<zevcam::Filter, zevcam::Mfnr, zevcam::Sn>(); }
} gRegisterNextThree;

}  // namespace
