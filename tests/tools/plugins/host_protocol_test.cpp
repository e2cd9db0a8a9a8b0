// The plug-in host's protocol read back as it was written, both directions, and lines of another
// shape, type or range refused rather than half read (a float where a count belongs was undefined
// behaviour once).
#include "tools/plugins/host_protocol.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace zevcam::tool {
namespace {

using Kind = HostMessage::Kind;

LocatedEntry sampleEntry() {
    CodeLocation where;
    where.source = CodeLocation::Source::kSymbolTable;
    where.library = "/x/libhdr.so";
    where.symbol = "(anonymous namespace)::makeProvider()";
    where.offset = 0x1234;
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const auto* factory = reinterpret_cast<const void*>(std::uintptr_t{0x7f0012345678});
    return LocatedEntry{RegistryEntry{3, 0xffffffffffffffff, factory}, where};
}

TEST(ToolHostProtocol, EveryMessageReadsBackWhole) {
    HostMessage entry;
    entry.kind = Kind::kEntry;
    entry.family = "Hdr";
    entry.entry = sampleEntry();
    entry.owner = 2;
    entry.flag = true;
    HostMessage privateEntry = entry;
    privateEntry.kind = Kind::kPrivate;
    privateEntry.library = 1;
    privateEntry.owner.reset();
    HostMessage signal;
    signal.kind = Kind::kSignal;
    signal.signal = 11;
    signal.flag = false;
    signal.owner = 4;
    HostMessage loaded;
    loaded.kind = Kind::kLoaded;
    loaded.library = 7;
    loaded.text = "cannot load: \"quoted\"\nand broken";
    HostMessage loading;
    loading.kind = Kind::kLoading;
    loading.library = 0;
    HostMessage done;
    done.kind = Kind::kDone;
    for (const HostMessage& message : {entry, privateEntry, signal, loaded, loading, done}) {
        const std::string line = encode(message, 0x1234567890abcdef);
        SCOPED_TRACE(line);
        ASSERT_EQ('\n', line.back());
        ASSERT_EQ(line.size() - 1, line.find('\n')) << "one line";
        const std::string text = line.substr(0, line.size() - 1);
        EXPECT_FALSE(decode(text, 0x1234567890abcdee)) << "another run's key";
        const std::optional<HostMessage> read = decode(text, 0x1234567890abcdef);
        ASSERT_TRUE(read);
        EXPECT_EQ(message.kind, read->kind);
        EXPECT_EQ(message.library, read->library);
        EXPECT_EQ(message.text, read->text);
        EXPECT_EQ(message.flag, read->flag);
        EXPECT_EQ(message.owner, read->owner);
        EXPECT_EQ(message.signal, read->signal);
        if (message.kind == Kind::kEntry || message.kind == Kind::kPrivate) {
            EXPECT_EQ(message.family, read->family);
            EXPECT_EQ(message.entry.entry.position, read->entry.entry.position);
            EXPECT_EQ(message.entry.entry.id, read->entry.entry.id);
            EXPECT_EQ(message.entry.entry.factory, read->entry.entry.factory);
            EXPECT_EQ(message.entry.where.library, read->entry.where.library);
            EXPECT_EQ(message.entry.where.symbol, read->entry.where.symbol);
            EXPECT_EQ(message.entry.where.source, read->entry.where.source);
            EXPECT_EQ(message.entry.where.offset, read->entry.where.offset);
        }
    }
}

TEST(ToolHostProtocol, OtherShapesTypesAndRangesAreRefused) {
    // Each would be read but for what the comment on its line says (the key is 7).
    const char* lines[] = {
        R"({"loading": 0})",
        R"({"loading": 0, "key": 8})",
        R"({"loading": 0, "key": -7})",
        R"({"key": 7})",
        R"([])",
        R"(not json)",
        R"({"loaded": 1e300, "error": "", "key": 7})",
        R"({"loaded": -1, "error": "", "key": 7})",
        R"({"loaded": 1.5, "error": "", "key": 7})",
        R"({"loaded": 18446744073709551616, "error": "", "key": 7})",
        R"({"loaded": 0, "key": 7})",
        R"({"loaded": 0, "error": 3, "key": 7})",
        R"({"loading": "0", "key": 7})",
        R"({"signal": 11, "key": 7})",
        R"({"signal": 1e300, "thread": "main", "owner": null, "key": 7})",
        R"({"signal": 300, "thread": "main", "owner": null, "key": 7})",
        R"({"signal": 11, "thread": "any", "owner": null, "key": 7})",
        R"({"signal": 11, "thread": "main", "owner": -2, "key": 7})",
        R"({"done": false, "key": 7})",
        R"({"found": 1, "key": 7})",
        R"({"entry": {"position": 0, "id": 1}, "family": "Hdr", "owner": null, "late": false, "key": 7})",
        R"({"entry": {"position": 0, "id": 1e300, "factory": 1, "library": "", "symbol": "",)"
        R"( "source": "offset", "offset": 0}, "family": "Hdr", "owner": null, "late": false,)"
        R"( "key": 7})",
        R"({"key": 7, "loading": [[[[[[[[[[[[[[[[[[[[0]]]]]]]]]]]]]]]]]]]]})",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(decode(line, 7));
    }
}

TEST(ToolHostProtocol, RequestsReadBackWholeWithManyProperties) {
    HostRequest request;
    request.global = true;
    request.verbosity = 3;
    request.findFamily = "Sat";
    request.findId = 0xffffffffffffffff;
    // More than a command line holds.
    for (int i = 0; i < 20000; ++i) {
        request.properties.emplace_back("vendor.p" + std::to_string(i), std::string(90, 'v'));
    }
    request.libraries = {"/a/liba.so", "/b/lib b\n.so"};
    HostRequest read;
    std::string error;
    ASSERT_TRUE(decodeRequest(encodeRequest(request), read, error)) << error;
    EXPECT_TRUE(read.global);
    EXPECT_EQ(3, read.verbosity);
    EXPECT_EQ(request.findFamily, read.findFamily);
    EXPECT_EQ(request.findId, read.findId);
    EXPECT_EQ(request.properties, read.properties);
    EXPECT_EQ(request.libraries, read.libraries);

    HostRequest other;
    EXPECT_FALSE(decodeRequest("zevcam-plugin-host 1\n{}\n", other, error));
    EXPECT_EQ("the request is not of zevcam-plugin-host 2", error);
}

}  // namespace
}  // namespace zevcam::tool
