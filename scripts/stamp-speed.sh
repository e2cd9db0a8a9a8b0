#!/usr/bin/env bash
# How fast `zevcam stamp` stamps a Y4M stream, against baselines measured in the same run on the
# same stream of 300 frames, written into the same folder, at each frame size (default 1920x1080
# and 3840x2160):
#   cat            copying the stream (the floor: every byte read and written once)
#   stamp          the built-in logo, keyed into luma as addWatermark stamps it
#   ffmpeg         the same picture at the same place with -filter_complex overlay
#   stamp-colour   a 400x160 colour mark (the example badge with its alpha) at 96,96
#   ffmpeg-colour  the same RGBA picture at the same place with -filter_complex overlay, which
#                  blends it with its alpha into luma and chroma as well
# Each job runs RUNS times (default 5); the median wall time of each is printed with the ratios.
#
#   scripts/stamp-speed.sh [TOOL] [FOLDER]
#
# TOOL defaults to build/release/tools/zevcam (cmake --build --preset release --target
# zevcam_tool); FOLDER, where the streams and the outputs are written, to a temporary folder.
# SIZES overrides the frame sizes ("1920x1080 3840x2160"). Outputs are removed after each run:
# a 3840x2160 stream is 3.7 GB.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
tool=$(realpath "${1:-build/release/tools/zevcam}")
folder=${2:-$(mktemp -d)}
runs=${RUNS:-5}
read -r -a sizes <<<"${SIZES:-1920x1080 3840x2160}"
command -v ffmpeg >/dev/null || { echo "stamp-speed: ffmpeg is needed" >&2; exit 2; }
command -v jq >/dev/null || { echo "stamp-speed: jq is needed" >&2; exit 2; }
[[ -x $tool ]] || { echo "stamp-speed: no tool at $tool" >&2; exit 2; }
mkdir -p "$folder"
cd "$folder"

# The colour mark: the example badge scaled to 400x160, alpha kept, stamped at its own size.
ffmpeg -loglevel error -y -i "$repo/tools/examples/badge.png" -vf scale=400:160 -pix_fmt rgba \
    mark.png
cat >colour.json <<'EOF'
{"marks": [{"picture": "mark.png", "colour": true, "anchorPivotX": 96, "anchorPivotY": 96}]}
EOF
"$tool" logo write logo.pgm

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() {  # the wall time of "$@" in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
overlay() {  # overlay PICTURE X Y OUTPUT: ffmpeg placing PICTURE on every frame of in.y4m
    ffmpeg -loglevel error -y -i in.y4m -i "$1" -filter_complex "overlay=$2:$3" \
        -pix_fmt yuv420p -f yuv4mpegpipe "$4"
}
job_cat() { cat in.y4m >out-cat.y4m; }
job_stamp() { "$tool" -q stamp --in in.y4m out-stamp.y4m; }
job_ffmpeg() { overlay logo.png "$logo_x" "$logo_y" out-ffmpeg.y4m; }
job_stamp-colour() { "$tool" -q stamp --in in.y4m --marks colour.json out-stamp-colour.y4m; }
job_ffmpeg-colour() { overlay mark.png 96 96 out-ffmpeg-colour.y4m; }
jobs=(cat stamp ffmpeg stamp-colour ffmpeg-colour)
ratio() { echo "${times[$1]} / ${times[$2]}" | bc -l; }

for size in "${sizes[@]}"; do
    ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=30" -frames:v 300 \
        -pix_fmt yuv420p -f yuv4mpegpipe in.y4m
    # The logo at the size and place stamp gives it on this frame size (plan prints both).
    read -r logo_x logo_y logo_w logo_h < <("$tool" plan --sizes "$size" --json |
        jq -r '.frames[0].marks[0] | "\(.x) \(.y) \(.width) \(.height)"')
    ffmpeg -loglevel error -y -i logo.pgm -vf "scale=$logo_w:$logo_h:flags=neighbor" logo.png

    declare -A times=()
    for job in "${jobs[@]}"; do
        job_$job >/dev/null  # once to warm the page cache
        times[$job]=$(for _ in $(seq "$runs"); do
            seconds job_$job
            rm -f out-*.y4m
        done | median)
    done
    printf '\nstream: %s bytes, %s, 300 frames; median of %d runs\n' "$(stat -c %s in.y4m)" \
        "$size" "$runs"
    for job in "${jobs[@]}"; do printf '%-14s %8.3f s\n' "$job" "${times[$job]}"; done
    printf 'stamp / cat                   = %.2f (goal: at most 1.3)\n' "$(ratio stamp cat)"
    printf 'stamp / ffmpeg                = %.2f (goal: below 1)\n' "$(ratio stamp ffmpeg)"
    printf 'stamp-colour / cat            = %.2f\n' "$(ratio stamp-colour cat)"
    printf 'stamp-colour / ffmpeg-colour  = %.2f (goal: below 1)\n' \
        "$(ratio stamp-colour ffmpeg-colour)"
    "$tool" stamp --in in.y4m --marks colour.json out-stamp-colour.y4m | head -n 1
    rm -f out-*.y4m in.y4m
done
