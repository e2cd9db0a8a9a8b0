#!/usr/bin/env bash
# Builds the example plug-in project (examples/plugin) out of tree against an installed
# libzevcam, the way a plug-in vendor would: with CMake (find_package + zevcam_add_plugin) and
# with pkg-config (its Makefile), each with GCC and with Clang. Then loads every build the way a
# camera process does (a host that does not link libzevcam, a HAL that does) and with the
# installed tool, and checks what they print. Usage: check-examples.sh [PRESET] (default: debug;
# a host preset whose build is installed into build/examples/prefix). A line per step; all that
# step printed when it fails.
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

# json_check LABEL PYTHON-EXPRESSION COMMAND...: runs COMMAND (which prints JSON), fails unless it
# exits 0 and the expression, over the parsed output `j` and the plug-in path `lib`, holds.
json_check() {
    local label=$1 condition=$2
    shift 2
    local got status=0
    got=$("$@" 2>"$work/stderr") || status=$?
    if [[ $status -ne 0 ]] || ! python3 -c "import json, sys
j = json.loads(sys.argv[1]); lib = sys.argv[2]
sys.exit(0 if ($condition) else 1)" "$got" "$plugin"; then
        echo "$label: exit $status, printed:" >&2
        printf '%s\n' "$got" >&2
        echo "expected: $condition" >&2
        echo "stderr:" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
}

check_build() {
    local label=$1 dir=$2 compiler=$3
    plugin=$dir/libexample_plugin.so
    # Read without loading: no copy of the framework's data, no GNU unique symbol, the link to
    # libzevcam.so in place.
    expect "$label: tool, plugins check" "$plugin: no findings" "$tool" plugins check "$plugin"
    # No GNU unique symbol of the plug-in's own either (GCC: -fno-gnu-unique reached the build).
    local unique
    unique=$(nm -D --defined-only "$plugin" | awk '$2 == "u"')
    if [[ -n "$unique" ]]; then
        echo "$label: GNU unique symbols in $plugin:" >&2
        echo "$unique" >&2
        exit 1
    fi
    expect "$label: HAL host" "$expected_hal" \
        "$dir/example_host" "$dir/libexample_hal.so" "$plugin" 50 100 400 800 1600 3200
    # Loaded by the tool, an executable that links libzevcam.so.
    local family id
    for family in Hdr:0x4 Mfnr:0x8; do
        id=${family#*:}
        family=${family%:*}
        json_check "$label: tool, plugins find $family" \
            "j['found'] and j['provider_created'] and j['entry']['library'] == lib" \
            "$tool" plugins find --json "$family" "$id" --load "$plugin"
    done
    json_check "$label: tool, plugins list" \
        "{f['family']: [(e['id'], e['library']) for e in f['entries']] for f in j['families']
          if f['entries']} == {'Hdr': [('0x4', lib)], 'Mfnr': [('0x8', lib)]}" \
        "$tool" plugins list --json --load "$plugin"
    echo "examples: $label ($compiler): checked clean, the HAL host and the tool find both providers"
}

# Through ccache when it is there, with the checkout as its base directory (as the presets do).
launcher=()
if command -v ccache >/dev/null; then
    launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_BASEDIR=$PWD;ccache")
fi
for compiler in g++ clang++; do
    dir=$work/cmake-$compiler
    step "cmake, $compiler: configure" cmake -S "$example" -B "$dir" -G Ninja \
        -DCMAKE_CXX_COMPILER=$compiler -DCMAKE_PREFIX_PATH="$prefix" "${launcher[@]}"
    step "cmake, $compiler: build" cmake --build "$dir"
    check_build "find_package + zevcam_add_plugin" "$dir" "$compiler"

    dir=$work/pkg-config-$compiler
    mkdir -p "$dir"
    step "pkg-config, $compiler: build" env PKG_CONFIG_PATH="$prefix/lib/pkgconfig" \
        make -C "$dir" -f "$example/Makefile" CXX=$compiler
    check_build "pkg-config" "$dir" "$compiler"
done
