// A library that links nothing of ours, for a test that loads it into a second linker namespace.
#include "zevcam/detail/export.h"

extern "C" ZEVCAM_EXPORT int zevcamTestElsewhere();

extern "C" int zevcamTestElsewhere() {
    return 0;
}
