// The options `plugins list` and `find` share: the libraries to load (--load, --load-dir), how
// to load them (--global) and how long an initialiser may take (--timeout), and what is said of
// a loading's outcome whatever the command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/plugins/plugin_loading.h"
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

namespace zevcam::tool {

struct LoadingOptions {
    std::vector<std::string> libraries;
    std::vector<std::string> directories;
    bool global = false;
    int32_t timeoutSeconds = 10;
};

void addLoadingOptions(CLI::App& app, LoadingOptions& options);

// The request the options make: the --load libraries, then each --load-dir folder's *.so files
// in byte order of their names. False, with `error` set, when a folder cannot be read.
bool loadRequest(const LoadingOptions& options, LoadRequest& request, std::string& error);

// The sentences about a loading that are not about the registries: each library that could not be
// loaded or whose initialisers did not return, and the host's failure (errors), and each library
// the two loadings disagree about (results).
std::vector<std::string> loadErrors(const LoadResult& result);
std::string describeDisagreement(const LoadResult& result, const LoadingDisagreement& disagreement);
// [{"path", "camera_added", "global_added"}]: the disagreements for --json.
nlohmann::ordered_json disagreementsJson(const LoadResult& result);

}  // namespace zevcam::tool
