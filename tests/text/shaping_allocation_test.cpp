// Counts the allocations of the shaper's splicing through a replaced global operator new (so it
// is not built under the sanitizers, which bring their own).
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/counting_new.h"
#include "text/fonts.h"
#include "text/test_fonts.h"

namespace zevcam::test {
namespace {

using watermark::text::decodeUtf8;
using watermark::text::FontLibrary;
using watermark::text::ShapedLine;
using watermark::text::Shaper;

// Scratch made per call (the itemisation's vectors, the visual order of the runs) or a kept
// shaping copied instead of reused: a running timestamp, once the shaper's buffers have grown to
// it, must shape without allocating, spliced or whole.
TEST(ShaperAllocationTest, RunningTimestampShapesWithoutAllocating) {
    REQUIRE_FONTS();
    const std::string& font = kDejaVu;
    FontLibrary library;
    const std::vector<int32_t> fonts = {library.open("shaping_allocation_test", font)};
    ASSERT_GE(fonts.front(), 0);
    constexpr int kFrames = 90;
    std::vector<std::vector<uint32_t>> texts(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "2027-01-03 12:00:%02d.%03d", i / 30, i * 33 % 1000);
        ASSERT_TRUE(decodeUtf8(stamp, texts[static_cast<size_t>(i)]));
    }
    for (const bool splices : {true, false}) {
        SCOPED_TRACE(splices ? "spliced" : "whole");
        Shaper shaper(splices);
        ShapedLine line;
        std::vector<uint32_t> missing;
        for (const std::vector<uint32_t>& text : texts) {
            shaper.shape(library, fonts, text, 37.640625, line, missing);
        }
        const int before = allocationCount();
        for (const std::vector<uint32_t>& text : texts) {
            shaper.shape(library, fonts, text, 37.640625, line, missing);
        }
        EXPECT_EQ(0, allocationCount() - before);
        EXPECT_EQ(splices ? 2u * kFrames - 1 : 0u, shaper.counts().spliced);
    }
}

}  // namespace
}  // namespace zevcam::test
