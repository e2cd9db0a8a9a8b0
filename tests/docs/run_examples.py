#!/usr/bin/env python3
"""Runs the examples of one Markdown file (the README or a guide) and checks what they print.

Every command of every `console` and `sh` code block runs, in the file's order, in one shell in a
scratch folder of its own (emptied first) that holds copies of the checkout's tools/examples/ and
examples/plugin/, and build/install, the installed package, whose bin/ is first on the PATH.

- In a `console` block a line "$ COMMAND" is a command (a line ending in a backslash goes on, and
  a here-document's lines belong to it); the lines up to the next command are its output, standard
  output and error together, compared whole. "..." alone on a line stands for any lines. A
  command with no output lines is only run.
- In an `sh` block (or `bash`, `shell`) every line that is not blank or a comment is a command,
  run for its exit status.
- A trailing comment "# exit N" gives the exit status a command must have; else 0.
- "<!-- doc-test: skip -->" on the line before a block leaves the block out; "<!-- doc-test: needs
  PROGRAM -->" runs it only where PROGRAM is on the PATH.
- Blocks in any other language are not run.

A failure names the file and line of the command, and shows the difference. With
ZEVCAM_REGENERATE=1 in the environment the outputs shown are rewritten from what the commands
printed instead (where they hold no "..."); exit statuses are still checked.
"""
import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys
from dataclasses import dataclass, field

SHELL_LANGUAGES = {"sh", "bash", "shell"}
EXIT_COMMENT = re.compile(r"#\s*exit\s+(\d+)\b[^'\"]*$")
HEREDOC = re.compile(r"<<-?\s*(['\"]?)([A-Za-z_]+)\1")
MARKER = re.compile(r"^<!--\s*doc-test:\s*(.*?)\s*-->$")


@dataclass
class Command:
    line: int                # 1-based line of the command in the file
    text: str                # as the shell runs it
    status: int = 0
    output: list = None      # the lines shown, or None when none are
    output_span: tuple = ()  # (first, end) 0-based indices of the output lines in the file


@dataclass
class Block:
    line: int
    language: str
    commands: list = field(default_factory=list)
    needs: list = field(default_factory=list)
    skip: bool = False


def expected_status(text):
    match = EXIT_COMMENT.search(text.splitlines()[0] if text else "")
    return int(match.group(1)) if match else 0


def read_command(lines, i, prefix):
    """The command that starts at lines[i] (without `prefix`), and the index after it."""
    first = lines[i][len(prefix):]
    parts = [first]
    i += 1
    while parts[-1].endswith("\\") and i < len(lines):
        parts.append(lines[i][len(prefix):] if lines[i].startswith(prefix) else lines[i])
        i += 1
    heredoc = HEREDOC.search(parts[0])
    if heredoc:
        end = heredoc.group(2)
        while i < len(lines):
            parts.append(lines[i])
            i += 1
            if lines[i - 1] == end:
                break
    return "\n".join(parts), i


def parse(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    blocks = []
    i = 0
    while i < len(lines):
        fence = re.match(r"^```(\S*)\s*$", lines[i])
        if not fence:
            i += 1
            continue
        language = fence.group(1)
        start = i
        end = i + 1
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        block = Block(line=start + 1, language=language)
        before = start - 1
        while before >= 0 and lines[before].strip() == "":
            before -= 1
        marker = MARKER.match(lines[before].strip()) if before >= 0 else None
        if marker:
            words = marker.group(1).split()
            if words and words[0] == "skip":
                block.skip = True
            elif len(words) >= 2 and words[0] == "needs":
                block.needs = words[1:]
            else:
                raise SystemExit(f"{path}:{before + 1}: unknown doc-test marker: {lines[before]}")
        body = list(range(start + 1, end))
        if language == "console":
            j = 0
            while j < len(body):
                k = body[j]
                if not lines[k].startswith("$ "):
                    raise SystemExit(f"{path}:{k + 1}: output before any command in a console "
                                     "block")
                text, after = read_command(lines, k, "$ ")
                j += after - k
                first_output = j
                while j < len(body) and not lines[body[j]].startswith("$ "):
                    j += 1
                shown = [lines[n] for n in body[first_output:j]]
                command = Command(line=k + 1, text=text, status=expected_status(text))
                if shown:
                    command.output = shown
                    command.output_span = (body[first_output], body[j - 1] + 1)
                block.commands.append(command)
        elif language in SHELL_LANGUAGES:
            j = 0
            while j < len(body):
                k = body[j]
                stripped = lines[k].strip()
                if stripped == "" or stripped.startswith("#"):
                    j += 1
                    continue
                text, after = read_command(lines, k, "")
                j += after - k
                block.commands.append(Command(line=k + 1, text=text,
                                              status=expected_status(text)))
        if block.commands:
            blocks.append(block)
        i = end + 1
    return lines, blocks


def matches(expected, actual):
    """Whether `actual` (lines) is `expected` with each "..." line standing for any lines."""
    memo = {}

    def at(e, a):
        if (e, a) in memo:
            return memo[(e, a)]
        if e == len(expected):
            result = a == len(actual)
        elif expected[e] == "...":
            result = any(at(e + 1, b) for b in range(a, len(actual) + 1))
        else:
            result = a < len(actual) and expected[e] == actual[a] and at(e + 1, a + 1)
        memo[(e, a)] = result
        return result

    return at(0, 0)


def prepare(work, source, install):
    if os.path.lexists(work):
        shutil.rmtree(work)
    os.makedirs(os.path.join(work, "tools"))
    os.makedirs(os.path.join(work, "build"))
    shutil.copytree(os.path.join(source, "tools", "examples"), os.path.join(work, "tools", "examples"))
    shutil.copytree(os.path.join(source, "examples", "plugin"),
                    os.path.join(work, "examples", "plugin"))
    os.symlink(install, os.path.join(work, "build", "install"))


def run_all(commands, work, install, timeout):
    """Runs `commands` in one shell in `work`; returns (status, output) for each."""
    results = os.path.join(work, ".doc-test")
    os.makedirs(results)
    script = []
    for n, command in enumerate(commands):
        out = os.path.join(results, f"{n}.out")
        rc = os.path.join(results, f"{n}.rc")
        script.append(f"{{\n{command.text}\n}} </dev/null >'{out}' 2>&1; echo $? >'{rc}'")
    env = dict(os.environ)
    env["PATH"] = os.path.join(install, "bin") + os.pathsep + env.get("PATH", "")
    env.pop("ZEVCAM_REGENERATE", None)
    subprocess.run(["bash", "-c", "\n".join(script)], cwd=work, env=env, timeout=timeout,
                   check=False)
    got = []
    for n in range(len(commands)):
        try:
            with open(os.path.join(results, f"{n}.rc"), encoding="utf-8") as f:
                status = int(f.read())
            with open(os.path.join(results, f"{n}.out"), encoding="utf-8",
                      errors="replace") as f:
                output = f.read()
        except (OSError, ValueError):
            status, output = None, ""
        got.append((status, output))
    shutil.rmtree(results)
    return got


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--doc", required=True, help="the Markdown file")
    parser.add_argument("--name", help="how failures name the file (default: --doc)")
    parser.add_argument("--source", required=True, help="the checkout")
    parser.add_argument("--install", required=True, help="the installed package's prefix")
    parser.add_argument("--work", required=True, help="the scratch folder")
    parser.add_argument("--timeout", type=int, default=900)
    a = parser.parse_args()
    name = a.name or a.doc
    regenerate = os.environ.get("ZEVCAM_REGENERATE") == "1"

    lines, blocks = parse(a.doc)
    commands = []
    skipped = 0
    for block in blocks:
        missing = [p for p in block.needs if shutil.which(p) is None]
        if block.skip or missing:
            skipped += len(block.commands)
            if missing:
                print(f"{name}:{block.line}: block not run: {', '.join(missing)} not installed")
            continue
        commands.extend(block.commands)
    prepare(a.work, os.path.abspath(a.source), os.path.abspath(a.install))
    results = run_all(commands, a.work, os.path.abspath(a.install), a.timeout)

    failures = 0
    rewrites = []
    for command, (status, output) in zip(commands, results):
        shown = command.text.split("\n")[0]
        where = f"{name}:{command.line}: $ {shown}"
        actual = output.split("\n")
        if actual and actual[-1] == "":
            actual.pop()
        if status is None:
            print(f"{where}\n  not run: an earlier command ended the shell")
            failures += 1
            continue
        problems = []
        if status != command.status:
            problems.append(f"exit status {status}, the text says {command.status}"
                            + ("" if command.status else " (write '# exit N' after a command "
                               "that is meant to fail)"))
        if command.output is not None and not matches(command.output, actual):
            if regenerate and "..." not in command.output:
                rewrites.append((command.output_span, actual))
            else:
                diff = difflib.unified_diff(command.output, actual, "shown in the text",
                                            "printed", lineterm="")
                problems.append("output differs:\n" + "\n".join("    " + d for d in diff))
        if problems or (status != command.status and output):
            print(where)
            for problem in problems:
                print("  " + problem)
            if status != command.status and command.output is None and output:
                print("  it printed:\n" + "\n".join("    " + line for line in actual))
            failures += 1

    if rewrites:
        for (first, end), actual in sorted(rewrites, reverse=True):
            lines[first:end] = actual
        with open(a.doc, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        print(f"{name}: {len(rewrites)} outputs rewritten")
    run = len(commands)
    if failures:
        print(f"{name}: {failures} of {run} commands failed. If the tool's new output is right, "
              "ZEVCAM_REGENERATE=1 ctest -R '^docs\\.' writes it into the text for review with "
              "git diff (CONTRIBUTING.md, Documentation, says how examples are run)")
        return 1
    print(f"{name}: {run} commands as shown" + (f", {skipped} not run" if skipped else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
