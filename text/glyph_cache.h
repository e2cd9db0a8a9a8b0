// Rasterised glyphs, kept per font, glyph, size and outline width: the coverage of the glyph and
// of its outline. Bounded: when a new glyph would take the cache past its bound, every glyph is
// dropped first. Nothing here is exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H

#include <zevcam/detail/export.h>

#include "text/fonts.h"

namespace watermark::text {

// 8-bit coverage, `width` x `rows` packed, its top-left corner `left` pixels right of the glyph's
// origin and `top` pixels above it.
struct Coverage {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t rows = 0;
    std::vector<uint8_t> samples;
};

struct CachedGlyph {
    Coverage fill;
    Coverage outline;  // empty without an outline
};

struct GlyphKey {
    int32_t font;
    uint32_t glyph;
    FT_F26Dot6 size;   // pixels per em, 26.6
    FT_Fixed outline;  // outline width, 26.6 pixels; 0: none

    bool operator==(const GlyphKey&) const = default;
};

class ZEVCAM_HIDDEN GlyphCache {
public:
    explicit GlyphCache(size_t boundBytes) : mBound(boundBytes) {}
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The glyph of `key`, rasterised on first use (a glyph FreeType cannot load or render is
    // empty). The reference is valid until the next call.
    const CachedGlyph& glyph(FontLibrary& library, const GlyphKey& key);

    size_t bytes() const { return mBytes; }

private:
    struct KeyHash {
        size_t operator()(const GlyphKey& k) const;
    };
    CachedGlyph render(FontLibrary& library, const GlyphKey& key);

    size_t mBound;
    size_t mBytes = 0;
    FT_Stroker mStroker = nullptr;
    std::unordered_map<GlyphKey, CachedGlyph, KeyHash> mGlyphs;
};

}  // namespace watermark::text
