#!/usr/bin/env bash
# `zevcam stamp` of a running timestamp against ffmpeg's drawtext, the same text, font file, glyph
# size and outline on the same stream: 300 frames of 1920x1080 I420 (ffmpeg's testsrc2), stamped
# with "<time> frame <n>" at a line height of 40 pixels and a 2-pixel black outline, written as
# Y4M to two sinks:
#   pipe      standard output is a pipe, read by `cat > /dev/null` (a new one for every run)
#   devnull   the output named as /dev/null, a device written in place (no file, no pipe)
# Each sink is measured ROUNDS times (default 3) by hyperfine with RUNS runs (default 5) of each
# program, and every round prints both means with their deviation, the user and system times and
# the ratios zevcam / ffmpeg of the mean wall time and of user + system.
#
#   bench/images/ffmpeg_drawtext_compare.sh [TOOL]
#
# TOOL defaults to build/release/tools/zevcam (cmake --build --preset release --target
# zevcam_tool). CORES pins both programs (and cat) to those cores with taskset ("8,9"); FOLDER
# is where the 933 MB stream is made (default a new folder in /dev/shm, else in TMPDIR), removed
# at the end. Without ffmpeg (with drawtext), hyperfine, jq or fc-match it says so and exits 0.
# A measurement, not a test: nothing runs it in CI.
set -euo pipefail
cd "$(dirname "$0")/../.."
tool=$(realpath -m "${1:-build/release/tools/zevcam}")
rounds=${ROUNDS:-3}
runs=${RUNS:-5}
line=40    # the line height, in pixels
border=2   # the outline, in pixels
margin=10  # the mark's top-left corner in the frame
start=2027-01-03T12:00:00Z

skip() {
    echo "ffmpeg_drawtext_compare: skipped: $*" >&2
    exit 0
}
for program in ffmpeg hyperfine jq fc-match python3; do
    command -v "$program" >/dev/null || skip "$program is not installed"
done
[[ $(ffmpeg -hide_banner -filters 2>/dev/null) == *" drawtext "* ]] || skip "ffmpeg has no drawtext"
[[ -x $tool ]] || {
    echo "ffmpeg_drawtext_compare: no tool at $tool (cmake --build --preset release" \
        "--target zevcam_tool)" >&2
    exit 2
}
pin=()
[[ -z ${CORES:-} ]] || pin=(taskset -c "$CORES")

if [[ -n ${FOLDER:-} ]]; then
    mkdir -p "$FOLDER"
    work=$(mktemp -d "$FOLDER/drawtext.XXXXXX")
elif [[ -d /dev/shm && -w /dev/shm ]]; then
    work=$(mktemp -d /dev/shm/drawtext.XXXXXX)
else
    work=$(mktemp -d)
fi
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# The font both draw with: the file fontconfig resolves "DejaVu Sans" to.
font=$(fc-match -f '%{file}' 'DejaVu Sans')
[[ -f $font ]] || skip "fontconfig resolves \"DejaVu Sans\" to no file"
# drawtext's fontsize is pixels per em; a zevcam line is the font's ascender - descender high
# (FreeType's, from hhea), so the same glyphs are line * unitsPerEm / (ascender - descender)
# pixels per em. drawtext takes whole pixels: the line height is then the one that size gives.
read -r ppem < <(python3 - "$font" "$line" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
tables = {}
for i in range(struct.unpack(">H", data[4:6])[0]):
    tag, _, offset, _ = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
    tables[tag] = offset
units = struct.unpack(">H", data[tables[b"head"] + 18:tables[b"head"] + 20])[0]
ascender, descender = struct.unpack(">hh", data[tables[b"hhea"] + 4:tables[b"hhea"] + 8])
print(round(int(sys.argv[2]) * units / (ascender - descender)))
EOF
)
[[ -n $ppem ]] || { echo "ffmpeg_drawtext_compare: cannot read $font's metrics" >&2; exit 2; }

cd "$work"
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 300 \
    -pix_fmt yuv420p -f yuv4mpegpipe in.y4m
epoch=$(date -u -d "$start" +%s)
# The same words: the stream time from the start (whole seconds) and the frame number.
jq -n --arg font "$font" --argjson line "$line" --argjson border "$border" \
    --argjson at "$margin" '{marks: [{
        text: "{time:%Y-%m-%d %H:%M:%S} frame {frame}", font: $font,
        sizeSide: $line, sizeSideFactor: 1, anchorPivotX: $at, anchorPivotY: $at,
        textColour: "#FFFFFF", outlineColour: "#000000", outlineWidth: ($border / $line)}]}' \
    >marks.json
printf '%s' "%{pts:gmtime:$epoch:%Y-%m-%d %H\\:%M\\:%S} frame %{frame_num}" >drawtext.txt
# zevcam's mark starts at its outline's edge, drawtext's text at its glyphs' box.
at=$((margin + border))
drawtext="drawtext=fontfile=$font:textfile=drawtext.txt:fontsize=$ppem:fontcolor=white"
drawtext+=":borderw=$border:bordercolor=black:x=$at:y=$at"

zevcam_to() {  # the command lines writing to $1
    echo "$tool -q stamp --in in.y4m --marks marks.json --start-time $start --out-format y4m $1"
}
ffmpeg_to() {
    echo "ffmpeg -nostdin -loglevel error -i in.y4m -vf '$drawtext' -f yuv4mpegpipe -y $1"
}

# Both must run before they are timed: a failure stops here.
"$tool" -q stamp --in in.y4m --marks marks.json --start-time "$start" --out-format y4m \
    /dev/null >/dev/null
ffmpeg -nostdin -loglevel error -i in.y4m -vf "$drawtext" -f yuv4mpegpipe -y /dev/null

echo "stream: $(stat -c %s in.y4m) bytes, 1920x1080 I420, 300 frames; font $font," \
    "line $line px (drawtext fontsize $ppem), outline $border px;" \
    "hyperfine, $runs runs a round${CORES:+, on cores $CORES}"
report() {  # report SINK ROUND: the figures of one hyperfine round's JSON
    jq -r --arg sink "$1" --arg round "$2" '
        def ms: . * 1000 | round;
        .results as [$z, $f]
        | "\($sink) round \($round): zevcam \($z.mean | ms) ± \($z.stddev | ms) ms"
          + " (user \($z.user | ms), sys \($z.system | ms)),"
          + " ffmpeg \($f.mean | ms) ± \($f.stddev | ms) ms"
          + " (user \($f.user | ms), sys \($f.system | ms));"
          + " ratio of means \($z.mean / $f.mean * 100 | round / 100),"
          + " of user+sys \(($z.user + $z.system) / ($f.user + $f.system) * 100 | round / 100)"
        ' "round.json"
}
for sink in pipe devnull; do
    for round in $(seq "$rounds"); do
        if [[ $sink == pipe ]]; then
            # A new pipe for every run: zevcam widens the pipe it writes into, which would
            # otherwise speed up the ffmpeg runs after it. The times are the pipeline's, cat's too.
            "${pin[@]}" hyperfine --shell bash --style none --warmup 1 --runs "$runs" \
                --export-json round.json -n zevcam "$(zevcam_to -) | cat >/dev/null" \
                -n ffmpeg "$(ffmpeg_to -) | cat >/dev/null" >/dev/null
        else
            "${pin[@]}" hyperfine -N --style none --output null --warmup 1 --runs "$runs" \
                --export-json round.json -n zevcam "$(zevcam_to /dev/null)" \
                -n ffmpeg "$(ffmpeg_to /dev/null)" >/dev/null
        fi
        report "$sink" "$round"
    done
done
