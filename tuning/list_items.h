// Splitting of the comma-separated lists that the tuning functions read. Internal to libzevcam.
#pragma once

#include <sstream>
#include <string>

namespace zevcam::tuning {

// Calls `visit(item)` for every item of `list` in order, split exactly as std::getline with ','
// reads it: items are verbatim (nothing trimmed), "a,,b" holds an empty item, a trailing comma
// ends the last item without starting another, and an empty list holds none.
template <typename Visit>
void forEachListItem(const std::string& list, Visit&& visit) {
    std::istringstream stream(list);
    std::string item;
    while (std::getline(stream, item, ',')) visit(item);
}

}  // namespace zevcam::tuning
