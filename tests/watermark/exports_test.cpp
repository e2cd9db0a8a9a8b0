// libzevcam.so's dynamic symbol table: the compositor's interface, the logo object, and every
// extern "C" function of libyuv.a under its own name; nothing internal.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <libyuv/compare.h>
#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include <gtest/gtest.h>

#include <zevcam/watermark.h>

#include "support/nm_symbols.h"

namespace zevcam::test {
namespace {

struct Symbol {
    char type;
    std::string size;  // hexadecimal, as nm prints it; empty when nm shows none
};

// "nm <args>" as name -> symbol.
std::map<std::string, Symbol> readSymbols(const std::string& args) {
    std::map<std::string, Symbol> symbols;
    int status = -1;
    for (const NmSymbol& symbol : readNm(ZEVCAM_TEST_NM, args, &status)) {
        symbols[symbol.name] = Symbol{symbol.type, symbol.size};
    }
    EXPECT_EQ(0, status) << ZEVCAM_TEST_NM << " " << args;
    return symbols;
}

std::map<std::string, Symbol> librarySymbols() {
    return readSymbols(std::string("-D --defined-only -S ") + ZEVCAM_TEST_LIBRARY);
}

// Catches a compositor entry point that is missing, mangled where it must be plain (or plain
// where its symbol carries the parameter type), or hidden; and the logo exported with the wrong
// size or as read-only or code.
TEST(WatermarkExportsTest, CompositorInterfaceIsExported) {
    const std::map<std::string, Symbol> symbols = librarySymbols();
    for (const char* name : {
             "fusionWatermarks",
             "_Z12addWatermarkPKN6zevcam11ImageBufferE",
             "_ZNK9watermark11ImageBuffer4sizeEv",
             "_ZN9watermark11ImageBuffer4infoEb",
             "_ZN9watermark11ImageBuffer4dataEv",
         }) {
        SCOPED_TRACE(name);
        const auto it = symbols.find(name);
        ASSERT_NE(symbols.end(), it);
        EXPECT_EQ('T', it->second.type);
    }
    const auto logo = symbols.find("logo_88x320_i420");
    ASSERT_NE(symbols.end(), logo);
    EXPECT_EQ('D', logo->second.type);  // initialised, writable data
    EXPECT_EQ(102000, std::stoll(logo->second.size, nullptr, 16));
}

// Catches internal helpers leaking into the export table (a missing hidden visibility).
TEST(WatermarkExportsTest, InternalsStayHidden) {
    for (const auto& [name, symbol] : librarySymbols()) {
        for (const char* internal :
             {"calcScaledSize", "calcWatermarkRect", "copyKeyed", "truncToInt32", "saturateToInt32",
              "roundUpToEven", "15fusionWatermarkE"}) {
            EXPECT_EQ(std::string::npos, name.find(internal)) << name;
        }
    }
}

// Catches libyuv functions missing from the export table, and libyuv data or C++ internals
// exported (they are not shared-library code). The set is the archive's own.
TEST(WatermarkExportsTest, EveryLibyuvFunctionIsExported) {
    const std::map<std::string, Symbol> archive =
        readSymbols(std::string("-g --defined-only ") + ZEVCAM_TEST_LIBYUV_ARCHIVE);
    const std::map<std::string, Symbol> library = librarySymbols();
    size_t functions = 0;
    size_t exported = 0;
    for (const auto& [name, symbol] : archive) {
        const bool function = symbol.type == 'T' && name.rfind("_Z", 0) != 0;
        const auto it = library.find(name);
        if (function) {
            ++functions;
            if (it != library.end() && it->second.type == 'T') {
                ++exported;
            } else {
                ADD_FAILURE() << "libyuv function not exported: " << name;
            }
        } else {
            EXPECT_EQ(library.end(), it) << "libyuv internal exported: " << name;
        }
    }
    EXPECT_GT(functions, 1000u);
    EXPECT_EQ(functions, exported);
}

// Catches a libyuv that is only linked, not exported: this program links libzevcam.so and no
// libyuv, and calls libyuv's API through it.
TEST(WatermarkExportsTest, LibyuvIsCallableThroughLibzevcam) {
    Dl_info info{};
    ASSERT_NE(0, dladdr(reinterpret_cast<void*>(&libyuv::I420ToARGB), &info));
    EXPECT_NE(std::string::npos, std::string(info.dli_fname).find("libzevcam.so")) << info.dli_fname;

    // 4 x 2 grey I420 to ARGB and back; and a hash, from the comparison family.
    const uint8_t y[8] = {128, 128, 128, 128, 128, 128, 128, 128};
    const uint8_t u[2] = {128, 128};
    const uint8_t v[2] = {128, 128};
    uint8_t argb[32] = {};
    ASSERT_EQ(0, libyuv::I420ToARGB(y, 4, u, 2, v, 2, argb, 16, 4, 2));
    EXPECT_EQ(argb[0], argb[1]);
    EXPECT_EQ(argb[1], argb[2]);
    EXPECT_EQ(255, argb[3]);
    uint8_t y2[8] = {}, u2[2] = {}, v2[2] = {};
    ASSERT_EQ(0, libyuv::ARGBToI420(argb, 16, y2, 4, u2, 2, v2, 2, 4, 2));
    EXPECT_NEAR(128, y2[0], 2);
    EXPECT_EQ(libyuv::HashDjb2(y, sizeof(y), 5381), libyuv::HashDjb2(y, sizeof(y), 5381));
    uint8_t scaled[4] = {};
    libyuv::ScalePlane(y, 4, 4, 2, scaled, 2, 2, 2, libyuv::kFilterBox);
    EXPECT_EQ(128, scaled[0]);
}

}  // namespace
}  // namespace zevcam::test
