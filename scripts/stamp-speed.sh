#!/usr/bin/env bash
# How fast `zevcam stamp` stamps a Y4M stream, against two baselines measured in the same run on
# the same 1920x1080 stream of 300 frames, written into the same folder:
#   cat      copying the stream (the floor: every byte read and written once)
#   ffmpeg   placing the same picture on every frame with -filter_complex overlay
# Each job runs RUNS times (default 5); the median wall time of each is printed with the ratios.
#
#   scripts/stamp-speed.sh [TOOL] [FOLDER]
#
# TOOL defaults to build/release/tools/zevcam (cmake --build --preset release --target
# zevcam_tool); FOLDER, where the stream and the outputs are written, to a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(realpath "${1:-build/release/tools/zevcam}")
folder=${2:-$(mktemp -d)}
runs=${RUNS:-5}
command -v ffmpeg >/dev/null || { echo "stamp-speed: ffmpeg is needed" >&2; exit 2; }
[[ -x $tool ]] || { echo "stamp-speed: no tool at $tool" >&2; exit 2; }
mkdir -p "$folder"
cd "$folder"

ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 300 \
    -pix_fmt yuv420p -f yuv4mpegpipe in.y4m
# The picture ffmpeg places: the built-in logo at the size and place stamp gives it on 1920x1080
# (106x384 at 108,108; stamp prints both).
"$tool" logo write logo.pgm
ffmpeg -loglevel error -y -i logo.pgm -vf scale=106:384:flags=neighbor logo.png

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() {  # the wall time of "$@" in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
job_cat() { cat in.y4m >out-cat.y4m; }
job_stamp() { "$tool" -q stamp --in in.y4m out-stamp.y4m; }
job_ffmpeg() {
    ffmpeg -loglevel error -y -i in.y4m -i logo.png -filter_complex overlay=108:108 \
        -pix_fmt yuv420p -f yuv4mpegpipe out-ffmpeg.y4m
}

declare -A times
for job in cat stamp ffmpeg; do
    job_$job >/dev/null  # once to warm the page cache
    times[$job]=$(for _ in $(seq "$runs"); do seconds job_$job; done | median)
done
printf 'stream: %s bytes, 1920x1080, 300 frames; median of %d runs\n' "$(stat -c %s in.y4m)" "$runs"
for job in cat stamp ffmpeg; do printf '%-7s %8.3f s\n' "$job" "${times[$job]}"; done
printf 'stamp / cat    = %.2f (goal: at most 1.3)\n' "$(echo "${times[stamp]} / ${times[cat]}" | bc -l)"
printf 'stamp / ffmpeg = %.2f (goal: below 1)\n' "$(echo "${times[stamp]} / ${times[ffmpeg]}" | bc -l)"
"$tool" stamp --in in.y4m out-stamp.y4m | tail -n 1
