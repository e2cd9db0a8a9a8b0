// Contact sheets: stamped frames scaled down with libyuv's box filter, outlines and a 5 x 7
// bitmap font for the captions.

#include "tools/images/contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <libyuv/scale.h>

#include "tools/images/batch_stamper.h"

namespace zevcam::tool {
namespace {

constexpr SheetColour kBackground = {28, 30, 38};
constexpr SheetColour kCaption = {230, 230, 230};
// The frames' luma before stamping: dark enough for the marks' bright luma to stand out.
constexpr uint8_t kFrameLuma = 60;
constexpr int32_t kGap = 28;           // between cells and around the sheet
constexpr int32_t kMaxMargin = 160;    // room for rectangles beyond a frame, per side
constexpr int32_t kSheetWidth = 1800;  // cells wrap into a new row past this
constexpr int32_t kFontScale = 2;
constexpr int32_t kGlyphWidth = 5;
constexpr int32_t kGlyphHeight = 7;
// Seven glyph rows and three blank ones, doubled: captions stand 20 sheet pixels apart.
constexpr int32_t kLineHeight = (kGlyphHeight + 3) * kFontScale;
constexpr int32_t kOutline = 2;  // outline thickness in sheet pixels

struct Glyph {
    char c;
    uint8_t rows[kGlyphHeight];  // bit 4 is the leftmost column
};

// The characters the captions use; any other is drawn as a space.
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
};

class Canvas {
public:
    Canvas(int32_t width, int32_t height) {
        mPicture.width = width;
        mPicture.height = height;
        mPicture.rgb.resize(static_cast<size_t>(width) * height * 3);
        fill(0, 0, width, height, kBackground);
    }

    void put(int32_t x, int32_t y, SheetColour c) {
        // The clip is half open: its left and top edges are drawn, its right and bottom edges are
        // not.
        if (x < mClip[0] || y < mClip[1] || x >= mClip[2] || y >= mClip[3]) return;
        uint8_t* px = &mPicture.rgb[(static_cast<size_t>(y) * mPicture.width + x) * 3];
        px[0] = c.r;
        px[1] = c.g;
        px[2] = c.b;
    }

    // Only what lies inside the clip is visited: a rectangle far off the sheet costs nothing.
    void fill(int32_t x, int32_t y, int32_t w, int32_t h, SheetColour c) {
        const int64_t r0 = std::max<int64_t>(y, mClip[1]);
        // The sum is widened first because y + h could exceed 32 bits; a zero or negative size
        // gives an empty range and draws nothing.
        const int64_t r1 = std::min<int64_t>(int64_t{y} + h, mClip[3]);
        const int64_t c0 = std::max<int64_t>(x, mClip[0]);
        const int64_t c1 = std::min<int64_t>(int64_t{x} + w, mClip[2]);
        for (int64_t r = r0; r < r1; ++r) {
            for (int64_t col = c0; col < c1; ++col) {
                put(static_cast<int32_t>(col), static_cast<int32_t>(r), c);
            }
        }
    }

    // An outline `kOutline` pixels thick, inside the rectangle's bounds.
    void outline(int32_t x, int32_t y, int32_t w, int32_t h, SheetColour c) {
        // A rectangle one pixel wide or high gets bars one pixel thick, so the far bars never
        // start before the near ones. At the usual thickness a 10 x 6 outline at 0, 0 fills rows
        // 0-1 and 4-5 and columns 0-1 and 8-9.
        const int32_t t = std::min({kOutline, std::max(w, 1), std::max(h, 1)});
        fill(x, y, w, t, c);
        fill(x, y + h - t, w, t, c);
        fill(x, y, t, h, c);
        fill(x + w - t, y, t, h, c);
    }

    void cross(int32_t x, int32_t y, int32_t arm, SheetColour c) {
        // Draws both diagonals at once, each point thickened downwards by kOutline; an arm of 6
        // spans 13 columns.
        for (int32_t d = -arm; d <= arm; ++d) {
            for (int32_t k = 0; k < kOutline; ++k) {
                put(x + d, y + d + k, c);
                put(x + d, y - d + k, c);
            }
        }
    }

    void text(int32_t x, int32_t y, const std::string& s, SheetColour c, int32_t size = kFontScale) {
        for (char ch : s) {
            for (const Glyph& g : kFont) {
                if (g.c != ch) continue;
                for (int32_t r = 0; r < kGlyphHeight; ++r) {
                    for (int32_t col = 0; col < kGlyphWidth; ++col) {
                        if ((g.rows[r] >> (kGlyphWidth - 1 - col) & 1) == 0) continue;
                        fill(x + col * size, y + r * size, size, size, c);
                    }
                }
            }
            x += (kGlyphWidth + 1) * size;
        }
    }

    int32_t clipTop() const { return mClip[1]; }

    void blit(int32_t x, int32_t y, const RgbImage& p) {
        for (int32_t r = 0; r < p.height; ++r) {
            for (int32_t col = 0; col < p.width; ++col) {
                const uint8_t* s = &p.rgb[(static_cast<size_t>(r) * p.width + col) * 3];
                put(x + col, y + r, {s[0], s[1], s[2]});
            }
        }
    }

    // Drawing is kept inside [x0, x1) x [y0, y1) until reset.
    void clip(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        // Limits are cut to the picture, so a clip that starts left of or above it, or ends beyond
        // it, stays valid.
        mClip[0] = std::max(0, x0);
        mClip[1] = std::max(0, y0);
        mClip[2] = std::min(mPicture.width, x1);
        mClip[3] = std::min(mPicture.height, y1);
    }
    void unclip() { clip(0, 0, mPicture.width, mPicture.height); }

    RgbImage take() { return std::move(mPicture); }

private:
    RgbImage mPicture;
    int32_t mClip[4] = {0, 0, INT32_MAX, INT32_MAX};
};

// Must match the step that Canvas::text takes per character: 12 sheet pixels, so "1920x1080" is
// 108 wide, including the blank column after the last character.
int32_t textWidth(const std::string& s) {
    return static_cast<int32_t>(s.size()) * (kGlyphWidth + 1) * kFontScale;
}

// The font holds capitals and, of the small letters, only x, so flag words are raised before they
// are drawn. The cast keeps negative char values away from toupper, which is undefined for them.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A frame laid out on the sheet.
struct Cell {
    int32_t thumbW, thumbH;                      // the frame drawn to scale
    int32_t marginL, marginT, marginR, marginB;  // room for rectangles beyond it
    std::vector<std::pair<std::string, SheetColour>> captions;
    // A frame drawn too small to see its marks is drawn again under its captions, larger.
    double insetScale = 0;
    int32_t insetW = 0;
    int32_t insetH = 0;
    int32_t width() const {
        int32_t w = std::max(marginL + thumbW + marginR, insetW + 2);
        for (const auto& c : captions) w = std::max(w, textWidth(c.first));
        return w;
    }
    int32_t captionsHeight() const {
        return kLineHeight / 2 + static_cast<int32_t>(captions.size()) * kLineHeight;
    }
    int32_t height() const {
        return marginT + thumbH + marginB + captionsHeight() + (insetH > 0 ? insetH + 2 : 0);
    }
};

// A frame whose longer side is drawn shorter than this gets an inset kInsetSide long (at most
// one sheet pixel per frame pixel).
constexpr int32_t kInsetBelow = 160;
constexpr int32_t kInsetSide = 320;
// Marks are labelled in the small font, just above their outline (inside it where there is no
// room above).
constexpr int32_t kLabelScale = 1;
constexpr int32_t kLabelGap = 2;

// How a mark is labelled: its label, else its index.
std::string labelOf(const PlannedMark& mark) {
    return mark.label.empty() ? std::to_string(mark.index) : upper(mark.label);
}

// Sheet coordinates are kept within this of the sheet: anything beyond is off it either way, and
// sums of such coordinates stay far inside 32 bits.
constexpr int64_t kFarOff = int64_t{1} << 24;

// `v` frame pixels in sheet pixels, in 64-bit arithmetic and clamped before converting: a mark
// placed far outside its frame (1.5e10 pixels, INT32_MIN) lands far off the sheet, not in
// undefined behaviour.
int32_t scaled(int64_t v, double scale) {
    // Floor, not truncation, so positions left of or above the frame round away from it: -3 at a
    // scale of 0.25 is -0.75 and becomes -1.
    const double sheet = std::floor(static_cast<double>(v) * scale);
    return static_cast<int32_t>(
        std::clamp(sheet, static_cast<double>(-kFarOff), static_cast<double>(kFarOff)));
}

// The frame stamped by the library, scaled to the thumbnail.
RgbImage thumbnail(const SheetFrame& frame, BatchStamper& stamper, int32_t w, int32_t h) {
    YuvImage full = YuvImage::filled(frame.width, frame.height, watermark::kFormatPlanar,
                                     ColourRange::kLimited, kFrameLuma);
    stamper.stamp(full);
    watermark::ImageBuffer d = full.descriptor();
    YuvImage small = YuvImage::filled(w, h, watermark::kFormatPlanar, ColourRange::kLimited, 0);
    watermark::ImageBuffer s = small.descriptor();
    libyuv::I420Scale(d.yuv[0], d.strides[0], d.yuv[1], d.strides[1], d.yuv[2], d.strides[2],
                      frame.width, frame.height, s.yuv[0], s.strides[0], s.yuv[1], s.strides[1],
                      s.yuv[2], s.strides[2], w, h, libyuv::kFilterBox);
    return rgbFromYuv(small);
}

// The marks of `f` drawn at `scale` over its frame at `fx`, `fy`: outlined in the colour of their
// flag, a cross where one is empty, each labelled.
void drawMarks(Canvas& canvas, const SheetFrame& f, int32_t fx, int32_t fy, double scale) {
    for (const PlannedMark& m : f.marks) {
        if (!m.placed) continue;
        const int32_t mx = fx + scaled(m.rect.x, scale);
        const int32_t my = fy + scaled(m.rect.y, scale);
        const SheetColour colour = sheetColour(m);
        constexpr int32_t kLabelHeight = kGlyphHeight * kLabelScale;
        const int32_t above = my - kLabelGap - kLabelHeight;
        const int32_t ly = above >= canvas.clipTop() ? above : my + kOutline + kLabelGap;
        const int32_t lx = above >= canvas.clipTop() ? mx : mx + kOutline + kLabelGap;
        if (m.empty) {
            canvas.cross(mx, my, 6, kSheetEmpty);
            canvas.text(lx, ly, labelOf(m), colour, kLabelScale);
            continue;
        }
        const int32_t mw = std::max(kOutline, scaled(m.rect.width, scale));
        const int32_t mh = std::max(kOutline, scaled(m.rect.height, scale));
        canvas.outline(mx, my, mw, mh, colour);
        canvas.text(lx, ly, labelOf(m), colour, kLabelScale);
    }
}

}  // namespace

// The tests are in order of precedence: a mark with nothing to show counts as empty whatever its
// other flags say, and outside wins over clipped.
SheetColour sheetColour(const PlannedMark& mark) {
    if (!mark.placed || mark.empty) return kSheetEmpty;
    if (mark.outside) return kSheetOutside;
    if (mark.clipped) return kSheetClipped;
    return kSheetInside;
}

RgbImage renderContactSheet(const std::vector<SheetFrame>& frames, const MarksBatch* marks) {
    BatchStamper stamper(marks);
    int32_t longest = 1;
    for (const SheetFrame& f : frames) longest = std::max({longest, f.width, f.height});
    const double scale = static_cast<double>(kSheetLongestSide) / longest;

    std::vector<Cell> cells;
    for (const SheetFrame& f : frames) {
        Cell cell{};
        // Even, and at least 2: the thumbnail is a 4:2:0 image too.
        cell.thumbW = std::max(2, scaled(f.width, scale) & ~1);
        cell.thumbH = std::max(2, scaled(f.height, scale) & ~1);
        for (const PlannedMark& m : f.marks) {
            if (!m.placed) continue;
            const int64_t x0 = scaled(m.rect.x, scale);
            const int64_t y0 = scaled(m.rect.y, scale);
            const int64_t x1 = scaled(int64_t{m.rect.x} + std::max(m.rect.width, 0), scale);
            const int64_t y1 = scaled(int64_t{m.rect.y} + std::max(m.rect.height, 0), scale);
            auto margin = [](int64_t want, int32_t least) {
                return static_cast<int32_t>(std::clamp<int64_t>(want, least, kMaxMargin));
            };
            cell.marginL = margin(-x0 + kOutline, cell.marginL);
            cell.marginT = margin(-y0 + kOutline, cell.marginT);
            cell.marginR = margin(x1 - cell.thumbW + kOutline, cell.marginR);
            cell.marginB = margin(y1 - cell.thumbH + kOutline, cell.marginB);
        }
        cell.captions.push_back(
            {std::to_string(f.width) + "x" + std::to_string(f.height), kCaption});
        bool allInside = true;
        for (const PlannedMark& m : f.marks) {
            if (m.wholeInside()) continue;
            allInside = false;
            cell.captions.push_back(
                {std::to_string(m.index) + " " + upper(planFlags(m).front()), sheetColour(m)});
        }
        if (allInside) cell.captions.push_back({"OK", kSheetInside});
        if (std::max(cell.thumbW, cell.thumbH) < kInsetBelow) {
            const int32_t longer = std::max(f.width, f.height);
            cell.insetScale = std::min(1.0, static_cast<double>(kInsetSide) / longer);
            cell.insetW = std::max(2, scaled(f.width, cell.insetScale) & ~1);
            cell.insetH = std::max(2, scaled(f.height, cell.insetScale) & ~1);
            cell.captions.push_back(
                {"INSET X" + std::to_string(static_cast<int>(std::lround(cell.insetScale / scale))),
                 kCaption});
        }
        cells.push_back(cell);
    }

    // Rows of cells, left to right.
    std::vector<std::pair<int32_t, int32_t>> origin(cells.size());
    int32_t x = kGap;
    int32_t y = kGap;
    int32_t rowHeight = 0;
    int32_t sheetW = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (x > kGap && x + cells[i].width() > kSheetWidth) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        origin[i] = {x, y};
        x += cells[i].width() + kGap;
        sheetW = std::max(sheetW, x);
        rowHeight = std::max(rowHeight, cells[i].height());
    }
    const int32_t sheetH = y + rowHeight + kGap;

    Canvas canvas(sheetW + (sheetW & 1), sheetH + (sheetH & 1));
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell& cell = cells[i];
        const SheetFrame& f = frames[i];
        const int32_t fx = origin[i].first + cell.marginL;
        const int32_t fy = origin[i].second + cell.marginT;
        canvas.blit(fx, fy, thumbnail(f, stamper, cell.thumbW, cell.thumbH));
        canvas.outline(fx - 1, fy - 1, cell.thumbW + 2, cell.thumbH + 2, kSheetFrame);
        canvas.clip(origin[i].first, origin[i].second, origin[i].first + cell.width(),
                    fy + cell.thumbH + cell.marginB);
        drawMarks(canvas, f, fx, fy, scale);
        canvas.unclip();
        int32_t ty = fy + cell.thumbH + cell.marginB + kLineHeight / 2;
        for (const auto& [text, colour] : cell.captions) {
            canvas.text(origin[i].first, ty, text, colour);
            ty += kLineHeight;
        }
        if (cell.insetH > 0) {
            const int32_t ix = origin[i].first + 1;
            const int32_t iy = ty + 1;
            canvas.blit(ix, iy, thumbnail(f, stamper, cell.insetW, cell.insetH));
            canvas.outline(ix - 1, iy - 1, cell.insetW + 2, cell.insetH + 2, kSheetFrame);
            // Only what lies in the frame: the to-scale drawing above shows what lies beyond.
            canvas.clip(ix, iy, ix + cell.insetW, iy + cell.insetH);
            drawMarks(canvas, f, ix, iy, cell.insetScale);
            canvas.unclip();
        }
    }
    return canvas.take();
}

}  // namespace zevcam::tool
