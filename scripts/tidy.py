"""clang-tidy over the project's own C++ sources of a compile database, each source checked again
only when what its result depends on has changed.

Usage: tidy.py ROOT BUILD CACHE JOBS

A source found clean is remembered in CACHE (a folder shared by every checkout of the machine)
under a key made of clang-tidy's version, every .clang-tidy of the tree, the source's compile
command and the path and content of each file the source includes (the compiler's own list, -M),
with ROOT written as "." throughout, so that a clone elsewhere finds what another one checked.
Sources with findings are not remembered: they are checked, and reported, every time.
Prints the findings and fails when there are any; otherwise one line.
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import time

CHATTER = re.compile(r"^[0-9]+ (warning|error)s? (and [0-9]+ errors? )?generated\.$")


def relative(root, text):
    return text.replace(root + "/", "./").replace(root, ".")


def arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def dependencies(entry):
    """The files the compile reads (the source and what it includes), or None when the
    compiler cannot list them (clang-tidy then says why)."""
    args = arguments(entry)
    if "-o" in args:
        at = args.index("-o")
        del args[at:at + 2]
    args = [a for a in args if a != "-c"]
    run = subprocess.run(args + ["-M"], cwd=entry["directory"],
                         capture_output=True, text=True, check=False)
    if run.returncode != 0:
        return None
    rule = run.stdout.replace("\\\n", " ")
    return shlex.split(rule.split(":", 1)[1]) if ":" in rule else []


def key(root, common, entry):
    deps = dependencies(entry)
    if deps is None:
        return None
    digest = hashlib.sha256(common)
    digest.update(relative(root, shlex.join(arguments(entry))).encode())
    digest.update(relative(root, entry["directory"]).encode())
    for dep in sorted(set(os.path.normpath(os.path.join(entry["directory"], d)) for d in deps)):
        digest.update(b"\0" + relative(root, dep).encode() + b"\0")
        try:
            with open(dep, "rb") as f:
                digest.update(hashlib.sha256(f.read()).digest())
        except OSError:
            return None
    return digest.hexdigest()


def configs(root):
    """Every .clang-tidy of the tree (outside build folders), by path and content."""
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(s for s in subfolders if s not in (".git", "build"))
        if ".clang-tidy" in files:
            path = os.path.join(folder, ".clang-tidy")
            with open(path, "rb") as f:
                found.append(relative(root, path).encode() + b"\0" + f.read())
    return b"\0".join(found)


def main():
    root, build, cache, jobs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    root = os.path.realpath(root)
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = {}
        for entry in json.load(f):
            path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
            if path.endswith(".cpp") and not path.startswith("build/"):
                entries[path] = entry
    units = sorted(entries)
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, check=True).stdout
    common = version + b"\0" + configs(root)

    def marker(k):
        return os.path.join(cache, k[:2], k)

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        keys = dict(zip(units, pool.map(lambda u: key(root, common, entries[u]), units)))
        todo = [u for u in units if keys[u] is None or not os.path.exists(marker(keys[u]))]

        def check(unit):
            run = subprocess.run(["clang-tidy", "-p", build, "--quiet", "--warnings-as-errors=*",
                                  os.path.join(root, unit)], cwd=root, capture_output=True,
                                 text=True, check=False)
            output = "\n".join(line for line in (run.stdout + run.stderr).splitlines()
                               if not CHATTER.match(line))
            return unit, run.returncode, output

        findings = []
        began = last = time.monotonic()
        for done, (unit, status, output) in enumerate(pool.map(check, todo), 1):
            if status != 0:
                findings.append((unit, output))
            elif keys[unit] is not None:
                path = marker(keys[unit])
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path + ".tmp%d" % os.getpid(), "w") as f:
                    f.write(unit + "\n")
                os.replace(path + ".tmp%d" % os.getpid(), path)
            now = time.monotonic()
            if now - last >= 10 and done < len(todo):
                print("tidy: %d/%d sources checked, %d s" % (done, len(todo), now - began),
                      flush=True)
                last = now

    remembered = len(units) - len(todo)
    if findings:
        for unit, output in findings:
            print(output if output else "%s: clang-tidy failed" % unit)
        print("tidy: findings in %d of %d sources (above)" % (len(findings), len(units)),
              file=sys.stderr)
        return 1
    print("tidy: %d sources clean (%d checked, %d unchanged since a clean check)"
          % (len(units), len(todo), remembered))
    return 0


if __name__ == "__main__":
    sys.exit(main())
