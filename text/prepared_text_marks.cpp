// Prepared text marks: each text shaped into glyphs, their coverage composed into the mark's
// rectangle (box, then every glyph's outline, then every glyph's fill, all in the mark's
// colours), and kept as the blend weights of colour marks (colour_blend.h) for the part of the
// rectangle that lies on the frame. Pictures of the same batch are a PreparedColourMarks.

#include <algorithm>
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

namespace watermark {
namespace {

using zevcam::detail::log;

constexpr char kPrepare[] = "PreparedTextMarks";
constexpr char kSetText[] = "PreparedTextMarks::setText";
constexpr char kStamp[] = "PreparedTextMarks::stamp";

constexpr float kMaxSample = 255.0f;
constexpr double kFixed26Dot6 = 64.0;

// One plane's part of a prepared mark, as the colour marks keep it: `rows` rows of `count`
// samples (chroma pairs when `pairs`) from `offset` bytes into plane `plane`, their weights packed
// row after row (two marks and one frame weight per pair), and the span of each row that is not
// transparent.
struct BlendPart {
    BlendPart(int planeIndex, int64_t at, int64_t rowCount, size_t sampleCount,
              std::vector<uint16_t> marks, std::vector<uint16_t> frameWeights, bool isPairs)
        : plane(planeIndex),
          offset(at),
          rows(rowCount),
          count(sampleCount),
          mark(std::move(marks)),
          frameWeight(std::move(frameWeights)),
          pairs(isPairs) {}

    int plane;
    int64_t offset;
    int64_t rows;
    size_t count;
    std::vector<uint16_t> mark;
    std::vector<uint16_t> frameWeight;
    bool pairs;
    std::vector<uint32_t> begin, end;

    // Whether sample `j` of row `r` changes the frame.
    bool opaque(size_t r, size_t j) const {
        const size_t marks = pairs ? 2 : 1;
        const size_t at = r * count + j;
        if (frameWeight[at] != kBlendFrameScale) return true;
        for (size_t k = 0; k < marks; ++k) {
            if (mark[marks * at + k] != kBlendBias) return true;
        }
        return false;
    }
    // The first sample of row `r` from `b` to `e` - 1 that changes the frame, or `e`.
    size_t firstOpaque(size_t r, size_t b, size_t e) const {
        while (b < e && !opaque(r, b)) ++b;
        return b;
    }
    // One past the last sample of row `r` from `b` to `e` - 1 that changes the frame, or `b`.
    size_t lastOpaque(size_t r, size_t b, size_t e) const {
        while (e > b && !opaque(r, e - 1)) --e;
        return e;
    }

    // Each row's span from its first to one past its last sample that changes the frame.
    void findSpans() {
        begin.assign(static_cast<size_t>(rows), 0);
        end.assign(static_cast<size_t>(rows), 0);
        for (size_t r = 0; r < static_cast<size_t>(rows); ++r) {
            const size_t b = firstOpaque(r, 0, count);
            begin[r] = static_cast<uint32_t>(b);
            end[r] = static_cast<uint32_t>(lastOpaque(r, b, count));
        }
    }

    // The spans again after samples `from` to `to` - 1 of every row changed and no other: the
    // rest of a row is searched only where its old span leaves the answer open.
    void updateSpans(size_t from, size_t to) {
        for (size_t r = 0; r < static_cast<size_t>(rows); ++r) {
            const size_t b = begin[r];
            const size_t e = end[r];
            const bool was = b < e;
            const size_t fb = firstOpaque(r, from, to);
            const bool inside = fb < to;
            const size_t fe = inside ? lastOpaque(r, fb, to) : fb;
            size_t nb = 0;
            size_t ne = 0;
            if (was && b < from) {
                nb = b;
            } else if (inside) {
                nb = fb;
            } else if (was && e > to) {
                nb = firstOpaque(r, std::max(to, b), e);
            }
            if (was && e > to) {
                ne = e;
            } else if (inside) {
                ne = fe;
            } else if (was && b < from) {
                ne = lastOpaque(r, b, std::min(from, e));
            }
            begin[r] = static_cast<uint32_t>(nb);
            end[r] = static_cast<uint32_t>(nb < ne ? ne : nb);
        }
    }
};

// A colour as the frame's samples: Y, U, V on 0..255, and its alpha on 0..1.
struct FrameColour {
    float yuv[3];
    float alpha;
};

// `c` as the frame's samples, by the compositor's own conversion (chroma capped at 255 as the
// colour marks cap it).
FrameColour frameColourOf(TextColour c, const Conversion& k) {
    auto value = [&](const Coefficients& m) {
        return m.r * static_cast<float>(c.r) + m.g * static_cast<float>(c.g) +
               m.b * static_cast<float>(c.b) + m.offset;
    };
    FrameColour out{};
    out.yuv[0] = value(k.y);
    out.yuv[1] = std::min(value(k.u), kMaxSample);
    out.yuv[2] = std::min(value(k.v), kMaxSample);
    out.alpha = static_cast<float>(c.a) / kMaxSample;
    return out;
}

inline uint16_t frameWeightOf(float transparency) {
    const float w = static_cast<float>(kBlendFrameScale) * transparency;
    return static_cast<uint16_t>(std::clamp(w + 0.5f, 0.0f, static_cast<float>(kBlendFrameScale)));
}

// Rounds a non-negative value to the nearest integer as a plain conversion (the values are far
// below 2^23, where v + 0.5 is exact).
inline uint32_t roundNonNegative(float v) {
    return static_cast<uint32_t>(v + 0.5f);  // NOLINT(bugprone-incorrect-roundings)
}

inline uint16_t markWeightOf(float premultiplied) {
    const float m = std::clamp(premultiplied * kMaxSample, 0.0f, static_cast<float>(kBlendMaxMark));
    return static_cast<uint16_t>(roundNonNegative(m) + kBlendBias);
}

// Whether every row of every plane of `g` fits its stride, as colour marks need.
bool takesTextMarks(const ImageBuffer& g) {
    if (!isHandledFormat(g.format) || g.width < 1 || g.height < 1) return false;
    const int64_t chroma = (int64_t{g.width} + 1) / 2;
    if (g.strides[0] < g.width) return false;
    if (isPlanar(g.format)) return g.strides[1] >= chroma && g.strides[2] >= chroma;
    return g.strides[1] >= 2 * chroma;
}

int32_t evenUp(int64_t v) {
    return saturateToInt32(v + (v & 1));
}

// One sample of a mark as buildParts keeps it: its luma weights, and its transparency and
// premultiplied U and V for the chroma.
struct CompositeSample {
    uint16_t mark;
    uint16_t frame;
    float transparency;
    float u;
    float v;
};

// The composite of box, outline and fill at a sample of fill coverage f and outline coverage o
// is, premultiplied, P = a(f) Yfill + (1 - a(f)) Q(o) with transparency (1 - a(f)) R(o): a, Q
// and R are tables of 256 entries, so a sample costs a few multiplications. The samples outside
// every glyph (f = 0) and inside one (f = 255), most of a line, are looked up whole.
struct CompositeTables {
    CompositeTables(const FrameColour& fill, const FrameColour& outline, const FrameColour& box,
                    bool outlined)
        : fillYuv{fill.yuv[0], fill.yuv[1], fill.yuv[2]} {
        for (int v = 0; v < 256; ++v) {
            fillAlphaOf[v] = fill.alpha * static_cast<float>(v) / kMaxSample;
            const float ao = outlined ? outline.alpha * static_cast<float>(v) / kMaxSample : 0.0f;
            for (int k = 0; k < 3; ++k) {
                underOf[v][k] = ao * outline.yuv[k] + (1.0f - ao) * box.alpha * box.yuv[k];
            }
            transparencyOf[v] = (1.0f - ao) * (1.0f - box.alpha);
        }
        for (int o = 0; o < 256; ++o) {
            outside[o] = sample(0, static_cast<uint8_t>(o));
            inside[o] = sample(255, static_cast<uint8_t>(o));
        }
    }

    CompositeSample sample(uint8_t f, uint8_t o) const {
        const float af = fillAlphaOf[f];
        const float under = 1.0f - af;
        const float transparency = under * transparencyOf[o];
        return CompositeSample{markWeightOf(af * fillYuv[0] + under * underOf[o][0]),
                               frameWeightOf(transparency), transparency,
                               af * fillYuv[1] + under * underOf[o][1],
                               af * fillYuv[2] + under * underOf[o][2]};
    }

    const CompositeSample& lookUp(uint8_t f, uint8_t o, CompositeSample& other) const {
        if (f == 0) return outside[o];
        if (f == 255) return inside[o];
        other = sample(f, o);
        return other;
    }

    float fillYuv[3];
    float fillAlphaOf[256];
    float underOf[256][3];  // Q(o) per channel
    float transparencyOf[256];
    CompositeSample outside[256];  // f = 0, per o
    CompositeSample inside[256];   // f = 255, per o
};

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
    // A new line of the same metrics as the one composed differs from it in the columns
    // dirtyFrom to dirtyTo - 1 alone (partial): only those are composed and built again.
    bool partial = false;
    int32_t dirtyFrom = 0;
    int32_t dirtyTo = 0;
    std::vector<text::ShapedGlyph> previous;

    FT_F26Dot6 size = 0;  // pixels per em of every font of the mark, 26.6
    float outlinePixels = 0.0f;
    float paddingPixels = 0.0f;
    int32_t margin = 0;    // pixels between the rectangle's edge and the line's pen box
    int32_t baseline = 0;  // the baseline's row in the rectangle
    int32_t width = 0;
    int32_t height = 0;

    FrameColour fill{}, outline{}, box{};
    std::vector<uint8_t> fillCoverage, outlineCoverage;  // width x height
    std::optional<CompositeTables> tables;               // for tablesOutlined
    bool tablesOutlined = false;
    std::vector<BlendPart> parts;
    WatermarkRect builtFor{};  // the rectangle the parts were built for
    bool built = false;
};

}  // namespace

struct ZEVCAM_HIDDEN PreparedTextMarks::Impl {
    ImageBuffer geometry{};
    RowKernels kernels = rowKernels();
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

    void shape(int32_t index, TextState& t, int32_t lineHeight);
    WatermarkRect placeText(int32_t index, TextState& t, const Watermark& wm,
                            const WatermarkAnchor& anchor, bool logs);
    void place(bool logs);
    void compose(TextState& t, int32_t from = 0, int32_t to = INT32_MAX);
    void buildParts(TextState& t, const WatermarkRect& rect, int32_t from = 0,
                    int32_t to = INT32_MAX);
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
    if (hadLine && t.built && t.size == oldSize && t.margin == oldMargin &&
        t.baseline == oldBaseline && t.width == oldWidth && t.height == oldHeight) {
        // The glyphs that differ, from either end: only the columns they can reach change.
        const std::vector<text::ShapedGlyph>& now = t.line.glyphs;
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
        // The columns the differing glyphs' ink (and outline) covers, old and new.
        const auto outline26 = static_cast<FT_Fixed>(std::lround(t.outlinePixels * kFixed26Dot6));
        const bool outlined = outline26 > 0 && t.style.outline.a > 0;
        int64_t lo = INT64_MAX;
        int64_t hi = INT64_MIN;
        auto cover = [&](const text::ShapedGlyph& g) {
            const text::CachedGlyph& c =
                glyphs.glyph(fonts, text::GlyphKey{g.font, g.glyph, t.size, outline26});
            for (const text::Coverage* k : {&c.fill, outlined ? &c.outline : &c.fill}) {
                if (k->width == 0) continue;
                lo = std::min<int64_t>(lo, int64_t{g.x} + k->left);
                hi = std::max<int64_t>(hi, int64_t{g.x} + k->left + k->width);
            }
        };
        for (size_t k = head; k + tail < now.size(); ++k) cover(now[k]);
        for (size_t k = head; k + tail < was.size(); ++k) cover(was[k]);
        if (lo >= hi) return;  // nothing drawn changes
        t.dirtyFrom = static_cast<int32_t>(std::clamp<int64_t>(t.margin + lo, 0, t.width));
        t.dirtyTo = static_cast<int32_t>(std::clamp<int64_t>(t.margin + hi, 0, t.width));
        t.partial = t.dirtyFrom < t.dirtyTo;
        return;
    }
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
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i].has_value() || !texts[i]->usable) continue;
        TextState& t = *texts[i];
        if (!placed[i]) {
            t.parts.clear();
            t.built = false;
            continue;
        }
        const WatermarkRect& r = rects[i];
        const bool same = t.built && r.x == t.builtFor.x && r.y == t.builtFor.y &&
                          r.width == t.builtFor.width && r.height == t.builtFor.height;
        if (same && t.partial) {
            compose(t, t.dirtyFrom, t.dirtyTo);
            buildParts(t, r, t.dirtyFrom, t.dirtyTo);
            t.partial = false;
            continue;
        }
        if (same) continue;
        if (!t.composed || t.partial) compose(t);
        t.partial = false;
        buildParts(t, r);
    }
    if (lastPicture >= 0) buildColour();
}

void PreparedTextMarks::Impl::compose(TextState& t, int32_t from, int32_t to) {
    const size_t area = size_t{static_cast<uint32_t>(t.width)} * static_cast<uint32_t>(t.height);
    const auto outline26 = static_cast<FT_Fixed>(std::lround(t.outlinePixels * kFixed26Dot6));
    const bool outlined = outline26 > 0 && t.style.outline.a > 0;
    const bool window = t.composed && (from > 0 || to < t.width);
    if (window) {
        // The columns `from` to `to` - 1 alone: cleared, then every glyph that reaches them.
        for (int32_t r = 0; r < t.height; ++r) {
            const size_t at = static_cast<size_t>(r) * t.width + static_cast<size_t>(from);
            std::memset(t.fillCoverage.data() + at, 0, static_cast<size_t>(to - from));
            if (outlined)
                std::memset(t.outlineCoverage.data() + at, 0, static_cast<size_t>(to - from));
        }
    } else {
        from = 0;
        to = t.width;
        t.fillCoverage.assign(area, 0);
        t.outlineCoverage.assign(outlined ? area : 0, 0);
    }
    t.composed = true;
    if (area == 0) return;

    // Coverage of overlapping glyphs adds, up to full: glyphs that abut (joined scripts, the
    // outlines between neighbours) leave no seam, and a saturating add is a vector instruction.
    auto add = [&](std::vector<uint8_t>& canvas, const text::Coverage& c, int32_t ox, int32_t oy) {
        const int32_t x0 = ox + c.left;
        const int32_t y0 = oy - c.top;
        const int32_t first = std::max(from - x0, 0);
        const int32_t last = std::min(c.width, to - x0);
        if (first >= last) return;
        for (int32_t r = std::max(0, -y0); r < std::min(c.rows, t.height - y0); ++r) {
            uint8_t* dst = canvas.data() + static_cast<size_t>(y0 + r) * t.width + x0;
            const uint8_t* src = c.samples.data() + static_cast<size_t>(r) * c.width;
            for (int32_t j = first; j < last; ++j) {
                const unsigned sum = unsigned{dst[j]} + src[j];
                dst[j] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
            }
        }
    };
    for (const text::ShapedGlyph& g : t.line.glyphs) {
        const text::CachedGlyph& cached =
            glyphs.glyph(fonts, text::GlyphKey{g.font, g.glyph, t.size, outline26});
        const int32_t ox = t.margin + g.x;
        const int32_t oy = t.baseline - g.y;
        add(t.fillCoverage, cached.fill, ox, oy);
        if (outlined) add(t.outlineCoverage, cached.outline, ox, oy);
    }
}

void PreparedTextMarks::Impl::buildParts(TextState& t, const WatermarkRect& rect, int32_t from,
                                         int32_t to) {
    const ImageBuffer& g = geometry;
    const int64_t col0 = std::max<int64_t>(rect.x, 0);
    const int64_t col1 = std::min<int64_t>(int64_t{rect.x} + rect.width, g.width);
    const int64_t row0 = std::max<int64_t>(rect.y, 0);
    const int64_t row1 = std::min<int64_t>(int64_t{rect.y} + rect.height, g.height);
    // A rebuild of the columns `from` to `to` - 1 of the rectangle keeps the parts as they are.
    const bool partial = t.built && (from > 0 || to < t.width);
    if (!partial) {
        from = 0;
        to = t.width;
        t.parts.clear();
    }
    t.built = true;
    t.builtFor = rect;
    if (col0 >= col1 || row0 >= row1 || t.width == 0) return;

    const bool outlined = !t.outlineCoverage.empty();
    if (!t.tables.has_value() || t.tablesOutlined != outlined) {
        t.tables.emplace(t.fill, t.outline, t.box, outlined);
        t.tablesOutlined = outlined;
    }
    const CompositeTables& tables = *t.tables;
    const auto cols = static_cast<size_t>(col1 - col0);
    const auto rows = static_cast<size_t>(row1 - row0);
    // The frame columns to compute, and the chroma blocks over them.
    const int64_t c0 = std::max<int64_t>(col0, int64_t{rect.x} + from);
    const int64_t c1 = std::min<int64_t>(col1, int64_t{rect.x} + to);
    if (c0 >= c1) return;
    const int64_t cc0 = col0 / 2;
    const int64_t cc1 = (col1 - 1) / 2 + 1;
    const int64_t cr0 = row0 / 2;
    const int64_t cr1 = (row1 - 1) / 2 + 1;
    const auto ccount = static_cast<size_t>(cc1 - cc0);
    const auto crows = static_cast<size_t>(cr1 - cr0);
    const bool planar = isPlanar(g.format);
    if (!partial) {
        t.parts.emplace_back(0, row0 * g.strides[0] + col0, row1 - row0, cols,
                             std::vector<uint16_t>(cols * rows), std::vector<uint16_t>(cols * rows),
                             false);
        const auto chromaRows = static_cast<int64_t>(crows);
        if (planar) {
            for (int plane = 1; plane <= 2; ++plane) {
                t.parts.emplace_back(plane, cr0 * g.strides[plane] + cc0, chromaRows, ccount,
                                     std::vector<uint16_t>(ccount * crows),
                                     std::vector<uint16_t>(ccount * crows), false);
            }
        } else {
            t.parts.emplace_back(1, cr0 * g.strides[1] + 2 * cc0, chromaRows, ccount,
                                 std::vector<uint16_t>(2 * ccount * crows),
                                 std::vector<uint16_t>(ccount * crows), true);
        }
    }
    BlendPart& luma = t.parts[0];
    for (int64_t r = row0; r < row1; ++r) {
        const size_t rowAt = static_cast<size_t>(r - row0) * cols;
        const size_t from8 = static_cast<size_t>((r - rect.y) * t.width + (c0 - rect.x));
        const uint8_t* fill = t.fillCoverage.data() + from8;
        const uint8_t* outline = outlined ? t.outlineCoverage.data() + from8 : nullptr;
        size_t at = rowAt + static_cast<size_t>(c0 - col0);
        CompositeSample other{};
        for (int64_t j = 0; j < c1 - c0; ++j, ++at) {
            const CompositeSample& c = tables.lookUp(fill[j], outlined ? outline[j] : 0, other);
            luma.frameWeight[at] = c.frame;
            luma.mark[at] = c.mark;
        }
    }
    if (partial) {
        luma.updateSpans(static_cast<size_t>(c0 - col0), static_cast<size_t>(c1 - col0));
    } else {
        luma.findSpans();
    }

    // Chroma: each sample from the frame's luma samples under it (4, or fewer at an odd frame
    // edge), those outside the rectangle transparent.
    const bool uFirst = g.format == kFormatSemiPlanarUV;
    const int64_t b0 = c0 / 2;
    const int64_t b1 = (c1 - 1) / 2 + 1;
    struct ChromaWeights {
        uint16_t weight, u, v;
    };
    auto chromaOf = [](float transparency, float sumU, float sumV, int n) {
        const float scale = 1.0f / static_cast<float>(n);
        return ChromaWeights{frameWeightOf(transparency * scale), markWeightOf(sumU * scale),
                             markWeightOf(sumV * scale)};
    };
    auto setChroma = [&](size_t at, uint16_t weight, uint16_t u, uint16_t v) {
        if (planar) {
            t.parts[1].frameWeight[at] = t.parts[2].frameWeight[at] = weight;
            t.parts[1].mark[at] = u;
            t.parts[2].mark[at] = v;
        } else {
            t.parts[1].frameWeight[at] = weight;
            t.parts[1].mark[2 * at] = uFirst ? u : v;
            t.parts[1].mark[2 * at + 1] = uFirst ? v : u;
        }
    };
    // The composite at a coverage sample of the rectangle (its transparency and premultiplied U
    // and V are what the chroma averages).
    auto sampleAt = [&](size_t q) {
        CompositeSample other{};
        return tables.lookUp(t.fillCoverage[q], outlined ? t.outlineCoverage[q] : 0, other);
    };
    auto isClear = [&](size_t q) {
        return t.fillCoverage[q] == 0 && (!outlined || t.outlineCoverage[q] == 0);
    };
    const CompositeSample& none = tables.outside[0];
    const auto stride = static_cast<size_t>(t.width);
    auto coverageAt = [&](int64_t r, int64_t c) {
        return static_cast<size_t>(r - rect.y) * stride + static_cast<size_t>(c - rect.x);
    };
    float clearSums[3] = {0.0f, 0.0f, 0.0f};
    for (int q = 0; q < 4; ++q) {
        clearSums[0] += none.transparency;
        clearSums[1] += none.u;
        clearSums[2] += none.v;
    }
    const ChromaWeights clear = chromaOf(clearSums[0], clearSums[1], clearSums[2], 4);
    for (int64_t cr = cr0; cr < cr1; ++cr) {
        const int64_t rEnd = std::min<int64_t>(2 * cr + 2, g.height);
        for (int64_t cc = b0; cc < b1; ++cc) {
            const size_t at = static_cast<size_t>(cr - cr0) * ccount + static_cast<size_t>(cc - cc0);
            const int64_t cEnd = std::min<int64_t>(2 * cc + 2, g.width);
            float sumU = 0.0f;
            float sumV = 0.0f;
            float transparency = 0.0f;
            int n = 0;
            const bool whole =
                2 * cr >= row0 && 2 * cr + 2 <= row1 && 2 * cc >= col0 && 2 * cc + 2 <= col1;
            if (whole) {
                // Inside the rectangle: the four samples, in the order of the loop below; four
                // outside every glyph and outline (most blocks of a line) give the same weights.
                const size_t k = coverageAt(2 * cr, 2 * cc);
                const size_t quad[] = {k, k + 1, k + stride, k + stride + 1};
                if (std::all_of(std::begin(quad), std::end(quad), isClear)) {
                    setChroma(at, clear.weight, clear.u, clear.v);
                    continue;
                }
                for (const size_t q : quad) {
                    const CompositeSample c = sampleAt(q);
                    transparency += c.transparency;
                    sumU += c.u;
                    sumV += c.v;
                }
                n = 4;
            }
            for (int64_t r = 2 * cr; !whole && r < rEnd; ++r) {
                for (int64_t c = 2 * cc; c < cEnd; ++c) {
                    ++n;
                    if (r < row0 || r >= row1 || c < col0 || c >= col1) {
                        transparency += 1.0f;
                        continue;
                    }
                    const CompositeSample s = sampleAt(coverageAt(r, c));
                    transparency += s.transparency;
                    sumU += s.u;
                    sumV += s.v;
                }
            }
            const ChromaWeights c = chromaOf(transparency, sumU, sumV, n);
            setChroma(at, c.weight, c.u, c.v);
        }
    }
    for (size_t k = 1; k < t.parts.size(); ++k) {
        if (partial) {
            t.parts[k].updateSpans(static_cast<size_t>(b0 - cc0), static_cast<size_t>(b1 - cc0));
        } else {
            t.parts[k].findSpans();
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
    const ImageBuffer& g = geometry;
    if (!takesTextMarks(g)) {
        log(ANDROID_LOG_WARN, kLogTag,
            "[%s] geometry format: %d, size: %dx%d, strides[%d-%d-%d] cannot take text marks",
            kPrepare, g.format, g.width, g.height, g.strides[0], g.strides[1], g.strides[2]);
        return;
    }
    if (matrix != ColourMatrix::kBt601 && matrix != ColourMatrix::kBt709) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] unknown colour matrix %d", kPrepare,
            static_cast<int>(matrix));
        return;
    }
    if (range != ColourRange::kLimited && range != ColourRange::kFull) {
        log(ANDROID_LOG_WARN, kLogTag, "[%s] unknown colour range %d", kPrepare,
            static_cast<int>(range));
        return;
    }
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
    std::vector<uint32_t> decoded;
    decoded.reserve(t.text.capacity());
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
    t.text.swap(decoded);
    t.usable = true;
    m.place(false);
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
    for (const std::optional<TextState>& t : mImpl->texts) {
        if (!t.has_value()) continue;
        for (const BlendPart& part : t->parts) {
            uint8_t* dst = frame->yuv[part.plane] + part.offset;
            const int64_t pitch = g.strides[part.plane];
            for (int64_t i = 0; i < part.rows; ++i) {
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
