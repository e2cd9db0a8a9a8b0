// Glyphs rasterised by FreeType without hinting (so that their outlines keep the advances HarfBuzz
// shapes with), in 8-bit coverage; outlines are the outside border of FreeType's stroker with
// round joins, filled.

#include "text/glyph_cache.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include FT_GLYPH_H

namespace watermark::text {
namespace {

// Turns a font, glyph, size and outline width into 8-bit coverage and keeps the result by key. A
// miss sizes the face, loads the outline, strokes a copy when an outline is wanted, and packs both
// bitmaps. A failed step leaves coverage empty, and that result is cached too, so it is not
// retried until the cache is cleared.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
constexpr unsigned kDpi = 72;  // a 26.6 "character size" at 72 dpi is pixels per em

// Renders `glyph` (consumed) into `out`.
void toCoverage(FT_Glyph glyph, Coverage& out) {
    // On success this frees the source glyph and points to the bitmap; on failure the source
    // stays, so the release below fits both cases.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
        const auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph);
        const FT_Bitmap& b = bitmap->bitmap;
        if (b.pixel_mode == FT_PIXEL_MODE_GRAY && b.width > 0 && b.rows > 0) {
            out.left = bitmap->left;
            out.top = bitmap->top;
            out.width = static_cast<int32_t>(b.width);
            out.rows = static_cast<int32_t>(b.rows);
            out.samples.resize(size_t{b.width} * b.rows);
            for (unsigned r = 0; r < b.rows; ++r) {
                // With a negative pitch the bottom row comes first in memory: of 3 rows at pitch
                // -4, row 0 is read from byte 8.
                const unsigned char* row =
                    b.pitch >= 0 ? b.buffer + static_cast<ptrdiff_t>(r) * b.pitch
                                 : b.buffer + static_cast<ptrdiff_t>(b.rows - 1 - r) * -b.pitch;
                std::memcpy(out.samples.data() + size_t{r} * b.width, row, b.width);
            }
        }
    }
    FT_Done_Glyph(glyph);
}

}  // namespace

size_t GlyphCache::KeyHash::operator()(const GlyphKey& k) const {
    size_t h = std::hash<uint64_t>{}((uint64_t{static_cast<uint32_t>(k.font)} << 32) | k.glyph);
    h ^= std::hash<int64_t>{}((int64_t{k.size} << 24) ^ k.outline) + 0x9e3779b97f4a7c15ULL +
         (h << 6) + (h >> 2);
    return h;
}

GlyphCache::~GlyphCache() {
    // The stroker belongs to the library's FT_Library, so the cache must be destroyed before the
    // FontLibrary.
    if (mStroker != nullptr) FT_Stroker_Done(mStroker);
}

const CachedGlyph& GlyphCache::glyph(FontLibrary& library, const GlyphKey& key) {
    const auto found = mGlyphs.find(key);
    if (found != mGlyphs.end()) return found->second;
    CachedGlyph glyph = render(library, key);
    const size_t size = glyph.fill.samples.size() + glyph.outline.samples.size();
    // Only sample bytes count. With a bound of 100 and 90 held, a glyph of 20 empties the cache
    // and leaves 20; one larger than the bound is still kept.
    if (mBytes + size > mBound) {
        mGlyphs.clear();
        mBytes = 0;
    }
    mBytes += size;
    return mGlyphs.emplace(key, std::move(glyph)).first->second;
}

CachedGlyph GlyphCache::render(FontLibrary& library, const GlyphKey& key) {
    CachedGlyph out;
    Font& font = library.font(key.font);
    // The face is shared by all sizes; setSize changes only after success, so a failed size is set
    // again next time.
    if (font.setSize != key.size) {
        if (FT_Set_Char_Size(font.face, 0, key.size, kDpi, kDpi) != 0) return out;
        font.setSize = key.size;
    }
    if (FT_Load_Glyph(font.face, key.glyph, kLoadFlags) != 0 ||
        font.face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return out;
    }
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(font.face->glyph, &glyph) != 0) return out;
    if (key.outline > 0) {
        if (mStroker == nullptr && FT_Stroker_New(library.freetype(), &mStroker) != 0) {
            mStroker = nullptr;
        }
        FT_Glyph border = nullptr;
        if (mStroker != nullptr && FT_Glyph_Copy(glyph, &border) == 0) {
            // The radius is in 26.6 pixels: 128 puts the border 2 pixels outside the glyph.
            FT_Stroker_Set(mStroker, key.outline, FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
            if (FT_Glyph_StrokeBorder(&border, mStroker, 0, 1) == 0) {
                toCoverage(border, out.outline);
            } else {
                // A failed stroke leaves the copy unreplaced, so it is released here.
                FT_Done_Glyph(border);
            }
        }
    }
    toCoverage(glyph, out.fill);
    return out;
}

}  // namespace watermark::text
