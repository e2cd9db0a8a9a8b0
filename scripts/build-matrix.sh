#!/usr/bin/env bash
# Builds and tests plain configurations (no preset): each argument is COMPILER:BUILD_TYPE, with
# COMPILER gcc or clang and BUILD_TYPE one of Debug Release RelWithDebInfo MinSizeRel, or empty
# for none ("gcc:"). Default: every compiler with every build type. Warnings are errors here, as
# in the presets, and compiles go through ccache (ZEVCAM_CCACHE). Build trees:
# build/matrix-<compiler>-<type>, as deep as the presets' trees, so that what they compile alike
# (the test fixtures) is the same compile to ccache. Prints a line per step with its time; all
# that step printed when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh

configs=("$@")
if [[ ${#configs[@]} -eq 0 ]]; then
    for compiler in gcc clang; do
        for type in Debug Release RelWithDebInfo MinSizeRel ""; do configs+=("$compiler:$type"); done
    done
fi

bash scripts/install-deps.sh --host-only
jobs=${JOBS:-$(nproc)}
for config in "${configs[@]}"; do
    compiler=${config%%:*}
    type=${config#*:}
    case $compiler in
        gcc) cc=gcc cxx=g++ ;;
        clang) cc=clang cxx=clang++ ;;
        *) echo "build-matrix: unknown compiler '$compiler' in '$config'" >&2; exit 2 ;;
    esac
    dir=build/matrix-$compiler-${type:-none}
    step "$config: configure" cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=$cc \
        -DCMAKE_CXX_COMPILER=$cxx "-DCMAKE_BUILD_TYPE=$type" -DZEVCAM_WARNINGS_AS_ERRORS=ON \
        -DZEVCAM_CCACHE=ON
    step "$config: build" cmake --build "$dir" -j "$jobs"
    step "$compiler ${type:-(no build type)}" ctest --test-dir "$dir" -j "$jobs" --output-on-failure \
        --no-tests=error
done
