// Font files as FreeType faces (for rasterising) and HarfBuzz fonts (for shaping), shared by the
// marks of a batch, and the shaping of one line into positioned glyphs with fallback fonts.
// Nothing here is exported.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <zevcam/detail/export.h>

namespace watermark::text {

// One font file, opened for both libraries. Its HarfBuzz font works in font units (its scale is
// the face's units per em); FreeType's face is set to whatever size the glyph cache asks for.
struct ZEVCAM_HIDDEN Font {
    std::string path;
    FT_Face face = nullptr;
    hb_font_t* shaper = nullptr;
    int32_t unitsPerEm = 0;
    int32_t ascender = 0;    // font units above the baseline (hhea)
    int32_t descender = 0;   // font units below it, negative
    FT_F26Dot6 setSize = 0;  // the size FreeType's face is set to, 26.6 pixels per em

    ~Font();
};

// The fonts a batch uses, each file opened once. Lives as long as the prepared marks.
class ZEVCAM_HIDDEN FontLibrary {
public:
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // The index of the font in file `path`, opened on first use; -1, logged under `function`,
    // when it cannot be read or is not a scalable font with a Unicode character map.
    int32_t open(const char* function, const std::string& path);

    Font& font(int32_t index) { return *mFonts[static_cast<size_t>(index)]; }
    const Font& font(int32_t index) const { return *mFonts[static_cast<size_t>(index)]; }
    FT_Library freetype() const { return mFreetype; }

private:
    FT_Library mFreetype = nullptr;
    std::vector<std::unique_ptr<Font>> mFonts;
};

// A glyph of a shaped line: which font and glyph, and its origin in pixels from the line's pen
// start on the baseline (x to the right, y up).
struct ShapedGlyph {
    int32_t font;
    uint32_t glyph;
    int32_t x;
    int32_t y;
};

// A line shaped at `pixelsPerEm`: its glyphs in visual order, left to right, and its advance
// width in pixels.
struct ShapedLine {
    std::vector<ShapedGlyph> glyphs;
    int32_t advance = 0;
};

// Decodes `utf8` into code points. Returns false for invalid UTF-8 (overlong forms, surrogates,
// values beyond U+10FFFF, truncated sequences).
ZEVCAM_HIDDEN bool decodeUtf8(const char* utf8, std::vector<uint32_t>& codePoints);

// Shapes `text` with `fonts` (indices into `library`, the primary first) at `pixelsPerEm`: runs of
// one script, one direction and one font, each character from the first font that has it.
// `missing` receives the characters no font has (drawn as the primary's missing glyph).
class ZEVCAM_HIDDEN Shaper {
public:
    Shaper();
    ~Shaper();
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;

    void shape(FontLibrary& library, const std::vector<int32_t>& fonts,
               const std::vector<uint32_t>& text, double pixelsPerEm, ShapedLine& line,
               std::vector<uint32_t>& missing);

private:
    struct Run {
        size_t start;
        size_t length;
        int32_t font;
        hb_script_t script;
        hb_direction_t direction;
    };
    hb_buffer_t* mBuffer;
    std::vector<Run> mRuns;
    std::vector<int32_t> mFontOf;
};

}  // namespace watermark::text
