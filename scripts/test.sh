#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs the whole test suite in each preset
# given (default: debug). Presets: debug clang asan tsan aarch64 release, and the device ones
# (device-x86_64 device-aarch64 device14-x86_64 device14-aarch64). Prints a line per stage with
# its time (the build's step count and the tests' running count as they go) and, at the end,
# "751 tests passed in 54 s"; when a step fails, all that step printed (the compiler's errors, the
# failing tests' output). JOBS (default: the number of processors) is how many compiles and tests
# run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh
start=$SECONDS

presets=("$@")
[[ ${#presets[@]} -gt 0 ]] || presets=(debug)

need_cross=--host-only
for p in "${presets[@]}"; do [[ "$p" == *aarch64 ]] && need_cross=; done
began=$SECONDS
bash scripts/install-deps.sh $need_cross
# The device presets' libyuv, built with their own compiler and libc++ (silent once there).
for p in "${presets[@]}"; do
    if [[ "$p" =~ ^device(14)?-(x86_64|aarch64)$ ]]; then
        bash scripts/libyuv-pic.sh "device${BASH_REMATCH[1]:-19}-${BASH_REMATCH[2]}"
    fi
done
echo "deps: packages and libyuv ready, $((SECONDS - began)) s"

jobs=${JOBS:-$(nproc)}
passed=0
for preset in "${presets[@]}"; do
    step "$preset: configure" cmake --preset "$preset"
    step "$preset: build" cmake --build --preset "$preset" -j "$jobs"
    step "$preset" ctest --preset "$preset" -j "$jobs"
    passed=$((passed + STEP_TESTS_PASSED))
done
if [[ ${#presets[@]} -gt 1 ]]; then
    echo "$passed tests passed in $((SECONDS - start)) s (${presets[*]})"
else
    echo "$passed tests passed in $((SECONDS - start)) s"
fi
