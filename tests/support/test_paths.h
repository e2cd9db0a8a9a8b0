// Where a test finds the build's artefacts and the checkout's data files. The paths come at run
// time, in the environment ctest gives the test (zevcam_test_paths() in tests/CMakeLists.txt),
// never as compile definitions: no object then depends on where the checkout or the build tree
// lies, and a compiler cache shares them between checkouts. Header-only, for test programs that
// must not link libzevcam.so.
#pragma once

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace zevcam::test {

// The value of the environment variable `name` (possibly empty: "not built here"). Unset, as when
// the program is run by hand or lists its tests, it is a path that names the variable and opens
// nothing, so the test that needs it fails saying what is missing. The string lives as long as
// the process, so tables initialised before main() may keep it.
inline const char* testPath(const char* name) {
    static std::mutex mutex;
    static std::map<std::string, std::string> paths;  // a map's nodes do not move
    const std::lock_guard<std::mutex> lock(mutex);
    const auto [entry, added] = paths.try_emplace(name);
    if (added) {
        const char* value = std::getenv(name);
        entry->second = value != nullptr ? std::string(value)
                                         : "/nonexistent/" + std::string(name) +
                                               " (not set: run the test with ctest)";
    }
    return entry->second.c_str();
}

}  // namespace zevcam::test
