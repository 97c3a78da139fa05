#!/usr/bin/env python3
"""Checks that C++ files compile on their own: without the precompiled header
of the default build, and with clang as well as GCC.

The default build (GCC) gives every source a precompiled header of the Qt,
GoogleTest and standard headers used most, so a source that forgets an
include of its own still builds there and fails in a build without it (the
fuzz preset, TESSALOOM_PCH=OFF, another compiler). This runs each chosen
source through the compiler with -fsyntax-only and the flags of its compile
command in build/compile_commands.json, the precompiled header left out.
A header is checked as a file of its own with the flags of a source beside
it, so it must include what it uses.

A source the build compiles in a unity batch (one translation unit that
includes all the sources of its target) meets there the file-local names of
the sources before it: a name that shadows another's is a warning (-Wshadow)
that a source alone never shows, and one that stops a clang build with
warnings as errors. So the batch of every chosen source is compiled too,
once however many of its sources were chosen, with -Wshadow as an error
(other warnings stay warnings, as for the sources alone).

  scripts/syntax-check.py                files the last commit changed
                                         (a merge: what it brought in)
  scripts/syntax-check.py --since REV    files changed since REV
  scripts/syntax-check.py --all          every tracked C++ file
  scripts/syntax-check.py FILE...        the files named
  options: --compiler clang++|g++ (default clang++), --jobs N

Exits 1 when a file fails, naming each with its first errors.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def git(*args):
    return subprocess.run(["git", *args], cwd=ROOT, check=True, capture_output=True, text=True).stdout


def chosen_files(args):
    if args.files:
        names = args.files
    elif args.all:
        names = git("ls-files", "--", "*.cpp", "*.h").split()
    else:
        since = args.since
        if since is None:
            try:
                git("rev-parse", "--verify", "--quiet", "HEAD^1")
            except subprocess.CalledProcessError:
                print("syntax check: no parent commit to compare with, nothing checked")
                return []
            since = "HEAD^1"
        names = git("diff", "--name-only", "--diff-filter=AMR", since, "HEAD", "--", "*.cpp", "*.h").split()
    return [os.path.join(ROOT, n) for n in names if os.path.isfile(os.path.join(ROOT, n))]


def load_commands(build):
    path = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(path):
        subprocess.run(["cmake", "--preset", "default"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    with open(path) as f:
        entries = json.load(f)
    commands = {}
    batches = {}
    for e in entries:
        # A source built by several targets is checked once, with the first.
        # A unity batch (a generated file that includes several sources)
        # lends its command to each source it includes.
        members = unity_members(e["file"])
        for source in members or [e["file"]]:
            commands.setdefault(os.path.realpath(source), (e["directory"], e["command"]))
        # The batches of a source (one per target that builds it): a batch
        # of one source shows nothing its source alone does not.
        if len(members) > 1:
            for source in members:
                batches.setdefault(os.path.realpath(source), []).append((e["file"], e["directory"], e["command"]))
    return commands, batches


def unity_members(path):
    if "/Unity/unity_" not in path:
        return []
    with open(path) as f:
        return [line.split('"')[1] for line in f if line.startswith('#include "')]


def syntax_only(command, compiler, source, header, shadow_errors=False):
    words = shlex.split(command)
    out = [compiler]
    skip = False
    for w in words[1:]:
        if skip:
            skip = False
            continue
        if w in ("-o", "-c", "-include"):
            # The object file, the source, and the precompiled header (the
            # only forced include of our builds).
            skip = True
            continue
        if w in ("-Werror", "-Winvalid-pch", "-Wno-error=invalid-pch", "-Wno-subobject-linkage"):
            continue
        out.append(w)
    out.append("-fsyntax-only")
    if shadow_errors:
        out.append("-Werror=shadow")
    if header:
        out += ["-Wno-pragma-once-outside-header", "-x", "c++"] if "clang" in compiler else ["-x", "c++"]
    out.append(source)
    return out


GENERATED_INCLUDE = re.compile(r'^#include "((?:moc_[A-Za-z0-9_]+\.cpp)|(?:[A-Za-z0-9_]+\.moc))"')


def with_stand_ins(argv, directory, sources, folder):
    """The meta-object code a source includes (moc_x.cpp, x.moc) is made by
    the build; before the first build it is missing, and the compiler would
    stop there. An empty file stands in for each one missing (the code a
    source holds is checked, not what moc makes of it)."""
    dirs = [os.path.join(directory, a[2:]) for a in argv if a.startswith("-I") and len(a) > 2]
    dirs += [os.path.join(directory, argv[i + 1]) for i, a in enumerate(argv[:-1]) if a in ("-I", "-isystem")]
    missing = set()
    for source in sources:
        with open(source, errors="replace") as f:
            for line in f:
                m = GENERATED_INCLUDE.match(line)
                if m and not any(os.path.isfile(os.path.join(d, m.group(1)))
                                 for d in dirs + [os.path.dirname(source)]):
                    missing.add(m.group(1))
    if not missing:
        return argv
    for name in missing:
        open(os.path.join(folder, name), "w").close()
    return argv[:-1] + ["-I", folder, argv[-1]]


def includes(source, name):
    with open(source, errors="replace") as f:
        return any(line.startswith("#include") and ("/" + name + '"' in line or '"' + name + '"' in line) for line in f)


def command_for_header(header, commands):
    folder = os.path.dirname(header)
    stem = os.path.splitext(header)[0]
    if stem + ".cpp" in commands:
        return commands[stem + ".cpp"]
    # A source that includes the header has the flags it needs (a test
    # helper needs the test support folder and the folders of what it uses):
    # one beside it first, then one anywhere in the tree.
    name = os.path.basename(header)
    beside = sorted(f for f in commands if os.path.dirname(f) == folder)
    users = [f for f in beside if includes(f, name)]
    if not users:
        users = sorted(f for f in commands if f.startswith(ROOT) and os.path.isfile(f) and includes(f, name))
    if users:
        return commands[users[0]]
    while folder.startswith(ROOT):
        beside = sorted(f for f in commands if os.path.dirname(f) == folder)
        if beside:
            return commands[beside[0]]
        folder = os.path.dirname(folder)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--since")
    parser.add_argument("--compiler", default="clang++")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("files", nargs="*")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    args = parser.parse_args()

    files = chosen_files(args)
    if not files:
        return 0
    commands, batches = load_commands(args.build)
    stand_ins = tempfile.TemporaryDirectory(prefix="syntax-check-")
    work = []
    skipped = []
    # The batches first: each takes longer than a source alone.
    seen = set()
    for f in files:
        for batch, directory, command in batches.get(os.path.realpath(f), []):
            if batch in seen:
                continue
            seen.add(batch)
            target = os.path.basename(os.path.dirname(os.path.dirname(batch))).removesuffix(".dir")
            name = f"unity batch of {target} ({os.path.basename(batch)})"
            argv = syntax_only(command, args.compiler, batch, False, shadow_errors=True)
            work.append((name, directory, with_stand_ins(argv, directory, unity_members(batch), stand_ins.name)))
    for f in files:
        real = os.path.realpath(f)
        header = real.endswith(".h")
        found = command_for_header(real, commands) if header else commands.get(real)
        if found is None:
            skipped.append(os.path.relpath(f, ROOT))
            continue
        directory, command = found
        argv = syntax_only(command, args.compiler, real, header)
        if not header:
            argv = with_stand_ins(argv, directory, [real], stand_ins.name)
        work.append((os.path.relpath(f, ROOT), directory, argv))

    def run(item):
        name, directory, argv = item
        r = subprocess.run(argv, cwd=directory, capture_output=True, text=True)
        return name, r.returncode, r.stderr

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for name, code, err in pool.map(run, work):
            if code != 0:
                failed.append(name)
                errors = [line for line in err.splitlines() if "error:" in line]
                print(f"{name}: FAILED")
                for line in errors[:5]:
                    print(f"    {line}")
    if skipped:
        print("not in the default build, not checked: " + " ".join(skipped))
    print(f"syntax check ({args.compiler}, no precompiled header): {len(work) - len(failed)} of {len(work)} files "
          f"and unity batches pass")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
