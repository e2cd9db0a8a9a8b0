// Reading ELF files: only sound shared libraries are read. Files cut at any header or table,
// tables with entries of the wrong size, packed relocations that claim more than a library can
// hold, object files and anything that is not a regular file are refused with the reason.
#include "tools/plugins/elf_reader.h"

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace zevcam::tool {
namespace {

std::string fixtures() {
    return test::testPath("ZEVCAM_TEST_FIXTURES");
}

std::string nativeFixture(const std::string& name) {
    return fixtures() + "/" + ZEVCAM_TEST_NATIVE_ARCH + "/" + name;
}

// The x86_64 fixtures, whatever this build is for: their headers' counts are in the expectations.
std::string x86_64Fixture(const std::string& name) {
    return fixtures() + "/x86_64/" + name;
}

std::string refusal(const std::string& path) {
    std::string error;
    EXPECT_FALSE(readElfImage(path, error).has_value()) << path;
    return error;
}

std::vector<char> contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ToolElfReader, WhatIsNoLibraryIsRefused) {
    if (!ZEVCAM_TEST_HAVE_X86_64)
        GTEST_SKIP() << "no x86_64-linux-gnu-g++: x86_64 fixtures not built";
    const std::string notLoadable = kNotLoadable;
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {"/nonexistent/libplugin.so", "cannot open: No such file or directory"},
        {fixtures() + "/fifo.so", "not a regular file (a FIFO)"},
        {"/dev/null", "not a regular file (a character device)"},
        {fixtures(), "not a regular file (a directory)"},
        {fixtures() + "/CTestTestfile.cmake", "not an ELF file"},
        {x86_64Fixture("hdr_registration.o"),
         notLoadable + "it is a relocatable object (ET_REL), not linked into a library"},
        {x86_64Fixture("libcut_64.so"),
         notLoadable + "its program headers (9 at 0x40) lie outside the file of 64 bytes"},
        {x86_64Fixture("libentsize0.so"), notLoadable + "section 3 has entries of 0 bytes, not 24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.error, refusal(c.path));
    }
}

// A group of 2^62 relocations that share everything would be walked for ever: the count alone
// refuses it, and what a real library holds is still read.
TEST(ToolElfReader, PackedRelocationsBeyondTheLibraryAreRefused) {
    if (!ZEVCAM_TEST_HAVE_LLD || !ZEVCAM_TEST_HAVE_NATIVE_FIXTURES) {
        GTEST_SKIP() << "no ld.lld: no fixture with packed relocations";
    }
    const std::string error = refusal(nativeFixture("libpacked_huge.so"));
    EXPECT_EQ(0u, error.find(std::string(kNotLoadable) +
                             "its packed relocations claim 4611686018427387904 relocations, "
                             "more than the "))
        << error;
    std::string readError;
    EXPECT_TRUE(readElfImage(nativeFixture("libpacked.so"), readError)) << readError;

    // A count of -1 in its signed encoding is one the loader reads unsigned: the most there is.
    std::vector<char> bytes = contents(nativeFixture("libpacked.so"));
    const std::string magic = "APS2";
    const auto at = std::search(bytes.begin(), bytes.end(), magic.begin(), magic.end());
    ASSERT_NE(bytes.end(), at);
    auto count = at + 4;
    while ((*count & 0x80) != 0) *count++ = static_cast<char>(0xff);
    *count = 0x7f;
    const std::string negative = ::testing::TempDir() + "/libpacked_negative.so";
    std::ofstream(negative, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(0u, refusal(negative).find(std::string(kNotLoadable) +
                                         "its packed relocations claim 18446744073709551615 "
                                         "relocations, more than the "))
        << refusal(negative);
}

// The file cut at every boundary of its headers and tables, and one byte before each: every cut
// is refused, none is read as a library with fewer symbols.
TEST(ToolElfReader, EveryCutIsRefused) {
    if (!ZEVCAM_TEST_HAVE_NATIVE_FIXTURES) GTEST_SKIP() << "no fixtures for this architecture";
    const std::vector<char> whole = contents(nativeFixture("libcorrect.so"));
    ASSERT_GT(whole.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr header;
    std::memcpy(&header, whole.data(), sizeof(header));
    std::set<std::uint64_t> boundaries = {
        sizeof(Elf64_Ehdr), header.e_phoff, header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr),
        header.e_shoff, header.e_shoff + header.e_shnum * sizeof(Elf64_Shdr)};
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        std::memcpy(&section, whole.data() + header.e_shoff + i * sizeof(section), sizeof(section));
        if (section.sh_type == SHT_NOBITS) continue;
        boundaries.insert(section.sh_offset);
        boundaries.insert(section.sh_offset + section.sh_size);
    }
    const std::string cut = ::testing::TempDir() + "/libcut.so";
    int checked = 0;
    for (const std::uint64_t boundary : boundaries) {
        for (const std::uint64_t size : {boundary - 1, boundary}) {
            if (size == 0 || size >= whole.size()) continue;
            SCOPED_TRACE("cut to " + std::to_string(size) + " of " + std::to_string(whole.size()));
            std::ofstream(cut, std::ios::binary | std::ios::trunc)
                .write(whole.data(), static_cast<std::streamsize>(size));
            EXPECT_EQ(0u, refusal(cut).find(kNotLoadable));
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
    std::string error;
    EXPECT_TRUE(readElfImage(nativeFixture("libcorrect.so"), error)) << error;
}

}  // namespace
}  // namespace zevcam::tool
