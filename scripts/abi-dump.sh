#!/usr/bin/env bash
# Builds libzevcam.so for ARCH (x86_64 or aarch64) the way its committed ABI description was made
# and writes that build's description to OUT. Used by abi-refresh.sh and abi-check.sh.
#
# The build: GCC 12 from Debian (g++ for x86_64, aarch64-linux-gnu-g++ for aarch64), CMake build
# type RelWithDebInfo (-O2 -g -DNDEBUG, DWARF 5), source paths mapped to "." so that the
# description does not depend on where the tree is checked out. Tree: build/abi-ARCH.
# The description (abidw) covers what the library's public headers declare and nothing of
# libyuv: abi/libzevcam.abignore drops libyuv's exports, which are libyuv's own ABI.
# Usage: scripts/abi-dump.sh ARCH OUT
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh

arch=${1:?usage: abi-dump.sh ARCH OUT}
out=${2:?usage: abi-dump.sh ARCH OUT}
case $arch in
    x86_64) compilers=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++) cxx=g++ ;;
    aarch64)
        compilers=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake)
        cxx=aarch64-linux-gnu-g++
        ;;
    *) echo "abi-dump: unknown architecture '$arch' (x86_64 or aarch64)" >&2; exit 2 ;;
esac

dir=build/abi-$arch
map="-ffile-prefix-map=$PWD=."
step "abi $arch: configure" cmake -S . -B "$dir" -G Ninja "${compilers[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS=$map" "-DCMAKE_CXX_FLAGS=$map" \
    -DZEVCAM_BUILD_TESTS=OFF -DZEVCAM_BUILD_TOOLS=OFF -DZEVCAM_BUILD_BENCH=OFF
step "abi $arch: build" cmake --build "$dir" --target zevcam -j "${JOBS:-$(nproc)}"

mkdir -p "$(dirname "$out")"
abidw --no-show-locs --no-comp-dir-path --exported-interfaces-only \
    --suppressions abi/libzevcam.abignore \
    --headers-dir include --headers-dir tuning/include --drop-private-types \
    "$dir/libzevcam.so" >"$out.tmp"
mv "$out.tmp" "$out"
# The compiler that made it: a description from another compiler may differ in what it infers.
"$cxx" --version | head -n 1 >"${out%.abi}.compiler"
