// Names within two edits of a name (a swap of neighbours counting as one): the misspellings of
// parameter names that lint reports and that explain and sweep show beside the value they miss.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace zevcam::tool::queries {

// Keys within this many edits of a base key are taken for misspellings of it.
inline constexpr size_t kMaxEdits = 2;

// `names` (views that outlive the object), searchable for those within kMaxEdits of a name in
// time near-linear in their total length.
class NearNames {
public:
    explicit NearNames(std::vector<std::string_view> names);
    ~NearNames();
    NearNames(const NearNames&) = delete;
    NearNames& operator=(const NearNames&) = delete;

    // The place in `names` of the first among the nearest to `name`, when one is within
    // kMaxEdits of it; `name` itself counts (distance 0).
    std::optional<size_t> nearest(std::string_view name);

private:
    class Index;
    std::unique_ptr<Index> mIndex;
};

}  // namespace zevcam::tool::queries
