// The test HAL: loads plug-ins the way a camera HAL does and asks libzevcam.so for their
// providers. It defines none of the framework's data; every call below runs the library's code.
#include "plugin/test_hal.h"

#include <dlfcn.h>

#include <cstdio>

#include <zevcam/plugin.h>

extern "C" void* zevcamTestHalLoad(const char* path, char* error, size_t capacity) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) std::snprintf(error, capacity, "%s", dlerror());
    return handle;
}

extern "C" int zevcamTestHalUnload(void* handle) {
    return dlclose(handle);
}

extern "C" bool zevcamTestHalFindsHdr(unsigned long long id) {
    return zevcam::AlgorithmPlugin<zevcam::Hdr>::getInstance(0)->findProvider(id) != nullptr;
}

extern "C" size_t zevcamTestHalHdrEntries() {
    return zevcam::PluginRegistry<zevcam::Hdr>::ofProvider().size();
}
