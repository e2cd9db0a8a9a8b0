// Text marks: words shaped (HarfBuzz) and rasterised (FreeType) into prepared marks that blend
// into YUV frames as colour marks do. This is libzevcam_text.so, a library beside libzevcam.so
// (which it links); fonts are given to it as files.
//
// The records here are passed across the library boundary: their field order and widths are ABI
// and pinned by the static_asserts below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zevcam/detail/export.h"
#include "zevcam/watermark.h"

namespace watermark {

// A colour in straight (not premultiplied) 8-bit R, G, B and alpha; alpha 0 draws nothing.
struct TextColour {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};

static_assert(sizeof(TextColour) == 4, "watermark::TextColour ABI: 4 bytes, R G B A");

// How a text mark looks. Nothing is owned: the strings and the font list are read while the
// prepared marks are made and copied.
struct TextMark {
    const char* text;          // UTF-8, one line; null: not a text mark (the record's picture is)
    const char* const* fonts;  // font files: the primary, then fallbacks in the order to try
    int32_t fontCount;
    int32_t lineHeight;  // pixels; 0 or less: the length the record's sizing rule gives a square
    TextColour fill;     // the glyphs
    TextColour outline;  // a border around every glyph, under the fills of all glyphs
    float outlineWidth;  // a fraction of the line height; 0: no outline
    TextColour box;      // a rectangle behind the text, the whole placed size; alpha 0: none
    float boxPadding;    // between the box's edge and the line, a fraction of the line height
};

static_assert(offsetof(TextMark, text) == 0, "watermark::TextMark ABI: text at 0");
static_assert(offsetof(TextMark, fonts) == 8, "watermark::TextMark ABI: fonts at 8");
static_assert(offsetof(TextMark, fontCount) == 16, "watermark::TextMark ABI: fontCount at 16");
static_assert(offsetof(TextMark, lineHeight) == 20, "watermark::TextMark ABI: lineHeight at 20");
static_assert(offsetof(TextMark, fill) == 24, "watermark::TextMark ABI: fill at 24");
static_assert(offsetof(TextMark, outline) == 28, "watermark::TextMark ABI: outline at 28");
static_assert(offsetof(TextMark, outlineWidth) == 32,
              "watermark::TextMark ABI: outlineWidth at 32");
static_assert(offsetof(TextMark, box) == 36, "watermark::TextMark ABI: box at 36");
static_assert(offsetof(TextMark, boxPadding) == 40, "watermark::TextMark ABI: boxPadding at 40");
static_assert(sizeof(TextMark) == 48, "watermark::TextMark ABI: 48 bytes (4 of tail padding)");

// A batch of text marks and colour marks prepared for one frame geometry and colour space, then
// blended into any number of frames of that geometry, such as the frames of a video stream. A text
// may be changed between frames (setText): glyphs are rasterised once per font, size and outline
// and kept in a cache of at most kGlyphCacheBytes of coverage, so a changed text costs its
// shaping and the composition of its rectangle, not a render.
//
// Placement: the records are placed by the batch walk of fusionWatermarks, anchors included. A
// text record is placed at the size of its text: its advance width plus twice the padding and the
// outline width (rounded up to whole pixels), by its line height plus the same, both rounded up to
// even; the record's image is not read and its sizing
// rule only gives the line height (TextMark::lineHeight). A record whose text is null is a colour
// mark of pictures[i], exactly as PreparedColourMarks prepares it. When a new text changes a
// mark's size, the marks anchored to it move. Pictures are blended first, then the texts in batch
// order.
//
// A text is one line of at most kMaxTextCharacters code points of valid UTF-8; it is shaped in
// runs of one script and one font (right-to-left scripts run right to left; a line whose first
// strong run is right-to-left lays its runs from the right). A character the primary font lacks
// comes from the first fallback that has it; one that no font has is drawn as the primary's
// missing glyph and logged once (WARN).
//
// Movable, not copyable; its state is private, behind one pointer. Stamping is const, allocates
// nothing and may run on several threads at once for different frames; setText must not run
// while a stamp of the same object does.
class ZEVCAM_EXPORT PreparedTextMarks {
public:
    static constexpr int32_t kMaxTextCharacters = 1024;
    static constexpr size_t kGlyphCacheBytes = size_t{4} << 20;

    // Places `count` records of `marks` on a frame described by `geometry` and prepares each:
    // `texts[i]` when its text is not null (texts may be null: no text marks), else `pictures[i]`
    // as a colour mark. A record with neither (pictures null, or its rgba null) is placed and
    // anchors the marks after it, and draws nothing: the place of a mark stamped by other means.
    // Only the geometry's format, width, height and strides count; a geometry PreparedColourMarks
    // refuses, an unknown matrix or range is refused here too (logged; every stamp is then
    // refused). A text mark whose primary font cannot be read, or whose text is refused (see
    // setText), is logged and left out, and anchors the marks after it as an empty rectangle.
    PreparedTextMarks(const ImageBuffer& geometry, ColourMatrix matrix, ColourRange range,
                      const Watermark* marks, const RgbaPicture* pictures, const TextMark* texts,
                      int32_t count);

    // Leaves `other` empty: it refuses every frame.
    PreparedTextMarks(PreparedTextMarks&& other) noexcept;
    PreparedTextMarks& operator=(PreparedTextMarks&& other) noexcept;
    PreparedTextMarks(const PreparedTextMarks&) = delete;
    PreparedTextMarks& operator=(const PreparedTextMarks&) = delete;
    ~PreparedTextMarks();

    // Replaces the text of mark `index` and places the batch again (marks after it move when its
    // size changes). Returns false and keeps the mark as it was, with one WARN line, when `index`
    // is not a text mark, or `utf8` is null, not valid UTF-8, holds a line break or more than
    // kMaxTextCharacters code points.
    bool setText(int32_t index, const char* utf8);

    // Where mark `index` lies now, in frame pixels (it may reach beyond the frame). Returns false
    // for an index outside the batch or a mark that the batch does not reach.
    bool placement(int32_t index, WatermarkRect* rect) const;

    // Blends the prepared marks into the luma and chroma planes of `frame` (an I420, NV12 or NV21
    // frame as the kFormat* codes lay it out), writing only inside its rows and columns. Returns
    // false, logs one WARN line and leaves the frame as it is when `frame` is null, lacks a plane
    // its format needs, or differs from the prepared geometry in format, width, height or any
    // stride, and when this object is empty or its geometry was refused.
    bool stamp(ImageBuffer* frame) const;

    // The same for a host frame, described as addWatermark describes it (an unhandled format
    // counts as 0 and is refused). The descriptor is not changed.
    bool stamp(const zevcam::ImageBuffer* frame) const;

    // The bytes of glyph coverage the cache holds now: at most kGlyphCacheBytes.
    size_t cachedGlyphBytes() const;

private:
    struct Impl;
    Impl* mImpl;
};

static_assert(sizeof(PreparedTextMarks) == sizeof(void*),
              "watermark::PreparedTextMarks ABI: one pointer to private state");

}  // namespace watermark
