// The plug-in host's report lines read back as they were written, and lines of another shape
// refused rather than half read.
#include "tools/plugins/host_protocol.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace zevcam::tool {
namespace {

using Json = nlohmann::ordered_json;

TEST(ToolHostProtocol, LibraryLoadsReadBackWhole) {
    LibraryLoad library;
    library.path = "plugins/libhdr.so";
    library.added = {{}, {}, {}, {}, {}, {0, 1}, {}, {}, {}, {}, {}, {}};
    CodeLocation where;
    where.source = CodeLocation::Source::kSymbolTable;
    where.library = "/x/libhdr.so";
    where.symbol = "(anonymous namespace)::makeProvider()";
    where.offset = 0x1234;
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const auto* factory = reinterpret_cast<const void*>(std::uintptr_t{0x7f0012345678});
    library.privateRegistries.push_back(
        {"Hdr", true, {LocatedEntry{RegistryEntry{0, 0xffffffffffffffff, factory}, where}}});

    LibraryLoad read;
    ASSERT_TRUE(fromJson(Json::parse(toJson(library).dump()), read));
    EXPECT_EQ(library.path, read.path);
    EXPECT_TRUE(read.loaded());
    EXPECT_EQ(library.added, read.added);
    EXPECT_EQ(2u, read.addedCount());
    ASSERT_EQ(1u, read.privateRegistries.size());
    const PrivateCopy& copy = read.privateRegistries[0];
    EXPECT_EQ("Hdr", copy.family);
    EXPECT_TRUE(copy.exported);
    ASSERT_EQ(1u, copy.entries.size());
    EXPECT_EQ(0xffffffffffffffffu, copy.entries[0].entry.id);
    EXPECT_EQ(factory, copy.entries[0].entry.factory);
    EXPECT_EQ(CodeLocation::Source::kSymbolTable, copy.entries[0].where.source);
    EXPECT_EQ(where.symbol, copy.entries[0].where.symbol);
    EXPECT_EQ(where.offset, copy.entries[0].where.offset);
}

TEST(ToolHostProtocol, OtherShapesAreRefused) {
    const char* lines[] = {
        R"({})",
        R"({"path": "a.so", "error": "", "added": "none", "private": []})",
        R"({"path": "a.so", "error": 3, "added": [], "private": []})",
        R"({"path": "a.so", "error": "", "added": [], "private": [{"family": "Hdr"}]})",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        LibraryLoad read;
        EXPECT_FALSE(fromJson(Json::parse(line), read));
    }
    FamilyRegistry registry;
    EXPECT_FALSE(fromJson(Json::parse(R"({"family": "Hdr", "entries": [{"id": 1}]})"), registry));
}

}  // namespace
}  // namespace zevcam::tool
