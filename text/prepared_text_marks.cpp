// Prepared text marks: each text shaped into glyphs, their fill and outline coverage composed into
// the mark's rectangle, and the composite of box, outlines and fills in the mark's colours kept as
// the blend weights of colour marks (row.h) for the part of the rectangle that lies on the frame,
// by the text row kernels (text_row.h). A changed text composes and converts again only the
// window its changed glyphs reach. Pictures of the same batch are a PreparedColourMarks.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <android/log.h>

#include <zevcam/detail/log.h>
#include <zevcam/text.h>
#include <zevcam/watermark.h>

#include "internal/watermark/batch.h"
#include "internal/watermark/colour_space.h"
#include "internal/watermark/compositor.h"
#include "internal/watermark/row.h"
#include "text/fonts.h"
#include "text/glyph_cache.h"
#include "text/text_row.h"

namespace watermark {
namespace {

using zevcam::detail::log;

constexpr char kPrepare[] = "PreparedTextMarks";
constexpr char kSetText[] = "PreparedTextMarks::setText";
constexpr char kStamp[] = "PreparedTextMarks::stamp";

constexpr float kMaxSample = 255.0f;
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
constexpr double kFixed26Dot6 = 64.0;

// One plane's part of a prepared mark, as the colour marks keep it: `rows` rows of `count`
// samples (chroma pairs when `pairs`) from `offset` bytes into plane `plane`, their weights packed
// row after row (two marks and one frame weight per pair), and per row the span from its first to
// one past its last sample that may change the frame (begin == end: none).
struct BlendPart {
    BlendPart(int planeIndex, int64_t at, int64_t rowCount, size_t sampleCount, bool isPairs)
        : plane(planeIndex),
          offset(at),
          rows(rowCount),
          count(sampleCount),
          mark(sampleCount * static_cast<size_t>(rowCount) * (isPairs ? 2 : 1)),
          frameWeight(sampleCount * static_cast<size_t>(rowCount)),
          pairs(isPairs),
          begin(static_cast<size_t>(rowCount)),
          end(static_cast<size_t>(rowCount)) {}

    int plane;
    int64_t offset;
    int64_t rows;
    size_t count;
    std::vector<uint16_t> mark;
    std::vector<uint16_t> frameWeight;
    bool pairs;
    std::vector<uint32_t> begin, end;
};

// `c` as the frame's samples, by the compositor's own conversion (chroma capped at 255 as the
// colour marks cap it).
text::LayerColour frameColourOf(TextColour c, const Conversion& k) {
    auto value = [&](const Coefficients& m) {
        return m.r * static_cast<float>(c.r) + m.g * static_cast<float>(c.g) +
               m.b * static_cast<float>(c.b) + m.offset;
    };
    return text::LayerColour{value(k.y), std::min(value(k.u), kMaxSample),
                             std::min(value(k.v), kMaxSample),
                             static_cast<double>(c.a) / kMaxSample};
}

int32_t evenUp(int64_t v) {
    return saturateToInt32(v + (v & 1));
}

// A rectangle of a mark's own samples: columns `from` to `to` - 1, rows `top` to `bottom` - 1.
struct Window {
    int32_t from, to, top, bottom;
};

// Eight samples of fill (and outline, unless null) coverage from `j`, ored: 0 where neither has
// ink.
inline uint64_t inkWord(const uint8_t* fill, const uint8_t* outline, size_t j) {
    uint64_t v;
    std::memcpy(&v, fill + j, sizeof(v));
    if (outline != nullptr) {
        uint64_t o;
        std::memcpy(&o, outline + j, sizeof(o));
        v |= o;
    }
    return v;
}

inline bool inkAt(const uint8_t* fill, const uint8_t* outline, size_t j) {
    return fill[j] != 0 || (outline != nullptr && outline[j] != 0);
}

// Of the eight samples of a word `v` that is not 0, the first that is not 0, and the number of
// samples after the last that is not 0.
inline size_t firstOfWord(uint64_t v) {
    return static_cast<size_t>(kLittleEndian ? std::countr_zero(v) : std::countl_zero(v)) / 8;
}
inline size_t afterLastOfWord(uint64_t v) {
    return static_cast<size_t>(kLittleEndian ? std::countl_zero(v) : std::countr_zero(v)) / 8;
}

// The first of the samples `b` to `e` - 1 of a row where either coverage is not 0, or `e`.
size_t firstInk(const uint8_t* fill, const uint8_t* outline, size_t b, size_t e) {
    for (; b + 8 <= e; b += 8) {
        const uint64_t v = inkWord(fill, outline, b);
        if (v != 0) return b + firstOfWord(v);
    }
    while (b < e && !inkAt(fill, outline, b)) ++b;
    return b;
}

// One past the last of the samples `b` to `e` - 1 where either coverage is not 0, or `b`.
size_t lastInk(const uint8_t* fill, const uint8_t* outline, size_t b, size_t e) {
    for (; e >= b + 8; e -= 8) {
        const uint64_t v = inkWord(fill, outline, e - 8);
        if (v != 0) return e - afterLastOfWord(v);
    }
    while (e > b && !inkAt(fill, outline, e - 1)) --e;
    return e;
}

// One text mark: its style, fonts and text, its shaped line at its current size, its coverage
// and its blend parts.
struct TextState {
    TextMark style{};
    std::vector<int32_t> fonts;  // indices into the font library, the primary first
    std::vector<uint32_t> text;
    bool usable = false;  // fonts opened and a text accepted

    // The line as last shaped, and what it was shaped for.
    text::ShapedLine line;
    std::vector<uint32_t> shapedText;
    int32_t shapedLineHeight = -1;
    bool shaped = false;
    bool composed = false;  // the coverage below is the shaped line's
    // A new line of the same metrics as the one composed differs from it in `dirty` alone
    // (partial): only that part is composed and built again.
    bool partial = false;
    Window dirty{};
    std::vector<text::ShapedGlyph> previous;
    // The rectangle each glyph of the line (and of the previous line) inks, fill and outline
    // (from >= to: none), so that a change looks up only the glyphs that reach its window.
    std::vector<Window> inks, previousInks;

    FT_F26Dot6 size = 0;  // pixels per em of every font of the mark, 26.6
    float outlinePixels = 0.0f;
    float paddingPixels = 0.0f;
    int32_t margin = 0;    // pixels between the rectangle's edge and the line's pen box
    int32_t baseline = 0;  // the baseline's row in the rectangle
    int32_t width = 0;
    int32_t height = 0;

    text::LayerColour fill{}, outline{}, box{};
    std::vector<uint8_t> fillCoverage, outlineCoverage;  // width x height
    std::optional<text::TextComposite> composite;        // for compositeOutlined
    bool compositeOutlined = false;
    std::vector<BlendPart> parts;
    // Two rows of alpha, U and V of the samples under the chroma blocks being built, and the
    // blocks' weights: kept, so that a change allocates nothing once they are large enough.
    std::vector<uint16_t> chromaRows, blockWeights;
    WatermarkRect builtFor{};  // the rectangle the parts were built for
    bool built = false;
    WatermarkAnchor anchor{};  // what the last walk of the batch anchored the mark to
};

bool sameRect(const WatermarkRect& a, const WatermarkRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

struct ZEVCAM_HIDDEN PreparedTextMarks::Impl {
    ImageBuffer geometry{};
    RowKernels kernels = rowKernels();
    text::TextRowKernels textKernels = text::textRowKernels();
    ColourMatrix matrix = ColourMatrix::kBt601;
    ColourRange range = ColourRange::kLimited;
    bool refused = true;

    std::vector<Watermark> marks;
    std::vector<RgbaPicture> pictures;  // the records' pictures (text records: none)
    std::vector<std::optional<TextState>> texts;
    std::vector<WatermarkRect> rects;
    std::vector<bool> placed;
    int32_t lastPicture = -1;  // the last record that is a picture

    // The pictures, prepared with the text records before the last picture standing in as
    // transparent pictures of their sizes, so that they anchor as they are placed.
    std::optional<PreparedColourMarks> colour;
    std::vector<WatermarkRect> colourBuiltFor;
    std::vector<uint8_t> transparent;

    text::FontLibrary fonts;
    text::Shaper shaper;
    text::GlyphCache glyphs{kGlyphCacheBytes};
    std::unordered_set<uint32_t> loggedMissing;
    std::vector<uint32_t> missing;
    std::vector<uint32_t> decoded;  // setText's, kept for its capacity

    void shape(int32_t index, TextState& t, int32_t lineHeight);
    WatermarkRect placeText(int32_t index, TextState& t, const Watermark& wm,
                            const WatermarkAnchor& anchor, bool logs);
    void place(bool logs);
    void build(size_t i);
    bool placeAlone(size_t i);
    void compose(TextState& t, Window w);
    void buildParts(TextState& t, const WatermarkRect& rect, Window w);
    void buildColour();

    // The walk's step: text records sized by their text, pictures as the colour marks place them.
    class Step final : public BatchStep {
    public:
        Step(Impl& impl, bool logs) : mImpl(impl), mLogs(logs) {}

        WatermarkRect place(const Watermark& wm, const WatermarkAnchor& anchor) override;
        bool logs() const override { return mLogs; }

    private:
        Impl& mImpl;
        bool mLogs;
        int32_t mIndex = 0;
    };
};

void PreparedTextMarks::Impl::shape(int32_t index, TextState& t, int32_t lineHeight) {
    const text::Font& primary = fonts.font(t.fonts.front());
    const double pixelsPerEm = static_cast<double>(lineHeight) * primary.unitsPerEm /
                               (primary.ascender - primary.descender);
    // Every length of the line follows the size FreeType renders at, 26.6 pixels per em.
    const FT_F26Dot6 newSize = static_cast<FT_F26Dot6>(std::lround(pixelsPerEm * kFixed26Dot6));
    const double size = static_cast<double>(newSize) / kFixed26Dot6;
    const bool hadLine = t.composed;
    const FT_F26Dot6 oldSize = t.size;
    t.size = newSize;
    const int32_t oldMargin = t.margin, oldBaseline = t.baseline;
    const int32_t oldWidth = t.width, oldHeight = t.height;
    t.previous.swap(t.line.glyphs);
    t.previousInks.swap(t.inks);
    shaper.shape(fonts, t.fonts, t.text, size, t.line, missing);
    for (const uint32_t cp : missing) {
        if (loggedMissing.insert(cp).second) {
            log(ANDROID_LOG_WARN, kLogTag,
                "[%s] mark %d: U+%04X is in none of its %zu fonts; drawn as %s's missing glyph",
                kPrepare, index, static_cast<unsigned>(cp), t.fonts.size(), primary.path.c_str());
        }
    }
    const auto height = static_cast<float>(lineHeight);
    t.outlinePixels = std::max(0.0f, t.style.outlineWidth * height);
    t.paddingPixels = std::max(0.0f, t.style.boxPadding * height);
    t.margin = static_cast<int32_t>(std::ceil(t.paddingPixels + t.outlinePixels));
    t.baseline =
        t.margin + static_cast<int32_t>(std::lround(primary.ascender * size / primary.unitsPerEm));
    t.width = t.line.advance > 0 ? evenUp(int64_t{t.line.advance} + 2 * int64_t{t.margin}) : 0;
    t.height = t.width > 0 ? evenUp(int64_t{lineHeight} + 2 * int64_t{t.margin}) : 0;
    t.shapedText = t.text;
    t.shapedLineHeight = lineHeight;
    t.shaped = true;
    t.partial = false;
    const auto outline26 = static_cast<FT_Fixed>(std::lround(t.outlinePixels * kFixed26Dot6));
    const bool outlined = outline26 > 0 && t.style.outline.a > 0;
    // The rectangle of the mark that glyph `g` inks.
    auto inkOf = [&](const text::ShapedGlyph& g) {
        const text::CachedGlyph& c =
            glyphs.glyph(fonts, text::GlyphKey{g.font, g.glyph, t.size, outline26});
        int64_t lo = INT64_MAX;
        int64_t hi = INT64_MIN;
        int64_t top = INT64_MAX;
        int64_t bottom = INT64_MIN;
        for (const text::Coverage* k : {&c.fill, outlined ? &c.outline : &c.fill}) {
            if (k->width == 0 || k->rows == 0) continue;
            const int64_t x0 = int64_t{t.margin} + g.x + k->left;
            lo = std::min(lo, x0);
            hi = std::max(hi, x0 + k->width);
            const int64_t y0 = int64_t{t.baseline} - g.y - k->top;
            top = std::min(top, y0);
            bottom = std::max(bottom, y0 + k->rows);
        }
        if (lo >= hi) return Window{0, 0, 0, 0};
        return Window{saturateToInt32(lo), saturateToInt32(hi), saturateToInt32(top),
                      saturateToInt32(bottom)};
    };
    const std::vector<text::ShapedGlyph>& now = t.line.glyphs;
    t.inks.resize(now.size());
    if (hadLine && t.built && t.size == oldSize && t.margin == oldMargin &&
        t.baseline == oldBaseline && t.width == oldWidth && t.height == oldHeight &&
        t.previousInks.size() == t.previous.size()) {
        // The glyphs that differ, from either end: only the columns they can reach change.
        const std::vector<text::ShapedGlyph>& was = t.previous;
        auto same = [](const text::ShapedGlyph& a, const text::ShapedGlyph& b) {
            return a.font == b.font && a.glyph == b.glyph && a.x == b.x && a.y == b.y;
        };
        size_t head = 0;
        while (head < now.size() && head < was.size() && same(now[head], was[head])) ++head;
        size_t tail = 0;
        while (tail < now.size() - head && tail < was.size() - head &&
               same(now[now.size() - 1 - tail], was[was.size() - 1 - tail])) {
            ++tail;
        }
        // The glyphs kept ink what they inked; the columns and rows the differing glyphs' ink
        // (and outline) covers, old and new, are the window.
        std::copy_n(t.previousInks.begin(), head, t.inks.begin());
        std::copy_n(t.previousInks.end() - static_cast<ptrdiff_t>(tail), tail,
                    t.inks.end() - static_cast<ptrdiff_t>(tail));
        int64_t lo = INT64_MAX;
        int64_t hi = INT64_MIN;
        int64_t top = INT64_MAX;
        int64_t bottom = INT64_MIN;
        auto cover = [&](const Window& ink) {
            if (ink.from >= ink.to) return;
            lo = std::min<int64_t>(lo, ink.from);
            hi = std::max<int64_t>(hi, ink.to);
            top = std::min<int64_t>(top, ink.top);
            bottom = std::max<int64_t>(bottom, ink.bottom);
        };
        for (size_t k = head; k + tail < now.size(); ++k) {
            t.inks[k] = inkOf(now[k]);
            cover(t.inks[k]);
        }
        for (size_t k = head; k + tail < was.size(); ++k) cover(t.previousInks[k]);
        if (lo >= hi) return;  // nothing drawn changes
        t.dirty = Window{static_cast<int32_t>(std::clamp<int64_t>(lo, 0, t.width)),
                         static_cast<int32_t>(std::clamp<int64_t>(hi, 0, t.width)),
                         static_cast<int32_t>(std::clamp<int64_t>(top, 0, t.height)),
                         static_cast<int32_t>(std::clamp<int64_t>(bottom, 0, t.height))};
        t.partial = t.dirty.from < t.dirty.to && t.dirty.top < t.dirty.bottom;
        return;
    }
    for (size_t k = 0; k < now.size(); ++k) t.inks[k] = inkOf(now[k]);
    t.composed = false;
    t.built = false;
}

WatermarkRect PreparedTextMarks::Impl::placeText(int32_t index, TextState& t, const Watermark& wm,
                                                 const WatermarkAnchor& anchor, bool logs) {
    int32_t lineHeight = t.style.lineHeight;
    if (lineHeight <= 0) {
        int32_t w = 1;
        int32_t h = 1;
        calcScaledSize(anchor.width, anchor.height, 1, 1, wm.sizeAnchorSide, wm.sizeSide, w, h,
                       wm.sizeSideFactor);
        lineHeight = h;
    }
    if (lineHeight < 1) {
        if (logs) log(ANDROID_LOG_WARN, kLogTag, "[%s] mark %d: no line height", kPrepare, index);
        return WatermarkRect{anchor.rect.x, anchor.rect.y, 0, 0};
    }
    if (!t.shaped || t.shapedLineHeight != lineHeight || t.shapedText != t.text) {
        shape(index, t, lineHeight);
    }
    // The text's own size: no scaling, the record's pivots place it.
    Watermark sized = wm;
    sized.image.width = t.width;
    sized.image.height = t.height;
    sized.sizeSide = 0;
    sized.sizeSideFactor = 1.0f;
    WatermarkRect rect{};
    calcWatermarkRect(sized, anchor, rect);
    return rect;
}

WatermarkRect PreparedTextMarks::Impl::Step::place(const Watermark& wm,
                                                   const WatermarkAnchor& anchor) {
    const int32_t index = mIndex++;
    const auto i = static_cast<size_t>(index);
    WatermarkRect rect{};
    std::optional<TextState>& t = mImpl.texts[i];
    if (t.has_value()) {
        if (t->usable) {
            t->anchor = anchor;
            rect = mImpl.placeText(index, *t, wm, anchor, mLogs);
        } else {
            rect = WatermarkRect{anchor.rect.x, anchor.rect.y, 0, 0};
        }
    } else if (!placeRect(wm, anchor, rect)) {
        rect.width = std::max(rect.width, 0);
        rect.height = std::max(rect.height, 0);
    }
    mImpl.rects[i] = rect;
    mImpl.placed[i] = true;
    return rect;
}

void PreparedTextMarks::Impl::place(bool logs) {
    std::fill(placed.begin(), placed.end(), false);
    Step step(*this, logs);
    runBatch(&geometry, marks.data(), static_cast<int32_t>(marks.size()), step);
    for (size_t i = 0; i < texts.size(); ++i) build(i);
    if (lastPicture >= 0) buildColour();
}

// Text mark `i`'s parts, for where the last walk placed it: the window of a change, or all of
// them for a new rectangle.
void PreparedTextMarks::Impl::build(size_t i) {
    if (!texts[i].has_value() || !texts[i]->usable) return;
    TextState& t = *texts[i];
    if (!placed[i]) {
        t.parts.clear();
        t.built = false;
        return;
    }
    const WatermarkRect& r = rects[i];
    const bool same = t.built && sameRect(r, t.builtFor);
    if (same && t.partial) {
        compose(t, t.dirty);
        buildParts(t, r, t.dirty);
        t.partial = false;
        return;
    }
    if (same) return;
    const Window whole{0, t.width, 0, t.height};
    if (!t.composed || t.partial) compose(t, whole);
    t.partial = false;
    buildParts(t, r, whole);
}

// A new text of mark `i`, placed without walking the batch again: when the mark keeps the
// rectangle it had, every other record keeps its anchors and its rectangle too. Whether it did.
bool PreparedTextMarks::Impl::placeAlone(size_t i) {
    TextState& t = *texts[i];
    if (!placed[i] || !t.built || !sameRect(rects[i], t.builtFor)) return false;
    const auto index = static_cast<int32_t>(i);
    if (!sameRect(placeText(index, t, marks[i], t.anchor, false), rects[i])) return false;
    build(i);
    return true;
}

void PreparedTextMarks::Impl::compose(TextState& t, Window w) {
    const size_t area = size_t{static_cast<uint32_t>(t.width)} * static_cast<uint32_t>(t.height);
    const auto outline26 = static_cast<FT_Fixed>(std::lround(t.outlinePixels * kFixed26Dot6));
    const bool outlined = outline26 > 0 && t.style.outline.a > 0;
    const bool window =
        t.composed && (w.from > 0 || w.to < t.width || w.top > 0 || w.bottom < t.height);
    if (window) {
        // The window alone: cleared, then every glyph that reaches it.
        const auto n = static_cast<size_t>(w.to - w.from);
        for (int32_t r = w.top; r < w.bottom; ++r) {
            const size_t at = static_cast<size_t>(r) * t.width + static_cast<size_t>(w.from);
            std::memset(t.fillCoverage.data() + at, 0, n);
            if (outlined) std::memset(t.outlineCoverage.data() + at, 0, n);
        }
    } else {
        w = Window{0, t.width, 0, t.height};
        t.fillCoverage.assign(area, 0);
        t.outlineCoverage.assign(outlined ? area : 0, 0);
    }
    t.composed = true;
    if (area == 0) return;

    // Coverage of overlapping glyphs adds, up to full: glyphs that abut (joined scripts, the
    // outlines between neighbours) leave no seam.
    const text::AddCoverageRowFn addRow = textKernels.addCoverage;
    auto add = [&](std::vector<uint8_t>& canvas, const text::Coverage& c, int32_t ox, int32_t oy) {
        const int32_t x0 = ox + c.left;
        const int32_t y0 = oy - c.top;
        const int32_t first = std::max(w.from - x0, 0);
        const int32_t last = std::min(c.width, w.to - x0);
        if (first >= last) return;
        const int32_t rowEnd = std::min(c.rows, w.bottom - y0);
        for (int32_t r = std::max(w.top - y0, 0); r < rowEnd; ++r) {
            uint8_t* dst = canvas.data() + static_cast<size_t>(y0 + r) * t.width + x0 + first;
            const uint8_t* src = c.samples.data() + static_cast<size_t>(r) * c.width + first;
            addRow(dst, src, static_cast<size_t>(last - first));
        }
    };
    for (size_t n = 0; n < t.line.glyphs.size(); ++n) {
        const Window& ink = t.inks[n];
        if (ink.from >= ink.to || ink.to <= w.from || ink.from >= w.to || ink.bottom <= w.top ||
            ink.top >= w.bottom) {
            continue;  // nothing of it in the window
        }
        const text::ShapedGlyph& g = t.line.glyphs[n];
        const text::CachedGlyph& cached =
            glyphs.glyph(fonts, text::GlyphKey{g.font, g.glyph, t.size, outline26});
        const int32_t ox = t.margin + g.x;
        const int32_t oy = t.baseline - g.y;
        add(t.fillCoverage, cached.fill, ox, oy);
        if (outlined) add(t.outlineCoverage, cached.outline, ox, oy);
    }
}

// The weights of the window `w` of the mark's samples (the whole mark on its first build, or
// after its rectangle moved) for the part of `rect` on the frame: each luma row of the window by
// the composite kernel from its coverage, which also gives the alpha, U and V that the chroma
// blocks over the window average (placedBlocksRow), and the rows' spans from their coverage.
void PreparedTextMarks::Impl::buildParts(TextState& t, const WatermarkRect& rect, Window w) {
    const ImageBuffer& g = geometry;
    const int64_t col0 = std::max<int64_t>(rect.x, 0);
    const int64_t col1 = std::min<int64_t>(int64_t{rect.x} + rect.width, g.width);
    const int64_t row0 = std::max<int64_t>(rect.y, 0);
    const int64_t row1 = std::min<int64_t>(int64_t{rect.y} + rect.height, g.height);
    // A rebuild of a window keeps the parts as they are.
    const bool partial =
        t.built && (w.from > 0 || w.to < t.width || w.top > 0 || w.bottom < t.height);
    if (!partial) {
        w = Window{0, t.width, 0, t.height};
        t.parts.clear();
    }
    t.built = true;
    t.builtFor = rect;
    if (col0 >= col1 || row0 >= row1 || t.width == 0) return;

    const bool outlined = !t.outlineCoverage.empty();
    if (!t.composite.has_value() || t.compositeOutlined != outlined) {
        t.composite = text::textCompositeOf(
            t.fill, outlined ? t.outline : text::LayerColour{0.0, 0.0, 0.0, 0.0}, t.box);
        t.compositeOutlined = outlined;
    }
    const text::TextComposite& k = *t.composite;
    // Whether a sample outside every glyph and outline leaves the frame as it is (no box): then
    // a row's span is its coverage's.
    const bool clearIsTransparent = k.base[text::kChannelY] == 0 &&
                                    k.base[text::kChannelAlpha] == 0 &&
                                    k.base[text::kChannelU] == 0 && k.base[text::kChannelV] == 0;
    const auto cols = static_cast<size_t>(col1 - col0);
    // The window on the frame, and the chroma blocks over it.
    const int64_t c0 = std::max<int64_t>(col0, int64_t{rect.x} + w.from);
    const int64_t c1 = std::min<int64_t>(col1, int64_t{rect.x} + w.to);
    const int64_t r0 = std::max<int64_t>(row0, int64_t{rect.y} + w.top);
    const int64_t r1 = std::min<int64_t>(row1, int64_t{rect.y} + w.bottom);
    if (c0 >= c1 || r0 >= r1) return;
    const int64_t cc0 = col0 / 2;
    const int64_t cr0 = row0 / 2;
    const auto ccount = static_cast<size_t>((col1 - 1) / 2 + 1 - cc0);
    const auto crows = static_cast<int64_t>((row1 - 1) / 2 + 1 - cr0);
    const bool planar = isPlanar(g.format);
    if (!partial) {
        t.parts.emplace_back(0, row0 * g.strides[0] + col0, row1 - row0, cols, false);
        if (planar) {
            for (int plane = 1; plane <= 2; ++plane) {
                t.parts.emplace_back(plane, cr0 * g.strides[plane] + cc0, crows, ccount, false);
            }
        } else {
            t.parts.emplace_back(1, cr0 * g.strides[1] + 2 * cc0, crows, ccount, true);
        }
    }
    BlendPart& luma = t.parts[0];
    const int64_t b0 = c0 / 2;
    const int64_t b1 = (c1 - 1) / 2 + 1;
    const int64_t q0 = r0 / 2;
    const int64_t q1 = (r1 - 1) / 2 + 1;
    // The luma columns under the blocks, on the mark.
    const int64_t e0 = std::max(col0, 2 * b0);
    const int64_t e1 = std::min(col1, 2 * b1);
    const auto blocks = static_cast<size_t>(b1 - b0);
    const size_t span = 2 * blocks;
    t.chromaRows.resize(6 * span);
    t.blockWeights.resize(2 * blocks);
    uint16_t* rowsOf[2][3];
    for (int h = 0; h < 2; ++h) {
        for (int ch = 0; ch < 3; ++ch) {
            rowsOf[h][ch] = t.chromaRows.data() + static_cast<size_t>(3 * h + ch) * span;
        }
    }
    const auto before = static_cast<size_t>(e0 - 2 * b0);
    const auto inside = static_cast<size_t>(e1 - e0);
    // The last block of an odd-width frame holds one column: it stands in for the missing one.
    const bool single = 2 * b1 > g.width;
    const auto stride = static_cast<size_t>(t.width);
    const uint8_t* fillPlane = t.fillCoverage.data();
    const uint8_t* outlinePlane = outlined ? t.outlineCoverage.data() : nullptr;

    // The span of luma row `r` on the frame (frame columns), from its coverage.
    auto lumaSpan = [&](int64_t r) -> std::pair<int64_t, int64_t> {
        if (!clearIsTransparent) return {col0, col1};
        const size_t at = static_cast<size_t>(r - rect.y) * stride;
        const uint8_t* f = fillPlane + at;
        const uint8_t* o = outlined ? outlinePlane + at : nullptr;
        const auto from = static_cast<size_t>(col0 - rect.x);
        const auto to = static_cast<size_t>(col1 - rect.x);
        const size_t b = firstInk(f, o, from, to);
        const size_t e = b < to ? lastInk(f, o, b, to) : b;
        if (b >= e) return {0, 0};
        return {rect.x + static_cast<int64_t>(b), rect.x + static_cast<int64_t>(e)};
    };
    auto setSpan = [](BlendPart& part, int64_t row, int64_t b, int64_t e) {
        part.begin[static_cast<size_t>(row)] = static_cast<uint32_t>(b < e ? b : 0);
        part.end[static_cast<size_t>(row)] = static_cast<uint32_t>(b < e ? e : 0);
    };

    const bool uFirst = g.format == kFormatSemiPlanarUV;
    const text::TextPixelsRowFn pixels = textKernels.textPixels;
    for (int64_t q = q0; q < q1; ++q) {
        const uint32_t rowsIn = 2 * q + 1 < g.height ? 2 : 1;
        int64_t inkFrom = INT64_MAX;
        int64_t inkTo = INT64_MIN;
        for (uint32_t h = 0; h < rowsIn; ++h) {
            const int64_t r = 2 * q + h;
            uint16_t* const* out = rowsOf[h];
            if (r < row0 || r >= row1) {
                // A row of the block the mark does not reach.
                for (int ch = 0; ch < 3; ++ch) std::fill(out[ch], out[ch] + span, uint16_t{0});
                continue;
            }
            const size_t cover =
                static_cast<size_t>(r - rect.y) * stride + static_cast<size_t>(e0 - rect.x);
            const size_t at = static_cast<size_t>(r - row0) * cols + static_cast<size_t>(e0 - col0);
            pixels(k, fillPlane + cover, (outlined ? outlinePlane : fillPlane) + cover,
                   ColourPixelsOut{luma.mark.data() + at, luma.frameWeight.data() + at,
                                   out[0] + before, out[1] + before, out[2] + before},
                   inside);
            for (int ch = 0; ch < 3; ++ch) {
                std::fill(out[ch], out[ch] + before, uint16_t{0});
                std::fill(out[ch] + before + inside, out[ch] + span, uint16_t{0});
                if (single) out[ch][span - 1] = out[ch][span - 2];
            }
            const auto [b, e] = lumaSpan(r);
            setSpan(luma, r - row0, b - col0, e - col0);
            if (b < e) {
                inkFrom = std::min(inkFrom, b);
                inkTo = std::max(inkTo, e);
            }
        }
        const auto row = static_cast<size_t>(q - cr0);
        const size_t at = row * ccount + static_cast<size_t>(b0 - cc0);
        const ColourBlocksIn in{{rowsOf[0][0], rowsOf[0][1], rowsOf[0][2]},
                                {rowsOf[1][0], rowsOf[1][1], rowsOf[1][2]}};
        uint16_t* frame = t.parts[1].frameWeight.data() + at;
        if (planar) {
            // Straight into the parts; both planes take the same frame weights.
            kernels.placedBlocks(
                in, rowsIn,
                ColourBlocksOut{frame, t.parts[1].mark.data() + at, t.parts[2].mark.data() + at},
                blocks);
            std::memcpy(t.parts[2].frameWeight.data() + at, frame, blocks * sizeof(uint16_t));
        } else {
            uint16_t* u = t.blockWeights.data();
            uint16_t* v = u + blocks;
            kernels.placedBlocks(in, rowsIn, ColourBlocksOut{frame, u, v}, blocks);
            // Each pair in the order of the frame's samples.
            textKernels.mergePairs(uFirst ? u : v, uFirst ? v : u, t.parts[1].mark.data() + 2 * at,
                                   blocks);
        }
        // The blocks of the ink of either row.
        for (size_t p = 1; p < t.parts.size(); ++p) {
            if (inkFrom < inkTo) {
                setSpan(t.parts[p], q - cr0, inkFrom / 2 - cc0, (inkTo - 1) / 2 + 1 - cc0);
            } else {
                setSpan(t.parts[p], q - cr0, 0, 0);
            }
        }
    }
}

void PreparedTextMarks::Impl::buildColour() {
    const auto count = static_cast<size_t>(lastPicture) + 1;
    // Texts and records without a picture stand in as transparent pictures of their placed size,
    // so that the pictures after them are anchored where they are.
    auto standsIn = [&](size_t i) { return texts[i].has_value() || pictures[i].rgba == nullptr; };
    std::vector<WatermarkRect> textRects;
    for (size_t i = 0; i < count; ++i) {
        if (standsIn(i)) textRects.push_back(placed[i] ? rects[i] : WatermarkRect{});
    }
    if (colour.has_value() && textRects.size() == colourBuiltFor.size() &&
        std::equal(textRects.begin(), textRects.end(), colourBuiltFor.begin(),
                   [](const WatermarkRect& a, const WatermarkRect& b) {
                       return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
                   })) {
        return;
    }
    std::vector<Watermark> records(marks.begin(), marks.begin() + static_cast<ptrdiff_t>(count));
    std::vector<RgbaPicture> stand(pictures.begin(),
                                   pictures.begin() + static_cast<ptrdiff_t>(count));
    size_t largest = 0;
    for (size_t i = 0; i < count; ++i) {
        if (standsIn(i) && placed[i]) {
            largest = std::max(largest, size_t{static_cast<uint32_t>(rects[i].width)} *
                                            static_cast<uint32_t>(rects[i].height) * 4);
        }
    }
    transparent.assign(largest, 0);
    for (size_t i = 0; i < count; ++i) {
        if (!standsIn(i)) continue;
        const WatermarkRect r = placed[i] ? rects[i] : WatermarkRect{};
        records[i].image.width = r.width;
        records[i].image.height = r.height;
        records[i].sizeSide = 0;
        records[i].sizeSideFactor = 1.0f;
        stand[i] = RgbaPicture{transparent.data(), r.width, r.height, r.width * 4};
    }
    colour.emplace(geometry, matrix, range, records.data(), stand.data(),
                   static_cast<int32_t>(count));
    colourBuiltFor = std::move(textRects);
}

PreparedTextMarks::PreparedTextMarks(const ImageBuffer& geometry, ColourMatrix matrix,
                                     ColourRange range, const Watermark* marks,
                                     const RgbaPicture* pictures, const TextMark* texts,
                                     int32_t count)
    : mImpl(new Impl) {
    Impl& m = *mImpl;
    m.geometry = geometry;
    m.matrix = matrix;
    m.range = range;
    if (!acceptsColourGeometry(kPrepare, "text marks", geometry, matrix, range)) return;
    m.refused = false;
    if (count < 0) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] invalid count %d", kPrepare, count);
        return;
    }
    if (count == 0 || marks == nullptr) return;
    const auto n = static_cast<size_t>(count);
    const Conversion conversion = conversionFor(matrix, range);
    m.marks.assign(marks, marks + n);
    m.pictures.assign(n, RgbaPicture{});
    m.texts.resize(n);
    m.rects.assign(n, WatermarkRect{});
    m.placed.assign(n, false);
    for (size_t i = 0; i < n; ++i) {
        const auto index = static_cast<int32_t>(i);
        if (texts == nullptr || texts[i].text == nullptr) {
            if (pictures != nullptr && pictures[i].rgba != nullptr) {
                m.pictures[i] = pictures[i];
                m.lastPicture = index;
            }
            continue;
        }
        TextState& t = m.texts[i].emplace();
        t.style = texts[i];
        t.style.text = nullptr;
        t.style.fonts = nullptr;
        t.fill = frameColourOf(t.style.fill, conversion);
        t.outline = frameColourOf(t.style.outline, conversion);
        t.box = frameColourOf(t.style.box, conversion);
        bool fontsRead = texts[i].fonts != nullptr && texts[i].fontCount > 0;
        if (!fontsRead) {
            log(ANDROID_LOG_WARN, kLogTag, "[%s] mark %d: no font", kPrepare, index);
        }
        for (int32_t f = 0; fontsRead && f < texts[i].fontCount; ++f) {
            const char* path = texts[i].fonts[f];
            const int32_t font = path != nullptr ? m.fonts.open(kPrepare, path) : -1;
            if (font >= 0) {
                t.fonts.push_back(font);
            } else if (f == 0) {
                fontsRead = false;  // without its primary font the mark has no metrics
            }
        }
        if (!fontsRead) continue;
        if (!text::decodeUtf8(texts[i].text, t.text) ||
            t.text.size() > static_cast<size_t>(kMaxTextCharacters) ||
            std::find_if(t.text.begin(), t.text.end(), [](uint32_t cp) {
                return cp == '\n' || cp == '\r' || cp == 0x2028 || cp == 0x2029 || cp == 0x85;
            }) != t.text.end()) {
            log(ANDROID_LOG_WARN, kLogTag,
                "[%s] mark %d: the text is not one line of at most %d characters of UTF-8",
                kPrepare, index, kMaxTextCharacters);
            t.text.clear();
            continue;
        }
        t.usable = true;
    }
    m.place(true);
}

PreparedTextMarks::PreparedTextMarks(PreparedTextMarks&& other) noexcept
    : mImpl(std::exchange(other.mImpl, nullptr)) {}

PreparedTextMarks& PreparedTextMarks::operator=(PreparedTextMarks&& other) noexcept {
    if (this != &other) {
        delete mImpl;
        mImpl = std::exchange(other.mImpl, nullptr);
    }
    return *this;
}

PreparedTextMarks::~PreparedTextMarks() {
    delete mImpl;
}

bool PreparedTextMarks::setText(int32_t index, const char* utf8) {
    if (mImpl == nullptr || mImpl->refused) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] nothing prepared", kSetText);
        return false;
    }
    Impl& m = *mImpl;
    if (index < 0 || static_cast<size_t>(index) >= m.texts.size() ||
        !m.texts[static_cast<size_t>(index)].has_value()) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] mark %d is not a text mark", kSetText, index);
        return false;
    }
    TextState& t = *m.texts[static_cast<size_t>(index)];
    if (t.fonts.empty()) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] mark %d has no font", kSetText, index);
        return false;
    }
    std::vector<uint32_t>& decoded = m.decoded;
    decoded.clear();
    if (utf8 == nullptr || !text::decodeUtf8(utf8, decoded) ||
        decoded.size() > static_cast<size_t>(kMaxTextCharacters) ||
        std::find_if(decoded.begin(), decoded.end(), [](uint32_t cp) {
            return cp == '\n' || cp == '\r' || cp == 0x2028 || cp == 0x2029 || cp == 0x85;
        }) != decoded.end()) {
        log(ANDROID_LOG_WARN, kLogTag,
            "[%s] mark %d: the text is not one line of at most %d characters of UTF-8", kSetText,
            index, kMaxTextCharacters);
        return false;
    }
    if (t.usable && decoded == t.text) return true;
    // A mark that was left out (a refused text) has nothing composed to keep.
    if (!t.usable) t.built = false;
    const bool wasUsable = t.usable;
    t.text.swap(decoded);
    t.usable = true;
    if (!wasUsable || !m.placeAlone(static_cast<size_t>(index))) m.place(false);
    return true;
}

bool PreparedTextMarks::placement(int32_t index, WatermarkRect* rect) const {
    if (mImpl == nullptr || rect == nullptr || index < 0 ||
        static_cast<size_t>(index) >= mImpl->rects.size() ||
        !mImpl->placed[static_cast<size_t>(index)]) {
        return false;
    }
    *rect = mImpl->rects[static_cast<size_t>(index)];
    return true;
}

size_t PreparedTextMarks::cachedGlyphBytes() const {
    return mImpl == nullptr ? 0 : mImpl->glyphs.bytes();
}

bool PreparedTextMarks::stamp(ImageBuffer* frame) const {
    if (!acceptsColourFrame(kStamp, mImpl == nullptr ? nullptr : &mImpl->geometry,
                            mImpl != nullptr && mImpl->refused, frame)) {
        return false;
    }
    const ImageBuffer& g = mImpl->geometry;
    if (mImpl->colour.has_value()) mImpl->colour->stamp(frame);
    const RowKernels& kernels = mImpl->kernels;
    // The frame's lines a few rows ahead are asked for: a frame just written by the image
    // processor is in no cache. The first rows of every plane at once, so that the chroma's are
    // on their way while the luma is blended.
    auto prefetch = [&](const BlendPart& part, int64_t i) {
        const auto r = static_cast<size_t>(i);
        const size_t marks = part.pairs ? 2 : 1;
        prefetchForWrite(frame->yuv[part.plane] + part.offset + i * g.strides[part.plane] +
                             marks * part.begin[r],
                         marks * (part.end[r] - part.begin[r]));
    };
    for (const std::optional<TextState>& t : mImpl->texts) {
        if (!t.has_value()) continue;
        for (const BlendPart& part : t->parts) {
            for (int64_t i = 0; i < std::min(kPrefetchRows, part.rows); ++i) prefetch(part, i);
        }
        for (const BlendPart& part : t->parts) {
            uint8_t* dst = frame->yuv[part.plane] + part.offset;
            const int64_t pitch = g.strides[part.plane];
            for (int64_t i = 0; i < part.rows; ++i) {
                if (i + kPrefetchRows < part.rows) prefetch(part, i + kPrefetchRows);
                const auto r = static_cast<size_t>(i);
                const size_t b = part.begin[r];
                const size_t e = part.end[r];
                if (b == e) continue;
                const size_t at = r * part.count + b;
                if (part.pairs) {
                    kernels.blendUV(dst + i * pitch + 2 * b, part.mark.data() + 2 * at,
                                    part.frameWeight.data() + at, e - b);
                } else {
                    kernels.blend(dst + i * pitch + b, part.mark.data() + at,
                                  part.frameWeight.data() + at, e - b);
                }
            }
        }
    }
    return true;
}

bool PreparedTextMarks::stamp(const zevcam::ImageBuffer* frame) const {
    if (frame == nullptr) return stamp(static_cast<ImageBuffer*>(nullptr));
    ImageBuffer described = describeHostFrame(*frame);
    return stamp(&described);
}

}  // namespace watermark
