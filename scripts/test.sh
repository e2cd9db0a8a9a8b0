#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs the whole test suite in each preset
# given (default: debug). Presets: debug clang asan tsan aarch64 release.
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
[[ ${#presets[@]} -gt 0 ]] || presets=(debug)

need_cross=--host-only
for p in "${presets[@]}"; do [[ "$p" == aarch64 ]] && need_cross=; done
bash scripts/install-deps.sh $need_cross

jobs=$(nproc)
for preset in "${presets[@]}"; do
    echo "== $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset: test"
    ctest --preset "$preset" -j "$jobs"
done
