// The allocations of a test binary, counted by a replaced global operator new. Link
// counting_new.cpp into the one test that counts (never into the support library, and never under
// the sanitizers, whose runtimes replace operator new themselves).
#pragma once

namespace zevcam::test {

// The global operator new's calls so far in this process.
int allocationCount();

}  // namespace zevcam::test
