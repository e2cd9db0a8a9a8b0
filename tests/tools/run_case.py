#!/usr/bin/env python3
"""Runs the tool once, as one row of the end-to-end table, and checks what it did.

The tool runs in a scratch folder of its own (emptied first), so relative paths in its arguments
name files there. Checks: the exact exit status (a crash is never a refusal), standard output and
standard error each compared whole, and the exact set of files in the scratch folder afterwards:
those set up, plus the ones the row says the tool creates; so a failure that leaves an output or a
temporary file behind fails the row.

Standard output and standard error are compared with the files EXPECTED.stdout and
EXPECTED.stderr (--expected EXPECTED); a file that does not exist stands for an empty stream.
Before the comparison every value of a --placeholder NAME VALUE in the output is replaced by
{NAME}, longest value first, so that the files hold no build path, scratch folder or version.
With ZEVCAM_REGENERATE=1 in the environment the files are written from what the tool printed
(and removed where it printed nothing) instead of compared; every other check still holds.
A row that has no expected files yet may match a stream whole by a regular expression instead
(--stdout / --stderr, re.DOTALL); that stream then must have no expected file.

An argument "{empty}" stands for the empty string, which CMake cannot pass.
"""
import argparse
import difflib
import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import threading
import time


def with_placeholders(text, placeholders):
    """text with each placeholder's value replaced by {NAME}, longest value first."""
    for name, value in sorted(placeholders, key=lambda p: len(p[1]), reverse=True):
        if value:
            text = text.replace(value, "{" + name + "}")
    return text


def check_stream(stream, text, pattern, a, regenerate):
    """The problems with one stream (text None: redirected, not checked); regenerate rewrites."""
    name = "standard output" if stream == "stdout" else "standard error"
    path = f"{a.expected}.{stream}" if a.expected else None
    if path and os.path.exists(path) and (pattern is not None or text is None):
        return [f"{path} exists, but {name} is " +
                ("matched by a pattern" if pattern is not None else "not captured")]
    if text is None:
        return []
    if pattern is not None or path is None:
        if re.fullmatch(pattern or "", text, re.DOTALL):
            return []
        return [f"{name} does not match {pattern or ''!r}"]
    got = with_placeholders(text, a.placeholder)
    if regenerate:
        if got:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(got)
        elif os.path.exists(path):
            os.remove(path)
        return []
    want = ""
    if os.path.exists(path):
        with open(path, encoding="utf-8", newline="") as f:
            want = f.read()
    if got == want:
        return []
    diff = difflib.unified_diff(want.splitlines(keepends=True), got.splitlines(keepends=True),
                                fromfile=path, tofile=name)
    return [f"{name} differs from {path} (ZEVCAM_REGENERATE=1 rewrites it):\n" +
            "".join(diff)[:8000]]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--work", required=True, help="scratch folder, emptied first")
    p.add_argument("--exit", type=int, required=True, help="the exit status expected")
    p.add_argument("--expected", help="EXPECTED.stdout and EXPECTED.stderr: the streams, whole")
    p.add_argument("--placeholder", nargs=2, action="append", default=[],
                   metavar=("NAME", "VALUE"), help="VALUE in the streams stands as {NAME}")
    p.add_argument("--stdout", help="pattern for standard output, in place of an expected file")
    p.add_argument("--stderr", help="pattern for standard error, in place of an expected file")
    p.add_argument("--copy", nargs=2, action="append", default=[], metavar=("SRC", "DST"))
    p.add_argument("--text", nargs=2, action="append", default=[], metavar=("PATH", "TEXT"))
    p.add_argument("--symlink", nargs=2, action="append", default=[], metavar=("TARGET", "LINK"))
    p.add_argument("--mkdir", action="append", default=[], metavar="DIR")
    p.add_argument("--sparse", nargs=2, action="append", default=[], metavar=("PATH", "BYTES"))
    p.add_argument("--chmod", nargs=2, action="append", default=[], metavar=("PATH", "OCTAL"))
    p.add_argument("--fifo", action="append", default=[], metavar="PATH",
                   help="a named pipe; what is written to it is saved as PATH.read")
    p.add_argument("--stdin", help="file for standard input (default: none)")
    p.add_argument("--stdout-to", help="file or device for standard output, not matched then")
    p.add_argument("--fsize-limit", type=int, help="RLIMIT_FSIZE in bytes for the tool")
    p.add_argument("--memory-limit", type=int,
                   help="RLIMIT_AS in bytes for the tool, as `ulimit -v` sets it")
    p.add_argument("--creates", nargs="*", default=[], help="files the tool adds to the folder")
    p.add_argument("--same", nargs=2, action="append", default=[], metavar=("PATH", "EXPECTED"),
                   help="PATH afterwards equals file EXPECTED byte for byte")
    p.add_argument("--kind", nargs=2, action="append", default=[], metavar=("PATH", "KIND"),
                   help="PATH afterwards is a file, link, fifo or dir")
    p.add_argument("--mode", nargs=2, action="append", default=[], metavar=("PATH", "OCTAL"),
                   help="PATH afterwards has these permission bits")
    p.add_argument("command", nargs=argparse.REMAINDER)
    a = p.parse_args()
    # The first "--" ends the driver's options; any later one is the tool's.
    words = a.command[1:] if a.command and a.command[0] == "--" else a.command
    command = [("" if arg == "{empty}" else arg) for arg in words]

    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    os.chdir(a.work)
    for path in a.mkdir:
        os.mkdir(path)
    for src, dst in a.copy:
        shutil.copyfile(src, dst)
    for path, text in a.text:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace("\\n", "\n"))
    for target, link in a.symlink:
        os.symlink(target, link)
    for path, size in a.sparse:
        with open(path, "wb") as f:
            f.truncate(int(size))
    for path, mode in a.chmod:
        os.chmod(path, int(mode, 8))
    for path in a.fifo:
        os.mkfifo(path)
    before = set(os.listdir("."))

    def limits():
        if a.fsize_limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (a.fsize_limit, a.fsize_limit))
        if a.memory_limit is not None:
            resource.setrlimit(resource.RLIMIT_AS, (a.memory_limit, a.memory_limit))

    stdin = open(a.stdin, "rb") if a.stdin else subprocess.DEVNULL
    stdout = open(a.stdout_to, "wb") if a.stdout_to else subprocess.PIPE
    # The tool is started before any thread of ours: a child forked from a threaded process can
    # deadlock in limits() before it runs the tool. The tool's open of a pipe waits for a reader.
    limited = a.fsize_limit is not None or a.memory_limit is not None
    tool = subprocess.Popen(command, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                            preexec_fn=limits if limited else None)
    readers = []
    for path in a.fifo:

        def drain(path=path):
            with open(path, "rb") as src, open(path + ".read", "wb") as dst:
                shutil.copyfileobj(src, dst)

        reader = threading.Thread(target=drain, daemon=True)
        reader.start()
        readers.append((path, reader))
    try:
        raw_out, raw_err = tool.communicate(timeout=600)
    except subprocess.TimeoutExpired:
        tool.kill()
        raw_out, raw_err = tool.communicate()
    out = raw_out.decode("utf-8", "replace") if raw_out is not None else None
    err = raw_err.decode("utf-8", "replace")
    problems = []
    for path, reader in readers:
        # Perhaps nobody opened the pipe for writing: let the reader finish by opening it for
        # writing ourselves. Not blocking, as the reader may have closed its end since; and again
        # until the reader is gone, as on a busy machine it may not have opened its end yet
        # (the open then fails with ENXIO, and a reader that opens later would wait forever).
        deadline = time.monotonic() + 60
        while reader.is_alive() and time.monotonic() < deadline:
            try:
                os.close(os.open(path, os.O_WRONLY | os.O_NONBLOCK))
            except OSError:
                pass
            reader.join(timeout=0.01)

    if tool.returncode != a.exit:
        what = (f"killed by signal {-tool.returncode} ({signal.Signals(-tool.returncode).name})"
                if tool.returncode < 0 else f"exit status {tool.returncode}")
        problems.append(f"{what}, expected exit status {a.exit}")
    regenerate = os.environ.get("ZEVCAM_REGENERATE") == "1"
    for stream, text, pattern in (("stdout", out, a.stdout), ("stderr", err, a.stderr)):
        problems += check_stream(stream, text, pattern, a, regenerate)
    expected = before | set(a.creates) | ({a.stdout_to} if a.stdout_to and "/" not in a.stdout_to
                                          else set())
    expected |= {path + ".read" for path in a.fifo}
    after = set(os.listdir("."))
    if after != expected:
        extra, missing = sorted(after - expected), sorted(expected - after)
        problems.append(f"folder holds {sorted(after)}: unexpected {extra}, missing {missing}")
    for path, reference in a.same:
        if not os.path.exists(path):
            problems.append(f"{path} does not exist")
            continue
        with open(path, "rb") as f, open(reference, "rb") as g:
            got, want = f.read(), g.read()
        if got != want:
            first = next((i for i, (x, y) in enumerate(zip(got, want)) if x != y),
                         min(len(got), len(want)))
            problems.append(f"{path} ({len(got)} bytes) differs from {reference} "
                            f"({len(want)} bytes) from byte {first}")
    kinds = {"file": stat.S_ISREG, "link": stat.S_ISLNK, "fifo": stat.S_ISFIFO, "dir": stat.S_ISDIR}
    for path, kind in a.kind:
        if not os.path.lexists(path) or not kinds[kind](os.lstat(path).st_mode):
            problems.append(f"{path} is no {kind}")
    for path, mode in a.mode:
        got = stat.S_IMODE(os.stat(path).st_mode)
        if got != int(mode, 8):
            problems.append(f"{path} has mode {got:o}, expected {mode}")

    if problems:
        print("command:", " ".join(repr(arg) for arg in command))
        print("exit status:", tool.returncode)
        if out is not None:
            print("standard output:\n" + out[:4000])
        print("standard error:\n" + err[:4000])
        for problem in problems:
            print("FAIL:", problem)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
