// Makes a test call libzevcam.so's compiled members of the framework instead of instantiating
// copies of its own, so that what is tested is what the library exports.
#pragma once

#include <zevcam/plugin.h>

#define ZEVCAM_TEST_USE_LIBRARY_MEMBERS(Tag)                   \
    extern template class zevcam::PluginRegistry<zevcam::Tag>; \
    extern template class zevcam::AlgorithmPlugin<zevcam::Tag>;

// All twelve families.
#define ZEVCAM_TEST_USE_ALL_LIBRARY_MEMBERS() \
    ZEVCAM_TEST_USE_LIBRARY_MEMBERS(Fb)       \
    ZEVCAM_TEST_USE_LIBRARY_MEMBERS(Portrait) \
    ZEVCAM_TEST_USE_LIBRARY_MEMBERS(Ldc)      \
    ZEVCAM_TEST_USE_LIBRARY_MEMBERS(Filter)   \
    ZEVCAM_TEST_USE_LIBRARY_MEMBERS(Mfnr)     \
    ZEVCAM_TEST_USE_LIBRARY_MEMBERS(Hdr)      \
    ZEVCAM_TEST_USE_LIBRARY_MEMBERS(Sn)       \
    ZEVCAM_TEST_USE_LIBRARY_MEMBERS(Eis)      \
    ZEVCAM_TEST_USE_LIBRARY_MEMBERS(Panorama) \
    ZEVCAM_TEST_USE_LIBRARY_MEMBERS(Classify) \
    ZEVCAM_TEST_USE_LIBRARY_MEMBERS(Dd)       \
    ZEVCAM_TEST_USE_LIBRARY_MEMBERS(Sat)
