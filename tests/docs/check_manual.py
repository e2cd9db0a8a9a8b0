#!/usr/bin/env python3
"""Checks the tool's man pages and shell completion against what the tool's --help says.

Walks every command that `zevcam --help` lists (and their commands), and fails when
- a command has no page (zevcam-tuning-lint.1 for `zevcam tuning lint`), or a page no command;
- an option or argument that its --help shows is missing from its page;
- its --help does not end with "See man zevcam-...", its page's name;
- a command's page has no examples;
- groff -ww -man -z says anything about a page (any warning);
- bash completion of "zevcam COMMAND --" leaves out a long option of its --help, or completion of
  "zevcam GROUP " a command of the group;
- with --prefix: man cannot find a page in the installed prefix, or a completion file is not
  where bash-completion and zsh look. zsh's own syntax check runs where zsh is installed.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

HEADINGS_WITHOUT_COMMANDS = {"Options:", "Positionals:", "Exit status:"}


def help_text(tool, path):
    run = subprocess.run([tool, *path, "--help"], capture_output=True, text=True, check=False)
    if run.returncode != 0:
        raise SystemExit(f"zevcam {' '.join(path)} --help: exit status {run.returncode}\n"
                         f"{run.stderr}")
    return run.stdout


def commands_in(text):
    """The commands a --help lists: lines under a heading of commands, for a group's help (whose
    usage ends in SUBCOMMAND), before the text after the options."""
    out = []
    heading = None
    usage = next((line for line in text.split("\n") if line.startswith("Usage:")), "")
    if not usage.rstrip().endswith("SUBCOMMAND"):
        return out
    for line in text.split("\n"):
        if line.startswith("Global options") or line.startswith("Exit status:"):
            break
        if line and not line.startswith(" "):
            heading = line.strip()
            continue
        if heading is None or heading in HEADINGS_WITHOUT_COMMANDS or \
                heading.startswith("Global options") or heading.startswith("[") or \
                heading.startswith("Usage"):
            continue
        match = re.match(r"^  (\S+)\s{2,}\S", line)
        if match:
            out.append(match.group(1))
    return out


def arguments_in(text):
    """The positionals a --help shows."""
    out = set()
    section = None
    for line in text.split("\n"):
        if line and not line.startswith(" "):
            section = line.strip()
        elif section == "Positionals:":
            match = re.match(r"^  ([A-Z][A-Z0-9_-]*)\b", line)
            if match:
                out.add(match.group(1))
    return out


def long_options(text):
    """Every long option that starts an entry of --help's option lists."""
    out = set()
    in_global = False
    for line in text.split("\n"):
        if line.startswith("Global options"):
            in_global = True
        elif line and not line.startswith(" "):
            in_global = False
        if in_global:
            continue
        match = re.match(r"^\s{2,6}(?:-\w,)?(--[a-z][a-z0-9-]*)", line)
        if match:
            out.add(match.group(1))
    return out


def bash_complete(script, words):
    line = " ".join(f"'{w}'" for w in words)
    program = (f"source '{script}'\nCOMP_WORDS=({line})\nCOMP_CWORD=$((${{#COMP_WORDS[@]}} - 1))\n"
               "_zevcam\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n")
    run = subprocess.run(["bash", "-c", program], capture_output=True, text=True, check=False)
    if run.returncode != 0 or run.stderr:
        return None, run.stderr
    return set(run.stdout.split()), ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--manual", required=True, help="the build's manual folder")
    parser.add_argument("--prefix", help="an install prefix to check")
    a = parser.parse_args()
    problems = []
    man1 = os.path.join(a.manual, "man1")
    bash_script = os.path.join(a.manual, "bash-completion", "zevcam")
    zsh_script = os.path.join(a.manual, "zsh", "_zevcam")

    pages_seen = set()
    pending = [[]]
    while pending:
        path = pending.pop(0)
        text = help_text(a.tool, path)
        words = " ".join(path)
        name = "-".join(["zevcam", *path])
        page_file = os.path.join(man1, name + ".1")
        pages_seen.add(name + ".1")
        subcommands = commands_in(text)
        for sub in subcommands:
            pending.append([*path, sub])
        last = [line for line in text.split("\n") if line.strip()][-1]
        if last != f"See man {name}":
            problems.append(f"zevcam {words} --help ends with {last!r}, not 'See man {name}'")
        if not os.path.exists(page_file):
            problems.append(f"zevcam {words}: no man page {name}.1")
            continue
        with open(page_file, encoding="utf-8") as f:
            page = f.read()
        for option in sorted(long_options(text)):
            if option.replace("-", "\\-") not in page:
                problems.append(f"{name}.1: lacks {option}, which zevcam {words} --help shows")
        if not subcommands and ".SH EXAMPLES" not in page:
            problems.append(f"{name}.1: no examples (kExamples in tools/zevcam/manual_text.cpp)")
        for argument in sorted(arguments_in(text)):
            if argument not in page:
                problems.append(f"{name}.1: lacks the argument {argument}")
        if subcommands:
            got, error = bash_complete(bash_script, ["zevcam", *path, ""])
            if got is None:
                problems.append(f"bash completion of 'zevcam {words} ': {error.strip()}")
            elif not set(subcommands) <= got:
                problems.append(f"bash completion of 'zevcam {words} ' leaves out "
                                f"{', '.join(sorted(set(subcommands) - got))}")
        else:
            got, error = bash_complete(bash_script, ["zevcam", *path, "--"])
            wanted = long_options(text)
            if got is None:
                problems.append(f"bash completion of 'zevcam {words} --': {error.strip()}")
            elif not wanted <= got:
                problems.append(f"bash completion of 'zevcam {words} --' leaves out "
                                f"{', '.join(sorted(wanted - got))}")

    for page in sorted(os.listdir(man1)):
        if page not in pages_seen:
            problems.append(f"{page}: a page of no command that --help lists")
        run = subprocess.run(["groff", "-ww", "-man", "-z", os.path.join(man1, page)],
                             capture_output=True, text=True, check=False)
        if run.returncode != 0 or run.stderr:
            problems.append(f"{page}: groff -ww -man -z:\n    " +
                            run.stderr.strip().replace("\n", "\n    "))

    if shutil.which("zsh"):
        run = subprocess.run(["zsh", "-n", zsh_script], capture_output=True, text=True,
                             check=False)
        if run.returncode != 0:
            problems.append(f"zsh -n {zsh_script}: {run.stderr.strip()}")

    if a.prefix:
        for relative in ["share/bash-completion/completions/zevcam",
                         "share/zsh/site-functions/_zevcam", "share/man/man1/zevcam.1"]:
            if not os.path.isfile(os.path.join(a.prefix, relative)):
                problems.append(f"not installed: {relative}")
        if shutil.which("man"):
            run = subprocess.run(["man", "-w", "-M", os.path.join(a.prefix, "share", "man"),
                                  "zevcam-stamp"], capture_output=True, text=True, check=False)
            if run.returncode != 0:
                problems.append(f"man -w -M {a.prefix}/share/man zevcam-stamp: "
                                f"{run.stderr.strip()}")

    for problem in problems:
        print(problem)
    if problems:
        print(f"manual: {len(problems)} problems (the pages and completion are written by "
              "`zevcam --write-manual` from the command tree: tools/cli/manual.cpp)")
        return 1
    print(f"manual: {len(pages_seen)} pages match --help, groff is silent, completion complete")
    return 0


if __name__ == "__main__":
    sys.exit(main())
