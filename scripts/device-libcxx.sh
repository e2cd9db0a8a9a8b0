#!/usr/bin/env bash
# Unpacks Debian's libc++ (with libc++abi and libunwind) of LLVM VERSION for ARCH, once per
# machine, into the cache folder (scripts/cache.sh):
#   ~/.cache/zevcam/device-libcxx/<VERSION>-<ARCH>/<Debian version>/usr/lib/llvm-<VERSION>/{include/c++/v1,lib}
# and links it into the checkout as build/device-libcxx/<VERSION>-<ARCH>, where the device toolchain
# files (cmake/toolchains/device-*.cmake) and the test presets' LD_LIBRARY_PATH find it. The
# toolchain compiles against the link's target, a path that is the same for every checkout, so
# that a new clone's compiles are the same to ccache as an older one's.
# Debian's libc++ packages of one LLVM version conflict with those of another and with their own
# other architecture (the same files under /usr/lib/llvm-N), so only the host's libc++ 19 is
# installed (scripts/install-deps.sh); the others are fetched with `apt-get download` and unpacked
# here, not installed.
# Usage: scripts/device-libcxx.sh VERSION ARCH...   (ARCH: x86_64 or aarch64)
# Silent when the folders are there, or when the host's own libc++ of that version is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
source scripts/cache.sh

version=${1:?usage: device-libcxx.sh VERSION ARCH...}
shift
[[ $# -gt 0 ]] || { echo "usage: device-libcxx.sh VERSION ARCH..." >&2; exit 2; }

root=$zevcam_cache/device-libcxx
for arch in "$@"; do
    case $arch in
        x86_64) deb_arch=amd64 ;;
        aarch64) deb_arch=arm64 ;;
        *) echo "device-libcxx: unknown architecture '$arch' (x86_64 or aarch64)" >&2; exit 2 ;;
    esac
    # The host's own, when installed (scripts/install-deps.sh installs libc++ 19).
    [[ "$arch" == "$(uname -m)" && -f /usr/lib/llvm-$version/include/c++/v1/vector ]] && continue
    link=$repo/build/device-libcxx/$version-$arch
    # The version apt would fetch now: a new one (after an upgrade) is unpacked beside the old.
    deb_version=$(apt-cache show --no-all-versions "libc++-$version-dev:$deb_arch" 2>/dev/null |
                  sed -n 's/^Version: //p' | head -n 1)
    if [[ -z "$deb_version" ]]; then
        # No index yet (a new machine): what was unpacked before still serves.
        if [[ -f "$link/.complete" ]]; then continue; fi
        apt-get update -qq >/dev/null 2>&1 || true
        deb_version=$(apt-cache show --no-all-versions "libc++-$version-dev:$deb_arch" |
                      sed -n 's/^Version: //p' | head -n 1)
    fi
    out=$root/$version-$arch/${deb_version//[~:]/_}
    if [[ ! -f "$out/.complete" ]]; then
        mkdir -p "$root"
        exec 9>"$root/.lock"
        flock 9
    fi
    if [[ ! -f "$out/.complete" ]]; then  # (or unpacked meanwhile by another run)
        packages=()
        for name in libc++-$version-dev libc++1-$version libc++abi-$version-dev \
                    libc++abi1-$version libunwind-$version libunwind-$version-dev; do
            packages+=("$name:$deb_arch=$deb_version")
        done
        echo "device-libcxx: fetching libc++ $deb_version for $arch into $out" >&2
        mkdir -p "$root/$version-$arch"
        fetched=$(mktemp -d "$root/fetch.XXXXXX")
        if ! (cd "$fetched" && apt-get download -qq "${packages[@]}" >/dev/null 2>&1); then
            # The index may be older than the archive: refresh it once.
            apt-get update -qq >/dev/null 2>&1 || true
            (cd "$fetched" && apt-get download -qq "${packages[@]}" >/dev/null)
        fi
        rm -rf "$out.tmp"
        mkdir -p "$out.tmp"
        for deb in "$fetched"/*.deb; do
            dpkg-deb -x "$deb" "$out.tmp"
        done
        rm -rf "$fetched"
        # The development links point at /usr/lib/<multiarch>/ (the runtime packages' own copies):
        # point them at the unpacked ones instead.
        lib=$out.tmp/usr/lib/llvm-$version/lib
        for so in "$lib"/*.so*; do
            [[ -L "$so" ]] || continue
            target=$(readlink "$so")
            [[ "$target" == /* ]] && ln -sf "$(basename "$target")" "$so"
        done
        touch "$out.tmp/.complete"
        rm -rf "$out"
        mv "$out.tmp" "$out"
    fi
    exec 9>&-
    cache_link "$out" "$link"
done
