// Font files opened for FreeType and HarfBuzz, UTF-8 decoding, and the shaping of one line: runs
// of one font, script and direction, laid out left to right with a small bidirectional rule.

#include "text/fonts.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <android/log.h>

#include <zevcam/detail/log.h>

#include "internal/watermark/compositor.h"

namespace watermark::text {
namespace {

using watermark::kLogTag;
using zevcam::detail::log;

constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr uint32_t kSurrogateFirst = 0xD800;
constexpr uint32_t kSurrogateLast = 0xDFFF;

// Characters that belong to the cluster before them, whatever their script: they stay in its font
// so that the font's own shaping rules see them (variation selectors, joiners, combining marks).
bool extendsCluster(hb_unicode_funcs_t* unicode, uint32_t cp) {
    switch (hb_unicode_general_category(unicode, cp)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
            return true;
        default:
            return (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF);
    }
}

bool isNeutralScript(hb_script_t script) {
    return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED ||
           script == HB_SCRIPT_UNKNOWN;
}

bool hasGlyph(const Font& font, uint32_t cp) {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(font.shaper, cp, &glyph) != 0;
}

}  // namespace

Font::~Font() {
    if (shaper != nullptr) hb_font_destroy(shaper);
    if (face != nullptr) FT_Done_Face(face);
}

FontLibrary::FontLibrary() {
    if (FT_Init_FreeType(&mFreetype) != 0) mFreetype = nullptr;
}

FontLibrary::~FontLibrary() {
    mFonts.clear();
    if (mFreetype != nullptr) FT_Done_FreeType(mFreetype);
}

int32_t FontLibrary::open(const char* function, const std::string& path) {
    for (size_t i = 0; i < mFonts.size(); ++i) {
        if (mFonts[i]->path == path) return static_cast<int32_t>(i);
    }
    if (mFreetype == nullptr) {
        log(ANDROID_LOG_ERROR, kLogTag, "[%s] FreeType could not start", function);
        return -1;
    }
    auto font = std::make_unique<Font>();
    font->path = path;
    const FT_Error error = FT_New_Face(mFreetype, path.c_str(), 0, &font->face);
    if (error != 0) {
        font->face = nullptr;
        log(ANDROID_LOG_WARN, kLogTag, "[%s] %s: not a font file FreeType reads (error %d)",
            function, path.c_str(), error);
        return -1;
    }
    FT_Face face = font->face;
    if (!FT_IS_SCALABLE(face) || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 ||
        face->units_per_EM == 0 || face->ascender - face->descender <= 0) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] %s: not a scalable font with a Unicode character map",
            function, path.c_str());
        return -1;
    }
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (blob == nullptr) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] %s: HarfBuzz cannot read it", function, path.c_str());
        return -1;
    }
    hb_face_t* shaperFace = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    font->shaper = hb_font_create(shaperFace);
    hb_face_destroy(shaperFace);
    font->unitsPerEm = face->units_per_EM;
    font->ascender = face->ascender;
    font->descender = face->descender;
    mFonts.push_back(std::move(font));
    return static_cast<int32_t>(mFonts.size() - 1);
}

bool decodeUtf8(const char* utf8, std::vector<uint32_t>& codePoints) {
    codePoints.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p != 0) {
        const unsigned char lead = *p++;
        uint32_t cp = 0;
        int more = 0;
        uint32_t least = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1Fu, more = 1, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0Fu, more = 2, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07u, more = 3, least = 0x10000;
        } else {
            return false;
        }
        for (int k = 0; k < more; ++k) {
            if ((*p & 0xC0) != 0x80) return false;  // also stops at the terminating NUL
            cp = (cp << 6) | (*p++ & 0x3Fu);
        }
        if (cp < least || cp > kMaxCodePoint || (cp >= kSurrogateFirst && cp <= kSurrogateLast)) {
            return false;
        }
        codePoints.push_back(cp);
    }
    return true;
}

Shaper::Shaper() : mBuffer(hb_buffer_create()) {}

Shaper::~Shaper() {
    hb_buffer_destroy(mBuffer);
}

void Shaper::shape(FontLibrary& library, const std::vector<int32_t>& fonts,
                   const std::vector<uint32_t>& text, double pixelsPerEm, ShapedLine& line,
                   std::vector<uint32_t>& missing) {
    line.glyphs.clear();
    line.advance = 0;
    missing.clear();
    mRuns.clear();
    if (text.empty() || fonts.empty()) return;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();

    // Each character's font, script and direction. Neutral characters (spaces, punctuation) take
    // the script and direction of the character before them, or of the first strong one when they
    // open the line; digits run left to right even inside a right-to-left script.
    const size_t n = text.size();
    mFontOf.assign(n, fonts.front());
    std::vector<hb_script_t> scripts(n, HB_SCRIPT_COMMON);
    std::vector<hb_direction_t> directions(n, HB_DIRECTION_INVALID);
    hb_script_t firstStrong = HB_SCRIPT_COMMON;
    for (size_t i = 0; i < n; ++i) {
        const hb_script_t s = hb_unicode_script(unicode, text[i]);
        if (!isNeutralScript(s)) {
            firstStrong = s;
            break;
        }
    }
    hb_script_t script = firstStrong;
    hb_direction_t direction = isNeutralScript(firstStrong)
                                   ? HB_DIRECTION_LTR
                                   : hb_script_get_horizontal_direction(firstStrong);
    if (direction == HB_DIRECTION_INVALID) direction = HB_DIRECTION_LTR;
    const hb_direction_t paragraph = direction;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t cp = text[i];
        const hb_script_t s = hb_unicode_script(unicode, cp);
        const bool extends = i > 0 && extendsCluster(unicode, cp);
        if (!isNeutralScript(s)) {
            script = s;
            direction = hb_script_get_horizontal_direction(s);
            if (direction == HB_DIRECTION_INVALID) direction = HB_DIRECTION_LTR;
        }
        scripts[i] = script;
        const bool digit =
            hb_unicode_general_category(unicode, cp) == HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER;
        directions[i] = digit ? HB_DIRECTION_LTR : (extends ? directions[i - 1] : direction);

        // The first font that has the character; a neutral or combining one stays in the font of
        // the character before it when that font has it (or, combining, whatever it has).
        if (extends || (i > 0 && isNeutralScript(s) && hasGlyph(library.font(mFontOf[i - 1]), cp))) {
            mFontOf[i] = mFontOf[i - 1];
            continue;
        }
        bool found = false;
        for (const int32_t f : fonts) {
            if (hasGlyph(library.font(f), cp)) {
                mFontOf[i] = f;
                found = true;
                break;
            }
        }
        if (!found) {
            mFontOf[i] = fonts.front();
            missing.push_back(cp);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (!mRuns.empty()) {
            Run& last = mRuns.back();
            if (last.font == mFontOf[i] && last.script == scripts[i] &&
                last.direction == directions[i]) {
                ++last.length;
                continue;
            }
        }
        mRuns.push_back(Run{i, 1, mFontOf[i], scripts[i], directions[i]});
    }

    // Visual order: in a right-to-left line, the runs are laid from the right, except that each
    // stretch of left-to-right runs inside it keeps its own order.
    if (paragraph == HB_DIRECTION_RTL) {
        std::vector<Run> visual;
        visual.reserve(mRuns.size());
        size_t end = mRuns.size();
        while (end > 0) {
            size_t begin = end - 1;
            if (mRuns[begin].direction != HB_DIRECTION_RTL) {
                while (begin > 0 && mRuns[begin - 1].direction != HB_DIRECTION_RTL) --begin;
            }
            for (size_t k = begin; k < end; ++k) visual.push_back(mRuns[k]);
            end = begin;
        }
        mRuns.swap(visual);
    }

    double pen = 0.0;
    for (const Run& run : mRuns) {
        hb_buffer_clear_contents(mBuffer);
        hb_buffer_add_codepoints(mBuffer, text.data(), static_cast<int>(n),
                                 static_cast<unsigned>(run.start), static_cast<int>(run.length));
        hb_buffer_set_direction(mBuffer, run.direction);
        hb_buffer_set_script(mBuffer, run.script);
        hb_buffer_set_language(mBuffer, hb_language_get_default());
        const Font& font = library.font(run.font);
        hb_shape(font.shaper, mBuffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(mBuffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(mBuffer, &count);
        const double scale = pixelsPerEm / font.unitsPerEm;
        for (unsigned g = 0; g < count; ++g) {
            line.glyphs.push_back(
                ShapedGlyph{run.font, info[g].codepoint,
                            static_cast<int32_t>(std::lround(pen + pos[g].x_offset * scale)),
                            static_cast<int32_t>(std::lround(pos[g].y_offset * scale))});
            pen += pos[g].x_advance * scale;
        }
    }
    line.advance = static_cast<int32_t>(std::lround(pen));
}

}  // namespace watermark::text
