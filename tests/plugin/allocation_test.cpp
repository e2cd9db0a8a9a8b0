// Counts the allocations of getInstance through a replaced global operator new (so it is not
// built under the sanitizers, which bring their own).
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include <android/log.h>

#include <gtest/gtest.h>

#include <zevcam/plugin.h>

namespace {
std::atomic<int> gAllocations{0};
}  // namespace

// The replacement new takes its memory from malloc, so free is the matching release. Once GCC
// inlines these into a delete expression at -Os it sees free() take a pointer from operator new
// and reports a mismatch (-Wmismatched-new-delete) that is not one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
#if defined(__cpp_exceptions)
    throw std::bad_alloc();
#else
    std::abort();  // built as a device module is, without exceptions
#endif
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace zevcam::test {
namespace {

void discardLine(const __android_logger_data*, const char*) {}

// An instance allocated apart from its reference counts (shared_ptr(new ...) instead of
// make_shared), or a live-key lookup that allocates.
TEST(PluginAllocationTest, NewInstanceIsOneAllocationBesideItsTableEntry) {
    __android_log_set_logger(&discardLine);
    // First calls into liblog and the property store may set up state of their own.
    const auto warmUp = AlgorithmPlugin<Dd>::getInstance(1);
    const int before = gAllocations.load();
    auto created = AlgorithmPlugin<Dd>::getInstance(3);
    const int afterCreate = gAllocations.load();
    auto again = AlgorithmPlugin<Dd>::getInstance(3);
    const int afterLookup = gAllocations.load();
    __android_log_set_logger(__android_log_stderr_logger);
    EXPECT_EQ(created, again);
    EXPECT_EQ(2, afterCreate - before) << "one table node and one instance with its counts";
    EXPECT_EQ(0, afterLookup - afterCreate);
}

}  // namespace
}  // namespace zevcam::test
