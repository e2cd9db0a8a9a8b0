// Files of the checkout that the tuning tests read, found at run time through ZEVCAM_SOURCE_DIR
// (set by the test's CMake rule), so that no path is compiled in.
#pragma once

#include <cstdlib>
#include <string>

namespace zevcam::test {

// `relative` under the checkout; relative to the working folder when ZEVCAM_SOURCE_DIR is unset.
inline std::string sourcePath(const std::string& relative) {
    const char* root = std::getenv("ZEVCAM_SOURCE_DIR");
    return root == nullptr || *root == '\0' ? relative : std::string(root) + "/" + relative;
}

}  // namespace zevcam::test
