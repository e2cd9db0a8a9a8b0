// The stamping pipeline's count of changed samples: exact for every length, whichever bytes
// differ, across the lane counters' flush every 254 vectors and the masked last partial vector.

#include "tools/images/stamp_pipeline.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zevcam::tool {
namespace {

TEST(StampPipelineTest, ChangedSamplesAreCountedExactlyForEveryLength) {
    // Lengths around the vector's 16 bytes, the logo's 106-byte rows, and the flush at 254 x 16.
    const size_t lengths[] = {0,   1,   15,   16,   17,   31,   32,   33,  106,
                              255, 256, 4063, 4064, 4065, 4080, 4081, 9000};
    // Which bytes differ: none, all, every third, the first, the last.
    const char* const patterns[] = {"none", "all", "thirds", "first", "last"};
    for (const size_t n : lengths) {
        for (const std::string pattern : patterns) {
            SCOPED_TRACE(std::to_string(n) + " " + pattern);
            // One byte of room after the end, which must never be counted.
            std::vector<uint8_t> a(n + 1, 7);
            std::vector<uint8_t> b(n + 1, 7);
            b[n] = 8;
            size_t expected = 0;
            for (size_t i = 0; i < n; ++i) {
                const bool differs = pattern == "all" || (pattern == "thirds" && i % 3 == 0) ||
                                     (pattern == "first" && i == 0) ||
                                     (pattern == "last" && i + 1 == n);
                if (differs) {
                    b[i] = static_cast<uint8_t>(i * 31 + 1 == 7 ? 9 : i * 31 + 1);
                    expected += b[i] != a[i];
                }
            }
            EXPECT_EQ(countChangedSamples(a.data(), b.data(), n), expected);
        }
    }
}

}  // namespace
}  // namespace zevcam::tool
