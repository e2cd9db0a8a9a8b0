// What the test Hdr plug-in library exports for the tests that load it with dlopen.
#pragma once

#include <memory>

#include <zevcam/plugin.h>

#include "zevcam/detail/export.h"

// The id the plug-in registers its provider under.
inline constexpr unsigned long long kTestHdrPluginId = 0x10;

using ZevcamTestHdrFactory = std::shared_ptr<zevcam::AlgorithmPlugin<zevcam::Hdr>::IProvider> (*)();

// How many times the plug-in's factory ran.
extern "C" ZEVCAM_EXPORT int zevcamTestHdrPluginFactoryCalls();
// The factory the plug-in registered.
extern "C" ZEVCAM_EXPORT ZevcamTestHdrFactory zevcamTestHdrPluginFactory();
