// Makes a test call libzevcam.so's compiled members of the framework instead of instantiating
// copies of its own, so that what is tested is what the library exports.
#pragma once

#include <zevcam/plugin.h>

#define ZEVCAM_TEST_USE_LIBRARY_MEMBERS(Tag)                   \
    extern template class zevcam::PluginRegistry<zevcam::Tag>; \
    extern template class zevcam::AlgorithmPlugin<zevcam::Tag>;
