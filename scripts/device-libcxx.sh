#!/usr/bin/env bash
# Unpacks Debian's libc++ (with libc++abi and libunwind) of LLVM VERSION for ARCH into
#   build/device-libcxx/<VERSION>-<ARCH>/usr/lib/llvm-<VERSION>/{include/c++/v1,lib}
# for the device toolchain files (cmake/toolchains/device-*.cmake) to compile and link against.
# Debian's libc++ packages of one LLVM version conflict with those of another and with their own
# other architecture (the same files under /usr/lib/llvm-N), so only the host's libc++ 19 is
# installed (scripts/install-deps.sh); the others are fetched with `apt-get download` into
# build/device-libcxx/debs/ and unpacked here, not installed.
# Usage: scripts/device-libcxx.sh VERSION ARCH...   (ARCH: x86_64 or aarch64)
# Silent when the folders are there, or when the host's own libc++ of that version is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

version=${1:?usage: device-libcxx.sh VERSION ARCH...}
shift
[[ $# -gt 0 ]] || { echo "usage: device-libcxx.sh VERSION ARCH..." >&2; exit 2; }

root=$repo/build/device-libcxx
debs=$root/debs
for arch in "$@"; do
    case $arch in
        x86_64) deb_arch=amd64 ;;
        aarch64) deb_arch=arm64 ;;
        *) echo "device-libcxx: unknown architecture '$arch' (x86_64 or aarch64)" >&2; exit 2 ;;
    esac
    # The host's own, when installed (scripts/install-deps.sh installs libc++ 19).
    [[ "$arch" == "$(uname -m)" && -f /usr/lib/llvm-$version/include/c++/v1/vector ]] && continue
    out=$root/$version-$arch
    [[ -f "$out/.complete" ]] && continue
    mkdir -p "$debs"
    exec 9>"$root/.lock"
    flock 9
    [[ -f "$out/.complete" ]] && continue  # unpacked meanwhile by another run
    packages=()
    for name in libc++-$version-dev libc++1-$version libc++abi-$version-dev libc++abi1-$version \
                libunwind-$version libunwind-$version-dev; do
        packages+=("$name:$deb_arch")
    done
    echo "device-libcxx: fetching ${packages[*]}" >&2
    fetched=$(mktemp -d "$debs/fetch.XXXXXX")
    if ! (cd "$fetched" && apt-get download -qq "${packages[@]}" >/dev/null 2>&1); then
        # The index may be older than the archive: refresh it once.
        apt-get update -qq >/dev/null 2>&1 || true
        (cd "$fetched" && apt-get download -qq "${packages[@]}" >/dev/null)
    fi
    rm -rf "$out.tmp"
    mkdir -p "$out.tmp"
    for deb in "$fetched"/*.deb; do
        dpkg-deb -x "$deb" "$out.tmp"
        mv "$deb" "$debs/"
    done
    rmdir "$fetched"
    # The development links point at /usr/lib/<multiarch>/ (the runtime packages' own copies):
    # point them at the unpacked ones instead.
    lib=$out.tmp/usr/lib/llvm-$version/lib
    for link in "$lib"/*.so*; do
        [[ -L "$link" ]] || continue
        target=$(readlink "$link")
        [[ "$target" == /* ]] && ln -sf "$(basename "$target")" "$link"
    done
    rm -rf "$out"
    mv "$out.tmp" "$out"
    touch "$out/.complete"
done
