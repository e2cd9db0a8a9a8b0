// The records passed across the library boundary: field types, beside the offsets and sizes the
// header pins. A field changed to another type of the same width keeps every offset, so only a
// type check catches it (a float factor turned into an int32_t, a plane pointer made const).

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <gtest/gtest.h>

#include <zevcam/watermark.h>

namespace zevcam::test {
namespace {

template <typename Field, typename Expected>
constexpr bool kIs = std::is_same_v<Field, Expected>;

static_assert(kIs<decltype(zevcam::ImageBuffer::format), int32_t>);
static_assert(kIs<decltype(zevcam::ImageBuffer::width), int32_t>);
static_assert(kIs<decltype(zevcam::ImageBuffer::height), int32_t>);
static_assert(kIs<decltype(zevcam::ImageBuffer::strides), int32_t[3]>);
static_assert(kIs<decltype(zevcam::ImageBuffer::yuv), uint8_t* [3]>);
static_assert(std::is_standard_layout_v<zevcam::ImageBuffer>);

static_assert(kIs<decltype(watermark::ImageBuffer::yuv), uint8_t* [3]>);
static_assert(kIs<decltype(watermark::ImageBuffer::strides), int32_t[3]>);
static_assert(kIs<decltype(watermark::ImageBuffer::format), int32_t>);
static_assert(kIs<decltype(watermark::ImageBuffer::width), int32_t>);
static_assert(kIs<decltype(watermark::ImageBuffer::height), int32_t>);
static_assert(std::is_standard_layout_v<watermark::ImageBuffer>);
static_assert(std::is_trivially_copyable_v<watermark::ImageBuffer>);

static_assert(kIs<decltype(Watermark::image), watermark::ImageBuffer>);
static_assert(kIs<decltype(Watermark::label), char[128]>);
static_assert(kIs<decltype(Watermark::sizeAnchor), int32_t>);
static_assert(kIs<decltype(Watermark::sizeAnchorSide), int32_t>);
static_assert(kIs<decltype(Watermark::sizeSide), int32_t>);
static_assert(kIs<decltype(Watermark::sizeSideFactor), float>);
static_assert(kIs<decltype(Watermark::pivotX), int32_t>);
static_assert(kIs<decltype(Watermark::pivotFactorX), float>);
static_assert(kIs<decltype(Watermark::pivotY), int32_t>);
static_assert(kIs<decltype(Watermark::pivotFactorY), float>);
static_assert(kIs<decltype(Watermark::pivotAnchor), int32_t>);
static_assert(kIs<decltype(Watermark::anchorPivotX), int32_t>);
static_assert(kIs<decltype(Watermark::anchorPivotFactorX), float>);
static_assert(kIs<decltype(Watermark::anchorPivotY), int32_t>);
static_assert(kIs<decltype(Watermark::anchorPivotFactorY), float>);
static_assert(std::is_standard_layout_v<Watermark>);
static_assert(std::is_trivially_copyable_v<Watermark>);

static_assert(kIs<decltype(WatermarkRect::x), int32_t>);
static_assert(kIs<decltype(WatermarkRect::y), int32_t>);
static_assert(kIs<decltype(WatermarkRect::width), int32_t>);
static_assert(kIs<decltype(WatermarkRect::height), int32_t>);
static_assert(kIs<decltype(WatermarkAnchor::rect), WatermarkRect>);
static_assert(kIs<decltype(WatermarkAnchor::width), int32_t>);
static_assert(kIs<decltype(WatermarkAnchor::height), int32_t>);

static_assert(kIs<decltype(watermark::RgbaPicture::rgba), const uint8_t*>);
static_assert(kIs<decltype(watermark::RgbaPicture::width), int32_t>);
static_assert(kIs<decltype(watermark::RgbaPicture::height), int32_t>);
static_assert(kIs<decltype(watermark::RgbaPicture::stride), int32_t>);
static_assert(std::is_standard_layout_v<watermark::RgbaPicture>);
static_assert(std::is_trivially_copyable_v<watermark::RgbaPicture>);

// The colour space of colour marks is passed by value as 32-bit codes.
static_assert(kIs<std::underlying_type_t<watermark::ColourMatrix>, int32_t>);
static_assert(kIs<std::underlying_type_t<watermark::ColourRange>, int32_t>);
static_assert(static_cast<int32_t>(watermark::ColourMatrix::kBt601) == 0);
static_assert(static_cast<int32_t>(watermark::ColourMatrix::kBt709) == 1);
static_assert(static_cast<int32_t>(watermark::ColourRange::kLimited) == 0);
static_assert(static_cast<int32_t>(watermark::ColourRange::kFull) == 1);

// The named codes are the values the records' fields carry, of those fields' types: callers
// compiled with the names and callers using the numbers pass the same records.
static_assert(kIs<decltype(watermark::kFormatPlanar), const int32_t>);
static_assert(kIs<decltype(watermark::kFormatSemiPlanarUV), const int32_t>);
static_assert(kIs<decltype(watermark::kFormatSemiPlanarVU), const int32_t>);
static_assert(watermark::kFormatPlanar == 1);
static_assert(watermark::kFormatSemiPlanarUV == 3);
static_assert(watermark::kFormatSemiPlanarVU == 4);
static_assert(kIs<decltype(watermark::kSideWidth), const int32_t>);
static_assert(kIs<decltype(watermark::kSideHeight), const int32_t>);
static_assert(kIs<decltype(watermark::kSideShorter), const int32_t>);
static_assert(kIs<decltype(watermark::kSideLonger), const int32_t>);
static_assert(watermark::kSideWidth == -1);
static_assert(watermark::kSideHeight == -2);
static_assert(watermark::kSideShorter == -3);
static_assert(watermark::kSideLonger == -4);

// The entry points' exact types: the records are only read, the frame's pixels written.
static_assert(
    kIs<decltype(&fusionWatermarks), void (*)(watermark::ImageBuffer*, const Watermark*, int32_t)>);
static_assert(kIs<decltype(&addWatermark), void (*)(const zevcam::ImageBuffer*)>);

// A record cleared to zero is a valid starting point, as addWatermark builds its own: the
// value-initialised record has every byte zero (the label included).
TEST(WatermarkLayoutTest, ValueInitialisedRecordIsAllZero) {
    const Watermark wm{};
    const auto* bytes = reinterpret_cast<const unsigned char*>(&wm);
    for (size_t i = 0; i < offsetof(Watermark, anchorPivotFactorY) + sizeof(float); ++i) {
        ASSERT_EQ(0, bytes[i]) << "byte " << i;
    }
}

}  // namespace
}  // namespace zevcam::test
