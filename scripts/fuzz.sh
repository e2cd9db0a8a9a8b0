#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset) and runs each for SECONDS (default 30), starting
# from the seed corpus under fuzz/corpus/ when there is one. A crash fails the script and leaves
# the reproducer in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

bash scripts/install-deps.sh --host-only
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}"
mkdir -p build/fuzz/findings
for target in fuzz_tuning_lists fuzz_properties fuzz_watermark fuzz_ini; do
    corpus=build/fuzz/corpus/$target
    mkdir -p "$corpus"
    [[ -d fuzz/corpus/$target ]] && cp -n fuzz/corpus/$target/* "$corpus"/ 2>/dev/null || true
    echo "== $target: ${seconds} s"
    ASAN_OPTIONS=detect_leaks=1 build/fuzz/fuzz/$target -max_total_time="$seconds" \
        -rss_limit_mb=2048 -artifact_prefix=build/fuzz/findings/$target- -print_final_stats=1 \
        "$corpus" 2>&1 | grep -E '^(stat::number_of_executed_units|Done|==[0-9]+==ERROR|SUMMARY)' || true
    # libFuzzer exits non-zero on a finding; the pipe above hides that, the artefact does not.
    if compgen -G "build/fuzz/findings/$target-*" >/dev/null; then
        echo "$target: finding in build/fuzz/findings/" >&2
        exit 1
    fi
done
