// The words of text marks: templates with fields in braces ({prop:NAME}, {exif:TAG},
// {time:FORMAT}, {frame}; {{ and }} are braces), what fills them for a frame, and the font files
// a fontconfig pattern names.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zevcam::tool {

// One piece of a template: literal text, or a field and its argument.
struct TextPiece {
    enum class Kind { kLiteral, kProperty, kExif, kTime, kFrame };
    Kind kind = Kind::kLiteral;
    std::string text;  // the literal, the property or tag name, or the strftime format
};

struct TextTemplate {
    std::string source;  // as the marks file writes it
    std::vector<TextPiece> pieces;
    bool changesPerFrame() const;
};

// Parses `source`; empty with `error` set (naming the field, with a suggestion for a misspelt
// one) when a brace is unmatched or a field is unknown.
std::optional<TextTemplate> parseTextTemplate(std::string_view source, std::string& error);

// What fills the fields of a frame: the input photo's EXIF tags by name (already as text), the
// stream's start time and frame rate. Properties are read through the library's readers.
struct TextContext {
    std::map<std::string, std::string> exif;
    std::string exifSource;  // the input that had them, for messages
    std::time_t start = 0;   // seconds since the epoch, UTC
    long utcOffset = 0;      // {time:...} shows the clock of this offset from UTC, in seconds
    int64_t rateNumerator = 30;
    int64_t rateDenominator = 1;
};

// The text of `t` for frame `frame` (from 0). A field without a value is an error naming the
// field and where it was looked for, unless `missingEmpty`, when it is empty.
std::optional<std::string> resolveText(const TextTemplate& t, const TextContext& context,
                                       int64_t frame, bool missingEmpty, std::string& error);

// The EXIF tags of a JPEG or PNG picture's bytes that templates name, as text: Model, Make,
// FNumber ("1.8"), ExposureTime ("1/120"), ISOSpeedRatings ("100"), FocalLength ("4.2"),
// DateTimeOriginal, and any other tag by its libexif name. Empty without EXIF (or libexif).
// `picture` is what pictureExif gives.
std::map<std::string, std::string> readExifTags(std::string_view picture);

// An ISO 8601 time ("2027-01-03T12:00:00Z", "...+01:00", or without a zone: UTC) as seconds since
// the epoch; `offset`, when given, receives its zone's offset from UTC in seconds.
std::optional<std::time_t> parseIsoTime(std::string_view text, long* offset = nullptr);

// The font files of a fontconfig pattern ("DejaVu Sans:bold", "sans-serif"): the best match, then
// fontconfig's sorted fallbacks for it that add characters; or a font file given by path, with
// the fallbacks of "sans-serif". Empty with `error` set when fontconfig has no family of the name
// asked for, or a file is not a font.
std::optional<std::vector<std::string>> resolveFonts(const std::string& pattern, std::string& error);

}  // namespace zevcam::tool
