#include "support/counting_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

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

int allocationCount() {
    return gAllocations.load(std::memory_order_relaxed);
}

}  // namespace zevcam::test
