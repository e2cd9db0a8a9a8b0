// What the matching rule makes of a registry: which entries a request reaches, and which it never
// can.
#include "tools/plugins/registry_analysis.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zevcam::tool {
namespace {

using Status = EntryAnalysis::Status;

// Factories only serve as identities here.
const char kA = 'A', kB = 'B', kC = 'C', kD = 'D';

// Entries in registration order from (factory, id) pairs.
std::vector<RegistryEntry> registry(std::vector<std::pair<const char*, uint64_t>> pairs) {
    std::vector<RegistryEntry> entries;
    for (const auto& [factory, id] : pairs) entries.push_back({entries.size(), id, factory});
    return entries;
}

struct ExpectedAnalysis {
    Status status;
    std::vector<std::size_t> covering = {};
    std::optional<std::size_t> earlier = std::nullopt;
    uint64_t sharedBits = 0;
};

// Each rule of the scan: an id-0 entry hides what follows it, ids covered by earlier ones are
// never chosen, overlapping ids lose the shared bits, equal entries are duplicates (also when
// both have id 0), and an equal id from another factory is unreachable rather than a duplicate.
TEST(ToolRegistryAnalysis, EachEntryGetsWhatTheScanMakesOfIt) {
    struct Case {
        const char* what;
        std::vector<RegistryEntry> entries;
        std::vector<ExpectedAnalysis> expected;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"specific, then id 0",
         registry({{&kA, 4}, {&kB, 0}}),
         {{Status::kChosen}, {Status::kCatchAll}}},
        {"id 0 first",
         registry({{&kB, 0}, {&kA, 4}}),
         {{Status::kCatchAll}, {Status::kHidden, {}, 0}}},
        {"id 0 after others hides only what follows it",
         registry({{&kA, 1}, {&kB, 2}, {&kC, 0}, {&kD, 4}}),
         {{Status::kChosen}, {Status::kChosen}, {Status::kCatchAll}, {Status::kHidden, {}, 2}}},
        {"overlapping bits",
         registry({{&kA, 0x3}, {&kB, 0x6}, {&kC, 0x5}}),
         {{Status::kChosen},
          {Status::kPartlyShadowed, {0}, std::nullopt, 0x2},
          {Status::kUnreachable, {0, 1}, std::nullopt, 0x5}}},
        {"duplicate",
         registry({{&kA, 8}, {&kA, 8}}),
         {{Status::kChosen}, {Status::kDuplicate, {}, 0}}},
        {"duplicate id-0 entries",
         registry({{&kA, 0}, {&kA, 0}}),
         {{Status::kCatchAll}, {Status::kDuplicate, {}, 0}}},
        {"same id, other factory",
         registry({{&kA, 8}, {&kB, 8}}),
         {{Status::kChosen}, {Status::kUnreachable, {0}, std::nullopt, 0x8}}},
        {"disjoint ids", registry({{&kA, 1}, {&kB, 2}}), {{Status::kChosen}, {Status::kChosen}}},
        {"the highest bit",
         registry({{&kA, uint64_t{1} << 63}, {&kB, ~uint64_t{0}}}),
         {{Status::kChosen}, {Status::kPartlyShadowed, {0}, std::nullopt, uint64_t{1} << 63}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<EntryAnalysis> analyses = analyseRegistry(c.entries);
        ASSERT_EQ(c.expected.size(), analyses.size());
        for (std::size_t k = 0; k < analyses.size(); ++k) {
            SCOPED_TRACE("entry " + std::to_string(k));
            EXPECT_STREQ(statusName(c.expected[k].status), statusName(analyses[k].status));
            EXPECT_EQ(c.expected[k].covering, analyses[k].covering);
            EXPECT_EQ(c.expected[k].earlier, analyses[k].earlier);
            EXPECT_EQ(c.expected[k].sharedBits, analyses[k].sharedBits);
            EXPECT_EQ(c.expected[k].status == Status::kUnreachable ||
                          c.expected[k].status == Status::kHidden ||
                          c.expected[k].status == Status::kDuplicate,
                      analyses[k].neverChosen());
        }
    }
}

// The union of the earlier ids is what keeps a partly shadowed entry from a request: any of its
// bits sends the request to an earlier entry, whatever else it carries.
TEST(ToolRegistryAnalysis, PartlyShadowedEntryNamesTheBitsThatDivertARequest) {
    const std::vector<EntryAnalysis> analyses =
        analyseRegistry(registry({{&kA, 0x1}, {&kB, 0x10}, {&kC, 0x3}}));
    ASSERT_EQ(3u, analyses.size());
    EXPECT_EQ(Status::kPartlyShadowed, analyses[2].status);
    EXPECT_EQ(0x1u, analyses[2].sharedBits);
    EXPECT_EQ(0x11u, analyses[2].earlierBits);
    EXPECT_EQ(std::vector<std::size_t>{0}, analyses[2].covering);
}

// Requests as findProvider scans them: id 0 in the registry matches everything, a requested id
// of 0 matches only id-0 entries.
TEST(ToolRegistryAnalysis, MatchingEntriesInScanOrder) {
    const std::vector<RegistryEntry> specificThenZero = registry({{&kA, 4}, {&kB, 0}});
    const std::vector<RegistryEntry> specificOnly = registry({{&kA, 4}});
    struct Case {
        const std::vector<RegistryEntry>* entries;
        uint64_t id;
        std::vector<std::size_t> expected;
    };
    const Case cases[] = {
        {&specificThenZero, 4, {0, 1}}, {&specificThenZero, 6, {0, 1}}, {&specificThenZero, 1, {1}},
        {&specificThenZero, 0, {1}},    {&specificOnly, 0, {}},         {&specificOnly, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.expected, matchingEntries(*c.entries, c.id));
    }
}

TEST(ToolRegistryAnalysis, StatusNames) {
    const std::pair<Status, const char*> names[] = {
        {Status::kChosen, "chosen"},
        {Status::kCatchAll, "catch-all"},
        {Status::kPartlyShadowed, "partly-shadowed"},
        {Status::kUnreachable, "unreachable"},
        {Status::kHidden, "hidden"},
        {Status::kDuplicate, "duplicate"},
    };
    for (const auto& [status, name] : names) EXPECT_STREQ(name, statusName(status));
}

}  // namespace
}  // namespace zevcam::tool
