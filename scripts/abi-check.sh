#!/usr/bin/env bash
# Fails when libzevcam.so or libzevcam_text.so, built from the current sources, is incompatible
# with its committed ABI description (abi/libzevcam.ARCH.abi, abi/libzevcam_text.ARCH.abi) on
# x86_64, aarch64 or the aarch64 device build: a symbol removed, or a function, variable or record layout changed. Additions alone pass, with a
# note to record them with scripts/abi-refresh.sh.
# Usage: scripts/abi-check.sh [ARCH...]   (default: x86_64 aarch64 device-aarch64)
set -euo pipefail
cd "$(dirname "$0")/.."

arches=("$@")
[[ ${#arches[@]} -gt 0 ]] || arches=(x86_64 aarch64 device-aarch64)
bash scripts/install-deps.sh

# abidiff's exit status is a bit set.
readonly ABIDIFF_ERROR=1 ABIDIFF_USAGE_ERROR=2 ABIDIFF_ABI_CHANGE=4 ABIDIFF_ABI_INCOMPATIBLE_CHANGE=8

failed=0
for job in "${arches[@]/%/:zevcam}" "${arches[@]/%/:zevcam_text}"; do
    arch=${job%%:*} library=${job#*:}
    committed=abi/lib$library.$arch.abi
    current=build/abi-$arch/current/lib$library.$arch.abi
    if [[ ! -f $committed ]]; then
        echo "abi $arch: no $committed; create it with scripts/abi-refresh.sh $arch" >&2
        failed=1
        continue
    fi
    bash scripts/abi-dump.sh "$arch" "$current" "$library"
    if ! cmp -s "${committed%.abi}.compiler" "${current%.abi}.compiler"; then
        echo "abi $arch: note: described with '$(cat "${committed%.abi}.compiler" 2>/dev/null)'," \
            "built now with '$(cat "${current%.abi}.compiler")'" >&2
    fi
    diff_args=(--suppressions abi/libzevcam.abignore "$committed" "$current")
    # First without additions: any change left is a removal or an alteration.
    status=0
    report=$(abidiff --no-added-syms "${diff_args[@]}") || status=$?
    if ((status & (ABIDIFF_ERROR | ABIDIFF_USAGE_ERROR))); then
        echo "abi $arch: abidiff failed (exit $status)" >&2
        echo "$report" >&2
        failed=1
    elif ((status & (ABIDIFF_ABI_CHANGE | ABIDIFF_ABI_INCOMPATIBLE_CHANGE))); then
        kind="changed"
        ((status & ABIDIFF_ABI_INCOMPATIBLE_CHANGE)) && kind="changed incompatibly"
        echo "abi $arch: lib$library.so's ABI $kind against $committed:" >&2
        echo "$report" >&2
        failed=1
    else
        status=0
        report=$(abidiff "${diff_args[@]}") || status=$?
        if ((status & ABIDIFF_ABI_CHANGE)); then
            echo "abi $arch: compatible additions; record them with scripts/abi-refresh.sh $arch:"
            echo "$report" | sed 's/^/  /'
        else
            echo "abi $arch: unchanged"
        fi
    fi
done
exit $failed
