// Tuning files: INI files read as the library's configuration source.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <zevcfg_ini/ini_provider.h>

namespace zevcam::tool {

// Far beyond any tuning file; a larger input is refused before it is read.
constexpr size_t kMaxTuningFileBytes = size_t{16} << 20;

// Reads `path` ("-": standard input) as an INI configuration source. An empty handle, with
// `error` set, when it cannot be read, holds more than kMaxTuningFileBytes or does not parse as
// zevcfg::ini::loadString parses it (the first faulty line, and how many more there are).
zevcfg::ini::ProviderHandle loadTuningFile(const std::string& path, std::string& error);

// As loadTuningFile, but a file that does not parse is read as far as it can be, and every
// line the INI source refuses is in `problems` (zevcfg::ini::loadStringTolerant). An empty
// handle, with `error` set, only when the file cannot be read or is too large.
zevcfg::ini::ProviderHandle loadTuningFileTolerant(const std::string& path, std::string& error,
                                                   std::vector<zevcfg::ini::LoadProblem>& problems);

}  // namespace zevcam::tool
