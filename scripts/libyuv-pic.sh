#!/usr/bin/env bash
# Builds libyuv as shared-library (position-independent) code from Debian's source package of the
# installed libyuv-dev, once per architecture, and keeps it for every build tree of this checkout:
#   build/libyuv-pic/<version>/include/          libyuv's headers
#   build/libyuv-pic/<version>/<arch>/libyuv.a   the archive (<arch>: x86_64 or aarch64)
# Debian's own libyuv.a is position-dependent, so libzevcam.so could export only libyuv's
# functions from it; from this archive it exports libyuv's data and MJPEG decoder class as well
# (cmake/LibyuvExports.cmake). The code is Debian's libyuv.so's: the same source, patches and
# build flags, with -fPIC.
#
# Usage: scripts/libyuv-pic.sh [ARCH...]   (default: the host's architecture)
# ARCH is x86_64 or aarch64 (Debian's GCC), or device<LLVM>-<arch> (device19-aarch64, say): the
# device configuration's clang, libc++ and flags (cmake/toolchains/device-<LLVM>-<arch>.cmake).
# Silent when the archives are there. Fetching the source needs root (or sudo) the first time: it
# adds a deb-src entry for the suites apt already uses, and updates that entry's index only.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

host_arch=$(uname -m)
arches=("$@")
[[ ${#arches[@]} -gt 0 ]] || arches=("$host_arch")

debian_arch() {
    case ${1#device*-} in
        x86_64) echo amd64 ;;
        aarch64) echo arm64 ;;
        *) echo "libyuv-pic: unknown architecture '$1' (x86_64 or aarch64)" >&2; exit 2 ;;
    esac
}

# The source package of the version installed, for every architecture asked for.
version=
for arch in "${arches[@]}"; do
    deb_arch=$(debian_arch "$arch")
    v=$(dpkg-query -W -f='${Version}' "libyuv-dev:$deb_arch" 2>/dev/null || true)
    if [[ -z "$v" ]]; then
        echo "libyuv-pic: libyuv-dev:$deb_arch is not installed (scripts/install-deps.sh)" >&2
        exit 3
    fi
    if [[ -n "$version" && "$v" != "$version" ]]; then
        echo "libyuv-pic: libyuv-dev versions differ between architectures ($version, $v)" >&2
        exit 3
    fi
    version=$v
done
# The same key as cmake/LibyuvExports.cmake: the Debian version with '~' and ':' made '_'.
key=${version//[~:]/_}
out=$repo/build/libyuv-pic/$key

todo=()
for arch in "${arches[@]}"; do
    [[ -f "$out/$arch/libyuv.a" ]] || todo+=("$arch")
done
[[ ${#todo[@]} -eq 0 && -f "$out/include/libyuv.h" ]] && exit 0

mkdir -p "$out"
# One builder at a time per checkout (two scripts/test.sh runs may start together).
exec 9>"$out/.lock"
flock 9

source "$repo/scripts/steps.sh"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)

fetch_source() {
    [[ -f "$out/src/CMakeLists.txt" ]] && return 0
    if ! apt-cache showsrc libyuv 2>/dev/null | grep -qx "Version: $version"; then
        # A deb-src twin of each deb entry apt has (deb822 files and one-line lists alike), and an
        # update of that list alone, which leaves the binary indexes as they are.
        local list=/etc/apt/sources.list.d/zevcam-deb-src.sources
        local one_line=/etc/apt/sources.list.d/zevcam-deb-src.list
        if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
            sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
                "${sudo[@]}" tee "$list" >/dev/null
        else
            list=$one_line
            local lists=() file
            for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
                [[ -f "$file" && "$file" != "$list" ]] && lists+=("$file")
            done
            local entries
            entries=$( (( ${#lists[@]} )) && grep -h '^deb ' "${lists[@]}" || true)
            if [[ -z "$entries" ]]; then
                echo "libyuv-pic: apt has no deb entry to add a deb-src entry for" >&2
                exit 3
            fi
            sed 's/^deb /deb-src /' <<<"$entries" | "${sudo[@]}" tee "$list" >/dev/null
        fi
        local attempt
        for attempt in 1 2 3 4 5 6; do
            if "${sudo[@]}" apt-get update -qq -o Dir::Etc::sourcelist="$list" \
                -o Dir::Etc::sourceparts=- -o APT::Get::List-Cleanup=0 >/dev/null 2>&1; then
                break
            fi
            [[ $attempt -lt 6 ]] || { echo "libyuv-pic: apt-get update failed for $list" >&2; exit 3; }
            sleep 10  # apt's lock, held by another install
        done
    fi
    local fetch
    fetch=$(mktemp -d "$out/fetch.XXXXXX")
    # The signed source index checks the files; dpkg-source applies Debian's patches.
    step "libyuv-pic: apt-get source libyuv=$version" \
        bash -c "cd '$fetch' && apt-get source -qq --only-source -o APT::Sandbox::User=root \
                 'libyuv=$version'"
    local tree
    tree=$(find "$fetch" -mindepth 1 -maxdepth 1 -type d -name 'libyuv-*')
    rm -rf "$out/src"
    mv "$tree" "$out/src"
    rm -rf "$fetch"
}

build_arch() {
    local arch=$1 deb_arch
    deb_arch=$(debian_arch "$arch")
    local cmake_args=() strip=strip
    if [[ "$arch" == device* ]]; then
        local llvm=${arch%%-*}
        llvm=${llvm#device}
        bash "$repo/scripts/device-libcxx.sh" "$llvm" "${arch#device*-}"
        cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/device-$llvm-${arch#device*-}.cmake")
        # Kept whole: stripping drops the link of lld's address-significance tables, which
        # --icf=safe then warns about (and --fatal-warnings refuses).
        strip=
    elif [[ "$arch" != "$host_arch" ]]; then
        if [[ "$arch" != aarch64 ]]; then
            echo "libyuv-pic: no cross toolchain for $arch on $host_arch" >&2
            exit 3
        fi
        cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/aarch64-linux-gnu.cmake")
        strip=aarch64-linux-gnu-strip
    fi
    # Through ccache when it is there, with the checkout as its base directory (as the presets
    # do); the tree's name is fixed, since the folder is part of what ccache compares.
    if command -v ccache >/dev/null; then
        local launcher="env;CCACHE_BASEDIR=$repo;ccache"
        cmake_args+=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher"
                     -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
    fi
    # Debian's flags for the package (debian/rules: hardening=+all optimize=-lto), with the
    # preprocessor flags folded in as debhelper does for CMake.
    local tree=$out/$arch.build
    rm -rf "$tree"
    step "libyuv-pic: configure $arch" \
        env -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS DEB_HOST_ARCH="$deb_arch" \
            DEB_BUILD_MAINT_OPTIONS="hardening=+all optimize=-lto" \
        bash -c 'eval "$(dpkg-buildflags --export=sh)"
                 export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
                 exec cmake "$@"' cmake \
            -S "$out/src" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=None \
            -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DTEST=OFF -Wno-dev -Wno-deprecated \
            "${cmake_args[@]}"
    step "libyuv-pic: build $arch" cmake --build "$tree" --target yuv -j "${JOBS:-$(nproc)}"
    # Stripped of debug sections like Debian's archive.
    [[ -z "$strip" ]] ||
        step "libyuv-pic: strip $arch" "$strip" --strip-debug --enable-deterministic-archives \
            "$tree/libyuv.a"
    mkdir -p "$out/$arch"
    mv "$tree/libyuv.a" "$out/$arch/libyuv.a.tmp"
    mv "$out/$arch/libyuv.a.tmp" "$out/$arch/libyuv.a"
    rm -rf "$tree"
}

fetch_source
if [[ ! -f "$out/include/libyuv.h" ]]; then
    rm -rf "$out/include.tmp"
    cp -r "$out/src/include" "$out/include.tmp"
    mv "$out/include.tmp" "$out/include"
fi
for arch in "${todo[@]}"; do
    [[ -f "$out/$arch/libyuv.a" ]] && continue  # built meanwhile by another run
    echo "libyuv-pic: building libyuv $version for $arch (position-independent)" >&2
    build_arch "$arch"
done
