// Plain ASCII text as the tool compares names: pixel formats, sides, extensions, choices.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zevcam::tool {

// `text` with the ASCII letters A-Z in lower case; every other byte as it is.
std::string lowerCase(std::string_view text);

// Whether `a` and `b` are equal but for the case of ASCII letters ("NV21", "nv21").
bool equalAnyCase(std::string_view a, std::string_view b);

// The number of single-character edits that turn `a` into `b`, ASCII letters compared in any case
// (how far a misspelt name is from a known one).
size_t editDistance(std::string_view a, std::string_view b);

}  // namespace zevcam::tool
