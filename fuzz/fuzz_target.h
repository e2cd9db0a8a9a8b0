// The entry point every fuzz target defines, as libFuzzer and the corpus replay call it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
