#!/usr/bin/env bash
# The main job: installs what is missing, builds the release preset, installs it into
# build/install and prints what was built.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --host-only
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
rm -rf build/install
cmake --install build/release --prefix build/install >/dev/null

echo
echo "Built and installed into build/install:"
(cd build/install && find . -type f -o -type l | sort | sed 's|^\./|  |')
lib=build/install/lib/libzevcam.so
echo
echo "libzevcam.so: $(readelf -d "$lib" | sed -n 's/.*SONAME.*\[\(.*\)\]/SONAME \1/p'), $(nm -D --defined-only "$lib" | wc -l) exported symbols"
