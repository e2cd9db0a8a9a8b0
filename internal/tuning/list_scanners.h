// How the tuning functions read their texts: the splitting of comma-separated lists, the items
// of level and exposure-time-multiple lists, and the length limit of a composed key. Internal to
// libzevcam; the host tool links the same objects (zevcam_tuning_internal), so that its checks
// judge a list item exactly as the library reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "zevcam/detail/export.h"

namespace zevcam::tuning {

// The decided reads compose "section.name" with "%s.%s" into a 64-byte buffer, terminator
// included: a key holds at most 63 characters. A longer key is never cut short (its prefix names
// another parameter), so it counts as absent.
inline constexpr size_t kKeyBufferSize = 64;
inline constexpr size_t kMaxKeyLength = kKeyBufferSize - 1;

// Whether `section`.`name` fits the key buffer, for parts of these lengths (their strlen).
constexpr bool keyFits(size_t sectionLength, size_t nameLength) {
    return sectionLength + 1 + nameLength <= kMaxKeyLength;
}

// Calls `visit(item)` for every item of `list` in order, split exactly as std::getline with ','
// reads it: items are verbatim (nothing trimmed), "a,,b" holds an empty item, a trailing comma
// ends the last item without starting another, and an empty list holds none.
template <typename Visit>
void forEachListItem(const std::string& list, Visit&& visit) {
    std::istringstream stream(list);
    std::string item;
    while (std::getline(stream, item, ',')) visit(item);
}

// An integer read with the syntax of "%d" (leading white space as the "C" locale has it, an
// optional sign, at least one decimal digit) from `text` at `*pos`, advancing `*pos` past it.
// sscanf leaves a number that does not fit 32 bits undefined; here such a number is simply not
// a readable integer, so a scan that needs it fails at that point, as it would on a letter.
ZEVCAM_HIDDEN std::optional<int32_t> scanInt32(const std::string& text, size_t* pos);

// A level item as "%d..%d" and, failing that, "%d" read it.
struct LevelItem {
    std::optional<int32_t> first;  // nullopt: unreadable, skipped
    std::optional<int32_t> last;   // set for a range
    size_t length = 0;             // characters read; the rest of the item is ignored
};
ZEVCAM_HIDDEN LevelItem scanLevelItem(const std::string& item);

// An exposure-time-multiple item: its marker prefix, then "%f*%d" or, failing that, "%f".
struct MultipleItem {
    // What the last marker character wrote into the marked position, as an offset from the
    // item's position: 0 for a single marker, 1 for a doubled one; nullopt without a marker.
    std::optional<int32_t> markOffset;
    size_t markerLength = 0;  // the prefix of '@' and '#'
    bool readable = false;    // a multiple was read; else the item counts as 1.0 once
    float value = 1.0f;
    std::optional<int32_t> count;  // set when "%f*%d" read both
    size_t length = 0;             // characters read, the prefix included
};
// Reads the float with sscanf's "%f": the caller holds the "C" locale (ScopedCLocale).
ZEVCAM_HIDDEN MultipleItem scanMultipleItem(const std::string& item);

}  // namespace zevcam::tuning
