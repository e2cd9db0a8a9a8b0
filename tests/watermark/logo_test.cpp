// The built-in logo asset as the library exports it.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <gtest/gtest.h>

#include <zevcam/watermark.h>

namespace zevcam::test {
namespace {

constexpr size_t kLuma = 88 * 320;
constexpr size_t kChroma = 44 * 160;
constexpr size_t kImage = kLuma + 2 * kChroma;

static_assert(sizeof(logo_88x320_i420) == 102000, "the logo array has 102000 bytes");
static_assert(std::is_same_v<std::remove_extent_t<decltype(logo_88x320_i420)>, uint8_t>,
              "the logo is writable 8-bit data");

// Catches an asset of the wrong form: luma other than 16 and 235, chroma other than 128, or a
// tail that is not zero.
TEST(WatermarkLogoTest, HasThePackedI420Form) {
    EXPECT_EQ(42240u, kImage);
    size_t marks = 0;
    for (size_t i = 0; i < kLuma; ++i) {
        const uint8_t v = logo_88x320_i420[i];
        ASSERT_TRUE(v == 16 || v == 235) << "luma " << int{v} << " at " << i;
        marks += v == 235;
    }
    for (size_t i = kLuma; i < kImage; ++i) {
        ASSERT_EQ(128, logo_88x320_i420[i]) << "chroma at " << i;
    }
    for (size_t i = kImage; i < sizeof(logo_88x320_i420); ++i) {
        ASSERT_EQ(0, logo_88x320_i420[i]) << "tail at " << i;
    }
    // A mark, not an empty or a solid picture.
    EXPECT_GT(marks, kLuma / 10);
    EXPECT_LT(marks, kLuma / 2);
}

// Catches a mark cut off at the edges: its outermost rows and columns are background, so a
// stamped logo has a visible outline on every side.
TEST(WatermarkLogoTest, MarkKeepsAMarginOfBackground) {
    for (size_t x = 0; x < 88; ++x) {
        EXPECT_EQ(16, logo_88x320_i420[x]);
        EXPECT_EQ(16, logo_88x320_i420[319 * 88 + x]);
    }
    for (size_t y = 0; y < 320; ++y) {
        EXPECT_EQ(16, logo_88x320_i420[y * 88]);
        EXPECT_EQ(16, logo_88x320_i420[y * 88 + 87]);
    }
}

// The array is writable data (historically patched in place by hosts), not read-only.
TEST(WatermarkLogoTest, IsWritable) {
    const uint8_t saved = logo_88x320_i420[sizeof(logo_88x320_i420) - 1];
    logo_88x320_i420[sizeof(logo_88x320_i420) - 1] = 1;
    EXPECT_EQ(1, logo_88x320_i420[sizeof(logo_88x320_i420) - 1]);
    logo_88x320_i420[sizeof(logo_88x320_i420) - 1] = saved;
}

}  // namespace
}  // namespace zevcam::test
