#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the library (and its host stand-ins) and the
# tool, from a Clang compile database in build/tidy. A source is checked again only when its
# compile command, a file it includes, a .clang-tidy or clang-tidy itself has changed since it was
# found clean (scripts/tidy.py keeps that in the machine's cache folder, scripts/cache.sh, for
# every checkout). Prints one line when all is clean; otherwise the findings, and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh
source scripts/cache.sh

bash scripts/install-deps.sh --host-only
step "tidy: configure" cmake -S . -B build/tidy -G Ninja -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DZEVCAM_BUILD_TESTS=OFF \
    -DZEVCAM_BUILD_TOOLS=ON -DZEVCAM_BUILD_BENCH=OFF -DZEVCAM_BUILD_FUZZERS=OFF \
    -DCMAKE_UNITY_BUILD=OFF
# Every warning is reported as an error, so that the exit status says whether there was a finding.
python3 scripts/tidy.py "$PWD" build/tidy "$zevcam_cache/tidy" "${JOBS:-$(nproc)}"
