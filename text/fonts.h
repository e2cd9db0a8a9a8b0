// Font files as FreeType faces (for rasterising) and HarfBuzz fonts (for shaping), shared by the
// marks of a batch, and the shaping of one line into positioned glyphs with fallback fonts.
// Nothing here is exported.
#pragma once

#include <array>
#include <cstddef>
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
    // The glyph HarfBuzz puts in place of a mark with no base (a dotted circle); kNoGlyph when
    // the font has none, and then HarfBuzz draws nothing in its place.
    uint32_t dottedCircle = kNoGlyph;

    static constexpr uint32_t kNoGlyph = UINT32_MAX;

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
//
// The shaper keeps the last few lines it shaped. A text that differs from one of them in a short
// range (a running timestamp) is shaped again around that range only, where HarfBuzz says that is
// safe, and spliced into the kept shaping; the line is the same, glyph for glyph and pixel for
// pixel, as a shaping from nothing. Nothing is allocated once its buffers have grown to the text.
// A shaper serves one font library (the kept shapings name its fonts by index).
class ZEVCAM_HIDDEN Shaper {
public:
    // How the lines were shaped so far: whole, or spliced into a kept shaping (`runsReshaped`
    // counts the runs of spliced lines shaped again whole, their context having changed).
    struct Counts {
        uint64_t whole = 0;
        uint64_t spliced = 0;
        uint64_t runsReshaped = 0;
    };

    // A shaper that `splices` (the default) or shapes every line whole (a baseline to measure
    // splicing against).
    explicit Shaper(bool splices = true);
    ~Shaper();
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;

    void shape(FontLibrary& library, const std::vector<int32_t>& fonts,
               const std::vector<uint32_t>& text, double pixelsPerEm, ShapedLine& line,
               std::vector<uint32_t>& missing);

    const Counts& counts() const { return mCounts; }

private:
    // A character's place in the itemisation: its font, script and direction, the direction a
    // neutral character after it takes, and whether no font has it.
    struct Character {
        int32_t font;
        hb_script_t script;
        hb_direction_t direction;
        hb_direction_t carried;
        bool missing;

        bool sameState(const Character& o) const {
            return font == o.font && script == o.script && direction == o.direction &&
                   carried == o.carried;
        }
    };
    // Characters [start, start + length) of one font, script and direction, and their glyphs
    // [glyphStart, glyphStart + glyphCount) in the shaping's glyphs.
    struct Run {
        size_t start;
        size_t length;
        int32_t font;
        hb_script_t script;
        hb_direction_t direction;
        size_t glyphStart;
        size_t glyphCount;
    };
    // A glyph as HarfBuzz shaped it, in font units; `cluster` indexes the text.
    struct Glyph {
        uint32_t glyph;
        uint32_t cluster;
        int32_t advance;
        int32_t xOffset;
        int32_t yOffset;
        bool unsafeToConcat;
    };
    // A line as shaped: what for, its itemisation, and each run's glyphs in logical order (the
    // order of the text; HarfBuzz's visual order reversed for a right-to-left run).
    struct Shaping {
        std::vector<int32_t> fonts;
        double pixelsPerEm = 0.0;
        std::vector<uint32_t> text;
        std::vector<Character> characters;
        size_t firstStrong = 0;  // the first character of a strong script; the size when none
        hb_direction_t paragraph = HB_DIRECTION_LTR;
        std::vector<Run> runs;  // in the text's order
        std::vector<Glyph> glyphs;
        uint64_t used = 0;  // when it was last shaped or spliced, 0 when it holds nothing
    };
    static constexpr size_t kKept = 4;

    size_t itemise(FontLibrary& library, const std::vector<int32_t>& fonts, size_t from,
                   const Shaping* old, size_t oldSuffix);
    void makeRuns();
    void shapeItem(FontLibrary& library, const Run& run, size_t start, size_t end,
                   std::vector<Glyph>& out);
    bool splice(FontLibrary& library, const Shaping& old, size_t prefix, size_t suffix);
    void spliceRun(FontLibrary& library, const Shaping& old, const Run& oldRun, const Run& run,
                   size_t prefix, size_t oldChangeEnd);
    void layOut(const FontLibrary& library, const Shaping& shaping, ShapedLine& line);

    hb_buffer_t* mBuffer;
    bool mSplices;
    std::array<Shaping, kKept> mKept;
    Shaping mNext;               // the line being shaped, swapped into mKept when done
    std::vector<Glyph> mPiece;   // a reshaped piece of a run
    std::vector<size_t> mOrder;  // the runs in visual order
    uint64_t mClock = 0;
    Counts mCounts;
};

}  // namespace watermark::text
