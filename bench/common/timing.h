// The timing the benchmarks share: a subject and its floor each timed in a loop of its own, in
// turns within one run, so that drift on a shared machine hits both sides alike and neither
// evicts the other's data between two calls. A cold round flushes the frame's lines the job
// touches from every cache level before each call (clflush, dc civac), as a frame the image
// processor has just written is in none; whatever else the job keeps stays where its last call
// left it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <benchmark/benchmark.h>

namespace zevcam::bench {

// Flushes the cache lines of `bytes` bytes from `p` out of every cache level.
inline void flushLines(const uint8_t* p, size_t bytes) {
    constexpr size_t kLine = 64;
#if defined(__x86_64__)
    for (size_t at = 0; at < bytes; at += kLine) _mm_clflush(p + at);
    if (bytes != 0) _mm_clflush(p + bytes - 1);
#elif defined(__aarch64__)
    for (size_t at = 0; at < bytes; at += kLine)
        asm volatile("dc civac, %0" ::"r"(p + at) : "memory");
    if (bytes != 0) asm volatile("dc civac, %0" ::"r"(p + bytes - 1) : "memory");
#else
    (void)p;
    (void)bytes;
#endif
}

// Waits for the flushes before it.
inline void flushFence() {
#if defined(__x86_64__)
    _mm_mfence();
#elif defined(__aarch64__)
    asm volatile("dsb ish" ::: "memory");
#endif
}

// Rows of a plane: `rows` rows of `bytes` bytes from `first`, `pitch` apart.
struct PlaneRows {
    const uint8_t* first;
    size_t pitch;
    size_t bytes;
    size_t rows;
};

inline void flushRows(const std::vector<PlaneRows>& planes) {
    for (const PlaneRows& p : planes) {
        for (size_t r = 0; r < p.rows; ++r) flushLines(p.first + r * p.pitch, p.bytes);
    }
    flushFence();
}

// Calls of each side per round.
inline constexpr int kCallsPerRound = 16;

// The mean time of one call of `job` over kCallsPerRound calls in a loop; with `cold`, the rows
// of `lines` are flushed before each call, outside the time.
template <typename Job>
double roundTime(Job& job, bool cold, const std::vector<PlaneRows>& lines) {
    using Clock = std::chrono::steady_clock;
    if (!cold) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kCallsPerRound; ++i) {
            job();
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double>(Clock::now() - t0).count() / kCallsPerRound;
    }
    Clock::duration total{};
    for (int i = 0; i < kCallsPerRound; ++i) {
        flushRows(lines);
        const auto t0 = Clock::now();
        job();
        benchmark::ClobberMemory();
        total += Clock::now() - t0;
    }
    return std::chrono::duration<double>(total).count() / kCallsPerRound;
}

// Times `subject` and `floor` in loops of their own, in turns; reports the lowest round of each
// (microseconds per call) and subject / floor as "ratio".
template <typename Subject, typename Floor>
void separateLoops(benchmark::State& state, Subject subject, Floor floor, bool cold = false,
                   const std::vector<PlaneRows>& subjectLines = {},
                   const std::vector<PlaneRows>& floorLines = {}) {
    double a = 1e30;
    double b = 1e30;
    for (auto _ : state) {
        a = std::min(a, roundTime(subject, cold, subjectLines));
        b = std::min(b, roundTime(floor, cold, floorLines));
    }
    state.counters["subject_us"] = a * 1e6;
    state.counters["floor_us"] = b * 1e6;
    state.counters["ratio"] = a / b;
}

}  // namespace zevcam::bench
