# Sourced by the scripts: run a step with its output kept in a log, show its progress while it
# runs and a line with its time when it is done; show all it printed when it fails.
#
#   step LABEL COMMAND...   runs COMMAND. While it runs, a build's step count (ninja's "[N/M]")
#                           or a test run's count (ctest's "N/M Test #K") is shown: on a
#                           terminal as one line kept up to date, elsewhere as a line every
#                           10 seconds ("debug: build: 120/412 steps, 31 s"). When it is done,
#                           one line: "LABEL: 412 steps in 96 s", "LABEL: 751 tests passed in
#                           40 s" or "LABEL: 3 s". On failure it prints "LABEL failed (exit N)
#                           after T s:" and the log (the compiler's errors, the failing tests),
#                           then exits with the command's status.
#   STEP_TESTS_PASSED       after a test run: how many of its tests passed (0 after any other
#                           step).

# Whether progress is redrawn in place (stdout is a terminal) or printed as lines.
if [[ -t 1 ]]; then _step_tty=1; else _step_tty=0; fi

# Reads COMMAND's output (on stdin, already written to the log) and shows its progress.
_step_progress() {
    local label=$1 began=$2 line done total unit last=$SECONDS shown=0
    while IFS= read -r line; do
        if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
            unit=steps
        elif [[ $line =~ ^\ *([0-9]+)/\ *([0-9]+)\ Test\ +# ]]; then
            unit=tests
        else
            continue
        fi
        done=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
        if ((_step_tty)); then
            if ((SECONDS != last || !shown)); then
                printf '\r\033[K%s: %s/%s %s, %d s' "$label" "$done" "$total" "$unit" \
                    $((SECONDS - began))
                last=$SECONDS shown=1
            fi
        elif ((SECONDS - last >= 10)); then
            echo "$label: $done/$total $unit, $((SECONDS - began)) s"
            last=$SECONDS
        fi
    done
    ((!shown)) || printf '\r\033[K'
}

# The closing line of a step that succeeded, from its log.
_step_summary() {
    local label=$1 log=$2 took=$3 summary total failed skipped
    STEP_TESTS_PASSED=0
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" |
              tail -n 1 || true)
    if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
        failed=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
        skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \((Skipped|Disabled)\)$' "$log" || true)
        STEP_TESTS_PASSED=$((total - failed - skipped))
        if ((skipped)); then
            echo "$label: $STEP_TESTS_PASSED tests passed, $skipped skipped, in $took s"
        else
            echo "$label: $STEP_TESTS_PASSED tests passed in $took s"
        fi
        return
    fi
    total=$(grep -oE '^\[[0-9]+/[0-9]+\]' "$log" | tail -n 1 |
            sed -E 's|^\[[0-9]+/([0-9]+)\]$|\1|' || true)
    if [[ -n $total ]]; then
        echo "$label: $total steps in $took s"
    elif grep -q '^ninja: no work to do\.$' "$log"; then
        echo "$label: up to date, $took s"
    else
        echo "$label: $took s"
    fi
}

step() {
    local label=$1 began=$SECONDS log status
    shift
    log=$(mktemp "${TMPDIR:-/tmp}/zevcam-step.XXXXXX")
    # (A pipeline's first part is a subshell: its status is passed on in a file, also when
    # COMMAND is a function that calls `exit`.)
    { trap 'echo $? >"$log.status"' EXIT; "$@" 2>&1; } | tee "$log" |
        _step_progress "$label" "$began" || true
    status=$(cat "$log.status" 2>/dev/null || echo 1)
    if [[ $status -ne 0 ]]; then
        echo "$label failed (exit $status) after $((SECONDS - began)) s:" >&2
        cat "$log" >&2
        rm -f "$log" "$log.status"
        exit "$status"
    fi
    _step_summary "$label" "$log" $((SECONDS - began))
    rm -f "$log" "$log.status"
}
