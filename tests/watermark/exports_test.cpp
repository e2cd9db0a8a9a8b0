// libzevcam.so's dynamic symbol table: the compositor's interface, the logo object, and libyuv's
// public interface under its own names (every extern "C" function; with a position-independent
// libyuv also its public data and the MJPEG decoder class); nothing internal.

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
#include "support/test_paths.h"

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
    return readSymbols(std::string("-D --defined-only -S ") + testPath("ZEVCAM_TEST_LIBRARY"));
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

// Catches a member of PreparedMarks missing or hidden, and its private state (the Impl record,
// its containers) leaking into the export table: the class exports exactly its public members,
// as ordinary definitions.
TEST(WatermarkExportsTest, PreparedMarksExportsItsPublicMembersOnly) {
    const std::set<std::string> expected = {
        "_ZN9watermark13PreparedMarksC1ERKNS_11ImageBufferEPK9Watermarki",
        "_ZN9watermark13PreparedMarksC2ERKNS_11ImageBufferEPK9Watermarki",
        "_ZN9watermark13PreparedMarks4logoERKN6zevcam11ImageBufferE",
        "_ZN9watermark13PreparedMarksC1EOS0_",
        "_ZN9watermark13PreparedMarksC2EOS0_",
        "_ZN9watermark13PreparedMarksaSEOS0_",
        "_ZN9watermark13PreparedMarksD1Ev",
        "_ZN9watermark13PreparedMarksD2Ev",
        "_ZNK9watermark13PreparedMarks5stampEPNS_11ImageBufferE",
        "_ZNK9watermark13PreparedMarks5stampEPKN6zevcam11ImageBufferE",
    };
    std::set<std::string> exported;
    for (const auto& [name, symbol] : librarySymbols()) {
        if (name.find("13PreparedMarks") == std::string::npos) continue;
        EXPECT_EQ('T', symbol.type) << name;
        exported.insert(name);
    }
    EXPECT_EQ(expected, exported);
}

// The same for PreparedColourMarks: its public members as ordinary definitions, nothing of its
// private state or of how it prepares and blends.
TEST(WatermarkExportsTest, PreparedColourMarksExportsItsPublicMembersOnly) {
    const std::set<std::string> expected = {
        "_ZN9watermark19PreparedColourMarksC1ERKNS_11ImageBufferENS_12ColourMatrixENS_"
        "11ColourRangeEPK9WatermarkPKNS_11RgbaPictureEi",
        "_ZN9watermark19PreparedColourMarksC2ERKNS_11ImageBufferENS_12ColourMatrixENS_"
        "11ColourRangeEPK9WatermarkPKNS_11RgbaPictureEi",
        "_ZN9watermark19PreparedColourMarksC1EOS0_",
        "_ZN9watermark19PreparedColourMarksC2EOS0_",
        "_ZN9watermark19PreparedColourMarksaSEOS0_",
        "_ZN9watermark19PreparedColourMarksD1Ev",
        "_ZN9watermark19PreparedColourMarksD2Ev",
        "_ZNK9watermark19PreparedColourMarks5stampEPNS_11ImageBufferE",
        "_ZNK9watermark19PreparedColourMarks5stampEPKN6zevcam11ImageBufferE",
    };
    std::set<std::string> exported;
    for (const auto& [name, symbol] : librarySymbols()) {
        if (name.find("19PreparedColourMarks") == std::string::npos) continue;
        EXPECT_EQ('T', symbol.type) << name;
        exported.insert(name);
    }
    EXPECT_EQ(expected, exported);
}

// Catches internal helpers leaking into the export table (a missing hidden visibility).
TEST(WatermarkExportsTest, InternalsStayHidden) {
    for (const auto& [name, symbol] : librarySymbols()) {
        for (const char* internal : {"calcScaledSize",     "calcWatermarkRect",
                                     "copyKeyed",          "truncToInt32",
                                     "saturateToInt32",    "roundUpToEven",
                                     "15fusionWatermarkE", "placeWatermark",
                                     "scalePictureLuma",   "clipToFrame",
                                     "keyedRegionCopy",    "runBatch",
                                     "BatchStep",          "describeHostFrame",
                                     "logoWatermark",      "planBatch",
                                     "planWatermark",      "placeRect",
                                     "blendRow",           "blendRegion",
                                     "blendSample",        "BlendPart",
                                     "ColourStep",         "MarkBuilder",
                                     "axisTaps",           "matchesPreparedGeometry",
                                     "blendUVRow",         "colourPixelsRow",
                                     "colourBlocksRow",    "rowKernels",
                                     "RowKernels",         "StampPart",
                                     "stampRows",          "acceptsColourFrame"}) {
            EXPECT_EQ(std::string::npos, name.find(internal)) << name;
        }
    }
}

// Catches libyuv functions missing from the export table. The set is the archive's own.
TEST(WatermarkExportsTest, EveryLibyuvFunctionIsExported) {
    const std::map<std::string, Symbol> archive =
        readSymbols(std::string("-g --defined-only ") + testPath("ZEVCAM_TEST_LIBYUV_ARCHIVE"));
    const std::map<std::string, Symbol> library = librarySymbols();
    size_t functions = 0;
    size_t exported = 0;
    for (const auto& [name, symbol] : archive) {
        if (symbol.type != 'T' || name.rfind("_Z", 0) == 0) continue;
        ++functions;
        const auto it = library.find(name);
        if (it != library.end() && it->second.type == 'T') {
            ++exported;
        } else {
            ADD_FAILURE() << "libyuv function not exported: " << name;
        }
    }
    EXPECT_GT(functions, 1000u);
    EXPECT_EQ(functions, exported);
}

// libyuv's data that its headers declare: the colour-matrix tables of <libyuv/convert_argb.h>,
// cpu_info_ of <libyuv/cpu_id.h> (read by its inline TestCpuFlag) and the table of <libyuv/row.h>.
bool isPublicLibyuvData(const std::string& name) {
    static const std::set<std::string> kNames = {
        "kYuvI601Constants", "kYuvJPEGConstants",  "kYuvH709Constants", "kYuvF709Constants",
        "kYuv2020Constants", "kYuvV2020Constants", "kYvuI601Constants", "kYvuJPEGConstants",
        "kYvuH709Constants", "kYvuF709Constants",  "kYvu2020Constants", "kYvuV2020Constants",
        "cpu_info_",         "fixed_invtbl8",
    };
    return kNames.count(name) != 0;
}

// Members of the public class of <libyuv/mjpeg_decoder.h>, static data members included.
bool isDecoderMember(const std::string& name) {
    return name.rfind("_ZN6libyuv12MJpegDecoder", 0) == 0 ||
           name.rfind("_ZNK6libyuv12MJpegDecoder", 0) == 0;
}

// Catches the public data or the decoder class missing, exported with another size than the
// archive's (a client's copy relocation copies that size) or as another kind of symbol; and, from a
// position-dependent libyuv, exported at all (the data cannot be one object then).
TEST(WatermarkExportsTest, LibyuvDataAndDecoderClassAreExportedWhole) {
    const std::map<std::string, Symbol> archive =
        readSymbols(std::string("-g --defined-only -S ") + testPath("ZEVCAM_TEST_LIBYUV_ARCHIVE"));
    const std::map<std::string, Symbol> library = librarySymbols();
    size_t data = 0;
    size_t members = 0;
    for (const auto& [name, symbol] : archive) {
        const bool isData = isPublicLibyuvData(name);
        const bool isMember = isDecoderMember(name);
        if (!isData && !isMember) continue;
        SCOPED_TRACE(name);
        data += isData ? 1 : 0;
        members += isMember ? 1 : 0;
        const auto it = library.find(name);
        if (!ZEVCAM_TEST_LIBYUV_EXPORTS_DATA) {
            EXPECT_EQ(library.end(), it) << "exported from a position-dependent libyuv";
            continue;
        }
        ASSERT_NE(library.end(), it);
        EXPECT_EQ(symbol.type, it->second.type);
        if (symbol.type != 'T') {
            EXPECT_EQ(symbol.size, it->second.size);
        }
    }
    EXPECT_EQ(14u, data);  // twelve tables, cpu_info_, fixed_invtbl8
    EXPECT_GE(members, 30u);
}

// Catches libyuv internals in the export table: the decoder's libjpeg callbacks (declared in no
// header), weak helper data, anything of the archive that is not its public interface.
TEST(WatermarkExportsTest, LibyuvInternalsStayLocal) {
    const std::map<std::string, Symbol> archive =
        readSymbols(std::string("-g --defined-only ") + testPath("ZEVCAM_TEST_LIBYUV_ARCHIVE"));
    const std::map<std::string, Symbol> library = librarySymbols();
    size_t internals = 0;
    for (const auto& [name, symbol] : archive) {
        const bool function = symbol.type == 'T' && name.rfind("_Z", 0) != 0;
        if (function || isPublicLibyuvData(name) || isDecoderMember(name)) continue;
        ++internals;
        EXPECT_EQ(library.end(), library.find(name)) << "libyuv internal exported: " << name;
    }
    EXPECT_GT(internals, 0u);  // the libjpeg callbacks at least
}

// Catches a libyuv client that links against Debian's libyuv.so but not against libzevcam.so:
// every symbol the former exports, the latter exports as the same kind (and, for data, the same
// size), but the decoder's libjpeg callbacks, which no header declares.
TEST(WatermarkExportsTest, EverySymbolOfDebiansLibyuvIsExported) {
    if (!ZEVCAM_TEST_LIBYUV_EXPORTS_DATA) {
        GTEST_SKIP() << "libyuv is position-dependent here: its data is not exported";
    }
    const std::set<std::string> callbacks = {
        "_ZN6libyuv11init_sourceEP22jpeg_decompress_struct",
        "_ZN6libyuv11term_sourceEP22jpeg_decompress_struct",
        "_ZN6libyuv12ErrorHandlerEP18jpeg_common_struct",
        "_ZN6libyuv13OutputHandlerEP18jpeg_common_struct",
        "_ZN6libyuv15skip_input_dataEP22jpeg_decompress_structl",
        "_ZN6libyuv17fill_input_bufferEP22jpeg_decompress_struct",
    };
    const std::map<std::string, Symbol> debian =
        readSymbols(std::string("-D --defined-only -S ") + ZEVCAM_TEST_DEBIAN_LIBYUV);
    const std::map<std::string, Symbol> library = librarySymbols();
    ASSERT_GT(debian.size(), 1000u);
    size_t leftOut = 0;
    for (const auto& [name, symbol] : debian) {
        if (callbacks.count(name) != 0) {
            ++leftOut;
            EXPECT_EQ(library.end(), library.find(name)) << name;
            continue;
        }
        SCOPED_TRACE(name);
        const auto it = library.find(name);
        ASSERT_NE(library.end(), it);
        EXPECT_EQ(symbol.type, it->second.type);
        if (symbol.type != 'T') {
            EXPECT_EQ(symbol.size, it->second.size);
        }
    }
    EXPECT_EQ(callbacks.size(), leftOut);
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
