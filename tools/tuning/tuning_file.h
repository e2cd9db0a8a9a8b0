// Tuning files: INI files read as the library's configuration source.
#pragma once

#include <cstddef>
#include <string>

#include <zevcfg_ini/ini_provider.h>

namespace zevcam::tool {

// Far beyond any tuning file; a larger input is refused before it is read.
constexpr size_t kMaxTuningFileBytes = size_t{16} << 20;

// Reads `path` ("-": standard input) as an INI configuration source. An empty handle, with
// `error` set, when it cannot be read, holds more than kMaxTuningFileBytes or does not parse.
zevcfg::ini::ProviderHandle loadTuningFile(const std::string& path, std::string& error);

}  // namespace zevcam::tool
