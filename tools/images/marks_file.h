// Batches of marks described in a JSON file, for fusionWatermarks:
//
//   {"marks": [
//     {"picture": "brand.png", "label": "brand",
//      "sizeAnchor": 0, "sizeAnchorSide": "longer", "sizeSide": "width", "sizeSideFactor": 0.25,
//      "pivotX": "width", "pivotFactorX": 1, "pivotY": "height", "pivotFactorY": 1,
//      "pivotAnchor": 0, "anchorPivotX": "width", "anchorPivotFactorX": 0.95,
//      "anchorPivotY": "height", "anchorPivotFactorY": 0.95},
//     {"picture": "badge.yuv", "pictureSize": "64x32", "pictureFormat": "nv21", ...},
//     {"picture": "logo.png", "colour": true, ...},
//     {"text": "Shot on {prop:ro.product.model}", "font": "DejaVu Sans:bold",
//      "sizeSide": "height", "sizeSideFactor": 0.04, "textColour": "#FFFFFFE0",
//      "outlineColour": "#000000", "outlineWidth": 0.06, ...}
//   ]}
//
// The fields are the Watermark record's, by name. Side fields take "width", "height", "shorter"
// or "longer" (or a whole number, as the record does: pixels); anchors are indices (0 the frame,
// k the mark before). A PNG picture is imported as `logo import` does; a raw one needs its size.
// A PNG picture with "colour": true is a colour mark instead: stamped by PreparedColourMarks in
// its own colours with its alpha, placed as the same record would be. Picture paths are taken
// relative to the marks file's folder.
//
// A mark with "text" instead of "picture" is a text mark, drawn by libzevcam_text.so's
// PreparedTextMarks: its words (a template, text_fields.h), "font" (a fontconfig pattern or a font
// file; "sans-serif" by default), "textColour", "outlineColour", "boxColour" (#RRGGBB or
// #RRGGBBAA), "outlineWidth" and "boxPadding" (fractions of the line height), and "missing":
// "empty" to let a field without a value be empty. Its line height is the length its sizing rule
// gives a square (by default the frame's shorter side times 0.05); it is placed at the size of its
// text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zevcam/text.h>
#include <zevcam/watermark.h>

#include "tools/images/image_files.h"
#include "tools/images/text_fields.h"
#include "tools/images/yuv_image.h"

namespace zevcam::tool {

// A text mark as its entry describes it.
struct TextEntry {
    TextTemplate words;
    std::string font = "sans-serif";  // as the entry names it
    std::vector<std::string> fonts;   // its files, the primary first
    watermark::TextColour fill{255, 255, 255, 255};
    watermark::TextColour outline{0, 0, 0, 255};
    float outlineWidth = 0.0f;  // fractions of the line height
    watermark::TextColour box{0, 0, 0, 0};
    float boxPadding = 0.0f;
    bool missingEmpty = false;
};

// The marks of a file and the pictures they point into. Movable, not copyable: the records'
// picture descriptors point into `pictures`.
class MarksBatch {
public:
    MarksBatch() = default;
    MarksBatch(MarksBatch&&) = default;
    MarksBatch& operator=(MarksBatch&&) = default;
    MarksBatch(const MarksBatch&) = delete;
    MarksBatch& operator=(const MarksBatch&) = delete;

    // The records as fusionWatermarks takes them. A colour mark's record has its picture's size
    // and format 1, and no planes: the keyed compositor places it and stamps nothing of it.
    const Watermark* records() const { return mRecords.data(); }
    int32_t count() const { return static_cast<int32_t>(mRecords.size()); }
    const Watermark& record(int32_t i) const { return mRecords[static_cast<size_t>(i)]; }
    // The picture file mark `i` came from, as the marks file names it.
    const std::string& source(int32_t i) const { return mSources[static_cast<size_t>(i)]; }

    // Whether mark `i` is a colour mark, and its picture as PreparedColourMarks takes it (no
    // pixels for a keyed mark). The descriptor points into the batch.
    bool isColour(int32_t i) const { return mColour[static_cast<size_t>(i)] != nullptr; }
    bool hasColour() const;
    watermark::RgbaPicture colourPicture(int32_t i) const;

    // Whether mark `i` is a text mark, and its entry.
    bool isText(int32_t i) const { return mTexts[static_cast<size_t>(i)] != nullptr; }
    bool hasText() const;
    const TextEntry& text(int32_t i) const { return *mTexts[static_cast<size_t>(i)]; }
    // A text mark's record as its entry places it: the sizing rule gives its line height. The
    // record in records() is the one laid out last (sizeText), placed at its text's size.
    const Watermark& textRecord(int32_t i) const { return mTextRecords[static_cast<size_t>(i)]; }
    // Gives text mark `i` the size its text takes now: its record then places it at that size,
    // unscaled and planeless, for the keyed and colour marks' walks and for plans. The size
    // follows the words of each frame, so it is state of the batch's last layout, not of the file.
    void sizeText(int32_t i, int32_t width, int32_t height) const;

    // What keying loses of keyed mark `i`'s picture, said to the user once, naming the mark: its
    // colours and soft edges, when its PNG has them ("mark 0 is keyed: only its brightness is
    // stamped and its soft edges are cut at alpha 128; ..."). Empty when nothing is lost.
    std::string keyingWarning(int32_t i) const;

    // Adds a keyed mark: `record`'s picture is replaced by `picture`, which the batch keeps.
    // `cutAt`: the alpha threshold the picture's PNG was cut at when the PNG has colour or soft
    // alpha, which keying loses; none when it has neither.
    void add(Watermark record, YuvImage picture, std::string source,
             std::optional<int> cutAt = std::nullopt);
    // Adds a colour mark of `picture`, which the batch keeps padded to even sides (paddedToEven),
    // as a keyed mark's picture is: the record describes it at that size.
    void addColour(Watermark record, RgbaImage picture, std::string source);
    // Adds a text mark.
    void addText(Watermark record, TextEntry entry);

private:
    mutable std::vector<Watermark> mRecords;
    std::vector<Watermark> mTextRecords;             // as the entries place them
    std::vector<std::unique_ptr<TextEntry>> mTexts;  // null for a picture mark
    // One heap object each, so that a record's descriptor stays valid as the batch grows.
    std::vector<std::unique_ptr<YuvImage>> mPictures;
    std::vector<std::unique_ptr<RgbaImage>> mColour;  // null for a keyed mark
    std::vector<std::string> mSources;
    std::vector<std::optional<int>> mCutAt;  // for a PNG keying loses something of: its threshold
};

// "mark 3", or "mark 3 brand" for a mark labelled "brand": how messages name a mark.
std::string markName(int32_t index, std::string_view label);

// Reads pictures named by a marks file. `path` is as the file names it, already resolved
// against the marks file's folder. Empty with `error` set when it cannot be read.
using PictureReader = std::optional<std::string> (*)(const std::string& path, std::string& error);

// Parses the marks of `json`; `folder` is where relative picture paths start ("" for the working
// folder). A malformed file gives an error naming the JSON path of the fault ("/marks/1/pivotX:
// ...") or, for text that is not JSON, its line and column.
std::optional<MarksBatch> parseMarks(std::string_view json, const std::string& folder,
                                     PictureReader readPicture, std::string& error);

// Reads and parses the marks file at `path`.
std::optional<MarksBatch> readMarksFile(const std::string& path, std::string& error);

// The names of the side codes as marks files spell them, and the code of a name.
const char* sideName(int32_t code);
std::optional<int32_t> sideByName(std::string_view name);

}  // namespace zevcam::tool
