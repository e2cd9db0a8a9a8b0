// Text templates, their fields, EXIF tags through libexif and fonts through fontconfig.

#include "tools/images/text_fields.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include <zevcam/properties.h>

#include <fontconfig/fontconfig.h>

#if ZEVCAM_TOOL_EXIF
#include <libexif/exif-data.h>
#include <libexif/exif-tag.h>
#endif

#include "tools/cli/text.h"

namespace zevcam::tool {
namespace {

// Turns the text of a mark into words for one frame and finds the font files to draw them with. A
// template is parsed once into literal and field pieces, so a bad brace or unknown field is
// refused before anything is resolved. Resolving walks the pieces in order and fills each from the
// property store or from the caller's context of EXIF tags, start time and frame rate. The EXIF
// reader and the time parser produce values for that context, and the parsed zone offset must
// travel with its time. Font lookup shares no state with the templates; its list starts with the
// font asked for.
constexpr size_t kPropertyValueMax = 92;
// A bound on the fallbacks taken from a configuration that lists very many fonts.
constexpr int kMaxFallbacks = 1024;

// Serves suggestion alone. A new field needs its name here, a branch in parseTextTemplate and a
// case in resolveText.
const std::set<std::string, std::less<>>& fieldNames() {
    static const std::set<std::string, std::less<>> kNames = {"prop", "exif", "time", "frame"};
    return kNames;
}

// The names are tried in the set's sorted order and the first within two edits wins: "tme" is one
// edit from "time". No near name gives an empty string, so the result can be appended to the
// message as it is.
std::string suggestion(std::string_view name) {
    for (const std::string& known : fieldNames()) {
        if (editDistance(name, known) <= 2) return "; did you mean {" + known + "}?";
    }
    return "";
}

// Generic names are aliases that fontconfig maps to a real family, so for these resolveFonts
// accepts a match of another name.
bool isGenericFamily(std::string_view family) {
    static const char* const kGeneric[] = {"sans-serif", "sans",  "serif",   "monospace", "mono",
                                           "system-ui",  "emoji", "cursive", "fantasy"};
    for (const char* g : kGeneric) {
        if (equalAnyCase(family, g)) return true;
    }
    return false;
}

bool sameFamily(std::string_view a, std::string_view b) {
    return equalAnyCase(a, b);
}

// The string fontconfig hands out belongs to the pattern, so it is copied here and outlives the
// pattern's destruction.
std::string fontFile(FcPattern* font) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return "";
    return reinterpret_cast<const char*>(file);
}

std::string fontFamily(FcPattern* font) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch) return "";
    return reinterpret_cast<const char*>(family);
}

// fontconfig's sorted list for `pattern`, trimmed to fonts that add characters, appended to
// `files` after what is there. The other styles of the primary's family (`family`) are left out:
// a fallback serves characters the primary lacks, and its own styles lack them too.
void addSortedFonts(FcConfig* config, FcPattern* pattern, const std::string& family,
                    std::vector<std::string>& files) {
    FcResult result = FcResultNoMatch;
    // The coverage is asked for and freed: without it this fontconfig leaks the one it makes.
    FcCharSet* coverage = nullptr;
    // FcTrue asks for the trimmed list, without fonts that add no characters to those before them.
    // The pattern must have gone through prepared first.
    FcFontSet* set = FcFontSort(config, pattern, FcTrue, &coverage, &result);
    if (coverage != nullptr) FcCharSetDestroy(coverage);
    if (set == nullptr) return;
    // The bound counts the whole list, so the primary font already in it uses one of the places.
    for (int i = 0; i < set->nfont && static_cast<int>(files.size()) < kMaxFallbacks; ++i) {
        const std::string file = fontFile(set->fonts[i]);
        if (!family.empty() && sameFamily(fontFamily(set->fonts[i]), family)) continue;
        // Several faces can live in one font file, as in a collection, so the same path may come
        // up again; it is kept once, at its first and best place.
        if (!file.empty() && std::find(files.begin(), files.end(), file) == files.end()) {
            files.push_back(file);
        }
    }
    FcFontSetDestroy(set);
}

// Changes the pattern in place and returns the same pointer, which the caller still owns. The
// configuration's rules run before the defaults, so the defaults fill only what the rules left
// open.
FcPattern* prepared(FcConfig* config, FcPattern* pattern) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

#if ZEVCAM_TOOL_EXIF
// "1.8" of 1.8, "4.2" of 4.20: at most `digits` decimals, no trailing zeros.
std::string decimal(double v, int digits) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.*f", digits, v);
    std::string s = text;
    // Zeros are stripped only behind a decimal point. Without this test "120" from a call with no
    // decimals would become "12".
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

std::string rationalText(ExifEntry* e, ExifByteOrder order, ExifTag tag) {
    // A rational is two 32-bit numbers, hence the 8 bytes. An entry of another shape gives an
    // empty text, which readExifTags leaves out of the map.
    if (e->format != EXIF_FORMAT_RATIONAL || e->components < 1 || e->data == nullptr ||
        e->size < 8) {
        return "";
    }
    const ExifRational r = exif_get_rational(e->data, order);
    if (r.denominator == 0) return "";
    const double v = static_cast<double>(r.numerator) / r.denominator;
    if (tag == EXIF_TAG_EXPOSURE_TIME) {
        // Exposures under a second are shown as a fraction: 0.008333 has the reciprocal 120 and
        // gives "1/120". A zero must not get here, as it would be divided by; it is shown as "0"
        // below.
        if (v > 0 && v < 1) return "1/" + decimal(1.0 / v, 0);
        return decimal(v, 1);
    }
    return decimal(v, 1);
}
#endif

}  // namespace

// A template of literals, properties and tags alone answers false, although resolveText reads a
// property afresh on each call.
bool TextTemplate::changesPerFrame() const {
    return std::any_of(pieces.begin(), pieces.end(), [](const TextPiece& p) {
        return p.kind == TextPiece::Kind::kFrame || p.kind == TextPiece::Kind::kTime;
    });
}

// One pass over the characters, with doubled braces taken before fields. For "{{{frame}}}" the
// first two braces give a literal {, then the field is read, then the last two give a literal },
// so frame 0 resolves to "{0}".
std::optional<TextTemplate> parseTextTemplate(std::string_view source, std::string& error) {
    TextTemplate t;
    t.source = source;
    std::string literal;
    // Ends the literal collected so far as one piece. It has to run before a field is added and
    // once after the loop, or the text would land behind the field or be lost.
    auto flush = [&] {
        if (!literal.empty()) t.pieces.push_back({TextPiece::Kind::kLiteral, literal});
        literal.clear();
    };
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '}') {
            if (i + 1 < source.size() && source[i + 1] == '}') {
                literal += '}';
                ++i;
                continue;
            }
            error = "a } without its {: write }} for a brace";
            return std::nullopt;
        }
        if (c != '{') {
            literal += c;
            continue;
        }
        if (i + 1 < source.size() && source[i + 1] == '{') {
            literal += '{';
            ++i;
            continue;
        }
        // The first closing brace ends the field, so an argument cannot contain one, not even
        // doubled.
        const size_t close = source.find('}', i);
        if (close == std::string_view::npos) {
            error = "a { without its }: write {{ for a brace";
            return std::nullopt;
        }
        const std::string_view field = source.substr(i + 1, close - i - 1);
        // Only the first colon separates name and argument, which lets "{time:%H:%M}" carry the
        // format "%H:%M".
        const size_t colon = field.find(':');
        const std::string name(field.substr(0, colon));
        // The test for no colon is needed because npos + 1 wraps to 0: "{time}" would otherwise
        // get "time" as its argument and pass the check below.
        const std::string argument(colon == std::string_view::npos ? "" : field.substr(colon + 1));
        TextPiece piece;
        if (name == "prop") {
            piece.kind = TextPiece::Kind::kProperty;
        } else if (name == "exif") {
            piece.kind = TextPiece::Kind::kExif;
        } else if (name == "time") {
            piece.kind = TextPiece::Kind::kTime;
        } else if (name == "frame") {
            piece.kind = TextPiece::Kind::kFrame;
        } else {
            error = "unknown field {" + std::string(field) + "}" + suggestion(name) +
                    " (fields: {prop:NAME}, {exif:TAG}, {time:FORMAT}, {frame})";
            return std::nullopt;
        }
        // {frame} is refused for the colon itself, so "{frame:}" fails too, while the other fields
        // need something after theirs.
        if (piece.kind == TextPiece::Kind::kFrame ? colon != std::string_view::npos
                                                  : argument.empty()) {
            error = piece.kind == TextPiece::Kind::kFrame
                        ? "{frame} takes no argument"
                        : "{" + name + ":...} needs " +
                              (name == "time" ? "a strftime format" : "a name");
            return std::nullopt;
        }
        piece.text = argument;
        flush();
        t.pieces.push_back(piece);
        // Continues at the closing brace, which the loop's increment then steps over.
        i = close;
    }
    flush();
    return t;
}

// Stops at the first field without a value and drops the text built so far. With missingEmpty such
// a field adds nothing and the rest of the template is still resolved.
std::optional<std::string> resolveText(const TextTemplate& t, const TextContext& context,
                                       int64_t frame, bool missingEmpty, std::string& error) {
    std::string out;
    for (const TextPiece& p : t.pieces) {
        switch (p.kind) {
            case TextPiece::Kind::kLiteral:
                out += p.text;
                break;
            case TextPiece::Kind::kFrame:
                out += std::to_string(frame);
                break;
            case TextPiece::Kind::kProperty: {
                char value[kPropertyValueMax] = {};
                property_get(p.text.c_str(), value, "");
                // The default passed above is empty, so a property that is unset and one set to an
                // empty value look the same here.
                if (value[0] == '\0' && !missingEmpty) {
                    error = "{prop:" + p.text + "}: the property " + p.text + " is not set";
                    return std::nullopt;
                }
                out += value;
                break;
            }
            case TextPiece::Kind::kExif: {
                const auto found = context.exif.find(p.text);
                // The tag name is compared exactly, case included, with the names readExifTags
                // stored.
                if (found == context.exif.end()) {
                    if (missingEmpty) break;
                    error = "{exif:" + p.text + "}: " +
                            (context.exifSource.empty()
                                 ? std::string("the input is no photo with EXIF")
                                 : context.exifSource + " has no EXIF tag " + p.text);
                    return std::nullopt;
                }
                out += found->second;
                break;
            }
            case TextPiece::Kind::kTime: {
                // The frame's time: the start plus frame / rate, in whole seconds.
                const int64_t seconds = context.rateNumerator > 0
                                            ? frame * context.rateDenominator / context.rateNumerator
                                            : 0;
                // The offset is added before gmtime_r breaks the time down, so the zone's clock
                // comes out whatever zone the host is set to. At 30000/1001 frames a second, frame
                // 90 adds 90 * 1001 / 30000 = 3 seconds.
                const std::time_t at = context.start + static_cast<std::time_t>(seconds) +
                                       static_cast<std::time_t>(context.utcOffset);
                std::tm utc{};
                gmtime_r(&at, &utc);
                char text[256];
                const size_t n = std::strftime(text, sizeof(text), p.text.c_str(), &utc);
                // strftime returns 0 both when the result does not fit the buffer and when it is
                // empty, and the buffer's content cannot be relied on then; both count as no
                // value.
                if (n == 0 && !p.text.empty()) {
                    if (missingEmpty) break;
                    error = "{time:" + p.text + "}: the format gives no text";
                    return std::nullopt;
                }
                out.append(text, n);
                break;
            }
        }
    }
    return out;
}

std::map<std::string, std::string> readExifTags(std::string_view picture) {
    std::map<std::string, std::string> tags;
#if ZEVCAM_TOOL_EXIF
    ExifData* data = exif_data_new_from_data(reinterpret_cast<const unsigned char*>(picture.data()),
                                             static_cast<unsigned>(picture.size()));
    if (data == nullptr) return tags;
    const ExifByteOrder order = exif_data_get_byte_order(data);
    // Directories are read in libexif's order, the main image before the thumbnail, and a name
    // already stored is skipped, so the thumbnail's tags do not replace the picture's.
    for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd) {
        ExifContent* content = data->ifd[ifd];
        for (unsigned k = 0; content != nullptr && k < content->count; ++k) {
            ExifEntry* e = content->entries[k];
            // The directory is part of the lookup because GPS and interoperability tags reuse the
            // same numbers for different names.
            const char* name = exif_tag_get_name_in_ifd(e->tag, static_cast<ExifIfd>(ifd));
            if (name == nullptr || tags.count(name) != 0) continue;
            std::string value;
            switch (e->tag) {
                case EXIF_TAG_FNUMBER:
                case EXIF_TAG_EXPOSURE_TIME:
                case EXIF_TAG_FOCAL_LENGTH:
                    value = rationalText(e, order, e->tag);
                    break;
                case EXIF_TAG_ISO_SPEED_RATINGS:
                    if (e->format == EXIF_FORMAT_SHORT && e->components >= 1 &&
                        e->data != nullptr && e->size >= 2) {
                        value = std::to_string(exif_get_short(e->data, order));
                    }
                    break;
                default: {
                    char text[256] = {};
                    exif_entry_get_value(e, text, sizeof(text));
                    value = text;
                    while (!value.empty() && value.back() == ' ') value.pop_back();
                    break;
                }
            }
            // An empty value does not take the name, so a later directory can still supply it, and
            // resolveText reports the tag as missing instead of printing nothing.
            if (!value.empty()) tags[name] = value;
        }
    }
    exif_data_unref(data);
#else
    (void)picture;
#endif
    return tags;
}

std::optional<std::time_t> parseIsoTime(std::string_view text, long* offsetOut) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int consumed = 0;
    const std::string t(text);
    // The %n is not counted in sscanf's result, so six means all numbers were read and consumed is
    // set. A second of 60 is allowed for leap seconds; timegm carries it into the next minute.
    if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) !=
            6 ||
        mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) {
        return std::nullopt;
    }
    std::string_view zone = text.substr(static_cast<size_t>(consumed));
    long offset = 0;
    // Testing for an empty zone first keeps the next branch from indexing into an empty view.
    if (zone == "Z" || zone.empty()) {
        offset = 0;
    } else if ((zone[0] == '+' || zone[0] == '-') && zone.size() == 6 && zone[3] == ':') {
        int zh = 0, zm = 0;
        if (std::sscanf(std::string(zone.substr(1)).c_str(), "%2d:%2d", &zh, &zm) != 2 || zh > 23 ||
            zm > 59) {
            return std::nullopt;
        }
        // The sign covers hours and minutes alike: "-03:30" gives -(10800 + 1800) = -12600.
        offset = (zone[0] == '+' ? 1 : -1) * (zh * 3600L + zm * 60L);
    } else {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    if (offsetOut != nullptr) *offsetOut = offset;
    // The written time is the zone's clock, so its offset is taken off: 12:00:00+01:00 is 11:00:00
    // UTC. resolveText adds the offset back for display. timegm ignores the host's time zone,
    // which mktime would apply.
    return timegm(&tm) - offset;
}

std::optional<std::vector<std::string>> resolveFonts(const std::string& pattern,
                                                     std::string& error) {
    if (!FcInit()) {
        error = "fontconfig could not start";
        return std::nullopt;
    }
    // The current configuration is shared by the process and no reference is taken, so it must not
    // be destroyed here.
    FcConfig* config = FcConfigGetCurrent();
    std::vector<std::string> files;
    struct stat info {};
    // A slash decides between path and pattern, so a font in the working directory has to be given
    // as "./name.ttf".
    const bool isFile = pattern.find('/') != std::string::npos;
    if (isFile) {
        if (stat(pattern.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            error = "font file " + pattern + " cannot be read";
            return std::nullopt;
        }
        int count = 0;
        // The query serves only as a test that the file parses as a font; its pattern is thrown
        // away.
        FcPattern* query =
            FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(pattern.c_str()), 0, nullptr, &count);
        if (query == nullptr) {
            error = pattern + " is not a font file";
            return std::nullopt;
        }
        FcPatternDestroy(query);
        files.push_back(pattern);
        FcPattern* sans =
            prepared(config, FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")));
        addSortedFonts(config, sans, "", files);
        FcPatternDestroy(sans);
        return files;
    }
    FcPattern* asked = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (asked == nullptr) {
        error = "font \"" + pattern + "\" is not a fontconfig pattern";
        return std::nullopt;
    }
    FcChar8* family = nullptr;
    // Read before prepared, whose substitutions can put other families in front of the one asked
    // for.
    const std::string askedFamily = FcPatternGetString(asked, FC_FAMILY, 0, &family) == FcResultMatch
                                        ? reinterpret_cast<const char*>(family)
                                        : "";
    prepared(config, asked);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, asked, &result);
    if (match == nullptr) {
        FcPatternDestroy(asked);
        error = "font \"" + pattern + "\": fontconfig finds no font";
        return std::nullopt;
    }
    FcChar8* matched = nullptr;
    const std::string matchedFamily =
        FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch
            ? reinterpret_cast<const char*>(matched)
            : "";
    // FcFontMatch gives its nearest font even when the family is not installed, so the names are
    // compared to catch a silent replacement. A pattern without a family, such as ":bold", accepts
    // whatever matches.
    if (!askedFamily.empty() && !isGenericFamily(askedFamily) &&
        !sameFamily(askedFamily, matchedFamily)) {
        error = "font \"" + pattern + "\": fontconfig has no family " + askedFamily +
                " (its nearest is " + matchedFamily + ")";
        FcPatternDestroy(match);
        FcPatternDestroy(asked);
        return std::nullopt;
    }
    files.push_back(fontFile(match));
    FcPatternDestroy(match);
    // The pattern was prepared above, as the sort needs. The matched family's other styles are
    // skipped by name.
    addSortedFonts(config, asked, matchedFamily, files);
    FcPatternDestroy(asked);
    return files;
}

}  // namespace zevcam::tool
