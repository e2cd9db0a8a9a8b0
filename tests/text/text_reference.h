// An independent rendering of a text mark for the tests: HarfBuzz and FreeType called directly on
// runs the test names (font, text, direction, in visual order), the glyphs' coverage added (up
// to full) and composited over the frame in double precision, chroma averaged over the frame's 2 x
// 2 luma samples. It shares no code with libzevcam_text.so.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <hb.h>

#include <gtest/gtest.h>

#include <zevcam/text.h>
#include <zevcam/watermark.h>

namespace zevcam::test {

// A stretch of text shaped with one font, direction and script. Runs are placed one after another
// from left to right, so a caller with mixed directions lists them as they appear on screen, not
// in reading order.
struct ReferenceRun {
    std::string font;
    std::string text;
    hb_direction_t direction;
    hb_script_t script;
};

// Sizes are in pixels. The box fills the whole mark, and an outlineWidth of 0 leaves the outline
// out whatever its colour's alpha.
struct ReferenceStyle {
    std::string primary;  // the font whose metrics set the line
    int32_t lineHeight;
    watermark::TextColour fill;
    watermark::TextColour outline;
    double outlineWidth;
    watermark::TextColour box;
    double boxPadding;
};

// The mark at its own size: per sample the premultiplied Y, U, V and the transparency.
struct ReferenceMark {
    // Both are rounded up to even numbers by render(). Samples are stored row by row without
    // padding, so column c of row r is at r * width + c in each vector.
    int32_t width = 0;
    int32_t height = 0;
    // Y, U and V in that order, each already weighted by its layers' opacity and including the 16
    // or 128 offset. A blended sample is therefore p + t * s, with nothing to subtract first.
    std::vector<double> p[3];
    std::vector<double> t;
};

struct ReferenceYuv {
    double y, u, v;
};

// Converts the colour alone; its alpha is applied later, in render(). Any matrix other than kBt709
// takes the 0.299 / 0.114 weights.
inline ReferenceYuv referenceYuv(watermark::TextColour c, watermark::ColourMatrix matrix,
                                 watermark::ColourRange range) {
    const bool full = range == watermark::ColourRange::kFull;
    const double kr = matrix == watermark::ColourMatrix::kBt709 ? 0.2126 : 0.299;
    const double kb = matrix == watermark::ColourMatrix::kBt709 ? 0.0722 : 0.114;
    const double y = kr * c.r + (1 - kr - kb) * c.g + kb * c.b;
    // The divisor scales the colour difference to -127.5..127.5: pure blue gives (255 - 255 * kb)
    // / (2 * (1 - kb)) = 127.5.
    const double u = (c.b - y) / (2 * (1 - kb));
    const double v = (c.r - y) / (2 * (1 - kr));
    // Pure blue or red would reach 127.5 + 128 = 255.5, past the top of a byte, hence the cap. The
    // lowest value is 0.5, so no lower bound is needed.
    if (full) return {y, std::min(u + 128, 255.0), std::min(v + 128, 255.0)};
    return {16 + y * 219 / 255, 128 + u * 224 / 255, 128 + v * 224 / 255};
}

// Owns one FreeType library for its lifetime; the faces, glyphs and strokers opened from it are
// released inside render().
class ReferenceRenderer {
public:
    ReferenceRenderer() { FT_Init_FreeType(&mLibrary); }
    ~ReferenceRenderer() { FT_Done_FreeType(mLibrary); }

    // Works in three passes: shape the runs into rounded glyph positions, rasterise each glyph
    // into separate fill and outline coverage, then composite fill over outline over box. Coverage
    // has to be complete before colours are applied, because overlapping glyphs add up first.
    ReferenceMark render(const ReferenceStyle& style, const std::vector<ReferenceRun>& runs,
                         watermark::ColourMatrix matrix, watermark::ColourRange range) {
        FT_Face primary = nullptr;
        EXPECT_EQ(0, FT_New_Face(mLibrary, style.primary.c_str(), 0, &primary));
        // The line height spans ascender to descender, and the descender is normally negative.
        // With 2048 units per em, ascender 1900 and descender -500, the factor is 2048 / 2400, so
        // a 48 pixel line gives about 40.96 pixels per em.
        const double emFactor =
            static_cast<double>(primary->units_per_EM) / (primary->ascender - primary->descender);
        const long size26 = std::lround(style.lineHeight * emFactor * 64.0);
        // Taken back from the rounded 26.6 size, so that advances are scaled by exactly the size
        // FreeType rasterises at.
        const double ppem = size26 / 64.0;
        // Whole pixels on every side: padding 4 with outline 1.5 gives 6.
        const int32_t margin =
            static_cast<int32_t>(std::ceil(style.boxPadding + style.outlineWidth));
        const int32_t baseline =
            margin +
            static_cast<int32_t>(std::lround(primary->ascender * ppem / primary->units_per_EM));
        FT_Done_Face(primary);

        // Position relative to the start of the baseline, with y pointing up as in HarfBuzz;
        // margin and baseline are added when the glyph is drawn.
        struct Placed {
            std::string font;
            uint32_t glyph;
            int32_t x, y;
        };
        std::vector<Placed> glyphs;
        // Carries over from run to run and stays unrounded. Only each glyph's position is rounded,
        // so rounding errors do not build up along the line.
        double pen = 0;
        for (const ReferenceRun& run : runs) {
            hb_blob_t* blob = hb_blob_create_from_file(run.font.c_str());
            hb_face_t* face = hb_face_create(blob, 0);
            hb_font_t* font = hb_font_create(face);
            // No scale is set on the HarfBuzz font, so positions come back in font units; each
            // run's font has its own units per em.
            const double scale = ppem / hb_face_get_upem(face);
            hb_buffer_t* buffer = hb_buffer_create();
            hb_buffer_add_utf8(buffer, run.text.c_str(), -1, 0, -1);
            hb_buffer_set_direction(buffer, run.direction);
            hb_buffer_set_script(buffer, run.script);
            hb_buffer_set_language(buffer, hb_language_get_default());
            hb_shape(font, buffer, nullptr, 0);
            unsigned n = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
            // HarfBuzz returns right-to-left runs in visual order too, so the pen moves rightwards
            // for either horizontal direction.
            for (unsigned g = 0; g < n; ++g) {
                glyphs.push_back({run.font, info[g].codepoint,
                                  static_cast<int32_t>(std::lround(pen + pos[g].x_offset * scale)),
                                  static_cast<int32_t>(std::lround(pos[g].y_offset * scale))});
                pen += pos[g].x_advance * scale;
            }
            hb_buffer_destroy(buffer);
            hb_font_destroy(font);
            hb_face_destroy(face);
            hb_blob_destroy(blob);
        }
        const auto advance = static_cast<int32_t>(std::lround(pen));
        ReferenceMark mark;
        // An odd size gains one column on the right or one row at the bottom: 101 becomes 102.
        auto even = [](int32_t v) { return v + (v & 1); };
        mark.width = even(advance + 2 * margin);
        mark.height = even(style.lineHeight + 2 * margin);
        const size_t area = static_cast<size_t>(mark.width) * mark.height;
        std::vector<double> fill(area, 0.0), outline(area, 0.0);
        // Adds a glyph bitmap to a coverage canvas with its top left corner at (x0, y0). Pixels
        // beyond the mark are dropped, and 0.6 over 0.7 gives 1.0, not 1.3.
        auto unite = [&](std::vector<double>& canvas, const FT_Bitmap& b, int32_t x0, int32_t y0) {
            for (unsigned r = 0; r < b.rows; ++r) {
                for (unsigned c = 0; c < b.width; ++c) {
                    const int32_t x = x0 + static_cast<int32_t>(c);
                    const int32_t y = y0 + static_cast<int32_t>(r);
                    if (x < 0 || y < 0 || x >= mark.width || y >= mark.height) continue;
                    const double g = b.buffer[r * b.pitch + c] / 255.0;
                    double& d = canvas[static_cast<size_t>(y) * mark.width + x];
                    d = std::min(1.0, d + g);  // overlapping glyphs add, up to full
                }
            }
        };
        for (const Placed& g : glyphs) {
            FT_Face face = nullptr;
            EXPECT_EQ(0, FT_New_Face(mLibrary, g.font.c_str(), 0, &face));
            // At 72 dpi a point is a pixel, so size26 is the em size in 1/64 pixels; width 0 means
            // the same as the height.
            FT_Set_Char_Size(face, 0, size26, 72, 72);
            EXPECT_EQ(0, FT_Load_Glyph(face, g.glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP));
            const int32_t ox = margin + g.x;
            // Bitmap rows run downwards while glyph offsets run upwards, hence the subtraction.
            const int32_t oy = baseline - g.y;
            if (style.outlineWidth > 0) {
                FT_Glyph border = nullptr;
                // Copies the outline out of the slot. This has to come before FT_Render_Glyph
                // below, which turns the slot's outline into a bitmap that could no longer be
                // stroked.
                FT_Get_Glyph(face->glyph, &border);
                FT_Stroker stroker = nullptr;
                FT_Stroker_New(mLibrary, &stroker);
                FT_Stroker_Set(stroker, std::lround(style.outlineWidth * 64),
                               FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
                // Keeps the outside border only, so the rendered shape covers the glyph's interior
                // as well as the ring around it. The fill is then composited on top.
                FT_Glyph_StrokeBorder(&border, stroker, 0, 1);
                FT_Glyph_To_Bitmap(&border, FT_RENDER_MODE_NORMAL, nullptr, 1);
                const auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(border);
                unite(outline, bitmap->bitmap, ox + bitmap->left, oy - bitmap->top);
                FT_Done_Glyph(border);
                FT_Stroker_Done(stroker);
            }
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            unite(fill, face->glyph->bitmap, ox + face->glyph->bitmap_left,
                  oy - face->glyph->bitmap_top);
            FT_Done_Face(face);
        }

        const ReferenceYuv f = referenceYuv(style.fill, matrix, range);
        const ReferenceYuv o = referenceYuv(style.outline, matrix, range);
        const ReferenceYuv b = referenceYuv(style.box, matrix, range);
        const double fy[3] = {f.y, f.u, f.v}, oyuv[3] = {o.y, o.u, o.v}, by[3] = {b.y, b.u, b.v};
        for (auto& plane : mark.p) plane.resize(area);
        mark.t.resize(area);
        const double ab = style.box.a / 255.0;
        for (size_t i = 0; i < area; ++i) {
            const double af = style.fill.a / 255.0 * fill[i];
            const double ao = style.outlineWidth > 0 ? style.outline.a / 255.0 * outline[i] : 0;
            for (int k = 0; k < 3; ++k) {
                // The layers' weights and the transparency sum to 1. With all three alphas at 0.5,
                // fill weighs 0.5, outline 0.25, box 0.125, and t is 0.125.
                mark.p[k][i] = af * fy[k] + (1 - af) * (ao * oyuv[k] + (1 - ao) * ab * by[k]);
            }
            mark.t[i] = (1 - af) * (1 - ao) * (1 - ab);
        }
        return mark;
    }

private:
    FT_Library mLibrary = nullptr;
};

// The frame's planes after `mark` is blended at (`x`, `y`): luma, then chroma as the format lays
// it out, from copies of the frame's planes as they were.
struct ReferenceFrame {
    std::vector<uint8_t> luma, u, v;  // u and v as plane k of the frame (v empty: semi-planar)
};

// Changes the vectors in place. From `frame` it takes only size, format and chroma strides; the
// luma stride is passed separately. The mark may lie partly or wholly outside the frame.
inline void blendReference(const ReferenceMark& mark, int32_t x, int32_t y,
                           const watermark::ImageBuffer& frame, std::vector<uint8_t>& luma,
                           int32_t lumaStride, std::vector<uint8_t>& chroma1,
                           std::vector<uint8_t>& chroma2) {
    // Widened to 64 bits so that position plus size cannot overflow. at() is valid only for
    // samples this accepts.
    auto inMark = [&](int64_t c, int64_t r) {
        return c >= x && r >= y && c < int64_t{x} + mark.width && r < int64_t{y} + mark.height;
    };
    auto at = [&](int64_t c, int64_t r) {
        return static_cast<size_t>((r - y) * mark.width + (c - x));
    };
    for (int64_t r = 0; r < frame.height; ++r) {
        for (int64_t c = 0; c < frame.width; ++c) {
            if (!inMark(c, r)) continue;
            uint8_t& s = luma[static_cast<size_t>(r * lumaStride + c)];
            s = static_cast<uint8_t>(std::lround(mark.p[0][at(c, r)] + mark.t[at(c, r)] * s));
        }
    }
    const bool planar = frame.format == watermark::kFormatPlanar;
    // Chroma blocks are aligned to the frame, not the mark, so a mark at an odd position covers
    // some blocks partly. Rounding up keeps the last block of an odd-sized frame.
    for (int64_t cr = 0; cr < (frame.height + 1) / 2; ++cr) {
        for (int64_t cc = 0; cc < (frame.width + 1) / 2; ++cc) {
            double pu = 0, pv = 0, t = 0;
            int n = 0;
            bool any = false;
            for (int64_t r = 2 * cr; r < std::min<int64_t>(2 * cr + 2, frame.height); ++r) {
                for (int64_t c = 2 * cc; c < std::min<int64_t>(2 * cc + 2, frame.width); ++c) {
                    ++n;
                    if (!inMark(c, r)) {
                        // A sample outside the mark is fully transparent and adds no colour. With
                        // one of four samples at p = 96, t = 0.25, the averages are 24 and 0.8125,
                        // so chroma 128 stays 24 + 104 = 128.
                        t += 1;
                        continue;
                    }
                    any = true;
                    pu += mark.p[1][at(c, r)];
                    pv += mark.p[2][at(c, r)];
                    t += mark.t[at(c, r)];
                }
            }
            if (!any) continue;
            // n is 4 inside the frame, but 2 or 1 at an odd right or bottom edge.
            pu /= n, pv /= n, t /= n;
            auto blend = [&](uint8_t& s, double p) {
                s = static_cast<uint8_t>(std::lround(p + t * s));
            };
            if (planar) {
                blend(chroma1[static_cast<size_t>(cr * frame.strides[1] + cc)], pu);
                blend(chroma2[static_cast<size_t>(cr * frame.strides[2] + cc)], pv);
            } else {
                // Both components share chroma1, two bytes per block, and chroma2 is left alone.
                // Any format that is neither planar nor kFormatSemiPlanarUV is written V first.
                const bool uFirst = frame.format == watermark::kFormatSemiPlanarUV;
                const size_t base = static_cast<size_t>(cr * frame.strides[1] + 2 * cc);
                blend(chroma1[base + (uFirst ? 0 : 1)], pu);
                blend(chroma1[base + (uFirst ? 1 : 0)], pv);
            }
        }
    }
}

}  // namespace zevcam::test
