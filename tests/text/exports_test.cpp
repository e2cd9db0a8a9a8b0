// libzevcam_text.so's dynamic symbol table: the text marks' class and nothing else; and
// libzevcam.so, which the text library links, refers to neither FreeType nor HarfBuzz.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/nm_symbols.h"
#include "support/test_paths.h"

namespace zevcam::test {
namespace {

std::set<std::string> names(const std::string& args) {
    int status = -1;
    std::set<std::string> out;
    for (const NmSymbol& s : readNm(ZEVCAM_TEST_NM, args, &status)) out.insert(s.name);
    EXPECT_EQ(0, status) << ZEVCAM_TEST_NM << " " << args;
    return out;
}

// Catches a member that is not exported, an internal helper, a FreeType, HarfBuzz or
// standard-library symbol that leaks into the export table.
TEST(TextExportsTest, ExportsTheClassAlone) {
    const std::set<std::string> expected = {
        "_ZN9watermark17PreparedTextMarksC1ERKNS_11ImageBufferENS_12ColourMatrixENS_"
        "11ColourRangeEPK9WatermarkPKNS_11RgbaPictureEPKNS_8TextMarkEi",
        "_ZN9watermark17PreparedTextMarksC2ERKNS_11ImageBufferENS_12ColourMatrixENS_"
        "11ColourRangeEPK9WatermarkPKNS_11RgbaPictureEPKNS_8TextMarkEi",
        "_ZN9watermark17PreparedTextMarksC1EOS0_",
        "_ZN9watermark17PreparedTextMarksC2EOS0_",
        "_ZN9watermark17PreparedTextMarksD1Ev",
        "_ZN9watermark17PreparedTextMarksD2Ev",
        "_ZN9watermark17PreparedTextMarksaSEOS0_",
        "_ZN9watermark17PreparedTextMarks7setTextEiPKc",
        "_ZNK9watermark17PreparedTextMarks9placementEiP13WatermarkRect",
        "_ZNK9watermark17PreparedTextMarks5stampEPNS_11ImageBufferE",
        "_ZNK9watermark17PreparedTextMarks5stampEPKN6zevcam11ImageBufferE",
        "_ZNK9watermark17PreparedTextMarks16cachedGlyphBytesEv",
    };
    EXPECT_EQ(expected,
              names(std::string("-D --defined-only ") + testPath("ZEVCAM_TEST_TEXT_LIBRARY")));
}

// Catches libzevcam.so gaining the text library's dependencies.
TEST(TextExportsTest, LibzevcamNeedsNeitherFreetypeNorHarfbuzz) {
    for (const std::string& name :
         names(std::string("-D --undefined-only ") + testPath("ZEVCAM_TEST_LIBRARY"))) {
        SCOPED_TRACE(name);
        EXPECT_NE(0u, name.rfind("FT_", 0));
        EXPECT_NE(0u, name.rfind("hb_", 0));
    }
}

}  // namespace
}  // namespace zevcam::test
