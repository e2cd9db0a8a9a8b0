#!/usr/bin/env bash
# Installs every Debian package that building, testing, benchmarking, fuzzing and cross-building
# for arm64 need, then libyuv built as shared-library code for the host (and arm64) through
# scripts/libyuv-pic.sh. Idempotent: prints nothing and touches nothing when all of it is present.
# Otherwise it says what it does to the system as it goes: dpkg's arm64 architecture when it adds
# it, apt's progress (a line per package set up), and the deb-src entry that libyuv-pic.sh adds
# to apt's sources on the first run.
# Usage: scripts/install-deps.sh [--host-only]
set -euo pipefail

# llvm brings llvm-symbolizer, which the sanitizers need to name the functions in a report (and
# for suppressions by function name to match). The device presets build with clang 19 (and 14,
# Debian's clang), libc++ and lld; their other libc++ builds (arm64, 14), which cannot be installed
# beside the host's libc++ 19, come from scripts/device-libcxx.sh, and GoogleTest from the sources
# of the googletest package.
# ccache is the compiler cache every preset and script compiles through (cmake/CompilerCache.cmake).
# groff and zsh check the tool's man pages and zsh completion (the test docs.manual).
# FreeType and HarfBuzz build libzevcam_text.so, fontconfig finds the tool's fonts; the font
# packages are the ones the text tests render with.
host_pkgs=(
    build-essential cmake ninja-build pkg-config git python3
    clang clang-format clang-tidy libclang-rt-14-dev llvm
    android-liblog-dev libyuv-dev libinih-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libcli11-dev nlohmann-json3-dev libpng-dev libjpeg62-turbo-dev libexif-dev libelf-dev
    abigail-tools blueprint-tools locales lld ccache groff zsh
    clang-19 lld-19 llvm-19 libc++-19-dev libc++abi-19-dev libclang-rt-19-dev googletest
    libfreetype-dev libharfbuzz-dev libfontconfig-dev
    fonts-dejavu-core fonts-noto-core fonts-droid-fallback
)
cross_pkgs=(
    g++-aarch64-linux-gnu qemu-user-static
    android-liblog-dev:arm64 libyuv-dev:arm64 libinih-dev:arm64
    libgtest-dev:arm64 libgmock-dev:arm64 libstdc++6:arm64
    libpng-dev:arm64 libjpeg62-turbo-dev:arm64 libexif-dev:arm64 libelf-dev:arm64
    libfreetype-dev:arm64 libharfbuzz-dev:arm64 libfontconfig-dev:arm64
)

want=("${host_pkgs[@]}")
if [[ "${1:-}" != "--host-only" ]]; then
    want+=("${cross_pkgs[@]}")
fi

native=$(dpkg --print-architecture)
installed() {
    # Fully installed in the architecture asked for (the native one when the name carries none;
    # architecture-independent packages count for any).
    local name=${1%%:*} arch=${1#*:}
    [[ "$arch" == "$1" ]] && arch=$native
    dpkg-query -W -f='${db:Status-Abbrev}${Architecture}\n' "$name" 2>/dev/null |
        grep -qE "^ii ($arch|all)\$"
}
missing=()
for p in "${want[@]}"; do
    installed "$p" || missing+=("$p")
done
# libyuv as shared-library code, which libzevcam.so needs to export libyuv's data (after the
# packages: it builds with them).
libyuv_pic() {
    local arches=("$(uname -m)")
    [[ "${1:-}" == "--host-only" || "$(uname -m)" != x86_64 ]] || arches+=(aarch64)
    bash "$(dirname "$0")/libyuv-pic.sh" "${arches[@]}"
}
[[ ${#missing[@]} -eq 0 ]] && { libyuv_pic "$@"; exit 0; }

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)

if [[ "${1:-}" != "--host-only" ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    echo "deps: adding arm64 to dpkg's architectures (dpkg --add-architecture arm64), for the" \
        "aarch64 builds' libraries"
    "${sudo[@]}" dpkg --add-architecture arm64
fi
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp "${TMPDIR:-/tmp}/zevcam-deps.XXXXXX")
trap 'rm -f "$log"' EXIT
began=$SECONDS
if ! "${sudo[@]}" apt-get update -q >"$log" 2>&1; then
    echo "deps: apt-get update failed:" >&2
    cat "$log" >&2
    exit 1
fi
echo "deps: apt-get update: $((SECONDS - began)) s"

# apt's own progress, a line per package: what it fetches (every 10 s) and each one it has set
# up; all it printed when it fails.
total=$("${sudo[@]}" apt-get install -s --no-install-recommends "${missing[@]}" 2>/dev/null |
        grep -c '^Inst ' || true)
echo "deps: installing ${missing[*]}: $total packages with what they need"
apt_progress() {
    local line fetched=0 done=0 last=$SECONDS name
    while IFS= read -r line; do
        if [[ $line == Get:* ]]; then
            fetched=$((fetched + 1))
            if ((SECONDS - last >= 10)); then
                echo "deps: fetched $fetched of $total packages, $((SECONDS - began)) s"
                last=$SECONDS
            fi
        elif [[ $line =~ ^Setting\ up\ ([^ ]+) ]]; then
            done=$((done + 1))
            name=${BASH_REMATCH[1]}
            echo "deps: $done/$total ${name%%:*}"
        fi
    done
}
began=$SECONDS
set +o pipefail
"${sudo[@]}" apt-get install -y -q --no-install-recommends -o Dpkg::Use-Pty=0 "${missing[@]}" \
    2>&1 | tee "$log" | apt_progress
status=${PIPESTATUS[0]}
set -o pipefail
if [[ $status -ne 0 ]]; then
    echo "deps: apt-get install failed (exit $status):" >&2
    cat "$log" >&2
    exit "$status"
fi
echo "deps: $total packages installed in $((SECONDS - began)) s"
libyuv_pic "$@"
