// Marks files: JSON read with nlohmann-json, every fault reported with its JSON path.

#include "tools/images/marks_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "internal/watermark/compositor.h"
#include "tools/cli/files.h"
#include "tools/cli/text.h"
#include "tools/images/frame.h"
#include "tools/images/image_files.h"
#include "tools/images/logo_picture.h"
#include <nlohmann/json.hpp>

namespace zevcam::tool {
namespace {

using nlohmann::json;

// A marks file, or a picture it names, larger than this is not read.
constexpr size_t kMaxFileBytes = size_t{512} << 20;
// A marks file is three levels deep ({"marks": [{...}]}); far deeper nesting is no marks file,
// and is refused before anything walks it.
constexpr size_t kMaxDepth = 32;
// A text mark's line height by default: this fraction of the frame's shorter side.
constexpr float kDefaultTextLineFactor = 0.05f;
// The fields only a picture mark has, and those only a text mark has.
constexpr const char* kPictureOnlyFields[] = {"picture", "pictureSize", "pictureFormat",
                                              "threshold", "colour"};
// parseMarks refuses these on a picture mark, as readTextFields refuses the picture fields on a
// text mark. The label and placement fields are in neither list because both kinds take them. A
// new field must also go into markFields, or it is reported as unknown.
constexpr const char* kTextOnlyFields[] = {
    "font", "textColour", "outlineColour", "outlineWidth", "boxColour", "boxPadding", "missing"};

// Pairs a name in the marks file with its code in the record. sideName and sideByName search the
// same table, so the two directions can't disagree.
struct SideNameEntry {
    const char* name;
    int32_t code;
};
constexpr SideNameEntry kSideNames[] = {{"width", watermark::kSideWidth},
                                        {"height", watermark::kSideHeight},
                                        {"shorter", watermark::kSideShorter},
                                        {"longer", watermark::kSideLonger}};

// The fields a mark may have, in the record's order.
const std::set<std::string, std::less<>>& markFields() {
    // Built on the first call and shared by later ones. Besides being the check for unknown
    // fields, it is the list unknownField picks its suggestions from.
    static const std::set<std::string, std::less<>> kFields = {"picture",
                                                               "pictureSize",
                                                               "pictureFormat",
                                                               "threshold",
                                                               "colour",
                                                               "label",
                                                               "sizeAnchor",
                                                               "sizeAnchorSide",
                                                               "sizeSide",
                                                               "sizeSideFactor",
                                                               "pivotX",
                                                               "pivotFactorX",
                                                               "pivotY",
                                                               "pivotFactorY",
                                                               "pivotAnchor",
                                                               "anchorPivotX",
                                                               "anchorPivotFactorX",
                                                               "anchorPivotY",
                                                               "anchorPivotFactorY",
                                                               "text",
                                                               "font",
                                                               "textColour",
                                                               "outlineColour",
                                                               "outlineWidth",
                                                               "boxColour",
                                                               "boxPadding",
                                                               "missing"};
    return kFields;
}

std::string describe(const json& value) {
    std::string text = value.dump();
    // Keeps a quoted value to 40 bytes, 37 of its own and three dots, so that a large array or
    // object doesn't flood the message.
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

// "line L, column C" of byte offset `byte` (counted from 1, as the parser reports it).
std::string lineAndColumn(std::string_view text, size_t byte) {
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The faults of a marks file, each "<JSON path>: <what>", in the order they were found.
class Faults {
public:
    void add(const std::string& path, const std::string& what) {
        mLines.push_back(path + ": " + what);
    }
    bool empty() const { return mLines.empty(); }
    // parseMarks compares this count before and after reading a mark to learn whether that mark
    // added a fault.
    size_t size() const { return mLines.size(); }
    // One line per fault.
    std::string text() const {
        std::string all;
        // The newline goes between faults and not after the last; readMarksFile splits the text on
        // it again.
        for (const std::string& line : mLines) all += (all.empty() ? "" : "\n") + line;
        return all;
    }

private:
    std::vector<std::string> mLines;
};

// What the JSON parser does not tell: how deep the text nests, which keys an object repeats and
// which numbers are beyond a double, each with its JSON path. A scan of the text's structure that
// keeps no values and recurses nowhere; it stops at the first byte that is no JSON, where the
// parser then reports the fault.
class JsonScan {
public:
    // Keeps a view and no copy, so the text must outlive the scan.
    explicit JsonScan(std::string_view text) : mText(text) {}

    // Scans the whole text; false when it nests deeper than kMaxDepth (`faults` says where).
    bool run(Faults& faults) {
        // Takes one token per round. The scan follows structure, not grammar: colons and words
        // such as true are stepped over unchecked, and where it can't go on it returns true,
        // leaving the parser to report what is wrong.
        while (skipBlanks()) {
            const char c = mText[mPos];
            if (c == '{' || c == '[') {
                // Tested before the push, so 32 open levels are accepted and the opening bracket
                // of a 33rd is refused. path() at this point names the value that would have
                // opened it.
                if (mStack.size() >= kMaxDepth) {
                    faults.add(path(), "nested deeper than " + std::to_string(kMaxDepth) +
                                           " levels; a marks file is three levels deep");
                    return false;
                }
                // An object starts out expecting a key, so its first string is taken as one.
                mStack.push_back(Level{c == '{', 0, {}, {}, c == '{'});
                ++mPos;
            } else if (c == '}' || c == ']') {
                if (mStack.empty()) return true;
                // Closes the innermost level whichever of the two brackets it is; a mismatched
                // pair is for the parser to report.
                mStack.pop_back();
                ++mPos;
            } else if (c == ',') {
                if (mStack.empty()) return true;
                // The comma decides what follows: in an object the next string is a key again, in
                // an array the index moves on so that path() names the next element.
                Level& level = mStack.back();
                if (level.object) {
                    level.expectKey = true;
                } else {
                    ++level.index;
                }
                ++mPos;
            } else if (c == ':') {
                ++mPos;
            } else if (c == '"') {
                // Remembers the opening quote, since string() moves mPos past the whole string and
                // a repeated key is reported by where it starts.
                const size_t at = mPos;
                std::string value;
                if (!string(value)) return true;
                // Any other string is a value, or stands at the top level, and has only to be
                // stepped over.
                if (!mStack.empty() && mStack.back().object && mStack.back().expectKey) {
                    key(value, at, faults);
                }
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                number();
            } else if (c >= 'a' && c <= 'z') {
                while (mPos < mText.size() && mText[mPos] >= 'a' && mText[mPos] <= 'z') ++mPos;
            } else {
                return true;
            }
        }
        return true;
    }

    // The numbers beyond a double's range, "<path>: <number> ..." once each.
    const std::vector<std::string>& overflows() const { return mOverflows; }

private:
    // One open object or array. It is dropped when that closes, so its keys are compared only
    // within one object: two marks may both have "label", while one mark may not have it twice.
    struct Level {
        bool object;
        size_t index;                                     // arrays: the element being read
        std::string key;                                  // objects: the member being read
        std::map<std::string, size_t, std::less<>> keys;  // objects: key -> its offset
        bool expectKey;
    };

    bool skipBlanks() {
        while (mPos < mText.size() && (mText[mPos] == ' ' || mText[mPos] == '\t' ||
                                       mText[mPos] == '\n' || mText[mPos] == '\r')) {
            ++mPos;
        }
        return mPos < mText.size();
    }

    // A string from its opening quote; the simple escapes decoded, \u kept as written.
    bool string(std::string& value) {
        ++mPos;
        while (mPos < mText.size()) {
            const char c = mText[mPos++];
            if (c == '"') return true;
            if (c != '\\') {
                value.push_back(c);
                continue;
            }
            if (mPos >= mText.size()) return false;
            // The byte after a backslash is consumed here together with it, so an escaped quote
            // does not end the string.
            const char e = mText[mPos++];
            switch (e) {
                case 'n':
                    value.push_back('\n');
                    break;
                case 't':
                    value.push_back('\t');
                    break;
                case 'r':
                    value.push_back('\r');
                    break;
                case 'b':
                    value.push_back('\b');
                    break;
                case 'f':
                    value.push_back('\f');
                    break;
                case 'u':
                    value.append("\\u");
                    break;
                default:
                    value.push_back(e);
                    break;
            }
        }
        return false;
    }

    // The name is stored in the level before any fault is added, because path() builds the fault's
    // path from it. emplace keeps the first offset when the key exists, so a third use is also
    // reported against the first. The offsets count from 0 and lineAndColumn counts from 1, hence
    // the added ones.
    void key(const std::string& name, size_t at, Faults& faults) {
        Level& level = mStack.back();
        level.expectKey = false;
        level.key = name;
        const auto [it, added] = level.keys.emplace(name, at);
        if (!added) {
            faults.add(path(), "given twice, at " + lineAndColumn(mText, it->second + 1) +
                                   " and at " + lineAndColumn(mText, at + 1) +
                                   "; give each field once");
        }
    }

    // Takes the whole run of characters a number can hold, without checking their order; a
    // malformed one such as 1-2 is left to the parser.
    void number() {
        const size_t start = mPos;
        while (mPos < mText.size() && std::strchr("+-.eE0123456789", mText[mPos]) != nullptr) {
            ++mPos;
        }
        const std::string token(mText.substr(start, mPos - start));
        // strtod sets errno on a range error but does not clear it on success, so an old ERANGE
        // would otherwise be taken for this number's.
        errno = 0;
        const double value = std::strtod(token.c_str(), nullptr);
        // ERANGE can also mean a value too small for a double, so the infinity test is needed:
        // 1e400 is noted and 1e-400 is not.
        if (errno == ERANGE && std::isinf(value)) {
            mOverflows.push_back(path() + ": " + token + " is out of the double-precision range");
        }
    }

    // The JSON path of the value being read.
    std::string path() const {
        // Joins one step per open level, a key for an object and an index for an array. Reading
        // pivotX of the third mark gives "/marks/2/pivotX"; with nothing open the path is "/".
        std::string text;
        for (const Level& level : mStack) {
            text += "/" + (level.object ? level.key : std::to_string(level.index));
        }
        return text.empty() ? "/" : text;
    }

    std::string_view mText;
    size_t mPos = 0;
    std::vector<Level> mStack;
    std::vector<std::string> mOverflows;
};

// "unknown field", with the known field it is most likely a misspelling of.
std::string unknownField(std::string_view name, const std::set<std::string, std::less<>>& known) {
    const std::string* best = nullptr;
    // Only a strictly smaller distance replaces the best, so of equally near fields the first in
    // the set's sorted order is suggested. "pivtX" is one edit from "pivotX" and two from
    // "pivotY", so the former is named.
    size_t bestDistance = 3;  // at most two edits away
    for (const std::string& field : known) {
        const size_t distance = editDistance(name, field);
        if (distance < bestDistance) {
            best = &field;
            bestDistance = distance;
        }
    }
    return best == nullptr ? "unknown field" : "unknown field; did you mean " + *best + "?";
}

// Reads the fields of one mark; every complaint is added as "<path>/<field>: <what>".
class MarkReader {
public:
    // Holds references to the mark and the fault list, which must outlive the reader. The typed
    // readers share one contract: an absent field returns true and leaves `out` alone, so the
    // caller sets the default beforehand; a bad one adds a fault, returns false and leaves `out`
    // alone as well.
    MarkReader(const json& mark, std::string path, Faults& faults)
        : mMark(mark), mPath(std::move(path)), mFaults(faults) {}

    // Returns false in every case, so that a reader can record a fault and leave in one statement.
    bool fail(const std::string& field, const std::string& what) {
        mFaults.add(mPath + "/" + field, what);
        return false;
    }

    const std::string& path() const { return mPath; }
    bool has(const char* field) const { return mMark.contains(field); }

    // The pointer leads into the mark and is valid as long as the document is. A field given as
    // null is present: it yields a pointer, and the typed readers then refuse its type.
    const json* find(const char* field) const {
        const auto it = mMark.find(field);
        return it == mMark.end() ? nullptr : &*it;
    }

    bool integer(const char* field, int32_t& out) {
        const json* v = find(field);
        if (v == nullptr) return true;
        // A number written with a fraction or exponent is refused even when its value is whole,
        // such as 1.0, because the parser stores it as floating point.
        if (!v->is_number_integer()) {
            return fail(field, "expected a whole number, got " + describe(*v));
        }
        // The range has to be tested first: get<int32_t> converts without a check and would turn a
        // large number into another one.
        if (!inRange(*v)) return fail(field, describe(*v) + " is out of the 32-bit range");
        out = v->get<int32_t>();
        return true;
    }

    // A side name, or a whole number as the record takes it (pixels; for sizeSide 0 scales
    // both sides by the factor).
    bool side(const char* field, int32_t& out) {
        const json* v = find(field);
        if (v == nullptr) return true;
        // A name becomes its code from kSideNames, while a number goes into the record unchanged.
        // A string that is no side name is an error even if it holds digits, such as "100".
        if (v->is_string()) {
            const std::optional<int32_t> code = sideByName(v->get<std::string>());
            if (!code) {
                return fail(field, describe(*v) +
                                       " is not a side (width, height, shorter, longer) or a "
                                       "whole number of pixels");
            }
            out = *code;
            return true;
        }
        if (!v->is_number_integer()) {
            return fail(field,
                        "expected a side (width, height, shorter, longer) or a whole number of "
                        "pixels, got " +
                            describe(*v));
        }
        if (!inRange(*v)) return fail(field, describe(*v) + " is out of the 32-bit range");
        out = v->get<int32_t>();
        return true;
    }

    bool factor(const char* field, float& out) {
        const json* v = find(field);
        if (v == nullptr) return true;
        if (!v->is_number()) return fail(field, "expected a number, got " + describe(*v));
        const double d = v->get<double>();
        // Compared as a double, before the cast, because converting a value beyond float's range
        // is undefined. 1e39 fits a double but is refused here.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
            return fail(field, describe(*v) + " is out of the single-precision range");
        }
        out = static_cast<float>(d);
        return true;
    }

    bool boolean(const char* field, bool& out) {
        const json* v = find(field);
        if (v == nullptr) return true;
        if (!v->is_boolean()) return fail(field, "expected true or false, got " + describe(*v));
        out = v->get<bool>();
        return true;
    }

    bool string(const char* field, std::string& out, bool required) {
        const json* v = find(field);
        if (v == nullptr) {
            if (required) return fail(field, "missing");
            return true;
        }
        if (!v->is_string()) return fail(field, "expected a string, got " + describe(*v));
        out = v->get<std::string>();
        return true;
    }

private:
    static bool inRange(const json& v) {
        // The parser stores non-negative numbers as unsigned. Read as int64_t,
        // 18446744073709551615 would come out as -1 and pass the test below, so the unsigned case
        // is compared as uint64_t.
        if (v.is_number_unsigned()) return v.get<uint64_t>() <= INT32_MAX;
        const int64_t i = v.get<int64_t>();
        return i >= INT32_MIN && i <= INT32_MAX;
    }

    const json& mMark;
    std::string mPath;
    Faults& mFaults;
};

// Serves twice: readMarksFile reads the marks file with it and also hands it to parseMarks as the
// reader for the pictures, so both have the same size limit and the same error texts.
std::optional<std::string> readWholeFile(const std::string& path, std::string& error) {
    InputFile file = readRegularFile(path, kMaxFileBytes);
    if (file.status != InputFile::kRead) {
        error = file.error;
        return std::nullopt;
    }
    return std::move(file.data);
}

// On failure the two outputs keep their values; readPictureFields then reports the text it was
// given.
bool parseSize(const std::string& text, int32_t& width, int32_t& height) {
    const std::optional<FrameSize> size = parseFrameSize(text);
    if (!size) return false;
    width = size->width;
    height = size->height;
    return true;
}

// The record's fields of `mark`, over the defaults: the picture at its own size, its top-left
// corner on the frame's.
Watermark readPlacement(MarkReader& read) {
    // Value initialisation zeroes the record: the offsets not set below start at 0, and the label
    // ends in a NUL whatever length is copied into it.
    Watermark wm{};
    wm.sizeAnchor = 0;
    wm.sizeAnchorSide = watermark::kSideWidth;
    wm.sizeSide = 0;
    wm.sizeSideFactor = 1.0f;
    // Changes the defaults before the fields are read, so that given ones still win. Only the
    // presence of "text" counts here; readTextFields checks its type. On a 1920 x 1080 frame the
    // default line is 1080 * 0.05 = 54 pixels high.
    if (read.has("text")) {
        // A line a twentieth of the frame's shorter side high.
        wm.sizeAnchorSide = watermark::kSideShorter;
        wm.sizeSide = watermark::kSideHeight;
        wm.sizeSideFactor = kDefaultTextLineFactor;
    }
    wm.pivotFactorX = wm.pivotFactorY = 1.0f;
    wm.anchorPivotFactorX = wm.anchorPivotFactorY = 1.0f;
    std::string label;
    if (read.string("label", label, false)) {
        // A label as long as the array would leave no room for the closing NUL, and a NUL inside
        // would cut the label short for whoever reads it up to there, as keyingWarning does.
        if (label.size() >= sizeof(wm.label) || label.find('\0') != std::string::npos) {
            read.fail("label", "at most 127 bytes, without NUL");
        } else {
            std::memcpy(wm.label, label.data(), label.size());
        }
    }
    // The results of these calls are dropped on purpose: a bad field has added its fault, the rest
    // are still read, and parseMarks rejects the mark by the grown fault count.
    read.integer("sizeAnchor", wm.sizeAnchor);
    read.side("sizeAnchorSide", wm.sizeAnchorSide);
    read.side("sizeSide", wm.sizeSide);
    read.factor("sizeSideFactor", wm.sizeSideFactor);
    read.side("pivotX", wm.pivotX);
    read.factor("pivotFactorX", wm.pivotFactorX);
    read.side("pivotY", wm.pivotY);
    read.factor("pivotFactorY", wm.pivotFactorY);
    read.integer("pivotAnchor", wm.pivotAnchor);
    read.side("anchorPivotX", wm.anchorPivotX);
    read.factor("anchorPivotFactorX", wm.anchorPivotFactorX);
    read.side("anchorPivotY", wm.anchorPivotY);
    read.factor("anchorPivotFactorY", wm.anchorPivotFactorY);
    return wm;
}

// Where a mark's picture comes from, and how it is read.
struct PictureSource {
    std::string path;      // as the marks file names it
    std::string resolved;  // against the marks file's folder
    bool png = false;
    int32_t width = 0;  // a raw picture's size and format
    int32_t height = 0;
    int32_t format = watermark::kFormatPlanar;
    int32_t threshold = kDefaultAlphaThreshold;
    bool colour = false;  // a PNG picture stamped in colour with its alpha
};

std::optional<PictureSource> readPictureFields(MarkReader& read, const std::string& folder) {
    PictureSource source;
    std::string sizeText;
    std::string formatText = "i420";
    // The read stands before `&& ok` so that it runs even after an earlier field failed. The other
    // way round, && would skip it and its fault would go unreported.
    bool ok = read.string("picture", source.path, true);
    ok = read.string("pictureSize", sizeText, false) && ok;
    ok = read.string("pictureFormat", formatText, false) && ok;
    ok = read.integer("threshold", source.threshold) && ok;
    ok = read.boolean("colour", source.colour) && ok;
    if (!ok) return std::nullopt;
    if (source.path.empty()) {
        read.fail("picture", "empty");
        return std::nullopt;
    }
    // An absolute path is used as it is, and so is a relative one when there is no folder.
    // Otherwise folder "a/b" and picture "logo.png" give "a/b/logo.png".
    source.resolved = folder.empty() || source.path[0] == '/'
                          ? source.path
                          : std::string(folder).append("/").append(source.path);
    // The kind follows from the path alone; the file is not opened here, so all the fields can be
    // judged before any picture is read.
    source.png = imageKindForPath(source.path) == ImageKind::kPng;
    if (source.colour && !source.png) {
        read.fail("colour", "only a PNG picture, with its own colours and alpha, is a colour mark");
        return std::nullopt;
    }
    // Presence must be asked for, since source.threshold holds its default when the field is
    // absent. The same holds for the format below.
    if (source.colour && read.has("threshold")) {
        read.fail("threshold", "a colour mark is blended with its alpha, not cut at a threshold");
        return std::nullopt;
    }
    if (source.png) {
        if (read.has("pictureSize") || read.has("pictureFormat")) {
            // One fault covers both fields; when both are given it is put on pictureSize.
            read.fail(read.has("pictureSize") ? "pictureSize" : "pictureFormat",
                      "a PNG picture has its own size and is imported as I420");
            return std::nullopt;
        }
        // Both ends are useful: 0 makes each pixel opaque and 256 makes each one transparent.
        if (source.threshold < 0 || source.threshold > 256) {
            read.fail("threshold",
                      std::to_string(source.threshold) + " is not an alpha cut from 0 to 256");
            return std::nullopt;
        }
        return source;
    }
    if (read.has("threshold")) {
        read.fail("threshold", "only a PNG picture has alpha to cut");
        return std::nullopt;
    }
    if (!read.has("pictureSize")) {
        read.fail("pictureSize", "missing: a raw picture needs its size (\"WxH\")");
        return std::nullopt;
    }
    // Size and format are both checked before leaving, so a mark with two bad fields gets both
    // faults in one run.
    bool fieldsOk = true;
    if (!parseSize(sizeText, source.width, source.height)) {
        fieldsOk =
            read.fail("pictureSize", "\"" + sizeText + "\" is no WxH with even sides from 2 to " +
                                         std::to_string(kMaxFrameSide));
    }
    const std::optional<int32_t> format = formatByName(formatText);
    if (!format) {
        fieldsOk = read.fail("pictureFormat", "\"" + formatText + "\" is not i420, nv12 or nv21");
    }
    if (!fieldsOk) return std::nullopt;
    // Reached only with a known name; reading `*format` before the test above would touch an empty
    // optional.
    source.format = *format;
    return source;
}

// The bytes of `source`'s picture file.
std::optional<std::string> readPictureFile(MarkReader& read, const PictureSource& source,
                                           PictureReader readPicture) {
    std::string error;
    std::optional<std::string> data = readPicture(source.resolved, error);
    // The reader's message is taken whole, whereas the decoding and unpacking steps put the
    // resolved path in front of theirs.
    if (!data) read.fail("picture", error);
    return data;
}

// `source`'s PNG picture, decoded to RGBA.
std::optional<RgbaImage> decodePicture(MarkReader& read, const PictureSource& source,
                                       std::string_view data) {
    std::string error;
    std::optional<RgbaImage> rgba = decodePng(data, error);
    if (!rgba) read.fail("picture", std::string(source.resolved).append(": ").append(error));
    return rgba;
}

// The colour picture of `source`, read and decoded. Colour marks are not scaled by libyuv, so
// its scaler's limit does not hold for them.
std::optional<RgbaImage> loadColourPicture(MarkReader& read, const PictureSource& source,
                                           PictureReader readPicture) {
    const std::optional<std::string> data = readPictureFile(read, source, readPicture);
    if (!data) return std::nullopt;
    return decodePicture(read, source, *data);
}

// Whether keying loses something of `png`: a visible pixel in colour (its channels more than a
// rounding apart) or an alpha between transparent and opaque.
bool keyingLoses(const RgbaImage& png) {
    constexpr int kGreyTolerance = 2;
    const size_t pixels = static_cast<size_t>(png.width) * png.height;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = &png.rgba[i * 4];
        // A fully transparent pixel is left out by keying anyway, so its colour doesn't matter. Of
        // the others, an opaque (200, 201, 202) passes as grey with a spread of 2, while (200,
        // 200, 203) counts as colour. The first loss found ends the scan.
        if (p[3] == 0) continue;
        if (p[3] != 255) return true;
        const int low = std::min({p[0], p[1], p[2]});
        const int high = std::max({p[0], p[1], p[2]});
        if (high - low > kGreyTolerance) return true;
    }
    return false;
}

// The picture of `source`, read and imported (PNG) or unpacked (raw). `cutAt` is set to the
// threshold a PNG is cut at when keying loses something of it (keyingLoses).
std::optional<YuvImage> loadPicture(MarkReader& read, const PictureSource& source,
                                    PictureReader readPicture, std::optional<int>& cutAt) {
    const std::optional<std::string> data = readPictureFile(read, source, readPicture);
    if (!data) return std::nullopt;
    std::string error;
    // A raw picture has no alpha to cut: it is unpacked as limited range, and `cutAt` stays unset,
    // so no keying warning arises for it. Its samples are not moved off the key values, as
    // importLogo does for a PNG.
    if (!source.png) {
        std::optional<YuvImage> raw = unpackRawFrame(
            *data, source.width, source.height, source.format, 0, ColourRange::kLimited, error);
        if (!raw) read.fail("picture", std::string(source.resolved).append(" ").append(error));
        return raw;
    }
    std::optional<RgbaImage> rgba = decodePicture(read, source, *data);
    if (!rgba) return std::nullopt;
    // The compositor scales a picture with libyuv, which takes at most kMaxScalerSide a side:
    // a larger one would be dropped without a word when stamped.
    if (rgba->width > watermark::kMaxScalerSide || rgba->height > watermark::kMaxScalerSide) {
        read.fail("picture", source.resolved + ": a picture of " + std::to_string(rgba->width) +
                                 "x" + std::to_string(rgba->height) +
                                 " is beyond the compositor's scaler, which takes at most " +
                                 std::to_string(watermark::kMaxScalerSide) + " columns and rows");
        return std::nullopt;
    }
    // This is no fault and the picture is still imported. The value travels through
    // MarksBatch::add and comes back in the text of keyingWarning.
    if (keyingLoses(*rgba)) cutAt = source.threshold;
    return importLogo(*rgba, source.threshold).picture;
}

// "#RRGGBB" or "#RRGGBBAA" (any case).
std::optional<watermark::TextColour> parseColour(const std::string& text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    // Alpha starts at 255, so the short form is fully opaque: "#FF8000" gives 255, 128, 0 and 255.
    uint8_t v[4] = {0, 0, 0, 255};
    // Runs once per pair of digits: three times for 7 characters and four times for 9, so `k`
    // stays within the four values of `v`.
    for (size_t k = 0; k * 2 + 1 < text.size(); ++k) {
        unsigned byte = 0;
        for (size_t d = 1 + 2 * k; d < 3 + 2 * k; ++d) {
            // The cast to unsigned char is required: passing tolower a negative char, as a byte
            // above 127 can be, is undefined.
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[d])));
            const bool digit = c >= '0' && c <= '9';
            if (!digit && (c < 'a' || c > 'f')) return std::nullopt;
            byte = byte * 16 + static_cast<unsigned>(digit ? c - '0' : c - 'a' + 10);
        }
        v[k] = static_cast<uint8_t>(byte);
    }
    return watermark::TextColour{v[0], v[1], v[2], v[3]};
}

bool readColour(MarkReader& read, const char* field, watermark::TextColour& out) {
    std::string text;
    // Covers two cases. An absent field returns true and leaves the caller's colour in place; a
    // field of the wrong type returns false, its fault having been added by string().
    if (!read.string(field, text, false) || !read.has(field)) return read.has(field) ? false : true;
    const std::optional<watermark::TextColour> colour = parseColour(text);
    if (!colour) return read.fail(field, "\"" + text + "\" is no colour: #RRGGBB or #RRGGBBAA");
    out = *colour;
    return true;
}

// A fraction of the line height from 0 to `most`.
bool readFraction(MarkReader& read, const char* field, float most, float& out) {
    if (!read.factor(field, out)) return false;
    // Both bounds are allowed. When the field is absent, the entry's own default goes through the
    // same test.
    if (out < 0.0f || out > most) {
        return read.fail(field, "is a fraction of the line height from 0 to " +
                                    std::to_string(static_cast<int>(most)));
    }
    return true;
}

std::optional<TextEntry> readTextFields(MarkReader& read) {
    TextEntry entry;
    // These faults don't clear `ok`, so the text fields are still checked and their faults
    // reported too. The entry may then be returned, but parseMarks drops it because the fault
    // count has grown.
    for (const char* field : kPictureOnlyFields) {
        if (read.has(field)) read.fail(field, "a text mark has no picture");
    }
    std::string words;
    bool ok = read.string("text", words, true);
    ok = read.string("font", entry.font, false) && ok;
    ok = readColour(read, "textColour", entry.fill) && ok;
    ok = readColour(read, "outlineColour", entry.outline) && ok;
    ok = readColour(read, "boxColour", entry.box) && ok;
    ok = readFraction(read, "outlineWidth", 1.0f, entry.outlineWidth) && ok;
    ok = readFraction(read, "boxPadding", 4.0f, entry.boxPadding) && ok;
    std::string missing;
    // Without the has() test an absent field would look like an empty string and be refused.
    // Giving "error" changes nothing, as it names the default.
    if (read.string("missing", missing, false) && read.has("missing")) {
        if (missing == "empty") {
            entry.missingEmpty = true;
        } else if (missing != "error") {
            ok = read.fail("missing", "\"" + missing + "\" is not \"empty\" or \"error\"");
        }
    }
    // The template is parsed and the fonts are looked up only once the single fields are sound. A
    // fault in the template returns before the fonts are resolved, so of these two only one is
    // reported in a run.
    if (!ok) return std::nullopt;
    std::string error;
    std::optional<TextTemplate> parsed = parseTextTemplate(words, error);
    if (!parsed) {
        read.fail("text", error);
        return std::nullopt;
    }
    entry.words = std::move(*parsed);
    std::optional<std::vector<std::string>> fonts = resolveFonts(entry.font, error);
    if (!fonts) {
        read.fail("font", error);
        return std::nullopt;
    }
    entry.fonts = std::move(*fonts);
    return entry;
}

// The top level: {"marks": [...]} with 1 to 1024 marks. Null when it is not that.
const json* marksArray(const json& document, Faults& faults) {
    // Returns a pointer into `document`, which must stay alive while the marks are read. Unknown
    // top-level fields are recorded without ending the check; parseMarks stops on them even though
    // the pointer is not null.
    if (!document.is_object()) {
        faults.add("/", "expected an object with \"marks\", got " + describe(document));
        return nullptr;
    }
    for (const auto& [key, value] : document.items()) {
        if (key != "marks") faults.add("/" + key, unknownField(key, {"marks"}));
    }
    const auto marks = document.find("marks");
    if (marks == document.end()) {
        faults.add("/marks", "missing");
        return nullptr;
    }
    if (!marks->is_array() || marks->empty()) {
        faults.add("/marks", "expected a non-empty array of marks, got " + describe(*marks));
        return nullptr;
    }
    if (marks->size() > 1024) {
        faults.add("/marks", std::to_string(marks->size()) + " marks, more than 1024");
        return nullptr;
    }
    return &*marks;
}

// The JSON of a marks file; null with `faults` set when it is too deep, repeats a key, holds a
// number beyond a double or is not JSON.
std::optional<json> parseDocument(std::string_view text, Faults& faults, std::string& notJson) {
    JsonScan scan(text);
    // The scan runs first so that overly deep text never reaches the parser. Repeated keys don't
    // stop it; they are in `faults` by now and are acted on after the parse.
    if (!scan.run(faults)) return std::nullopt;
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& e) {
        // e.what() repeats the position in bytes; say where a reader finds it.
        std::string what = e.what();
        const size_t colon = what.rfind(": ");
        if (colon != std::string::npos) what = what.substr(colon + 2);
        notJson = "not JSON at " + lineAndColumn(text, e.byte) + ": " + what;
        return std::nullopt;
    } catch (const json::out_of_range&) {
        // The parser gives up at one number, while the scan has noted those it met with their
        // paths, so each becomes a fault of its own. Each note is split back into path and message
        // at its first ": ".
        for (const std::string& overflow : scan.overflows()) {
            const size_t colon = overflow.find(": ");
            faults.add(overflow.substr(0, colon), overflow.substr(colon + 2));
        }
        if (faults.empty()) faults.add("/", "a number is out of the double-precision range");
        return std::nullopt;
    }
    // The text can be sound JSON and still repeat a key, which the scan found and the parser lets
    // through.
    if (!faults.empty()) return std::nullopt;
    return document;
}

}  // namespace

const char* sideName(int32_t code) {
    // Null when the code is none of the four sides, so the caller must test the result before
    // using it as text.
    for (const SideNameEntry& e : kSideNames) {
        if (e.code == code) return e.name;
    }
    return nullptr;
}

std::optional<int32_t> sideByName(std::string_view name) {
    for (const SideNameEntry& e : kSideNames) {
        // The match is exact and case counts: "width" is found, "Width" is not.
        if (name == e.name) return e.code;
    }
    return std::nullopt;
}

void MarksBatch::add(Watermark record, YuvImage picture, std::string source,
                     std::optional<int> cutAt) {
    // Like addText and addColour, this appends one entry to each of the batch's vectors, empty
    // where it does not apply, so that index i means the same mark in all of them. A new vector
    // needs an entry in all three. The picture is stored first because the record's image is the
    // descriptor of the stored one; its heap allocation keeps it at one address when the vector
    // grows.
    mPictures.push_back(std::make_unique<YuvImage>(std::move(picture)));
    record.image = static_cast<const YuvImage&>(*mPictures.back()).descriptor();
    mRecords.push_back(record);
    mTextRecords.push_back(record);
    mTexts.emplace_back();
    mColour.emplace_back();
    mSources.push_back(std::move(source));
    mCutAt.push_back(cutAt);
}

std::string MarksBatch::keyingWarning(int32_t i) const {
    const std::optional<int> cutAt = mCutAt[static_cast<size_t>(i)];
    // An empty text means there is nothing to warn about. That holds for text and colour marks,
    // which are added without a cut, and for pictures that lose nothing by keying.
    if (!cutAt) return {};
    const Watermark& wm = record(i);
    return markName(i, std::string_view(wm.label, strnlen(wm.label, sizeof(wm.label)))) +
           " is keyed: only its brightness is stamped and its soft edges are cut at alpha " +
           std::to_string(*cutAt) + "; add \"colour\": true to stamp its colours and alpha";
}

std::string markName(int32_t index, std::string_view label) {
    std::string name = "mark " + std::to_string(index);
    if (!label.empty()) name.append(" ").append(label);
    return name;
}

void MarksBatch::addText(Watermark record, TextEntry entry) {
    // Stored before the image is replaced and never touched by sizeText, so the placement as the
    // marks file gives it remains at hand.
    mTextRecords.push_back(record);
    // The image has a format but no samples or size yet; sizeText fills in the size later.
    record.image = watermark::ImageBuffer{};
    record.image.format = watermark::kFormatPlanar;
    mRecords.push_back(record);
    mPictures.emplace_back();
    mColour.emplace_back();
    // The source text has to be copied out before the next line moves the entry away.
    mSources.push_back(entry.words.source);
    mTexts.push_back(std::make_unique<TextEntry>(std::move(entry)));
    mCutAt.emplace_back();
}

bool MarksBatch::hasText() const {
    return std::any_of(mTexts.begin(), mTexts.end(), [](const auto& t) { return t != nullptr; });
}

void MarksBatch::sizeText(int32_t i, int32_t width, int32_t height) const {
    // Gives the record the size of the drawn text and resets the scaling to both sides by 1, so
    // that the text isn't scaled a second time. Callable on a const batch, and repeatable for
    // another size, since each call sets all four fields afresh.
    Watermark& wm = mRecords[static_cast<size_t>(i)];
    wm.image.width = width;
    wm.image.height = height;
    wm.sizeSide = 0;
    wm.sizeSideFactor = 1.0f;
}

void MarksBatch::addColour(Watermark record, RgbaImage given, std::string source) {
    // Padding comes first, so the size put in the record is the padded one. The record carries
    // size and format but no samples; the pixels are reached through colourPicture.
    RgbaImage picture = paddedToEven(std::move(given));
    record.image = watermark::ImageBuffer{};
    record.image.format = watermark::kFormatPlanar;
    record.image.width = picture.width;
    record.image.height = picture.height;
    mColour.push_back(std::make_unique<RgbaImage>(std::move(picture)));
    mRecords.push_back(record);
    mTextRecords.push_back(record);
    mTexts.emplace_back();
    mPictures.emplace_back();
    mSources.push_back(std::move(source));
    mCutAt.emplace_back();
}

bool MarksBatch::hasColour() const {
    return std::any_of(mColour.begin(), mColour.end(), [](const auto& p) { return p != nullptr; });
}

watermark::RgbaPicture MarksBatch::colourPicture(int32_t i) const {
    const RgbaImage* p = mColour[static_cast<size_t>(i)].get();
    // Any mark that is no colour mark gives a null picture of size 0.
    if (p == nullptr) return watermark::RgbaPicture{nullptr, 0, 0, 0};
    // Points into the batch's own pixels, so the result must not outlive the batch. A row takes
    // four bytes per pixel: 256 bytes for a width of 64.
    return watermark::RgbaPicture{p->rgba.data(), p->width, p->height, p->width * 4};
}

std::optional<MarksBatch> parseMarks(std::string_view text, const std::string& folder,
                                     PictureReader readPicture, std::string& error) {
    Faults faults;
    std::string notJson;
    // Held until the function ends, because `marks` and each MarkReader refer into it.
    const std::optional<json> document = parseDocument(text, faults, notJson);
    const json* marks = document ? marksArray(*document, faults) : nullptr;
    if (marks == nullptr || !faults.empty()) {
        // A syntax error replaces any faults the scan collected before it, such as repeated keys,
        // and is reported alone.
        error = notJson.empty() ? faults.text() : notJson;
        return std::nullopt;
    }
    MarksBatch batch;
    for (size_t i = 0; i < marks->size(); ++i) {
        const json& mark = (*marks)[i];
        const std::string path = "/marks/" + std::to_string(i);
        if (!mark.is_object()) {
            faults.add(path, "expected an object, got " + describe(mark));
            // A bad mark doesn't end the loop: the rest are still checked so that one run reports
            // as much as it can. The batch is thrown away at the end if there was any fault.
            continue;
        }
        for (const auto& [key, value] : mark.items()) {
            if (markFields().count(key) == 0) {
                faults.add(std::string(path).append("/").append(key),
                           unknownField(key, markFields()));
            }
        }
        MarkReader read(mark, path, faults);
        // Counted after the unknown fields were reported, so a misspelt name alone doesn't keep
        // the mark's picture from being read and checked as well.
        const size_t before = faults.size();
        const Watermark wm = readPlacement(read);
        if (read.has("text")) {
            std::optional<TextEntry> entry = readTextFields(read);
            if (entry && faults.size() == before) batch.addText(wm, std::move(*entry));
            continue;
        }
        for (const char* field : kTextOnlyFields) {
            if (read.has(field)) read.fail(field, "only a text mark (with \"text\") has it");
        }
        const std::optional<PictureSource> source = readPictureFields(read, folder);
        // Stops before any file is opened when the mark's fields are at fault, which saves reading
        // and decoding a picture that could not be used.
        if (!source || faults.size() != before) continue;
        if (source->colour) {
            std::optional<RgbaImage> rgba = loadColourPicture(read, *source, readPicture);
            if (rgba) batch.addColour(wm, std::move(*rgba), source->path);
            continue;
        }
        std::optional<int> cutAt;
        std::optional<YuvImage> picture = loadPicture(read, *source, readPicture, cutAt);
        if (picture) batch.add(wm, std::move(*picture), source->path, cutAt);
    }
    if (!faults.empty()) {
        error = faults.text();
        return std::nullopt;
    }
    return batch;
}

std::optional<MarksBatch> readMarksFile(const std::string& path, std::string& error) {
    const std::optional<std::string> text = readWholeFile(path, error);
    if (!text) return std::nullopt;
    // "marks.json" gives an empty folder, "/marks.json" gives "/" and "a/b/marks.json" gives
    // "a/b". The root needs its own case, or its folder would come out empty like that of a bare
    // name.
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? ""
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    std::optional<MarksBatch> batch = parseMarks(*text, folder, &readWholeFile, error);
    if (!batch) {
        // Every fault on a line of its own, each naming the file.
        std::string named;
        size_t start = 0;
        // On the last line find returns npos and min brings that down to the text's end; `start`
        // then becomes one past the size and ends the loop. For "x\ny" the pieces start at 0 and
        // 2, and the next start, 4, is beyond the size of 3.
        while (start <= error.size()) {
            const size_t end = std::min(error.find('\n', start), error.size());
            named += (named.empty() ? "" : "\n") + path + ": " + error.substr(start, end - start);
            start = end + 1;
        }
        error = named;
    }
    return batch;
}

}  // namespace zevcam::tool
