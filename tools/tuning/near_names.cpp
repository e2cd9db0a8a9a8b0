#include "tools/tuning/near_names.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace zevcam::tool::queries {
namespace {

// Edits between two names, a swap of neighbours counting as one (optimal string alignment),
// when there are at most kMaxEdits of them; nullopt otherwise. Only the band of cells within
// kMaxEdits of the diagonal is computed, in rows kept by the caller.
class BoundedDistance {
public:
    std::optional<size_t> operator()(std::string_view a, std::string_view b) {
        const size_t n = a.size();
        const size_t m = b.size();
        if ((n > m ? n - m : m - n) > kMaxEdits) return std::nullopt;
        constexpr size_t kFar = kMaxEdits + 1;
        for (auto* row : {&mTwoBack, &mBack, &mRow}) row->assign(m + 1, kFar);
        for (size_t j = 0; j <= std::min(m, kMaxEdits); ++j) mBack[j] = j;
        for (size_t i = 1; i <= n; ++i) {
            std::fill(mRow.begin(), mRow.end(), kFar);
            if (i <= kMaxEdits) mRow[0] = i;
            const size_t from = i > kMaxEdits ? i - kMaxEdits : 1;
            const size_t to = std::min(m, i + kMaxEdits);
            size_t best = mRow[0];
            for (size_t j = from; j <= to; ++j) {
                const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
                size_t d = std::min({mBack[j] + 1, mRow[j - 1] + 1, mBack[j - 1] + cost});
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                    d = std::min(d, mTwoBack[j - 2] + 1);
                }
                mRow[j] = std::min(d, kFar);
                best = std::min(best, mRow[j]);
            }
            if (best > kMaxEdits) return std::nullopt;
            std::swap(mTwoBack, mBack);
            std::swap(mBack, mRow);
        }
        return mBack[m] <= kMaxEdits ? std::optional<size_t>(mBack[m]) : std::nullopt;
    }

private:
    std::vector<size_t> mTwoBack, mBack, mRow;
};

// Calls `visit(hash)` for `name` with every choice of up to kMaxEdits (two) characters left
// out. Two names within two edits (a swap of neighbours included) leave out at most two each
// to meet in one text, so the names sharing such a hash are all the candidates there are.
// Polynomial hashes over prefixes make each of the O(length²) texts O(1).
template <typename Visit>
void forEachDeletion(std::string_view name, std::vector<uint64_t>& prefix,
                     std::vector<uint64_t>& power, Visit&& visit) {
    constexpr uint64_t kBase = 0x100000001B3ull;
    const size_t n = name.size();
    prefix.assign(n + 1, 0);
    power.assign(n + 1, 1);
    for (size_t i = 0; i < n; ++i) {
        prefix[i + 1] = prefix[i] * kBase + static_cast<unsigned char>(name[i]) + 1;
        power[i + 1] = power[i] * kBase;
    }
    const auto part = [&](size_t from, size_t to) {
        return prefix[to] - prefix[from] * power[to - from];
    };
    // The length goes in too, so that texts of different lengths rarely meet.
    const auto mixed = [](uint64_t hash, size_t length) {
        return (hash ^ (length * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    };
    visit(mixed(prefix[n], n));
    for (size_t i = 0; i < n; ++i) {
        const uint64_t withoutI = part(0, i) * power[n - i - 1] + part(i + 1, n);
        visit(mixed(withoutI, n - 1));
        for (size_t j = i + 1; j < n; ++j) {
            const uint64_t without =
                (part(0, i) * power[j - i - 1] + part(i + 1, j)) * power[n - j - 1] + part(j + 1, n);
            visit(mixed(without, n - 2));
        }
    }
}

// Names (those of one base section), searchable for those within two edits of a name. Each entry
// packs a deletion text's hash (its upper 40 bits) with the name's index (the lower 24: a tuning
// file of at most 16 MiB holds fewer names than that); a hash shared by chance only costs a
// distance computation.
class NameIndexImpl {
public:
    explicit NameIndexImpl(std::vector<std::string_view> names) : mKeys(std::move(names)) {
        std::vector<uint64_t> entries;
        for (uint32_t index = 0; index < mKeys.size() && index <= kIndexMask; ++index) {
            forEachDeletion(mKeys[index], mPrefix, mPower, [&](uint64_t hash) {
                entries.push_back((hash & ~kIndexMask) | index);
            });
        }
        // Grouped by the hash's top bits, about one entry per bucket, with a directory of where
        // each bucket starts: a lookup reads one bucket. A counting sort: linear, and the order
        // within a bucket does not matter.
        while (mBucketBits < 28 && (size_t{1} << mBucketBits) < entries.size()) ++mBucketBits;
        mBuckets.assign((size_t{1} << mBucketBits) + 1, 0);
        for (const uint64_t entry : entries) ++mBuckets[bucketOf(entry) + 1];
        for (size_t bucket = 1; bucket < mBuckets.size(); ++bucket) {
            mBuckets[bucket] += mBuckets[bucket - 1];
        }
        mEntries.resize(entries.size());
        std::vector<uint32_t> next(mBuckets.begin(), mBuckets.end() - 1);
        for (const uint64_t entry : entries) mEntries[next[bucketOf(entry)]++] = entry;
    }

    // The first name (in their order) among those nearest to `name`, when one is within two
    // edits of it.
    std::optional<size_t> nearest(std::string_view name) {
        mCandidates.clear();
        forEachDeletion(name, mPrefix, mPower, [&](uint64_t hash) {
            const uint64_t key = hash & ~kIndexMask;
            const size_t bucket = bucketOf(key);
            for (size_t i = mBuckets[bucket]; i < mBuckets[bucket + 1]; ++i) {
                if ((mEntries[i] & ~kIndexMask) == key) {
                    mCandidates.push_back(static_cast<uint32_t>(mEntries[i] & kIndexMask));
                }
            }
        });
        std::sort(mCandidates.begin(), mCandidates.end());
        mCandidates.erase(std::unique(mCandidates.begin(), mCandidates.end()), mCandidates.end());
        std::optional<size_t> best;
        size_t bestDistance = kMaxEdits + 1;
        for (const uint32_t index : mCandidates) {
            const std::optional<size_t> distance = mDistance(mKeys[index], name);
            if (distance && *distance < bestDistance) {
                bestDistance = *distance;
                best = index;
            }
        }
        return best;
    }

private:
    static constexpr uint64_t kIndexMask = (uint64_t{1} << 24) - 1;

    size_t bucketOf(uint64_t entry) const {
        return mBucketBits == 0 ? 0 : static_cast<size_t>(entry >> (64 - mBucketBits));
    }

    const std::vector<std::string_view> mKeys;
    std::vector<uint64_t> mEntries;  // by bucket
    unsigned mBucketBits = 0;
    std::vector<uint32_t> mBuckets;  // the first entry of each bucket, then the end
    std::vector<uint32_t> mCandidates;
    std::vector<uint64_t> mPrefix, mPower;
    BoundedDistance mDistance;
};

}  // namespace

class NearNames::Index : public NameIndexImpl {
public:
    using NameIndexImpl::NameIndexImpl;
};

NearNames::NearNames(std::vector<std::string_view> names)
    : mIndex(std::make_unique<Index>(std::move(names))) {}

NearNames::~NearNames() = default;

std::optional<size_t> NearNames::nearest(std::string_view name) {
    return mIndex->nearest(name);
}

}  // namespace zevcam::tool::queries
