// A plug-in as it would be written outside this tree: the umbrella header alone, from the
// installed include path.
#include <cstdio>
#include <memory>

#include <libyuv/planar_functions.h>

#include <zevcam/zevcam.h>

namespace {

struct Provider : zevcam::AlgorithmPlugin<zevcam::Hdr>::IProvider {};

std::shared_ptr<zevcam::AlgorithmPlugin<zevcam::Hdr>::IProvider> makeProvider() {
    return std::make_shared<Provider>();
}

// Registration from a static initialiser, with the templates instantiated in this program.
const bool kRegistered = (zevcam::PluginRegistry<zevcam::Hdr>::addProvider(makeProvider, 2), true);

}  // namespace

int main() {
    if (!kRegistered) return 1;
    auto plugin = zevcam::AlgorithmPlugin<zevcam::Hdr>::getInstance(1);
    if (!plugin->findProvider(2)) return 2;
    if (!isDecimal("-1.5")) return 3;
    uint8_t plane[4] = {1, 2, 3, 4};
    libyuv::SetPlane(plane, 2, 2, 2, 9);  // libyuv through libzevcam.so
    if (plane[3] != 9) return 4;
    std::printf("consumer ok: %s\n", zevcam::getName<zevcam::Hdr>().c_str());
    return 0;
}
