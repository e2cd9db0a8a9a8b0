#!/usr/bin/env python3
"""A Y4M stream stamped by bands equals the same stream stamped the plain way.

From a regular file, `stamp` reads of each frame only the bands the marks take and has the kernel
move the rest from the file to the output: spliced into a pipe, copied into a file or a device.
Each row of the table is run five ways, in folders that hold the same files:
  spliced   --in in.y4m, a regular file, written to standard output, a pipe
  plain     --in in.y4m, a named pipe fed by this script (read whole), to standard output, a pipe
  file      --in in.y4m, a regular file, written to out.y4m, a regular file
  fifo      --in in.y4m, a regular file, written to sink.y4m, a named pipe read by this script
  stdin     --in -, standard input redirected from in.y4m, written to standard output, a pipe
The first two must give the same exit status, standard error and bytes; a run that succeeds must
write the same bytes to the file and the named pipe, and a failed one leaves no out.y4m; the run
from standard input gives the same exit status and bytes. Where the kernel shows a process's reads
(/proc/PID/io, which counts no spliced byte), the spliced run must have read less than half of
the stream (it took the bands) or, for a row that cannot, nearly all of it (it fell back to
reading frames whole).

  stamp_spliced.py --tool TOOL --work FOLDER --badge BADGE.png [-- EMULATOR...]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import threading

WIDTH, HEIGHT = 320, 240
FRAMES = 5


def stream(frames=FRAMES, frame_line=b"FRAME\n", cut=0, header_extra=b""):
    """A Y4M stream of `frames` frames of a moving ramp; the last `cut` bytes dropped."""
    out = bytearray(b"YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg" % (WIDTH, HEIGHT) +
                    header_extra + b"\n")
    for k in range(frames):
        out += frame_line
        luma = bytes((x + 3 * y + 7 * k) % 220 + 16 for y in range(HEIGHT) for x in range(WIDTH))
        chroma = bytes((x * 5 + y + k) % 200 + 20
                       for y in range(HEIGHT // 2) for x in range(WIDTH // 2))
        out += luma + chroma + chroma[::-1]
    return bytes(out[:len(out) - cut])


TEXT = {"font": "DejaVu Sans", "sizeSide": 24, "sizeSideFactor": 1}
# name, stream, marks (None: the built-in logo), extra arguments, whether the spliced run splices
ROWS = [
    ("text at odd places, outline and box",
     stream(), [dict(TEXT, text="frame {frame} {time:%H:%M:%S}", anchorPivotX=7, anchorPivotY=9,
                     outlineWidth=0.1, boxColour="#20408080", boxPadding=0.2)],
     ["--start-time", "2027-01-03T23:59:58Z"], True),
    ("text clipped at the top-left corner and at the bottom-right, the frame's last byte",
     stream(), [dict(TEXT, text="{frame} left", pivotX="width", pivotFactorX=0.5,
                     pivotY="height", pivotFactorY=0.5),
                dict(TEXT, text="right {frame}", anchorPivotX="width", anchorPivotFactorX=0.9,
                     anchorPivotY="height", anchorPivotFactorY=0.95, textColour="#FF000080")],
     [], True),
    ("the built-in logo, keyed into luma", stream(), None, [], True),
    ("a colour picture and a text anchored to it, overlapping",
     stream(), [{"picture": "badge.png", "colour": True, "anchorPivotX": 30, "anchorPivotY": 101},
                dict(TEXT, text="on the badge {frame}", pivotAnchor=1, anchorPivotX=5,
                     anchorPivotY=3)],
     [], True),
    ("a raw stream out", stream(), [dict(TEXT, text="{frame}")], ["--out-format", "yuv"], True),
    ("frame lines with parameters, full range from the header",
     stream(frame_line=b"FRAME Ip\n", header_extra=b" XCOLORRANGE=FULL"),
     [dict(TEXT, text="{frame}", anchorPivotX=100, anchorPivotY=100)], [], True),
    ("the last frame cut short", stream(cut=1000), [dict(TEXT, text="{frame}")], [], True),
    ("a frame without its FRAME line",
     stream()[:-WIDTH * HEIGHT * 3 // 2 - 6] + b"FRAMX\n" + bytes(WIDTH * HEIGHT * 3 // 2),
     [dict(TEXT, text="{frame}")], [], True),
    ("converted to NV12: not spliced", stream(), [dict(TEXT, text="{frame}")],
     ["--format", "nv12"], False),
]


def feed(path, data):
    """Writes `data` into the named pipe `path` once a reader opens it."""
    try:
        with open(path, "wb") as f:
            f.write(data)
    except BrokenPipeError:
        pass


def drain(path, into):
    with open(path, "rb") as f:
        into.append(f.read())


def run(command, cwd, stdin=subprocess.DEVNULL):
    """(exit status, stdout bytes, stderr text, bytes read or None) of one run."""
    tool = subprocess.Popen(command, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    out, err = [], []
    readers = [threading.Thread(target=lambda: out.append(tool.stdout.read())),
               threading.Thread(target=lambda: err.append(tool.stderr.read()))]
    for reader in readers:
        reader.start()
    for reader in readers:
        reader.join(timeout=120)
    # Not reaped yet: its reads are still there to see.
    os.waitid(os.P_PID, tool.pid, os.WEXITED | os.WNOWAIT)
    read = None
    try:
        with open(f"/proc/{tool.pid}/io") as f:
            read = int(next(line for line in f if line.startswith("rchar:")).split()[1])
    except (OSError, StopIteration, ValueError):
        pass
    tool.wait()
    return tool.returncode, out[0], err[0].decode("utf-8", "replace"), read


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tool", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--badge", required=True)
    p.add_argument("emulator", nargs="*")
    a = p.parse_args()
    failures = []
    for number, (name, data, marks, extra, splices) in enumerate(ROWS):
        problems = []
        root = os.path.join(a.work, str(number))
        shutil.rmtree(root, ignore_errors=True)
        folders = {way: os.path.join(root, way) for way in ("regular", "fifo")}
        for folder in folders.values():
            os.makedirs(folder)
            shutil.copyfile(a.badge, os.path.join(folder, "badge.png"))
            if marks is not None:
                with open(os.path.join(folder, "marks.json"), "w") as f:
                    json.dump({"marks": marks}, f)
        with open(os.path.join(folders["regular"], "in.y4m"), "wb") as f:
            f.write(data)
        os.mkfifo(os.path.join(folders["fifo"], "in.y4m"))
        os.mkfifo(os.path.join(folders["regular"], "sink.y4m"))
        base = a.emulator + [os.path.abspath(a.tool), "stamp", "--in", "in.y4m"] + extra
        if marks is not None:
            base += ["--marks", "marks.json"]

        spliced = run(base + ["-"], folders["regular"])
        writer = threading.Thread(target=feed, args=(os.path.join(folders["fifo"], "in.y4m"), data),
                                  daemon=True)
        writer.start()
        plain = run(base + ["-"], folders["fifo"])
        writer.join(timeout=120)
        for what, i in (("exit status", 0), ("standard output", 1), ("standard error", 2)):
            if spliced[i] != plain[i]:
                shown = (f"{spliced[i]!r} against {plain[i]!r}" if i != 1 else
                         f"{len(spliced[1])} bytes against {len(plain[1])}")
                problems.append(f"spliced and plain runs differ in {what}: {shown}")

        to_file = run(base + ["out.y4m"], folders["regular"])
        out_path = os.path.join(folders["regular"], "out.y4m")
        if to_file[0] != spliced[0]:
            problems.append(f"written to a file: exit status {to_file[0]}, spliced {spliced[0]}")
        elif to_file[0] == 0:
            with open(out_path, "rb") as f:
                if f.read() != spliced[1]:
                    problems.append("written to a file: other bytes than the spliced run's")
        elif os.path.exists(out_path):
            problems.append("a failed run left out.y4m")

        sunk = []
        reader = threading.Thread(target=drain,
                                  args=(os.path.join(folders["regular"], "sink.y4m"), sunk),
                                  daemon=True)
        reader.start()
        to_fifo = run(base + ["sink.y4m"], folders["regular"])
        reader.join(timeout=120)
        if to_fifo[0] != spliced[0] or not sunk or sunk[0] != spliced[1]:
            problems.append(f"written to a named pipe: exit status {to_fifo[0]}, "
                            f"{len(sunk[0]) if sunk else 'no'} bytes, other than the spliced run")

        with open(os.path.join(folders["regular"], "in.y4m"), "rb") as regular:
            redirected = run([("-" if word == "in.y4m" else word) for word in base] + ["-"],
                             folders["regular"], stdin=regular)
        if redirected[:2] != spliced[:2]:
            problems.append(f"from standard input redirected from the file: exit status "
                            f"{redirected[0]}, {len(redirected[1])} bytes, not the spliced run's")

        if spliced[0] == 0 and spliced[3] is not None and plain[3] is not None:
            took = spliced[3] - (plain[3] - len(data))  # less what both read besides the stream
            if splices and took * 2 >= len(data):
                problems.append(f"the spliced run read {took} of the stream's {len(data)} bytes")
            # Less a little: what else a process reads (a sanitizer its maps) varies by a few bytes.
            if not splices and took * 4 < len(data) * 3:
                problems.append(f"the run that cannot splice read only {took} of {len(data)} bytes")
        if problems:
            failures.append((name, spliced, problems))
        print(("FAIL: " if problems else "ok: ") + name)

    for name, spliced, problems in failures:
        print(f"\n{name}: exit status {spliced[0]}, standard error:\n{spliced[2]}")
        for problem in problems:
            print("  " + problem)
    print(f"{len(ROWS) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
