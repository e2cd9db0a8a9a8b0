// Counts the allocations of getInstance through a replaced global operator new (so it is not
// built under the sanitizers, which bring their own).
#include <memory>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/plugin.h>

#include "support/counting_new.h"

namespace zevcam::test {
namespace {

void discardLine(const __android_logger_data*, const char*) {}

// An instance allocated apart from its reference counts (shared_ptr(new ...) instead of
// make_shared), or a live-key lookup that allocates.
TEST(PluginAllocationTest, NewInstanceIsOneAllocationBesideItsTableEntry) {
    __android_log_set_logger(&discardLine);
    // First calls into liblog and the property store may set up state of their own.
    const auto warmUp = AlgorithmPlugin<Dd>::getInstance(1);
    const int before = allocationCount();
    auto created = AlgorithmPlugin<Dd>::getInstance(3);
    const int afterCreate = allocationCount();
    auto again = AlgorithmPlugin<Dd>::getInstance(3);
    const int afterLookup = allocationCount();
    __android_log_set_logger(__android_log_stderr_logger);
    EXPECT_EQ(created, again);
    EXPECT_EQ(2, afterCreate - before) << "one table node and one instance with its counts";
    EXPECT_EQ(0, afterLookup - afterCreate);
}

}  // namespace
}  // namespace zevcam::test
