// Marks files: JSON read with nlohmann-json, every fault reported with its JSON path.

#include "images/marks_file.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

#include "images/image_files.h"
#include "images/logo_picture.h"
#include <nlohmann/json.hpp>

namespace zevcam::tool {
namespace {

using nlohmann::json;

// A marks file, or a picture it names, larger than this is not read.
constexpr std::streamoff kMaxFileBytes = std::streamoff{512} << 20;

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
    static const std::set<std::string, std::less<>> kFields = {
        "picture",        "pictureSize",
        "pictureFormat",  "threshold",
        "label",          "sizeAnchor",
        "sizeAnchorSide", "sizeSide",
        "sizeSideFactor", "pivotX",
        "pivotFactorX",   "pivotY",
        "pivotFactorY",   "pivotAnchor",
        "anchorPivotX",   "anchorPivotFactorX",
        "anchorPivotY",   "anchorPivotFactorY"};
    return kFields;
}

std::string describe(const json& value) {
    std::string text = value.dump();
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

// Reads one mark; every complaint is "<path>: <what>".
class MarkReader {
public:
    MarkReader(const json& mark, std::string path, std::string& error)
        : mMark(mark), mPath(std::move(path)), mError(error) {}

    bool fail(const std::string& field, const std::string& what) {
        mError = mPath + "/" + field + ": " + what;
        return false;
    }

    const json* find(const char* field) const {
        const auto it = mMark.find(field);
        return it == mMark.end() ? nullptr : &*it;
    }

    bool integer(const char* field, int32_t& out) {
        const json* v = find(field);
        if (v == nullptr) return true;
        if (!v->is_number_integer()) {
            return fail(field, "expected a whole number, got " + describe(*v));
        }
        if (!inRange(*v)) return fail(field, describe(*v) + " is out of the 32-bit range");
        out = v->get<int32_t>();
        return true;
    }

    // A side name, or a whole number as the record takes it (pixels; for sizeSide 0 scales
    // both sides by the factor).
    bool side(const char* field, int32_t& out) {
        const json* v = find(field);
        if (v == nullptr) return true;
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
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
            return fail(field, describe(*v) + " is out of the single-precision range");
        }
        out = static_cast<float>(d);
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
        if (v.is_number_unsigned()) return v.get<uint64_t>() <= INT32_MAX;
        const int64_t i = v.get<int64_t>();
        return i >= INT32_MIN && i <= INT32_MAX;
    }

    const json& mMark;
    std::string mPath;
    std::string& mError;
};

std::optional<std::string> readWholeFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxFileBytes) {
        error = "cannot read " + path + ": not a regular file of at most 512 MiB";
        return std::nullopt;
    }
    in.seekg(0);
    std::string data(static_cast<size_t>(size), '\0');
    if (!in.read(data.data(), size)) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    return data;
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

bool parseSize(const std::string& text, int32_t& width, int32_t& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    auto number = [](const std::string& digits, int32_t& out) {
        if (digits.empty() || digits.size() > 5) return false;
        int32_t v = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        out = v;
        return v >= 2 && v <= 16384 && v % 2 == 0;
    };
    return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

}  // namespace

const char* sideName(int32_t code) {
    for (const SideNameEntry& e : kSideNames) {
        if (e.code == code) return e.name;
    }
    return nullptr;
}

std::optional<int32_t> sideByName(std::string_view name) {
    for (const SideNameEntry& e : kSideNames) {
        if (name == e.name) return e.code;
    }
    return std::nullopt;
}

void MarksBatch::add(Watermark record, YuvImage picture, std::string source) {
    mPictures.push_back(std::make_unique<YuvImage>(std::move(picture)));
    record.image = static_cast<const YuvImage&>(*mPictures.back()).descriptor();
    mRecords.push_back(record);
    mSources.push_back(std::move(source));
}

std::optional<MarksBatch> parseMarks(std::string_view text, const std::string& folder,
                                     PictureReader readPicture, std::string& error) {
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& e) {
        // e.what() repeats the position in bytes; say where a reader finds it.
        std::string what = e.what();
        const size_t colon = what.rfind(": ");
        if (colon != std::string::npos) what = what.substr(colon + 2);
        error = "not JSON at " + lineAndColumn(text, e.byte) + ": " + what;
        return std::nullopt;
    }
    if (!document.is_object()) {
        error = "/: expected an object with \"marks\", got " + describe(document);
        return std::nullopt;
    }
    for (const auto& [key, value] : document.items()) {
        if (key != "marks") {
            error = "/" + key + ": unknown field (a marks file has \"marks\")";
            return std::nullopt;
        }
    }
    const auto marks = document.find("marks");
    if (marks == document.end()) {
        error = "/marks: missing";
        return std::nullopt;
    }
    if (!marks->is_array() || marks->empty()) {
        error = "/marks: expected a non-empty array of marks, got " + describe(*marks);
        return std::nullopt;
    }
    if (marks->size() > 1024) {
        error = "/marks: " + std::to_string(marks->size()) + " marks, more than 1024";
        return std::nullopt;
    }

    MarksBatch batch;
    for (size_t i = 0; i < marks->size(); ++i) {
        const json& mark = (*marks)[i];
        const std::string path = "/marks/" + std::to_string(i);
        if (!mark.is_object()) {
            error = path + ": expected an object, got " + describe(mark);
            return std::nullopt;
        }
        for (const auto& [key, value] : mark.items()) {
            if (markFields().count(key) == 0) {
                error = std::string(path).append("/").append(key).append(": unknown field");
                return std::nullopt;
            }
        }
        MarkReader read(mark, path, error);

        // Defaults: the picture at its own size, its top-left corner on the frame's.
        Watermark wm{};
        wm.sizeAnchor = 0;
        wm.sizeAnchorSide = watermark::kSideWidth;
        wm.sizeSide = 0;
        wm.sizeSideFactor = 1.0f;
        wm.pivotFactorX = wm.pivotFactorY = 1.0f;
        wm.anchorPivotFactorX = wm.anchorPivotFactorY = 1.0f;
        std::string label;
        if (!read.string("label", label, false) || !read.integer("sizeAnchor", wm.sizeAnchor) ||
            !read.side("sizeAnchorSide", wm.sizeAnchorSide) || !read.side("sizeSide", wm.sizeSide) ||
            !read.factor("sizeSideFactor", wm.sizeSideFactor) || !read.side("pivotX", wm.pivotX) ||
            !read.factor("pivotFactorX", wm.pivotFactorX) || !read.side("pivotY", wm.pivotY) ||
            !read.factor("pivotFactorY", wm.pivotFactorY) ||
            !read.integer("pivotAnchor", wm.pivotAnchor) ||
            !read.side("anchorPivotX", wm.anchorPivotX) ||
            !read.factor("anchorPivotFactorX", wm.anchorPivotFactorX) ||
            !read.side("anchorPivotY", wm.anchorPivotY) ||
            !read.factor("anchorPivotFactorY", wm.anchorPivotFactorY)) {
            return std::nullopt;
        }
        if (label.size() >= sizeof(wm.label) || label.find('\0') != std::string::npos) {
            read.fail("label", "at most 127 bytes, without NUL");
            return std::nullopt;
        }
        std::memcpy(wm.label, label.data(), label.size());

        std::string picturePath;
        std::string sizeText;
        std::string formatText = "i420";
        int32_t threshold = kDefaultAlphaThreshold;
        if (!read.string("picture", picturePath, true) ||
            !read.string("pictureSize", sizeText, false) ||
            !read.string("pictureFormat", formatText, false) ||
            !read.integer("threshold", threshold)) {
            return std::nullopt;
        }
        if (picturePath.empty()) {
            read.fail("picture", "empty");
            return std::nullopt;
        }
        const std::string resolved = folder.empty() || picturePath[0] == '/'
                                         ? picturePath
                                         : std::string(folder).append("/").append(picturePath);
        const std::optional<ImageKind> kind = imageKindForPath(picturePath);
        const bool png = kind == ImageKind::kPng;
        if (png && (mark.contains("pictureSize") || mark.contains("pictureFormat"))) {
            read.fail(mark.contains("pictureSize") ? "pictureSize" : "pictureFormat",
                      "a PNG picture has its own size and is imported as I420");
            return std::nullopt;
        }
        if (!png && mark.contains("threshold")) {
            read.fail("threshold", "only a PNG picture has alpha to cut");
            return std::nullopt;
        }
        if (png && (threshold < 0 || threshold > 256)) {
            read.fail("threshold",
                      std::to_string(threshold) + " is not an alpha cut from 0 to 256");
            return std::nullopt;
        }
        int32_t width = 0;
        int32_t height = 0;
        std::optional<int32_t> format;
        if (!png) {
            if (!mark.contains("pictureSize")) {
                read.fail("pictureSize", "missing: a raw picture needs its size (\"WxH\")");
                return std::nullopt;
            }
            if (!parseSize(sizeText, width, height)) {
                read.fail("pictureSize",
                          "\"" + sizeText + "\" is no WxH with even sides from 2 to 16384");
                return std::nullopt;
            }
            format = layoutByName(formatText);
            if (!format) {
                read.fail("pictureFormat", "\"" + formatText + "\" is not i420, nv12 or nv21");
                return std::nullopt;
            }
        }

        std::string readError;
        const std::optional<std::string> data = readPicture(resolved, readError);
        if (!data) {
            read.fail("picture", readError);
            return std::nullopt;
        }
        YuvImage picture;
        if (png) {
            std::optional<RgbaPicture> rgba = decodePng(*data, readError);
            if (!rgba) {
                read.fail("picture", std::string(resolved).append(": ").append(readError));
                return std::nullopt;
            }
            picture = importLogo(*rgba, threshold).picture;
        } else {
            std::optional<YuvImage> raw =
                unpackRawFrame(*data, width, height, *format, 0, ColourRange::kLimited, readError);
            if (!raw) {
                read.fail("picture", std::string(resolved).append(" ").append(readError));
                return std::nullopt;
            }
            picture = std::move(*raw);
        }
        batch.add(wm, std::move(picture), picturePath);
    }
    return batch;
}

std::optional<MarksBatch> readMarksFile(const std::string& path, std::string& error) {
    const std::optional<std::string> text = readWholeFile(path, error);
    if (!text) return std::nullopt;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? ""
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    std::optional<MarksBatch> batch = parseMarks(*text, folder, &readWholeFile, error);
    if (!batch) error = path + ": " + error;
    return batch;
}

}  // namespace zevcam::tool
