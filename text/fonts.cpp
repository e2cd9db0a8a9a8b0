// Font files opened for FreeType and HarfBuzz, UTF-8 decoding, and the shaping of one line: runs
// of one font, script and direction, laid out left to right with a small bidirectional rule.

#include "text/fonts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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
constexpr uint32_t kDottedCircle = 0x25CC;

// Characters that belong to the cluster before them, whatever their script: they stay in its font
// so that the font's own shaping rules see them (variation selectors, joiners, combining marks).
bool extendsCluster(hb_unicode_general_category_t category, uint32_t cp) {
    switch (category) {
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

// HarfBuzz keeps this many characters beyond each end of an item as its context.
constexpr size_t kContext = 5;
// Widenings of a piece shaped again before its whole run is.
constexpr int kWidenings = 4;

// The nearest pixel, halves away from zero (as lround, without its call: a line rounds two
// numbers a glyph).
int32_t toPixel(double v) {
    return static_cast<int32_t>(v < 0.0 ? v - 0.5 : v + 0.5);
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
    hb_codepoint_t dottedCircle = 0;
    if (hb_font_get_nominal_glyph(font->shaper, kDottedCircle, &dottedCircle) != 0) {
        font->dottedCircle = dottedCircle;
    }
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

Shaper::Shaper(bool splices) : mBuffer(hb_buffer_create()), mSplices(splices) {}

Shaper::~Shaper() {
    hb_buffer_destroy(mBuffer);
}

void Shaper::shape(FontLibrary& library, const std::vector<int32_t>& fonts,
                   const std::vector<uint32_t>& text, double pixelsPerEm, ShapedLine& line,
                   std::vector<uint32_t>& missing) {
    missing.clear();
    if (text.empty() || fonts.empty()) {
        line.glyphs.clear();
        line.advance = 0;
        return;
    }

    // The kept shaping of these fonts and size that shares the longest ends with the text.
    Shaping* nearest = nullptr;
    Shaping* oldest = &mKept[0];
    size_t prefix = 0;
    size_t suffix = 0;
    for (Shaping& kept : mKept) {
        if (kept.used < oldest->used) oldest = &kept;
        if (kept.used == 0 || kept.pixelsPerEm != pixelsPerEm || kept.fonts != fonts) continue;
        const size_t common = std::min(kept.text.size(), text.size());
        size_t p = 0;
        while (p < common && kept.text[p] == text[p]) ++p;
        size_t s = 0;
        while (s < common - p && kept.text[kept.text.size() - 1 - s] == text[text.size() - 1 - s]) {
            ++s;
        }
        if (nearest == nullptr || p + s > prefix + suffix) {
            nearest = &kept;
            prefix = p;
            suffix = s;
        }
    }

    mNext.fonts = fonts;
    mNext.pixelsPerEm = pixelsPerEm;
    mNext.text = text;
    const bool related = mSplices && nearest != nullptr && prefix + suffix > 0;
    if (related && splice(library, *nearest, prefix, suffix)) {
        ++mCounts.spliced;
    } else {
        const size_t n = text.size();
        hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
        mNext.firstStrong = 0;
        while (mNext.firstStrong < n &&
               isNeutralScript(hb_unicode_script(unicode, text[mNext.firstStrong]))) {
            ++mNext.firstStrong;
        }
        itemise(library, fonts, 0, nullptr, 0);
        makeRuns();
        mNext.glyphs.clear();
        for (Run& run : mNext.runs) {
            run.glyphStart = mNext.glyphs.size();
            shapeItem(library, run, run.start, run.start + run.length, mNext.glyphs);
            run.glyphCount = mNext.glyphs.size() - run.glyphStart;
        }
        ++mCounts.whole;
    }
    // The new shaping takes the place of the one it came from (so that each of several changing
    // texts keeps its own), or of the longest unused one.
    Shaping& kept = related ? *nearest : *oldest;
    mNext.used = ++mClock;
    std::swap(kept, mNext);
    for (size_t i = 0; i < kept.characters.size(); ++i) {
        if (kept.characters[i].missing) missing.push_back(kept.text[i]);
    }
    layOut(library, kept, line);
}

// Each character's font, script and direction, from character `from` on (those before it are
// the old shaping's, the text's start being the same). Neutral characters (spaces, punctuation)
// take the script and direction of the character before them, or of the first strong one when
// they open the line; digits run left to right even inside a right-to-left script. Once a
// character of the common end `suffix` comes out as it did in `old`, the rest is old's too.
// Returns the end of the characters itemised again.
size_t Shaper::itemise(FontLibrary& library, const std::vector<int32_t>& fonts, size_t from,
                       const Shaping* old, size_t suffix) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    const std::vector<uint32_t>& text = mNext.text;
    const size_t n = text.size();
    std::vector<Character>& chars = mNext.characters;
    chars.resize(n);
    if (from > 0) std::copy_n(old->characters.begin(), from, chars.begin());

    hb_script_t script = HB_SCRIPT_COMMON;
    hb_direction_t direction = HB_DIRECTION_LTR;
    if (mNext.firstStrong < n) {
        script = hb_unicode_script(unicode, text[mNext.firstStrong]);
        direction = hb_script_get_horizontal_direction(script);
        if (direction == HB_DIRECTION_INVALID) direction = HB_DIRECTION_LTR;
    }
    mNext.paragraph = direction;
    if (from > 0) {
        script = chars[from - 1].script;
        direction = chars[from - 1].carried;
    }
    for (size_t i = from; i < n; ++i) {
        const uint32_t cp = text[i];
        const hb_script_t s = hb_unicode_script(unicode, cp);
        const hb_unicode_general_category_t category = hb_unicode_general_category(unicode, cp);
        const bool extends = i > 0 && extendsCluster(category, cp);
        if (!isNeutralScript(s)) {
            script = s;
            direction = hb_script_get_horizontal_direction(s);
            if (direction == HB_DIRECTION_INVALID) direction = HB_DIRECTION_LTR;
        }
        Character& c = chars[i];
        c.script = script;
        c.carried = direction;
        c.direction = category == HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER
                          ? HB_DIRECTION_LTR
                          : (extends ? chars[i - 1].direction : direction);
        c.missing = false;

        // The first font that has the character; a neutral or combining one stays in the font of
        // the character before it when that font has it (or, combining, whatever it has).
        if (extends ||
            (i > 0 && isNeutralScript(s) && hasGlyph(library.font(chars[i - 1].font), cp))) {
            c.font = chars[i - 1].font;
        } else {
            c.font = -1;
            for (const int32_t f : fonts) {
                if (hasGlyph(library.font(f), cp)) {
                    c.font = f;
                    break;
                }
            }
            if (c.font < 0) {
                c.font = fonts.front();
                c.missing = true;
            }
        }
        if (old != nullptr && i + suffix >= n) {
            const size_t was = i + old->text.size() - n;
            if (c.sameState(old->characters[was])) {
                std::copy(old->characters.begin() + static_cast<ptrdiff_t>(was + 1),
                          old->characters.end(), chars.begin() + static_cast<ptrdiff_t>(i + 1));
                return i + 1;
            }
        }
    }
    return n;
}

void Shaper::makeRuns() {
    mNext.runs.clear();
    const std::vector<Character>& chars = mNext.characters;
    for (size_t i = 0; i < chars.size(); ++i) {
        const Character& c = chars[i];
        if (!mNext.runs.empty()) {
            Run& last = mNext.runs.back();
            if (last.font == c.font && last.script == c.script && last.direction == c.direction) {
                ++last.length;
                continue;
            }
        }
        mNext.runs.push_back(Run{i, 1, c.font, c.script, c.direction, 0, 0});
    }
}

// Shapes characters [start, end) of the new text with `run`'s font, script and direction, the
// rest of the text its context, and appends their glyphs to `out` in the text's order.
void Shaper::shapeItem(FontLibrary& library, const Run& run, size_t start, size_t end,
                       std::vector<Glyph>& out) {
    const std::vector<uint32_t>& text = mNext.text;
    hb_buffer_clear_contents(mBuffer);
    hb_buffer_set_flags(mBuffer, HB_BUFFER_FLAG_PRODUCE_UNSAFE_TO_CONCAT);
    hb_buffer_add_codepoints(mBuffer, text.data(), static_cast<int>(text.size()),
                             static_cast<unsigned>(start), static_cast<int>(end - start));
    hb_buffer_set_direction(mBuffer, run.direction);
    hb_buffer_set_script(mBuffer, run.script);
    hb_buffer_set_language(mBuffer, hb_language_get_default());
    hb_shape(library.font(run.font).shaper, mBuffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(mBuffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(mBuffer, &count);
    const size_t first = out.size();
    out.resize(first + count);
    const bool backward = HB_DIRECTION_IS_BACKWARD(run.direction);
    for (unsigned g = 0; g < count; ++g) {
        out[first + (backward ? count - 1 - g : g)] =
            Glyph{info[g].codepoint,
                  info[g].cluster,
                  pos[g].x_advance,
                  pos[g].x_offset,
                  pos[g].y_offset,
                  (hb_glyph_info_get_glyph_flags(&info[g]) & HB_GLYPH_FLAG_UNSAFE_TO_CONCAT) != 0};
    }
}

// The new text, shaped by splicing into `old`, with which it shares `prefix` characters at the
// start and `suffix` at the end. False, leaving a whole shaping to the caller, when the change
// alters the runs: a run more or less, or another font, script or direction around it.
bool Shaper::splice(FontLibrary& library, const Shaping& old, size_t prefix, size_t suffix) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    const std::vector<uint32_t>& text = mNext.text;
    const size_t n = text.size();
    const size_t oldN = old.text.size();
    const size_t changeEnd = n - suffix;
    const size_t oldChangeEnd = oldN - suffix;

    // The start is itemised as before unless the first strong character changes its script.
    size_t from = prefix;
    if (old.firstStrong < prefix) {
        mNext.firstStrong = old.firstStrong;
    } else {
        mNext.firstStrong = prefix;
        while (mNext.firstStrong < n &&
               isNeutralScript(hb_unicode_script(unicode, text[mNext.firstStrong]))) {
            ++mNext.firstStrong;
        }
        const hb_script_t was = old.firstStrong < oldN
                                    ? hb_unicode_script(unicode, old.text[old.firstStrong])
                                    : HB_SCRIPT_COMMON;
        const hb_script_t now = mNext.firstStrong < n
                                    ? hb_unicode_script(unicode, text[mNext.firstStrong])
                                    : HB_SCRIPT_COMMON;
        if (was != now) from = 0;
    }
    const size_t settled = itemise(library, mNext.fonts, from, &old, suffix);

    // The runs stay the old ones, the run that holds the change grown or shrunk by as much as
    // the text, when that run holds the change (old and new) and every character itemised again
    // is of its font, script and direction, or, beyond its end, of those it had: the characters
    // around them being the old ones, no run begins, ends or merges elsewhere. That run is the
    // one the first of them falls in, or the one before, when they extend it.
    size_t changed = old.runs.size() - 1;
    for (size_t j = 0; j < old.runs.size(); ++j) {
        if (from < old.runs[j].start + old.runs[j].length) {
            changed = j;
            break;
        }
    }
    auto holds = [&](const Run& run) {
        if (run.start > from || oldChangeEnd > run.start + run.length || run.length + n <= oldN) {
            return false;
        }
        const size_t end = run.start + run.length + n - oldN;
        for (size_t i = from; i < settled; ++i) {
            const Character& c = mNext.characters[i];
            const Character& was =
                i < end ? Character{run.font, run.script, run.direction, c.carried, c.missing}
                        : old.characters[i + oldN - n];
            if (c.font != was.font || c.script != was.script || c.direction != was.direction) {
                return false;
            }
        }
        return true;
    };
    if (!holds(old.runs[changed])) {
        if (changed == 0 || old.runs[changed].start != from || !holds(old.runs[changed - 1])) {
            return false;
        }
        --changed;
    }
    const Run& was = old.runs[changed];
    mNext.runs = old.runs;
    mNext.runs[changed].length = was.length + n - oldN;
    for (size_t j = changed + 1; j < mNext.runs.size(); ++j) {
        mNext.runs[j].start = mNext.runs[j].start + n - oldN;
    }
    const std::vector<Run>& runs = mNext.runs;

    // Runs away from the change keep their glyphs; one whose context (the characters HarfBuzz
    // sees beyond its ends) reaches into the change is shaped again whole.
    mNext.glyphs.clear();
    for (size_t j = 0; j < runs.size(); ++j) {
        Run& run = mNext.runs[j];
        const Run& kept = old.runs[j];
        run.glyphStart = mNext.glyphs.size();
        const bool touched = j < changed ? run.start + run.length + kContext > prefix
                                         : run.start < changeEnd + kContext;
        if (j == changed) {
            spliceRun(library, old, kept, run, prefix, oldChangeEnd);
        } else if (touched) {
            shapeItem(library, run, run.start, run.start + run.length, mNext.glyphs);
            ++mCounts.runsReshaped;
        } else {
            const auto first = old.glyphs.begin() + static_cast<ptrdiff_t>(kept.glyphStart);
            mNext.glyphs.insert(mNext.glyphs.end(), first,
                                first + static_cast<ptrdiff_t>(kept.glyphCount));
            if (j > changed) {
                for (size_t g = run.glyphStart; g < mNext.glyphs.size(); ++g) {
                    mNext.glyphs[g].cluster =
                        static_cast<uint32_t>(mNext.glyphs[g].cluster + n - oldN);
                }
            }
        }
        run.glyphCount = mNext.glyphs.size() - run.glyphStart;
    }
    return true;
}

// Run `run` of the new text, whose old shaping `oldRun` differs from it in old characters
// [prefix, oldChangeEnd): the old glyphs up to a cut before the change, a piece shaped again,
// the old glyphs from a cut after it. A cut is a cluster start HarfBuzz did not mark unsafe to
// concatenate at, in the old shaping and in the piece; the piece widens to the next cuts until
// both ends hold, and after a few tries becomes the whole run.
void Shaper::spliceRun(FontLibrary& library, const Shaping& old, const Run& oldRun, const Run& run,
                       size_t prefix, size_t oldChangeEnd) {
    const Glyph* was = old.glyphs.data() + oldRun.glyphStart;
    const size_t m = oldRun.glyphCount;
    const size_t oldEnd = oldRun.start + oldRun.length;
    const size_t shift = run.length - oldRun.length;  // modulo 2^64, as the clusters move
    auto cuttable = [&](size_t i) {
        return i == 0 || i == m || (was[i].cluster != was[i - 1].cluster && !was[i].unsafeToConcat);
    };
    auto clusterAt = [&](size_t i) -> size_t { return i < m ? was[i].cluster : oldEnd; };
    // HarfBuzz gives a mark with no base a dotted circle, but counts the syllables of a run in
    // sixteens and leaves the circle out where a broken syllable's count repeats the last
    // one's: whether a circle is drawn depends on where the shaping began. A run with a circle
    // is shaped whole.
    const uint32_t dottedCircle = library.font(run.font).dottedCircle;
    auto circled = [dottedCircle](const Glyph* from, const Glyph* to) {
        return dottedCircle != Font::kNoGlyph &&
               std::any_of(from, to,
                           [dottedCircle](const Glyph& g) { return g.glyph == dottedCircle; });
    };
    const bool wasCircled = circled(was, was + m);

    size_t i0 = 0;  // the old glyph the piece starts at
    for (size_t i = 1; i < m && was[i].cluster <= prefix; ++i) {
        if (cuttable(i)) i0 = i;
    }
    size_t i1 = i0;  // the old glyph the kept end starts at
    while (i1 < m && (was[i1].cluster < oldChangeEnd || !cuttable(i1))) ++i1;

    for (int attempt = 0;; ++attempt) {
        if (attempt == kWidenings || wasCircled) {
            i0 = 0;
            i1 = m;
        }
        const size_t start = clusterAt(i0);
        const size_t cut = clusterAt(i1) + shift;  // where the kept end starts in the new text
        if (cut <= start) {  // nothing to shape between the cuts: widen to have a piece to check
            if (i1 < m) {
                do ++i1;
                while (!cuttable(i1));
            } else {
                i0 = 0;
            }
            continue;
        }
        // A piece that ends inside the run goes one cluster further: the flags of that cluster's
        // first glyph say whether the piece may end at the cut.
        size_t end = run.start + run.length;
        if (i1 < m) {
            size_t next = i1 + 1;
            while (next < m && was[next].cluster == was[i1].cluster) ++next;
            end = clusterAt(next) + shift;
        }
        mPiece.clear();
        shapeItem(library, run, start, end, mPiece);
        if (!(i0 == 0 && i1 == m) && circled(mPiece.data(), mPiece.data() + mPiece.size())) {
            i0 = 0;
            i1 = m;
            continue;
        }
        const bool startHolds = i0 == 0 || (!mPiece.empty() && !mPiece.front().unsafeToConcat);
        size_t taken = mPiece.size();
        bool endHolds = true;
        if (i1 < m) {
            taken = 0;
            while (taken < mPiece.size() && mPiece[taken].cluster < cut) ++taken;
            endHolds = taken < mPiece.size() && mPiece[taken].cluster == cut &&
                       !mPiece[taken].unsafeToConcat;
        }
        if (startHolds && endHolds) {
            mNext.glyphs.insert(mNext.glyphs.end(), was, was + i0);
            mNext.glyphs.insert(mNext.glyphs.end(), mPiece.begin(),
                                mPiece.begin() + static_cast<ptrdiff_t>(taken));
            const size_t kept = mNext.glyphs.size();
            mNext.glyphs.insert(mNext.glyphs.end(), was + i1, was + m);
            for (size_t g = kept; g < mNext.glyphs.size(); ++g) {
                mNext.glyphs[g].cluster = static_cast<uint32_t>(mNext.glyphs[g].cluster + shift);
            }
            return;
        }
        if (!startHolds) {
            do --i0;
            while (!cuttable(i0));
        }
        if (!endHolds) {
            do ++i1;
            while (!cuttable(i1));
        }
    }
}

// The line in pixels. Runs are laid in visual order: in a right-to-left line from the right,
// except that each stretch of left-to-right runs inside it keeps its own order. Within a run the
// pen moves in font units, so that a glyph's place depends on its run's glyphs alone and a
// spliced line rounds exactly as a whole one.
void Shaper::layOut(const FontLibrary& library, const Shaping& shaping, ShapedLine& line) {
    const std::vector<Run>& runs = shaping.runs;
    mOrder.clear();
    if (shaping.paragraph == HB_DIRECTION_RTL) {
        size_t end = runs.size();
        while (end > 0) {
            size_t begin = end - 1;
            if (runs[begin].direction != HB_DIRECTION_RTL) {
                while (begin > 0 && runs[begin - 1].direction != HB_DIRECTION_RTL) --begin;
            }
            for (size_t k = begin; k < end; ++k) mOrder.push_back(k);
            end = begin;
        }
    } else {
        for (size_t k = 0; k < runs.size(); ++k) mOrder.push_back(k);
    }

    line.glyphs.resize(shaping.glyphs.size());
    size_t out = 0;
    double pen = 0.0;
    for (const size_t k : mOrder) {
        const Run& run = runs[k];
        const double scale = shaping.pixelsPerEm / library.font(run.font).unitsPerEm;
        const bool backward = HB_DIRECTION_IS_BACKWARD(run.direction);
        int64_t units = 0;
        for (size_t g = 0; g < run.glyphCount; ++g) {
            const Glyph& glyph =
                shaping.glyphs[run.glyphStart + (backward ? run.glyphCount - 1 - g : g)];
            line.glyphs[out++] =
                ShapedGlyph{run.font, glyph.glyph,
                            toPixel(pen + static_cast<double>(units + glyph.xOffset) * scale),
                            toPixel(glyph.yOffset * scale)};
            units += glyph.advance;
        }
        pen += static_cast<double>(units) * scale;
    }
    line.advance = toPixel(pen);
}

}  // namespace watermark::text
