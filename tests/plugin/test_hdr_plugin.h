// What the test Hdr plug-in library exports for the tests that load it with dlopen. The same
// source is built several ways (by other compilers, against the frozen older header), each with
// an id of its own.
#pragma once

#include <memory>

#include <zevcam/plugin.h>

#include "zevcam/detail/export.h"

// The id the plug-in registers its provider under.
#ifdef ZEVCAM_TEST_HDR_PLUGIN_ID
inline constexpr unsigned long long kTestHdrPluginId = ZEVCAM_TEST_HDR_PLUGIN_ID;
#else
inline constexpr unsigned long long kTestHdrPluginId = 0x10;
#endif

using ZevcamTestHdrFactory = std::shared_ptr<zevcam::AlgorithmPlugin<zevcam::Hdr>::IProvider> (*)();

// How many times the plug-in's factory ran.
extern "C" ZEVCAM_EXPORT int zevcamTestHdrPluginFactoryCalls();
// The factory the plug-in registered.
extern "C" ZEVCAM_EXPORT ZevcamTestHdrFactory zevcamTestHdrPluginFactory();
// The Hdr registry object as the plug-in's own references bind it.
extern "C" ZEVCAM_EXPORT const void* zevcamTestHdrPluginRegistry();
