// A camera HAL as the camera process loads it: the host dlopen()s it with RTLD_LOCAL, it links
// libzevcam.so and dlopen()s each plug-in library with RTLD_LOCAL. The host reaches these entry
// points through dlsym() only.
#pragma once

#include <cstddef>

#include "zevcam/detail/export.h"

// dlopen()s the plug-in at `path` with RTLD_NOW | RTLD_LOCAL and keeps the handle. Returns the
// handle, or null with the loader's message in `error` (`capacity` bytes).
extern "C" ZEVCAM_EXPORT void* zevcamTestHalLoad(const char* path, char* error, size_t capacity);
// dlclose()s a handle returned by zevcamTestHalLoad. Returns dlclose()'s result.
extern "C" ZEVCAM_EXPORT int zevcamTestHalUnload(void* handle);
// Whether libzevcam.so's own findProvider, on the Hdr instance for key 0, returns a provider for
// `id`.
extern "C" ZEVCAM_EXPORT bool zevcamTestHalFindsHdr(unsigned long long id);
// The number of entries in the Hdr registry as libzevcam.so's ofProvider returns it.
extern "C" ZEVCAM_EXPORT size_t zevcamTestHalHdrEntries();
