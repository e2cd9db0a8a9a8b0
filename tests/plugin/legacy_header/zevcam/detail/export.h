// Symbol visibility of the public interface. The library is built with hidden visibility; what
// plug-ins bind to is marked here. Plug-in libraries that instantiate the framework templates get
// the same default visibility for their copies, so the dynamic linker can merge them with ours.
#pragma once

#define ZEVCAM_EXPORT __attribute__((visibility("default")))
#define ZEVCAM_HIDDEN __attribute__((visibility("hidden")))
