#!/usr/bin/env bash
# Rewrites the committed ABI descriptions of libzevcam.so and libzevcam_text.so
# (abi/libzevcam.ARCH.abi, abi/libzevcam_text.ARCH.abi) from the
# current sources, for x86_64 and aarch64. Run it on purpose only, when a change to the exported
# interface is meant (CONTRIBUTING.md: "The ABI"), and commit the result with that change.
# Usage: scripts/abi-refresh.sh [ARCH...]   (default: x86_64 aarch64 device-aarch64)
set -euo pipefail
cd "$(dirname "$0")/.."

arches=("$@")
[[ ${#arches[@]} -gt 0 ]] || arches=(x86_64 aarch64 device-aarch64)
bash scripts/install-deps.sh
for arch in "${arches[@]}"; do
    for library in zevcam zevcam_text; do
        bash scripts/abi-dump.sh "$arch" "abi/lib$library.$arch.abi" "$library"
        echo "abi $arch: abi/lib$library.$arch.abi rewritten ($(cat "abi/lib$library.$arch.compiler"))"
    done
done
git --no-pager diff --stat -- abi/ || true
