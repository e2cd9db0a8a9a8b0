#!/usr/bin/env bash
# The main job: installs what is missing, builds and installs the release preset into
# build/install, then runs the command-line tool on a demo: the built-in logo stamped into
# frames of three sizes (pictures in build/demo/*.pgm) and tuning values resolved per ISO value
# from tools/examples/tuning.ini. Prints a line per stage with its time (the build's step count
# as it goes), the demo's output and, last, where the tool and the library were installed.
# Usage: scripts/run.sh [-v]   (-v: list every installed file too)
# JOBS (default: the number of processors) is how many compiles run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh
start=$SECONDS

verbose=0
case ${1:-} in
    "") ;;
    -v) verbose=1 ;;
    *) echo "usage: scripts/run.sh [-v]" >&2; exit 2 ;;
esac

began=$SECONDS
bash scripts/install-deps.sh --host-only
echo "deps: packages and libyuv ready, $((SECONDS - began)) s"
# The tests run in the other builds; here only what is installed and the benchmarks are built.
step "release: configure" cmake --preset release -DZEVCAM_BUILD_TESTS=OFF
step "release: build" cmake --build --preset release -j "${JOBS:-$(nproc)}"
rm -rf build/install
step "release: install" cmake --install build/release --prefix build/install

tool=build/install/bin/zevcam
lib=build/install/lib/libzevcam.so
if ((verbose)); then
    echo "Installed into build/install:"
    (cd build/install && find . \( -type f -o -type l \) | sort | sed 's|^\./|  |')
fi
echo "libzevcam.so: $(readelf -d "$lib" | sed -n 's/.*SONAME.*\[\(.*\)\]/SONAME \1/p'), $(nm -D --defined-only "$lib" | wc -l) exported symbols"

mkdir -p build/demo
echo
echo "Stamping the built-in logo:"
for size in 4000x3000 1920x1080 640x480; do
    "$tool" stamp --size "$size" "build/demo/stamped_$size.pgm" | sed 's/^/  /'
done
"$tool" logo write build/demo/logo_88x320.pgm
echo "  pictures: build/demo/*.pgm"

echo
echo "Tuning from tools/examples/tuning.ini (nr.strength per ISO value):"
for iso in 50 100 400 800 3200; do
    value=$("$tool" tuning get tools/examples/tuning.ini --steps-from nr.steps --iso "$iso" --down \
        --section nr --int strength | tail -n 1)
    echo "  ISO $iso: $value"
done

files=$(find build/install \( -type f -o -type l \) | wc -l)
echo
echo "Done in $((SECONDS - start)) s, installed into build/install ($files files; -v lists them):"
echo "  the tool $tool, the library $lib with its headers, CMake package and pkg-config file"
