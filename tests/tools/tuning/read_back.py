#!/usr/bin/env python3
"""What the tool writes for scripts, read back as scripts read it.

- `tuning sweep --format long` is CSV that a data-frame reader takes with its numeric columns as
  numbers: the header exactly, one row per parameter and step, low/high/step/line integers (low
  and high empty for an open end), `from` one of step, base, default. Read with python's csv
  module, and with pandas too where it is installed.
- `getprop` prints every property so that --props-from reads the output back to the same store.

Usage: read_back.py CAM_INI DEVICE_DUMP WORK_DIR -- TOOL...
"""
import csv
import io
import os
import subprocess
import sys

HEADER = ["parameter", "type", "low", "high", "step", "section", "value", "from", "file", "line"]


def run(tool, *args, cwd):
    result = subprocess.run([*tool, *args], cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(args)}: exit {result.returncode}\n{result.stderr}")
    return result.stdout


def check_long_csv(text):
    rows = list(csv.reader(io.StringIO(text)))
    if rows[0] != HEADER:
        sys.exit(f"header {rows[0]}, not {HEADER}")
    body = [dict(zip(HEADER, row)) for row in rows[1:]]
    if not body or any(len(row) != len(HEADER) for row in rows[1:]):
        sys.exit("rows missing, or not of the header's width")
    for row in body:
        for column in ("low", "high"):
            if row[column] != "":
                int(row[column])
        int(row["step"])
        if row["from"] not in ("step", "base", "default"):
            sys.exit(f"from: {row['from']!r}")
        if (row["line"] == "") != (row["from"] == "default"):
            sys.exit(f"a line for a default, or none for a key: {row}")
        if row["type"] == "int":
            int(row["value"])
        elif row["type"] == "float":
            float(row["value"])
    parameters = {row["parameter"] for row in body}
    runs = {(row["low"], row["high"]) for row in body}
    if len(body) != len(parameters) * len(runs):
        sys.exit(f"{len(body)} rows for {len(parameters)} parameters and {len(runs)} runs")
    if "" not in {row["low"] for row in body} or "" not in {row["high"] for row in body}:
        sys.exit("no run open below, or none open above")
    try:
        import pandas  # noqa: F401  (not on every machine)
    except ImportError:
        return
    frame = pandas.read_csv(io.StringIO(text))
    for column in ("low", "high", "step", "line"):
        if not pandas.api.types.is_numeric_dtype(frame[column]):
            sys.exit(f"pandas reads {column} as {frame[column].dtype}")


def check_getprop(tool, dump, work):
    first = run(tool, "--props-from", dump, "getprop", cwd=work)
    again = os.path.join(work, "again.txt")
    with open(again, "w", encoding="utf-8", newline="") as out:
        out.write(first)
    second = run(tool, "--props-from", again, "getprop", cwd=work)
    if first != second:
        sys.exit(f"getprop read back differs:\n{first}\n---\n{second}")
    if "[ro.build.fingerprint]: [" + "v" * 120 not in first:
        sys.exit("the long ro.* value is not printed whole")


def main():
    cam, dump, work, separator, *tool = sys.argv[1:]
    if separator != "--" or not tool:
        sys.exit(__doc__)
    os.makedirs(work, exist_ok=True)
    check_long_csv(run(tool, "tuning", "sweep", cam, "--steps-from", "nr.steps",
                       "--format", "long", cwd=work))
    check_getprop(tool, dump, work)


if __name__ == "__main__":
    main()
