#!/usr/bin/env bash
# Builds libyuv as shared-library (position-independent) code from Debian's source package of the
# installed libyuv-dev, once per machine and architecture, in the cache folder (scripts/cache.sh):
#   ~/.cache/zevcam/libyuv/<version>/src/                  the source, with Debian's patches
#   ~/.cache/zevcam/libyuv/<version>/include/              libyuv's headers
#   ~/.cache/zevcam/libyuv/<version>/<arch>-<inputs>/libyuv.a
# where <inputs> is a hash of what the build depends on besides the source (this script, the
# toolchain files, the compiler's version), and links them into the checkout, where the build
# finds them (cmake/LibyuvExports.cmake):
#   build/libyuv-pic/<version>/include  and  build/libyuv-pic/<version>/<arch>/libyuv.a
# Debian's own libyuv.a is position-dependent, so libzevcam.so could export only libyuv's
# functions from it; from this archive it exports libyuv's data and MJPEG decoder class as well
# (cmake/LibyuvExports.cmake). The code is Debian's libyuv.so's: the same source, patches and
# build flags, with -fPIC.
#
# Usage: scripts/libyuv-pic.sh [ARCH...]   (default: the host's architecture)
# ARCH is x86_64 or aarch64 (Debian's GCC), or device<LLVM>-<arch> (device19-aarch64, say): the
# device configuration's clang, libc++ and flags (cmake/toolchains/device-<LLVM>-<arch>.cmake).
# Silent when the archives are there. Fetching the source needs root (or sudo) the first time, and
# changes the system's apt configuration: unless apt already has libyuv's source, it adds
#   /etc/apt/sources.list.d/zevcam-deb-src.sources   (a deb-src twin of debian.sources), or
#   /etc/apt/sources.list.d/zevcam-deb-src.list      (deb-src twins of the one-line deb entries)
# and updates that entry's index only (it says so when it does).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
source scripts/cache.sh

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
out=$zevcam_cache/libyuv/$key
checkout=$repo/build/libyuv-pic/$key

# What an architecture's archive depends on besides the source: this script, the toolchain files
# and the compilers (the device ones: the libc++ they compile against, through its path).
toolchain_of() {
    local arch=$1
    if [[ "$arch" == device* ]]; then
        local llvm=${arch%%-*}
        echo "$repo/cmake/toolchains/device-${llvm#device}-${arch#device*-}.cmake"
    elif [[ "$arch" != "$host_arch" ]]; then
        echo "$repo/cmake/toolchains/$arch-linux-gnu.cmake"
    fi
}
inputs_of() {
    local arch=$1 files=("$repo/scripts/libyuv-pic.sh") toolchain compilers=(cc c++)
    toolchain=$(toolchain_of "$arch")
    if [[ "$arch" == device* ]]; then
        local llvm=${arch%%-*}
        llvm=${llvm#device}
        bash "$repo/scripts/device-libcxx.sh" "$llvm" "${arch#device*-}"
        files+=("$toolchain" "$repo/cmake/toolchains/device.cmake" "$repo/cmake/DeviceFlags.cmake")
        compilers=("/usr/lib/llvm-$llvm/bin/clang")
        if [[ "${arch#device*-}" == "$host_arch" ]]; then
            echo "host libc++ $(dpkg-query -W -f='${Version}' "libc++-$llvm-dev" 2>/dev/null || true)"
        else
            readlink -f "$repo/build/device-libcxx/$llvm-${arch#device*-}"
        fi
    elif [[ -n "$toolchain" ]]; then
        files+=("$toolchain")
        compilers=("$arch-linux-gnu-gcc" "$arch-linux-gnu-g++")
    fi
    cat "${files[@]}"
    local compiler
    for compiler in "${compilers[@]}"; do "$compiler" --version | head -n 1; done
}
archive_dir() {
    local hash
    hash=$(inputs_of "$1" | sha256sum)
    echo "$out/$1-${hash:0:12}"
}

declare -A dirs=()
todo=()
for arch in "${arches[@]}"; do
    dirs[$arch]=$(archive_dir "$arch")
    [[ -f "${dirs[$arch]}/libyuv.a" ]] || todo+=("$arch")
done
link_all() {
    cache_link "$out/include" "$checkout/include"
    local arch
    for arch in "${arches[@]}"; do cache_link "${dirs[$arch]}" "$checkout/$arch"; done
}
if [[ ${#todo[@]} -eq 0 && -f "$out/include/libyuv.h" ]]; then
    link_all
    exit 0
fi

mkdir -p "$out"
# One builder at a time per machine (two builds may start together, in one checkout or two).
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
            echo "libyuv: adding $list (deb-src entries for the suites of debian.sources)" \
                "so that apt can fetch libyuv's source package"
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
            echo "libyuv: adding $list (a deb-src twin of each deb entry)" \
                "so that apt can fetch libyuv's source package"
            sed 's/^deb /deb-src /' <<<"$entries" | "${sudo[@]}" tee "$list" >/dev/null
        fi
        local attempt began=$SECONDS
        for attempt in 1 2 3 4 5 6; do
            if "${sudo[@]}" apt-get update -qq -o Dir::Etc::sourcelist="$list" \
                -o Dir::Etc::sourceparts=- -o APT::Get::List-Cleanup=0 >/dev/null 2>&1; then
                break
            fi
            [[ $attempt -lt 6 ]] || { echo "libyuv-pic: apt-get update failed for $list" >&2; exit 3; }
            sleep 10  # apt's lock, held by another install
        done
        echo "libyuv: apt-get update of $list: $((SECONDS - began)) s"
    fi
    local fetch
    fetch=$(mktemp -d "$out/fetch.XXXXXX")
    # The signed source index checks the files; dpkg-source applies Debian's patches.
    step "libyuv: apt-get source libyuv=$version" \
        bash -c "cd '$fetch' && apt-get source -qq --only-source -o APT::Sandbox::User=root \
                 'libyuv=$version'"
    local tree
    tree=$(find "$fetch" -mindepth 1 -maxdepth 1 -type d -name 'libyuv-*')
    rm -rf "$out/src"
    mv "$tree" "$out/src"
    rm -rf "$fetch"
}

build_arch() {
    local arch=$1 dest=$2 deb_arch toolchain
    deb_arch=$(debian_arch "$arch")
    toolchain=$(toolchain_of "$arch")
    local cmake_args=() strip=strip
    [[ -z "$toolchain" ]] || cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
    if [[ "$arch" == device* ]]; then
        # Kept whole: stripping drops the link of lld's address-significance tables, which
        # --icf=safe then warns about (and --fatal-warnings refuses).
        strip=
    elif [[ "$arch" != "$host_arch" ]]; then
        if [[ "$arch" != aarch64 ]]; then
            echo "libyuv-pic: no cross toolchain for $arch on $host_arch" >&2
            exit 3
        fi
        strip=aarch64-linux-gnu-strip
    fi
    # Through ccache when it is there. The source and build folders are the cache's, the same
    # for every checkout, so no base directory is needed.
    if command -v ccache >/dev/null; then
        cmake_args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    # Debian's flags for the package (debian/rules: hardening=+all optimize=-lto), with the
    # preprocessor flags folded in as debhelper does for CMake, taken in the source folder as
    # a package build does (their -ffile-prefix-map maps it to ".").
    local tree=$dest.build
    rm -rf "$tree"
    step "libyuv: $arch: configure" \
        env -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS DEB_HOST_ARCH="$deb_arch" \
            DEB_BUILD_MAINT_OPTIONS="hardening=+all optimize=-lto" \
        bash -c 'cd "$1" && shift
                 eval "$(dpkg-buildflags --export=sh)"
                 export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
                 exec cmake "$@"' cmake "$out/src" \
            -S "$out/src" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=None \
            -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DTEST=OFF -Wno-dev -Wno-deprecated \
            "${cmake_args[@]}"
    step "libyuv: $arch: build" cmake --build "$tree" --target yuv -j "${JOBS:-$(nproc)}"
    # Stripped of debug sections like Debian's archive.
    [[ -z "$strip" ]] ||
        step "libyuv: $arch: strip" "$strip" --strip-debug --enable-deterministic-archives \
            "$tree/libyuv.a"
    rm -rf "$dest.tmp"
    mkdir -p "$dest.tmp"
    mv "$tree/libyuv.a" "$dest.tmp/libyuv.a"
    rm -rf "$dest"
    mv "$dest.tmp" "$dest"
    rm -rf "$tree"
}

fetch_source
if [[ ! -f "$out/include/libyuv.h" ]]; then
    rm -rf "$out/include.tmp"
    cp -r "$out/src/include" "$out/include.tmp"
    mv "$out/include.tmp" "$out/include"
fi
for arch in "${todo[@]}"; do
    [[ -f "${dirs[$arch]}/libyuv.a" ]] && continue  # built meanwhile by another run
    echo "libyuv: building libyuv $version for $arch (position-independent) into ${dirs[$arch]}"
    build_arch "$arch" "${dirs[$arch]}"
done
link_all
