/*
 * Works out which entries of a registry can be chosen when a request goes to the first entry whose
 * id is 0 or shares a bit with it. analyseRegistry walks the entries once in order, judging each
 * against what came before: the first id-0 entry, the union of earlier ids and the first holder of
 * each bit. matchingEntries applies the same rule to a single requested id.
 */
#include "tools/plugins/registry_analysis.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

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
    // In one pass, however many entries a plug-in registers: the first entry of each factory and
    // id, and the first entry holding each bit.
    std::map<std::pair<const void*, uint64_t>, std::size_t> firstOf;
    std::array<std::size_t, 64> firstHolder{};
    for (std::size_t k = 0; k < entries.size(); ++k) {
        EntryAnalysis& analysis = analyses[k];
        const RegistryEntry& entry = entries[k];
        analysis.earlierBits = earlierBits;
        // emplace leaves an existing key alone, so a third equal entry points at the first, not at
        // the second.
        const auto [first, isNew] = firstOf.emplace(std::pair(entry.factory, entry.id), k);
        if (!isNew) analysis.earlier = first->second;
        // The order of the tests matters: a second id-0 entry with the same factory is a
        // duplicate, one with another factory is hidden.
        if (analysis.earlier) {
            analysis.status = EntryAnalysis::Status::kDuplicate;
        } else if (firstZero) {
            analysis.status = EntryAnalysis::Status::kHidden;
            analysis.earlier = firstZero;
        } else if (entry.id == 0) {
            analysis.status = EntryAnalysis::Status::kCatchAll;
        } else if ((entry.id & earlierBits) != 0) {
            // With earlier bits 0110, id 0011 shares 0010 and has 0001 to itself, so it is partly
            // shadowed; id 0100 has nothing to itself and is unreachable.
            analysis.sharedBits = entry.id & earlierBits;
            analysis.status = (entry.id & ~earlierBits) == 0
                                  ? EntryAnalysis::Status::kUnreachable
                                  : EntryAnalysis::Status::kPartlyShadowed;
            // The entry that answers a request of each shared bit alone, each once, in order.
            for (unsigned bit = 0; bit < 64; ++bit) {
                if ((analysis.sharedBits & (uint64_t{1} << bit)) != 0) {
                    analysis.covering.push_back(firstHolder[bit]);
                }
            }
            std::sort(analysis.covering.begin(), analysis.covering.end());
            analysis.covering.erase(std::unique(analysis.covering.begin(), analysis.covering.end()),
                                    analysis.covering.end());
        }
        // The state is updated after the entry is judged, or the entry would shadow itself.
        // firstHolder must be set before earlierBits takes the id in, or no bit would look new.
        if (entry.id == 0 && !firstZero) firstZero = k;
        for (unsigned bit = 0; bit < 64; ++bit) {
            const uint64_t mask = uint64_t{1} << bit;
            if ((entry.id & mask) != 0 && (earlierBits & mask) == 0) firstHolder[bit] = k;
        }
        earlierBits |= entry.id;
    }
    return analyses;
}

std::vector<std::size_t> matchingEntries(const std::vector<RegistryEntry>& entries, uint64_t id) {
    std::vector<std::size_t> matches;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // A requested id of 0 shares no bits, so it matches id-0 entries alone.
        if (entries[k].id == 0 || (entries[k].id & id) != 0) matches.push_back(k);
    }
    return matches;
}

}  // namespace zevcam::tool
