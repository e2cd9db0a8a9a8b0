#!/usr/bin/env bash
# Builds the example plug-in project (examples/plugin) out of tree against an installed
# libzevcam, the way a plug-in vendor would: with CMake (find_package + zevcam_add_plugin) and
# with pkg-config (its Makefile), each with GCC and with Clang. Then loads every build the way a
# camera process does (a host that does not link libzevcam, a HAL that does) and with the
# installed tool, and checks what they print. Usage: check-examples.sh [PRESET] (default: debug;
# a host preset whose build is installed into build/examples/prefix). Quiet unless a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh

preset=${1:-debug}
bash scripts/install-deps.sh --host-only
step "$preset: configure" cmake --preset "$preset"
step "$preset: build" cmake --build --preset "$preset" -j "${JOBS:-$(nproc)}"

work=$PWD/build/examples
rm -rf "$work"
prefix=$work/prefix
step "$preset: install" cmake --install "build/$preset" --prefix "$prefix"
example=$PWD/examples/plugin
tool=$prefix/bin/zevcam

# What the HAL prints for the example's tuning file: the base strength below the first ISO step,
# then each step's own; Mfnr merges more frames from ISO 800.
expected_hal="ISO 50: Hdr strength 2 Mfnr frames 3
ISO 100: Hdr strength 2 Mfnr frames 3
ISO 400: Hdr strength 5 Mfnr frames 3
ISO 800: Hdr strength 5 Mfnr frames 6
ISO 1600: Hdr strength 9 Mfnr frames 6
ISO 3200: Hdr strength 9 Mfnr frames 6"

# expect LABEL EXPECTED COMMAND...: runs COMMAND, fails unless it exits 0 and prints EXPECTED.
expect() {
    local label=$1 expected=$2
    shift 2
    local got status=0
    got=$("$@" 2>"$work/stderr") || status=$?
    if [[ $status -ne 0 || "$got" != "$expected" ]]; then
        echo "$label: exit $status, printed:" >&2
        printf '%s\n' "$got" >&2
        echo "expected:" >&2
        printf '%s\n' "$expected" >&2
        echo "stderr:" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
}

check_build() {
    local label=$1 dir=$2 compiler=$3
    local plugin=$dir/libexample_plugin.so
    # No data of the framework (registries, tables, locks, guards, vtables) is defined in the
    # plug-in, and no GNU unique symbol at all. (An inline constructor may be, harmlessly.)
    local defined
    defined=$(nm -D --defined-only "$plugin" |
        awk '$2 == "u" || ($2 ~ /^[VvDdBbRrGg]$/ && $3 ~ /^_Z[A-Z]*N6zevcam/)')
    if [[ -n "$defined" ]]; then
        echo "$label: the plug-in defines what it must only reference:" >&2
        echo "$defined" >&2
        exit 1
    fi
    expect "$label: HAL host" "$expected_hal" \
        "$dir/example_host" "$dir/libexample_hal.so" "$plugin" 50 100 400 800 1600 3200
    expect "$label: tool, plugins find Hdr" "Hdr: provider for id 4 (0x4) found" \
        "$tool" plugins find Hdr 4 --load "$plugin"
    expect "$label: tool, plugins find Mfnr" "Mfnr: provider for id 8 (0x8) found" \
        "$tool" plugins find Mfnr 8 --load "$plugin"
    local listed
    listed=$("$tool" plugins list --load "$plugin" | grep -E '^(Hdr|Mfnr) ')
    expect "$label: tool, plugins list" $'Mfnr      1 provider(s) ids 0x8\nHdr       1 provider(s) ids 0x4' \
        printf '%s\n' "$listed"
    echo "examples: $label ($compiler): the HAL host and the tool find both providers"
}

for compiler in g++ clang++; do
    dir=$work/cmake-$compiler
    step "cmake, $compiler: configure" cmake -S "$example" -B "$dir" -G Ninja \
        -DCMAKE_CXX_COMPILER=$compiler -DCMAKE_PREFIX_PATH="$prefix"
    step "cmake, $compiler: build" cmake --build "$dir"
    check_build "find_package + zevcam_add_plugin" "$dir" "$compiler"

    dir=$work/pkg-config-$compiler
    mkdir -p "$dir"
    step "pkg-config, $compiler: build" env PKG_CONFIG_PATH="$prefix/lib/pkgconfig" \
        make -C "$dir" -f "$example/Makefile" CXX=$compiler
    check_build "pkg-config" "$dir" "$compiler"
done
