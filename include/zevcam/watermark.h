// The watermark compositor: frame and picture descriptors, the watermark record, the batch entry
// point, the built-in logo, and prepared batches of marks. The compositor of fusionWatermarks,
// addWatermark and PreparedMarks writes a frame's luma plane alone; PreparedColourMarks blends
// colour marks into luma and chroma.
//
// Every record here is passed across the library boundary, so its field order and widths are ABI
// and pinned by the static_asserts below. The records are laid out for 64-bit targets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zevcam/detail/export.h"

static_assert(sizeof(void*) == 8,
              "libzevcam watermark ABI: records are laid out for 64-bit targets");

namespace watermark {

// Pixel format codes: the values of `format` in watermark::ImageBuffer and zevcam::ImageBuffer.
// Each is YUV 4:2:0 with a full-size luma plane; they differ only in how chroma is laid out, and
// the keyed compositor writes luma alone. The semi-planar orders are the host's NV12 (code 3) and
// NV21 (code 4). Every other code is not handled.
inline constexpr int32_t kFormatPlanar = 1;        // I420: a U plane, then a V plane
inline constexpr int32_t kFormatSemiPlanarUV = 3;  // NV12: one plane of U, V pairs
inline constexpr int32_t kFormatSemiPlanarVU = 4;  // NV21: one plane of V, U pairs

// Side codes of the Watermark fields sizeAnchorSide, sizeSide, pivotX/Y and anchorPivotX/Y: the
// side of a rectangle whose length is taken. The shorter and the longer side of a square are its
// width.
inline constexpr int32_t kSideWidth = -1;
inline constexpr int32_t kSideHeight = -2;
inline constexpr int32_t kSideShorter = -3;
inline constexpr int32_t kSideLonger = -4;

}  // namespace watermark

namespace zevcam {

// The host's frame descriptor, as the camera pipeline hands a frame to addWatermark. Its format is
// one of the codes above.
struct ImageBuffer {
    int32_t format;
    int32_t width;
    int32_t height;
    int32_t strides[3];
    uint8_t* yuv[3];
};

static_assert(offsetof(ImageBuffer, format) == 0, "zevcam::ImageBuffer ABI: format at 0");
static_assert(offsetof(ImageBuffer, width) == 4, "zevcam::ImageBuffer ABI: width at 4");
static_assert(offsetof(ImageBuffer, height) == 8, "zevcam::ImageBuffer ABI: height at 8");
static_assert(offsetof(ImageBuffer, strides) == 12, "zevcam::ImageBuffer ABI: strides at 12");
static_assert(offsetof(ImageBuffer, yuv) == 24, "zevcam::ImageBuffer ABI: yuv at 24");
static_assert(sizeof(ImageBuffer) == 48, "zevcam::ImageBuffer ABI: 48 bytes");

}  // namespace zevcam

namespace watermark {

// The compositor's descriptor of a frame or a watermark picture; it never owns pixel memory.
// For a packed image set yuv[0], format, width and height, then call info() and data().
struct ImageBuffer {
    uint8_t* yuv[3];
    int32_t strides[3];
    int32_t format;
    int32_t width;
    int32_t height;

    // Returns (width * height * 3) / 2, the byte size of a packed 4:2:0 image, whatever the
    // format; a size beyond the 32-bit range is returned as INT32_MAX (or INT32_MIN).
    ZEVCAM_EXPORT int32_t size() const;

    // Sets the packed row pitches of the handled formats (other formats keep theirs): width, then
    // width / 2 twice for kFormatPlanar, width three times for the semi-planar ones. With
    // `roundUpToEven`, an odd width or height first gains 1 (INT32_MAX, which cannot, loses 1).
    ZEVCAM_EXPORT void info(bool roundUpToEven);

    // Points yuv[1] and yuv[2] at the chroma planes of a packed image starting at yuv[0], for the
    // handled formats (both at the one chroma plane when semi-planar); other formats are left
    // unchanged. Allocates nothing.
    ZEVCAM_EXPORT void data();
};

static_assert(offsetof(ImageBuffer, yuv) == 0, "watermark::ImageBuffer ABI: yuv at 0");
static_assert(offsetof(ImageBuffer, strides) == 24, "watermark::ImageBuffer ABI: strides at 24");
static_assert(offsetof(ImageBuffer, format) == 36, "watermark::ImageBuffer ABI: format at 36");
static_assert(offsetof(ImageBuffer, width) == 40, "watermark::ImageBuffer ABI: width at 40");
static_assert(offsetof(ImageBuffer, height) == 44, "watermark::ImageBuffer ABI: height at 44");
static_assert(sizeof(ImageBuffer) == 48, "watermark::ImageBuffer ABI: 48 bytes");

}  // namespace watermark

// One watermark of a batch: its picture, and how it is sized and placed relative to anchors (the
// frame is anchor 0, watermark k - 1 of the same batch anchor k). The compositor only reads it.
// Side fields take the watermark::kSide* codes. A pivot value of 0 or more is a length in pixels,
// one below kSideLonger is used as the negative length it is.
struct Watermark {
    watermark::ImageBuffer image;  // one of the watermark::kFormat* codes
    char label[128];               // NUL-terminated; carried along, never read
    int32_t sizeAnchor;            // anchor index giving the reference length
    int32_t sizeAnchorSide;        // side code of the size anchor
    int32_t sizeSide;              // side code of the watermark; 0: scale both; > 0: pixels
    float sizeSideFactor;
    int32_t pivotX;  // pivot point inside the watermark: side code or pixels, times its factor
    float pivotFactorX;
    int32_t pivotY;
    float pivotFactorY;
    int32_t pivotAnchor;   // anchor index the watermark is positioned on
    int32_t anchorPivotX;  // pivot point inside the pivot anchor, as above
    float anchorPivotFactorX;
    int32_t anchorPivotY;
    float anchorPivotFactorY;
};

static_assert(offsetof(Watermark, image) == 0, "Watermark ABI: image at 0");
static_assert(offsetof(Watermark, label) == 48, "Watermark ABI: label at 48");
static_assert(offsetof(Watermark, sizeAnchor) == 176, "Watermark ABI: sizeAnchor at 176");
static_assert(offsetof(Watermark, sizeAnchorSide) == 180, "Watermark ABI: sizeAnchorSide at 180");
static_assert(offsetof(Watermark, sizeSide) == 184, "Watermark ABI: sizeSide at 184");
static_assert(offsetof(Watermark, sizeSideFactor) == 188, "Watermark ABI: sizeSideFactor at 188");
static_assert(offsetof(Watermark, pivotX) == 192, "Watermark ABI: pivotX at 192");
static_assert(offsetof(Watermark, pivotFactorX) == 196, "Watermark ABI: pivotFactorX at 196");
static_assert(offsetof(Watermark, pivotY) == 200, "Watermark ABI: pivotY at 200");
static_assert(offsetof(Watermark, pivotFactorY) == 204, "Watermark ABI: pivotFactorY at 204");
static_assert(offsetof(Watermark, pivotAnchor) == 208, "Watermark ABI: pivotAnchor at 208");
static_assert(offsetof(Watermark, anchorPivotX) == 212, "Watermark ABI: anchorPivotX at 212");
static_assert(offsetof(Watermark, anchorPivotFactorX) == 216,
              "Watermark ABI: anchorPivotFactorX at 216");
static_assert(offsetof(Watermark, anchorPivotY) == 220, "Watermark ABI: anchorPivotY at 220");
static_assert(offsetof(Watermark, anchorPivotFactorY) == 224,
              "Watermark ABI: anchorPivotFactorY at 224");
static_assert(sizeof(Watermark) == 232, "Watermark ABI: 232 bytes (4 bytes of tail padding)");
static_assert(sizeof(float) == 4, "Watermark ABI: factors are IEEE single precision");

// A rectangle in frame pixels; it may reach beyond the frame or be empty.
struct WatermarkRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

static_assert(offsetof(WatermarkRect, x) == 0, "WatermarkRect ABI: x at 0");
static_assert(offsetof(WatermarkRect, y) == 4, "WatermarkRect ABI: y at 4");
static_assert(offsetof(WatermarkRect, width) == 8, "WatermarkRect ABI: width at 8");
static_assert(offsetof(WatermarkRect, height) == 12, "WatermarkRect ABI: height at 12");
static_assert(sizeof(WatermarkRect) == 16, "WatermarkRect ABI: 16 bytes");

// What a placement needs besides the record: the pivot anchor's rectangle and the size anchor's
// width and height.
struct WatermarkAnchor {
    WatermarkRect rect;
    int32_t width;
    int32_t height;
};

static_assert(offsetof(WatermarkAnchor, rect) == 0, "WatermarkAnchor ABI: rect at 0");
static_assert(offsetof(WatermarkAnchor, width) == 16, "WatermarkAnchor ABI: width at 16");
static_assert(offsetof(WatermarkAnchor, height) == 20, "WatermarkAnchor ABI: height at 20");
static_assert(sizeof(WatermarkAnchor) == 24, "WatermarkAnchor ABI: 24 bytes");

extern "C" {

// Stamps `count` watermarks, in order, into the luma plane of `image`. Each may be sized and
// placed relative to the frame or to an earlier watermark of the batch; an invalid anchor index
// is logged and stops the batch. A count of 0 or less writes nothing.
ZEVCAM_EXPORT void fusionWatermarks(watermark::ImageBuffer* image, const Watermark* watermarks,
                                    int32_t count);

// The built-in logo: an 88 x 320 packed I420 image (luma 16 background, 235 mark; chroma 128)
// in the first 42240 bytes, zeros after it. Writable for historical reasons; only read here.
ZEVCAM_EXPORT extern uint8_t logo_88x320_i420[102000];

}  // extern "C"

// Stamps the built-in logo into the luma plane of `image`: its longer side a fifth of the frame's
// longer side, inset from the top-left corner by a tenth of the frame's shorter side. The
// descriptor is not changed; a null `image` is ignored.
ZEVCAM_EXPORT void addWatermark(const zevcam::ImageBuffer* image);

namespace watermark {

// A batch of watermarks placed and scaled once for one frame geometry, then stamped into any
// number of frames of that geometry, such as the frames of a video stream: a stamp is the keyed
// copy of the prepared luma alone, with no allocation, scaling or log line. It owns copies of the
// marks' luma at their placed sizes, so the records and pictures need not outlive it.
//
// Movable, not copyable; its state is private, behind one pointer, so that it can change without
// breaking callers. Stamping is const and may run on several threads at once for different frames.
class ZEVCAM_EXPORT PreparedMarks {
public:
    // Places `count` records of `marks` on a frame described by `geometry` exactly as
    // fusionWatermarks would (anchors included), scales their pictures, and logs what
    // fusionWatermarks logs for that batch. Only the geometry's format, width, height and strides
    // count; its planes are neither read nor written. Marks that fusionWatermarks would not stamp
    // (empty, refused, after an invalid anchor) are left out.
    PreparedMarks(const ImageBuffer& geometry, const Watermark* marks, int32_t count);

    // The built-in logo prepared for host frames like `geometry`: stamping a frame gives exactly
    // what addWatermark gives on it.
    static PreparedMarks logo(const zevcam::ImageBuffer& geometry);

    // Leaves `other` empty: it refuses every frame.
    PreparedMarks(PreparedMarks&& other) noexcept;
    PreparedMarks& operator=(PreparedMarks&& other) noexcept;
    PreparedMarks(const PreparedMarks&) = delete;
    PreparedMarks& operator=(const PreparedMarks&) = delete;
    ~PreparedMarks();

    // Stamps the prepared marks into the luma plane of `frame`, the same samples fusionWatermarks
    // writes. Returns false, logs one WARN line and leaves the frame as it is when `frame` is null,
    // has no luma plane, or differs from the prepared geometry in format, width, height or any
    // stride, and when this object is empty.
    bool stamp(ImageBuffer* frame) const;

    // The same for a host frame, described as addWatermark describes it (an unhandled format
    // counts as 0). The descriptor is not changed.
    bool stamp(const zevcam::ImageBuffer* frame) const;

private:
    struct Impl;
    Impl* mImpl;
};

static_assert(sizeof(PreparedMarks) == sizeof(void*),
              "watermark::PreparedMarks ABI: one pointer to private state");

}  // namespace watermark

namespace watermark {

// How a frame's YUV samples encode colour, for colour marks. The values are ABI.
enum class ColourMatrix : int32_t {
    kBt601 = 0,  // Kr 0.299, Kb 0.114: standard-definition video, JPEG
    kBt709 = 1,  // Kr 0.2126, Kb 0.0722: high-definition video
};
enum class ColourRange : int32_t {
    kLimited = 0,  // luma 16 to 235, chroma 16 to 240
    kFull = 1,     // luma and chroma 0 to 255, as JPEG
};

// A colour picture as a designer exports it: `height` rows of `width` pixels, 4 bytes each in
// R, G, B, A order, alpha straight (not premultiplied), rows `stride` bytes apart. Never owned.
struct RgbaPicture {
    const uint8_t* rgba;
    int32_t width;
    int32_t height;
    int32_t stride;
};

static_assert(offsetof(RgbaPicture, rgba) == 0, "watermark::RgbaPicture ABI: rgba at 0");
static_assert(offsetof(RgbaPicture, width) == 8, "watermark::RgbaPicture ABI: width at 8");
static_assert(offsetof(RgbaPicture, height) == 12, "watermark::RgbaPicture ABI: height at 12");
static_assert(offsetof(RgbaPicture, stride) == 16, "watermark::RgbaPicture ABI: stride at 16");
static_assert(sizeof(RgbaPicture) == 24, "watermark::RgbaPicture ABI: 24 bytes");

// A batch of colour marks prepared once for one frame geometry and colour space, then blended
// into any number of frames of that geometry: luma and chroma, with the pictures' alpha, as
// out = (a * mark + (255 - a) * frame + 127) / 255 per sample (exactly so for 8-bit alpha and
// colour; a scaled mark keeps the fractions of its averages). A stamp allocates nothing, scales
// nothing and logs only a refusal. The marks are placed as fusionWatermarks places the same
// records, anchors included; only the pictures differ. It owns what it stamps, so records and
// pictures need not outlive it.
//
// Movable, not copyable; its state is private, behind one pointer, so that it can change without
// breaking callers. Stamping is const and may run on several threads at once for different frames.
class ZEVCAM_EXPORT PreparedColourMarks {
public:
    // Places `count` records of `marks` on a frame described by `geometry` as fusionWatermarks
    // would, and prepares `pictures[i]` for record i: converted to `matrix` and `range`, scaled to
    // the placed size (averaging premultiplied colour over each placed sample when shrinking,
    // bilinear when growing), clipped to the frame, chroma at 4:2:0 (each chroma sample from the
    // frame's 2 x 2 luma block under it, alpha-weighted). A record's image gives the picture's size
    // for placing it and must match its picture; its planes are not read. Only the geometry's
    // format (kFormat*), width, height and strides count, and a geometry whose strides cannot hold
    // its rows is refused (logged; every stamp is then refused). Logs what fusionWatermarks logs
    // for placing the batch; marks it would not stamp (empty, after an invalid anchor) and marks
    // whose picture is missing, malformed or of another size than its record's (logged) are left
    // out, and still anchor the marks after them.
    PreparedColourMarks(const ImageBuffer& geometry, ColourMatrix matrix, ColourRange range,
                        const Watermark* marks, const RgbaPicture* pictures, int32_t count);

    // Leaves `other` empty: it refuses every frame.
    PreparedColourMarks(PreparedColourMarks&& other) noexcept;
    PreparedColourMarks& operator=(PreparedColourMarks&& other) noexcept;
    PreparedColourMarks(const PreparedColourMarks&) = delete;
    PreparedColourMarks& operator=(const PreparedColourMarks&) = delete;
    ~PreparedColourMarks();

    // Blends the prepared marks into the luma and chroma planes of `frame` (an I420, NV12 or NV21
    // frame as the kFormat* codes lay it out), writing only inside its rows and columns. Returns
    // false, logs one WARN line and leaves the frame as it is when `frame` is null, lacks a plane
    // its format needs, or differs from the prepared geometry in format, width, height or any
    // stride, and when this object is empty or its geometry was refused.
    bool stamp(ImageBuffer* frame) const;

    // The same for a host frame, described as addWatermark describes it (an unhandled format
    // counts as 0 and is refused). The descriptor is not changed.
    bool stamp(const zevcam::ImageBuffer* frame) const;

private:
    struct Impl;
    Impl* mImpl;
};

static_assert(sizeof(PreparedColourMarks) == sizeof(void*),
              "watermark::PreparedColourMarks ABI: one pointer to private state");

}  // namespace watermark
