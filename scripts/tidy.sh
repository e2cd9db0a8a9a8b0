#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the library (and its host stand-ins) and the
# tool, from a Clang compile database in build/tidy. Prints one line when all is clean; otherwise
# the findings, and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh

bash scripts/install-deps.sh --host-only
step "tidy: configure" cmake -S . -B build/tidy -G Ninja -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DZEVCAM_BUILD_TESTS=OFF \
    -DZEVCAM_BUILD_TOOLS=ON -DZEVCAM_BUILD_BENCH=OFF -DZEVCAM_BUILD_FUZZERS=OFF \
    -DCMAKE_UNITY_BUILD=OFF

# The project's own C++ translation units (not generated ones) in the database.
mapfile -t units < <(python3 - "$PWD" <<'PY'
import json, os, sys
root = sys.argv[1]
with open(os.path.join(root, "build/tidy/compile_commands.json")) as f:
    files = {os.path.relpath(e["file"], root) for e in json.load(f)}
print("\n".join(sorted(f for f in files if f.endswith(".cpp") and not f.startswith("build/"))))
PY
)

jobs=${JOBS:-$(nproc)}
log=$(mktemp "${TMPDIR:-/tmp}/zevcam-tidy.XXXXXX")
trap 'rm -f "$log"' EXIT
# One clang-tidy per unit; every warning is reported as an error so that the exit status says
# whether there was a finding. Its "N warnings generated." chatter is dropped.
tidy() {
    printf '%s\n' "$@" | xargs -P "$jobs" -n 1 clang-tidy -p build/tidy --quiet \
        --warnings-as-errors='*' >"$log" 2>&1 && status=0 || status=$?
    grep -vE '^[0-9]+ (warning|error)s? (and [0-9]+ errors? )?generated\.$' "$log" || true
    return "$status"
}

if tidy "${units[@]}"; then
    echo "tidy: ${#units[@]} sources clean"
else
    echo "tidy: findings above" >&2
    exit 1
fi
