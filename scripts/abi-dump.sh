#!/usr/bin/env bash
# Builds libzevcam.so for ARCH (x86_64, aarch64 or device-aarch64) the way its committed ABI
# description was made and writes that build's description to OUT. Used by abi-refresh.sh and
# abi-check.sh.
#
# The builds: x86_64 and aarch64 with GCC 12 from Debian (g++, aarch64-linux-gnu-g++) and
# libstdc++, CMake build type RelWithDebInfo (-O2 -g -DNDEBUG, DWARF 5); device-aarch64 as the
# device preset builds it (clang 19, libc++, lld, the platform's -O2 -g and flags), the build
# plug-ins on a device link against. Source paths mapped to "." (ZEVCAM_CCACHE) so that the
# description does not depend on where the tree is checked out. aarch64 and device-aarch64 are the
# presets' builds (build/aarch64, build/device-aarch64), which the test runs build as well; x86_64
# has a tree of its own, build/abi-x86_64.
# The description (abidw) covers what the library's public headers declare and nothing of
# libyuv: abi/libzevcam.abignore drops libyuv's exports, which are libyuv's own ABI.
# LIBRARY is zevcam (libzevcam.so, the default) or zevcam_text (libzevcam_text.so, the text marks
# beside it, described the same way).
# Usage: scripts/abi-dump.sh ARCH OUT [LIBRARY]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh

arch=${1:?usage: abi-dump.sh ARCH OUT}
out=${2:?usage: abi-dump.sh ARCH OUT [LIBRARY]}
library=${3:-zevcam}
case $library in
    zevcam) file=libzevcam.so ;;
    zevcam_text) file=text/libzevcam_text.so ;;
    *)
        echo "abi-dump: unknown library '$library' (zevcam or zevcam_text)" >&2
        exit 2
        ;;
esac
case $arch in
    x86_64)
        dir=build/abi-x86_64 cxx=g++
        configure=(cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
                   -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEVCAM_CCACHE=ON -DZEVCAM_BUILD_TESTS=OFF
                   -DZEVCAM_BUILD_TOOLS=OFF -DZEVCAM_BUILD_BENCH=OFF)
        ;;
    aarch64) dir=build/aarch64 cxx=aarch64-linux-gnu-g++ configure=(cmake --preset aarch64) ;;
    device-aarch64)
        dir=build/device-aarch64 cxx=/usr/lib/llvm-19/bin/clang++
        configure=(cmake --preset device-aarch64)
        bash scripts/libyuv-pic.sh device19-aarch64
        ;;
    *)
        echo "abi-dump: unknown architecture '$arch' (x86_64, aarch64 or device-aarch64)" >&2
        exit 2
        ;;
esac

step "abi $arch: configure" "${configure[@]}"
step "abi $arch: build" cmake --build "$dir" --target "$library" -j "${JOBS:-$(nproc)}"

mkdir -p "$(dirname "$out")"
abidw --no-show-locs --no-comp-dir-path --exported-interfaces-only \
    --suppressions abi/libzevcam.abignore \
    --headers-dir include --drop-private-types \
    "$dir/$file" >"$out.tmp"
mv "$out.tmp" "$out"
# The compiler that made it: a description from another compiler may differ in what it infers.
"$cxx" --version | head -n 1 >"${out%.abi}.compiler"
