#!/usr/bin/env bash
# Fails when a tracked C or C++ file is not formatted as .clang-format says, or a tracked
# Blueprint file (Android.bp) does not parse or is not formatted as bpfmt formats it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.c')
[[ ${#files[@]} -eq 0 ]] || clang-format --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files clean"

mapfile -t blueprints < <(git ls-files '*.bp')
if [[ ${#blueprints[@]} -gt 0 ]]; then
    # bpfmt exits non-zero on a parse error; -l names the files it would change.
    unformatted=$(bpfmt -l "${blueprints[@]}")
    if [[ -n "$unformatted" ]]; then
        bpfmt -d "${blueprints[@]}"
        echo "bpfmt: not formatted: $unformatted" >&2
        exit 1
    fi
    echo "bpfmt: ${#blueprints[@]} files clean"
fi
