#include "tools/plugins/registry_analysis.h"

namespace zevcam::tool {

const char* statusName(EntryAnalysis::Status status) {
    switch (status) {
        case EntryAnalysis::Status::kChosen:
            return "chosen";
        case EntryAnalysis::Status::kCatchAll:
            return "catch-all";
        case EntryAnalysis::Status::kPartlyShadowed:
            return "partly-shadowed";
        case EntryAnalysis::Status::kUnreachable:
            return "unreachable";
        case EntryAnalysis::Status::kHidden:
            return "hidden";
        case EntryAnalysis::Status::kDuplicate:
            return "duplicate";
    }
    return "unknown";
}

std::vector<EntryAnalysis> analyseRegistry(const std::vector<RegistryEntry>& entries) {
    std::vector<EntryAnalysis> analyses(entries.size());
    std::optional<std::size_t> firstZero;
    uint64_t earlierBits = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        EntryAnalysis& analysis = analyses[k];
        const RegistryEntry& entry = entries[k];
        analysis.earlierBits = earlierBits;
        for (std::size_t j = 0; j < k; ++j) {
            if (entries[j].factory == entry.factory && entries[j].id == entry.id) {
                analysis.earlier = j;
                break;
            }
        }
        if (analysis.earlier) {
            analysis.status = EntryAnalysis::Status::kDuplicate;
        } else if (firstZero) {
            analysis.status = EntryAnalysis::Status::kHidden;
            analysis.earlier = firstZero;
        } else if (entry.id == 0) {
            analysis.status = EntryAnalysis::Status::kCatchAll;
        } else if ((entry.id & earlierBits) != 0) {
            analysis.sharedBits = entry.id & earlierBits;
            analysis.status = (entry.id & ~earlierBits) == 0
                                  ? EntryAnalysis::Status::kUnreachable
                                  : EntryAnalysis::Status::kPartlyShadowed;
            // The entry that answers a request of each shared bit alone.
            std::vector<bool> named(k, false);
            for (unsigned bit = 0; bit < 64; ++bit) {
                const uint64_t mask = uint64_t{1} << bit;
                if ((analysis.sharedBits & mask) == 0) continue;
                for (std::size_t j = 0; j < k; ++j) {
                    if ((entries[j].id & mask) != 0) {
                        named[j] = true;
                        break;
                    }
                }
            }
            for (std::size_t j = 0; j < k; ++j) {
                if (named[j]) analysis.covering.push_back(j);
            }
        }
        if (entry.id == 0 && !firstZero) firstZero = k;
        earlierBits |= entry.id;
    }
    return analyses;
}

std::vector<std::size_t> matchingEntries(const std::vector<RegistryEntry>& entries, uint64_t id) {
    std::vector<std::size_t> matches;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].id == 0 || (entries[k].id & id) != 0) matches.push_back(k);
    }
    return matches;
}

}  // namespace zevcam::tool
