// Marks files: fields by name into Watermark records, pictures read and imported, and every
// malformed input reported with its JSON path.

#include "tools/images/marks_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "tools/images/image_files.h"

namespace zevcam::tool {
namespace {

// The picture files the tests' marks files name, in memory.
std::map<std::string, std::string>& files() {
    // The map is shared by the fixture, which fills it, and readFromMemory, a plain function that
    // has no access to the fixture's members.
    static std::map<std::string, std::string> sFiles;
    return sFiles;
}

std::optional<std::string> readFromMemory(const std::string& path, std::string& error) {
    const auto it = files().find(path);
    if (it == files().end()) {
        // The text has the form of a failed file read, so the cases below can expect it word for
        // word after the JSON path.
        error = "cannot read " + path + ": No such file or directory";
        return std::nullopt;
    }
    return it->second;
}

class MarksFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static map outlives each test, so without this a picture added by one test, such as
        // art/wide.png, would still be there for the next.
        files().clear();
        // A 2 x 2 RGBA PNG: one transparent pixel, three opaque white ones.
        const std::vector<uint8_t> rgba = {0,   0,   0,   0,   255, 255, 255, 255,
                                           255, 255, 255, 255, 255, 255, 255, 255};
        std::string error;
        // The keys carry the "art/" prefix because parse() gives "art" as the folder, and the
        // parser looks up a mark's picture under that folder.
        files()["art/brand.png"] = *encodePng(rgba.data(), 2, 2, 4, error);
        // A 4 x 2 frame has 8 luma and 4 chroma bytes, 12 in all. Every byte is the same, so the
        // file is valid in any of the three layouts.
        files()["art/badge.yuv"] = std::string(4 * 2 * 3 / 2, '\xC8');
    }

    std::optional<MarksBatch> parse(const std::string& json, std::string& error) {
        return parseMarks(json, "art", &readFromMemory, error);
    }
};

TEST_F(MarksFileTest, FieldsByNameFillTheRecords) {
    // The two marks differ on purpose. The first gives sides by name, with anchorPivotY as a plain
    // 24 pixels, and takes its size from the PNG. The second is a raw picture, which must state
    // its size, writes its layout in capitals, and leaves out the label and the pivots to show the
    // defaults.
    const std::string json = R"({"marks": [
        {"picture": "brand.png", "label": "brand", "sizeAnchorSide": "longer",
         "sizeSide": "height", "sizeSideFactor": 0.25, "pivotX": "width", "pivotFactorX": 1,
         "pivotY": "shorter", "pivotFactorY": 0.5, "anchorPivotX": "width",
         "anchorPivotFactorX": 0.95, "anchorPivotY": 24, "anchorPivotFactorY": 1},
        {"picture": "badge.yuv", "pictureSize": "4x2", "pictureFormat": "NV21",
         "sizeAnchor": 1, "pivotAnchor": 1, "sizeSide": 0, "sizeSideFactor": 1.5}
    ]})";
    std::string error;
    const std::optional<MarksBatch> batch = parse(json, error);
    // This check is fatal because the batch is dereferenced from here on; the parser's message is
    // printed as the reason.
    ASSERT_TRUE(batch) << error;
    ASSERT_EQ(batch->count(), 2);

    const Watermark& a = batch->record(0);
    EXPECT_STREQ(a.label, "brand");
    EXPECT_EQ(a.sizeAnchor, 0);
    EXPECT_EQ(a.sizeAnchorSide, watermark::kSideLonger);
    EXPECT_EQ(a.sizeSide, watermark::kSideHeight);
    EXPECT_FLOAT_EQ(a.sizeSideFactor, 0.25f);
    EXPECT_EQ(a.pivotX, watermark::kSideWidth);
    EXPECT_EQ(a.pivotY, watermark::kSideShorter);
    EXPECT_FLOAT_EQ(a.pivotFactorY, 0.5f);
    EXPECT_EQ(a.anchorPivotX, watermark::kSideWidth);
    EXPECT_FLOAT_EQ(a.anchorPivotFactorX, 0.95f);
    EXPECT_EQ(a.anchorPivotY, 24);
    EXPECT_EQ(a.image.format, watermark::kFormatPlanar);
    EXPECT_EQ(a.image.width, 2);
    EXPECT_EQ(a.image.height, 2);
    // Imported: the transparent pixel keyed to 16, white opaque.
    EXPECT_EQ(a.image.yuv[0][0], 16);
    EXPECT_EQ(a.image.yuv[0][1], 235);
    // The source is the name as the marks file spells it, without the folder it was found in.
    EXPECT_EQ(batch->source(0), "brand.png");

    const Watermark& b = batch->record(1);
    EXPECT_STREQ(b.label, "");
    EXPECT_EQ(b.sizeAnchor, 1);
    EXPECT_EQ(b.pivotAnchor, 1);
    EXPECT_EQ(b.image.format, watermark::kFormatSemiPlanarVU);
    EXPECT_EQ(b.image.width, 4);
    EXPECT_EQ(b.image.strides[0], 4);
    // A semi-planar chroma row holds two V, U pairs for four columns, so it is 4 bytes long, the
    // same as a luma row.
    EXPECT_EQ(b.image.strides[1], 4);
    // The chroma follows the 4 x 2 = 8 luma bytes with no gap.
    EXPECT_EQ(b.image.yuv[1], b.image.yuv[0] + 8);
    EXPECT_EQ(b.image.yuv[0][0], 0xC8);
    // Unset fields: the picture's own size, its top-left corner on the anchor's.
    EXPECT_EQ(b.sizeAnchorSide, watermark::kSideWidth);
    EXPECT_EQ(b.pivotX, 0);
    EXPECT_FLOAT_EQ(b.pivotFactorX, 1.0f);
    EXPECT_EQ(b.anchorPivotY, 0);
}

TEST_F(MarksFileTest, MalformedFilesNameTheFaultsPath) {
    struct Case {
        std::string json;
        std::string error;
    };
    const std::string raw = R"("picture": "badge.yuv", "pictureSize": "4x2")";
    const Case cases[] = {
        {"{\"marks\": [\n  {\"picture\": }\n]}",
         "not JSON at line 2, column 15: syntax error while parsing value - unexpected '}'; "
         "expected '[', '{', or a literal"},
        {"[]", "/: expected an object with \"marks\", got []"},
        {R"({"mark": []})", "/mark: unknown field; did you mean marks?\n/marks: missing"},
        {"{}", "/marks: missing"},
        {R"({"marks": {}})", "/marks: expected a non-empty array of marks, got {}"},
        {R"({"marks": []})", "/marks: expected a non-empty array of marks, got []"},
        {R"({"marks": [7]})", "/marks/0: expected an object, got 7"},
        {R"({"marks": [{)" + raw + R"(, "pivotx": 1}]})",
         "/marks/0/pivotx: unknown field; did you mean pivotX?"},
        // Colour marks: a PNG picture blended with its alpha, nothing else.
        {R"({"marks": [{)" + raw + R"(, "colour": 1}]})",
         "/marks/0/colour: expected true or false, got 1"},
        {R"({"marks": [{"picture": "brand.png", "color": true}]})",
         "/marks/0/color: unknown field; did you mean colour?"},
        {R"({"marks": [{)" + raw + R"(, "colour": true}]})",
         "/marks/0/colour: only a PNG picture, with its own colours and alpha, is a colour mark"},
        {R"({"marks": [{"picture": "brand.png", "colour": true, "threshold": 9}]})",
         "/marks/0/threshold: a colour mark is blended with its alpha, not cut at a threshold"},
        {R"({"marks": [{"picture": "brand.png", "colour": "yes", "pivotX": "left"},
                       {"picture": "brand.png", "Colour": true}]})",
         "/marks/0/pivotX: \"left\" is not a side (width, height, shorter, longer) or a whole "
         "number of pixels\n"
         "/marks/0/colour: expected true or false, got \"yes\"\n"
         "/marks/1/Colour: unknown field; did you mean colour?"},
        {R"({"marks": [{"picture": "gone.png", "colour": true}]})",
         "/marks/0/picture: cannot read art/gone.png: No such file or directory"},
        // Every fault at once, in the order of the file.
        {R"({"marks": [{)" + raw + R"(, "sizeSid": 1, "pivotX": "left", "pivotFactorY": "half"},
                       {"picture": "badge.yuv", "pictureSize": "3x3"}]})",
         "/marks/0/sizeSid: unknown field; did you mean sizeSide?\n"
         "/marks/0/pivotX: \"left\" is not a side (width, height, shorter, longer) or a whole "
         "number of pixels\n"
         "/marks/0/pivotFactorY: expected a number, got \"half\"\n"
         "/marks/1/pictureSize: \"3x3\" is no WxH with even sides from 2 to 16384"},
        // What the parser alone would not say with a path.
        {R"({"marks": [{)" + raw + R"(, "sizeSideFactor": 1e400}]})",
         "/marks/0/sizeSideFactor: 1e400 is out of the double-precision range"},
        {"{\"marks\": [{" + raw + ",\n \"label\": \"a\",\n \"label\": \"b\"}]}",
         "/marks/0/label: given twice, at line 2, column 2 and at line 3, column 2; give each "
         "field once"},
        {R"({"marks": [{)" + raw +
             R"(, "label": {"a": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}}]})",
         "/marks/0/label/a/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0: nested "
         "deeper than 32 levels; a marks file is three levels deep"},
        {R"({"marks": [{)" + raw + R"(}, {)" + raw + R"(, "pivotX": "middle"}]})",
         "/marks/1/pivotX: \"middle\" is not a side (width, height, shorter, longer) or a whole "
         "number of pixels"},
        {R"({"marks": [{)" + raw + R"(, "sizeSide": 1.5}]})",
         "/marks/0/sizeSide: expected a side (width, height, shorter, longer) or a whole number "
         "of pixels, got 1.5"},
        {R"({"marks": [{)" + raw + R"(, "sizeSideFactor": "big"}]})",
         "/marks/0/sizeSideFactor: expected a number, got \"big\""},
        {R"({"marks": [{)" + raw + R"(, "sizeSideFactor": 1e300}]})",
         "/marks/0/sizeSideFactor: 1e+300 is out of the single-precision range"},
        {R"({"marks": [{)" + raw + R"(, "pivotAnchor": 4294967296}]})",
         "/marks/0/pivotAnchor: 4294967296 is out of the 32-bit range"},
        {R"({"marks": [{)" + raw + R"(, "sizeAnchor": "frame"}]})",
         "/marks/0/sizeAnchor: expected a whole number, got \"frame\""},
        {R"({"marks": [{)" + raw + R"(, "label": ")" + std::string(128, 'a') + R"("}]})",
         "/marks/0/label: at most 127 bytes, without NUL"},
        {R"({"marks": [{"label": "x"}]})", "/marks/0/picture: missing"},
        {R"({"marks": [{"picture": "badge.yuv"}]})",
         "/marks/0/pictureSize: missing: a raw picture needs its size (\"WxH\")"},
        {R"({"marks": [{"picture": "badge.yuv", "pictureSize": "5x2"}]})",
         "/marks/0/pictureSize: \"5x2\" is no WxH with even sides from 2 to 16384"},
        {R"({"marks": [{)" + raw + R"(, "pictureFormat": "yv12"}]})",
         "/marks/0/pictureFormat: \"yv12\" is not i420, nv12 or nv21"},
        {R"({"marks": [{"picture": "brand.png", "pictureSize": "2x2"}]})",
         "/marks/0/pictureSize: a PNG picture has its own size and is imported as I420"},
        {R"({"marks": [{)" + raw + R"(, "threshold": 9}]})",
         "/marks/0/threshold: only a PNG picture has alpha to cut"},
        {R"({"marks": [{"picture": "brand.png", "threshold": 300}]})",
         "/marks/0/threshold: 300 is not an alpha cut from 0 to 256"},
        {R"({"marks": [{"picture": "gone.png"}]})",
         "/marks/0/picture: cannot read art/gone.png: No such file or directory"},
        {R"({"marks": [{"picture": "badge.yuv", "pictureSize": "2x2"}]})",
         "/marks/0/picture: art/badge.yuv holds 12 bytes; a 2x2 i420 frame with stride 2 "
         "holds 6"},
        {R"({"marks": [{"picture": "badge.png"}]})",
         "/marks/0/picture: cannot read art/badge.png: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string error;
        EXPECT_FALSE(parse(c.json, error));
        EXPECT_EQ(error, c.error);
    }
}

// A colour mark keeps its PNG as RGBA, odd sides padded to even so that it is placed as a keyed
// picture of the same PNG is; its record has that size and no planes, so that the keyed
// compositor places it and copies nothing of it. A keyed mark beside it is imported as before.
TEST_F(MarksFileTest, ColourMarksKeepTheirRgbaPicturePaddedToEven) {
    const std::vector<uint8_t> rgba = {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255};
    std::string error;
    files()["art/odd.png"] = *encodePng(rgba.data(), 3, 1, 4, error);
    const std::optional<MarksBatch> batch = parse(R"({"marks": [
        {"picture": "odd.png", "colour": true, "label": "odd"},
        {"picture": "brand.png", "colour": false, "sizeAnchor": 1}]})",
                                                  error);
    ASSERT_TRUE(batch) << error;
    ASSERT_EQ(batch->count(), 2);
    EXPECT_TRUE(batch->hasColour());
    EXPECT_TRUE(batch->isColour(0));
    EXPECT_FALSE(batch->isColour(1));
    const Watermark& colour = batch->record(0);
    EXPECT_STREQ(colour.label, "odd");
    // Described at its size rounded up to even, as a keyed picture is: the added column and row
    // are transparent.
    EXPECT_EQ(colour.image.width, 4);
    EXPECT_EQ(colour.image.height, 2);
    EXPECT_EQ(colour.image.format, watermark::kFormatPlanar);
    EXPECT_EQ(colour.image.yuv[0], nullptr);
    const watermark::RgbaPicture picture = batch->colourPicture(0);
    ASSERT_EQ(picture.width, 4);
    ASSERT_EQ(picture.height, 2);
    EXPECT_EQ(picture.stride, 16);
    std::vector<uint8_t> padded = rgba;
    padded.resize(32, 0);
    EXPECT_EQ(std::vector<uint8_t>(picture.rgba, picture.rgba + 32), padded);
    EXPECT_EQ(batch->colourPicture(1).rgba, nullptr);
    EXPECT_NE(batch->record(1).image.yuv[0], nullptr);
    EXPECT_EQ(batch->record(1).sizeAnchor, 1);
}

// Keying stamps brightness only and cuts alpha at the threshold: a keyed PNG in colour or with
// soft edges is named in a warning that says what is lost and how to keep it; a grey, hard-edged
// one (brand.png), a raw picture and a colour mark lose nothing.
TEST_F(MarksFileTest, KeyedMarksSayWhatKeyingLoses) {
    std::string error;
    const std::vector<uint8_t> orange = {240, 140, 20, 255, 0, 0, 0, 0};
    const std::vector<uint8_t> soft = {200, 200, 200, 255, 200, 200, 200, 100};
    files()["art/orange.png"] = *encodePng(orange.data(), 2, 1, 4, error);
    files()["art/soft.png"] = *encodePng(soft.data(), 2, 1, 4, error);
    const std::optional<MarksBatch> batch = parse(R"({"marks": [
        {"picture": "orange.png"},
        {"picture": "soft.png", "label": "disc", "threshold": 90},
        {"picture": "brand.png"},
        {"picture": "badge.yuv", "pictureSize": "4x2"},
        {"picture": "orange.png", "colour": true}]})",
                                                  error);
    ASSERT_TRUE(batch) << error;
    const std::string warnings[] = {
        "mark 0 is keyed: only its brightness is stamped and its soft edges are cut at alpha 128; "
        "add \"colour\": true to stamp its colours and alpha",
        "mark 1 disc is keyed: only its brightness is stamped and its soft edges are cut at alpha "
        "90; add \"colour\": true to stamp its colours and alpha",
        "", "", ""};
    for (int32_t i = 0; i < batch->count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(batch->keyingWarning(i), warnings[i]);
    }
}

// A file nested 100,000 levels deep is refused at the depth limit, before anything walks it
// recursively.
TEST_F(MarksFileTest, DeepNestingIsRefusedWithItsPath) {
    const size_t depth = 100000;
    // The brackets balance, so the text is well-formed JSON and its depth is what gets it refused.
    const std::string json =
        R"({"marks": [{"picture": )" + std::string(depth, '[') + std::string(depth, ']') + "}]}";
    std::string error;
    EXPECT_FALSE(parse(json, error));
    std::string path = "/marks/0/picture";
    // The root object, the marks array and the mark are levels 1 to 3, and the outermost bracket
    // of the picture is level 4. Level 33, the first one too deep, is therefore the 30th bracket,
    // which is 29 steps of "/0" below the picture.
    for (int i = 0; i < 29; ++i) path += "/0";
    EXPECT_EQ(error, path + ": nested deeper than 32 levels; a marks file is three levels deep");
}

// A picture wider or taller than the compositor's scaler takes is refused when it is loaded, not
// dropped without a word when stamped.
TEST_F(MarksFileTest, PicturesBeyondTheScalerAreRefused) {
    // 32770 is two columns over the limit and still even, so the picture needs no padding and the
    // message shows the size it was encoded with. The two rows are well within the limit: one side
    // too long is enough.
    const std::vector<uint8_t> rgba(32770 * 2 * 4, 255);
    std::string error;
    files()["art/wide.png"] = *encodePng(rgba.data(), 32770, 2, 4, error);
    EXPECT_FALSE(parse(R"({"marks": [{"picture": "wide.png"}]})", error));
    EXPECT_EQ(error,
              "/marks/0/picture: art/wide.png: a picture of 32770x2 is beyond the compositor's "
              "scaler, which takes at most 32768 columns and rows");
}

// A marks file, or a picture it names, that is not a regular file is refused at once: a FIFO
// without a writer would block the reader forever.
TEST_F(MarksFileTest, FifosAreRefusedAsNotRegularFiles) {
    const std::string folder = ::testing::TempDir() + "/marks_fifo";
    // A FIFO left by an earlier run would make mkfifo fail, because it does not replace an
    // existing path.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // These checks are fatal, since without the FIFOs the reads below would report missing files
    // instead.
    ASSERT_EQ(mkfifo((folder + "/marks.json").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((folder + "/brand.png").c_str(), 0600), 0);
    std::string error;
    // This test goes through readMarksFile and real paths, because the in-memory reader has no
    // file types to tell apart.
    EXPECT_FALSE(readMarksFile(folder + "/marks.json", error));
    EXPECT_EQ(error, "cannot read " + folder + "/marks.json: a FIFO, not a regular file");

    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(folder + "/good.json") << R"({"marks": [{"picture": "brand.png"}]})";
    EXPECT_FALSE(readMarksFile(folder + "/good.json", error));
    // A fault inside a marks file is prefixed with that file's path and the JSON path; a marks
    // file that cannot be read itself, as above, has neither prefix.
    EXPECT_EQ(error, folder + "/good.json: /marks/0/picture: cannot read " + folder +
                         "/brand.png: a FIFO, not a regular file");
    // The same string is passed again: the exact comparison also shows that the new message
    // replaces the old one instead of being added to it.
    EXPECT_FALSE(readMarksFile(folder, error));
    EXPECT_EQ(error, "cannot read " + folder + ": a folder, not a regular file");
}

TEST_F(MarksFileTest, SideNamesAreTheNamedCodes) {
    EXPECT_EQ(sideByName("width"), watermark::kSideWidth);
    EXPECT_EQ(sideByName("height"), watermark::kSideHeight);
    EXPECT_EQ(sideByName("shorter"), watermark::kSideShorter);
    EXPECT_EQ(sideByName("longer"), watermark::kSideLonger);
    // Side names are matched with their case, unlike the picture layouts, where "NV21" is
    // accepted.
    EXPECT_EQ(sideByName("Width"), std::nullopt);
    EXPECT_STREQ(sideName(watermark::kSideLonger), "longer");
    // A number that is no side code has no name and gives a null pointer, so a caller must check
    // the result before using it as text.
    EXPECT_EQ(sideName(-5), nullptr);
}

}  // namespace
}  // namespace zevcam::tool
