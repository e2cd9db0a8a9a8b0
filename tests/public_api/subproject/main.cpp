// Links every namespaced target of the build tree: the library, the system-property stand-in and
// the INI configuration source.
#include <sys/system_properties.h>

#include <cstdio>
#include <memory>
#include <string>

#include <zevcam/zevcam.h>

#include <zevcfg_ini/ini_provider.h>

namespace {

struct Provider : zevcam::AlgorithmPlugin<zevcam::Mfnr>::IProvider {};

std::shared_ptr<zevcam::AlgorithmPlugin<zevcam::Mfnr>::IProvider> makeProvider() {
    return std::make_shared<Provider>();
}

// The comma operator discards the call's result and yields true, so provider 7 is registered while
// this constant is initialised, ahead of the lookup in main.
const bool kRegistered = (zevcam::PluginRegistry<zevcam::Mfnr>::addProvider(makeProvider, 7), true);

}  // namespace

// Each check returns its own code, 1 to 5, so the exit status tells which step failed.
int main() {
    if (!kRegistered) return 1;
    if (!zevcam::AlgorithmPlugin<zevcam::Mfnr>::getInstance(1)->findProvider(7)) return 2;

    if (__system_property_set("vendor.debug.camera.zev.plugin.debug.level", "0") != 0) return 3;
    char value[PROP_VALUE_MAX];
    __system_property_get("vendor.debug.camera.zev.plugin.debug.level", value);
    if (std::string(value) != "0") return 4;

    auto config = zevcfg::ini::loadString("[nr]\nstrength = 5\n");
    // Section and key join with a dot; the default 0 differs from 5, so a missing key fails as
    // well.
    if (!config || config->getInt32("nr.strength", 0) != 5) return 5;

    std::printf("subproject ok: %s\n", zevcam::getName<zevcam::Mfnr>().c_str());
    return 0;
}
