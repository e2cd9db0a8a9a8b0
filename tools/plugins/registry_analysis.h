// What the framework's matching rule makes of a family's registry: findProvider scans the
// entries in registration order and takes the first whose id is 0 or shares a bit with the
// requested id. So an id-0 entry hides every later one, an entry whose bits all belong to earlier
// entries is never chosen, and an entry that shares some bits with earlier ones loses every
// request that carries any bit of theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/plugins/families.h"

namespace zevcam::tool {

struct EntryAnalysis {
    enum class Status {
        kChosen,          // chosen for every request that carries a bit of its id
        kCatchAll,        // id 0, first of its kind: chosen for every request the earlier miss
        kPartlyShadowed,  // chosen only for requests with none of the earlier entries' bits
        kUnreachable,     // every bit of its id is in earlier ids: never chosen
        kHidden,          // an earlier entry has id 0: never chosen
        kDuplicate,       // same factory and id as an earlier entry: never chosen
    };
    Status status = Status::kChosen;
    // kHidden: the first earlier id-0 entry; kDuplicate: the first earlier equal entry.
    std::optional<std::size_t> earlier;
    // kUnreachable and kPartlyShadowed: for each shared bit, the first earlier entry holding it,
    // in position order, each once.
    std::vector<std::size_t> covering;
    // kUnreachable and kPartlyShadowed: the bits of the id that earlier entries hold too. For
    // every entry: the union of the earlier entries' ids, a request with any of whose bits goes
    // to an earlier entry.
    uint64_t sharedBits = 0;
    uint64_t earlierBits = 0;

    bool neverChosen() const {
        return status == Status::kUnreachable || status == Status::kHidden ||
               status == Status::kDuplicate;
    }
};

// "chosen", "catch-all", "partly-shadowed", "unreachable", "hidden", "duplicate".
const char* statusName(EntryAnalysis::Status status);

// One analysis per entry, in registry order. Factories count only as identities.
std::vector<EntryAnalysis> analyseRegistry(const std::vector<RegistryEntry>& entries);

// The entries a request for `id` matches, in registry order: the first is the one findProvider
// chooses, the others lose to it.
std::vector<std::size_t> matchingEntries(const std::vector<RegistryEntry>& entries, uint64_t id);

}  // namespace zevcam::tool
