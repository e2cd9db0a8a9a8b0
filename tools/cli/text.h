// Plain ASCII text as the tool compares names: pixel formats, sides, extensions, choices.
#pragma once

#include <string>
#include <string_view>

namespace zevcam::tool {

// `text` with the ASCII letters A-Z in lower case; every other byte as it is.
std::string lowerCase(std::string_view text);

// Whether `a` and `b` are equal but for the case of ASCII letters ("NV21", "nv21").
bool equalAnyCase(std::string_view a, std::string_view b);

}  // namespace zevcam::tool
