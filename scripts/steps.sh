# Sourced by the scripts: run a step quietly, and show all it printed when it fails.
#   step LABEL COMMAND...   runs COMMAND with its output kept in a log file; on failure prints
#                           "LABEL failed (exit N):" and the log (the compiler's errors, the
#                           failing tests), then exits with the command's status.

step() {
    local label=$1
    shift
    local log
    log=$(mktemp "${TMPDIR:-/tmp}/zevcam-step.XXXXXX")
    local status=0
    "$@" >"$log" 2>&1 || status=$?
    if [[ $status -ne 0 ]]; then
        echo "$label failed (exit $status):" >&2
        cat "$log" >&2
        rm -f "$log"
        exit "$status"
    fi
    STEP_LOG_TAIL=$(tail -n 40 "$log")
    rm -f "$log"
}

# The closing line of the last step's output that ctest prints ("100% tests passed, ...").
ctest_summary() {
    grep -E '^[0-9]+% tests passed' <<<"$STEP_LOG_TAIL" || true
}
