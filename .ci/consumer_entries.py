#!/usr/bin/env python3
"""Checks the CTest entries of the suite target native_vesk in a consumer build,
as the `ctest` first on PATH shows them (`--show-only=json-v1`).

Usage: consumer_entries.py BUILD CONFIG TIMEOUT [--whole NAME] [--other NAME]...
                           [--env VAR=VALUE] [--extra-arg ARG] [--launcher PATH]
  CONFIG      the configuration for ctest -C ('' for a single-config build)
  TIMEOUT     the TIMEOUT every entry must carry, in seconds, or 'none'
  --whole     the whole-suite entry there must be (label vesk_suite); without
              it there must be none
  --other     an entry of the consumer's own that a plain ctest also runs
  --env       a variable every entry's ENVIRONMENT must set (PROPERTIES)
  --extra-arg the argument every entry's command must end with (EXTRA_ARGS)
  --launcher  the program every entry's command must start with (TEST_LAUNCHER)
  --source    the suite's source file (default: ours, tests/native_vesk.cpp here)

What "run all" runs must run each test once: a plain `ctest` selects exactly one
entry per test the built suite lists (native_vesk.<test>, label native_vesk), the
whole-suite entry only when asked for, and nothing else but the --other entries;
`-L native_vesk` selects the per-test entries. The listing is the suite program's
own `--list`, run here: its test lines name the tests, and its closing line ("N
tests, 0 benchmarks") gives their number, counted by the runner from the registry,
so a listing cut short shows.

Every entry must have a backtrace to its test's line of tests/native_vesk.cpp (the
whole-suite entry: line 1), and from CTest 3.30 on, which shows custom properties,
DEF_SOURCE_LINE "<absolute path>:<line>" naming the same place: the file must be our
tests/native_vesk.cpp and the line that of the test's TC(...) there, read here from
the source. From CTest 3.27 on, an entry with a TIMEOUT gets SIGTERM first.
"""
import argparse
import json
import os
import re
import subprocess
import sys

parser = argparse.ArgumentParser()
parser.add_argument("build")
parser.add_argument("config")
parser.add_argument("timeout")
parser.add_argument("--whole")
parser.add_argument("--other", action="append", default=[])
parser.add_argument("--env")
parser.add_argument("--extra-arg")
parser.add_argument("--launcher")
parser.add_argument("--source")
args = parser.parse_args()

repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
source = args.source or os.path.join(repo, "tests", "native_vesk.cpp")
ctest = ["ctest", "--test-dir", args.build] + (["-C", args.config] if args.config else [])
version_text = subprocess.run(["ctest", "--version"], check=True, capture_output=True, text=True).stdout
version = tuple(int(part) for part in re.search(r"(\d+)\.(\d+)", version_text).groups())


def shown(*selection):
    listed = subprocess.run(ctest + list(selection) + ["--show-only=json-v1"], check=True, capture_output=True,
                            text=True)
    return json.loads(listed.stdout)


def prop(test, name):
    values = [p["value"] for p in test.get("properties", []) if p["name"] == name]
    return values[0] if values else None


errors = []
everything = shown()
tests = everything["tests"]
per_test = [t for t in tests if "native_vesk" in (prop(t, "LABELS") or [])]
whole = [t for t in tests if "vesk_suite" in (prop(t, "LABELS") or [])]
others = sorted(t["name"] for t in tests if t not in per_test and t not in whole)
if others != sorted(args.other):
    errors.append(f"a plain ctest also runs {others}, expected {sorted(args.other)}")
if [t["name"] for t in whole] != ([args.whole] if args.whole else []):
    errors.append(f"the whole-suite entries are {[t['name'] for t in whole]}, expected {args.whole or 'none'}")
if sorted(t["name"] for t in shown("-L", "native_vesk")["tests"]) != sorted(t["name"] for t in per_test):
    errors.append("-L native_vesk does not select exactly the per-test entries")

# The suite program, from an entry's command: what comes before `--exact`.
command = per_test[0]["command"] if per_test else []
suite = command[command.index("--exact") - 1] if "--exact" in command else None
tc_lines = {}
with open(source) as f:
    for number, text in enumerate(f, start=1):
        m = re.match(r"TC\((\w+)\)", text)
        if m:
            tc_lines[m.group(1)] = number
if suite is None:
    errors.append(f"no per-test entry with an --exact command: {command}")
else:
    listing = subprocess.run([suite, "--list"], check=True, capture_output=True, text=True).stdout
    lines = listing.splitlines()
    listed = sorted(line[: -len(": test")] for line in lines if line.endswith(": test"))
    names = sorted(t["name"] for t in per_test)
    if names != sorted("native_vesk." + name for name in listed):
        errors.append(f"the per-test entries are {names}, expected one per listed test: {listed}")
    summary = re.fullmatch(r"(\d+) tests?, 0 benchmarks", lines[-1] if lines else "")
    if not listed or not summary or int(summary.group(1)) != len(listed):
        errors.append(f"the suite lists {len(listed)} tests, but its listing ends {lines[-1:]}")
    if sorted(tc_lines) != listed:
        errors.append(f"the suite lists {listed}, its source declares {sorted(tc_lines)}")

graph = everything.get("backtraceGraph", {})
want = None if args.timeout == "none" else float(args.timeout)
for test in per_test + whole:
    name = test["name"]
    line = 1 if test in whole else tc_lines.get(name[len("native_vesk."):])
    node = graph["nodes"][test["backtrace"]] if "backtrace" in test else None
    place = (os.path.realpath(graph["files"][node["file"]]), node.get("line")) if node else None
    if place != (os.path.realpath(source), line):
        errors.append(f"{name}: backtrace to {place}, expected {source}:{line}")
    def_line = prop(test, "DEF_SOURCE_LINE")
    if version >= (3, 30):
        path, _, number = (def_line or "").rpartition(":")
        if not os.path.isabs(path) or os.path.realpath(path) != os.path.realpath(source) or number != str(line):
            errors.append(f"{name}: DEF_SOURCE_LINE {def_line!r}, expected <absolute {source}>:{line}")
    if prop(test, "TIMEOUT") != want:
        errors.append(f"{name}: TIMEOUT {prop(test, 'TIMEOUT')}, expected {want}")
    signal = "SIGTERM" if version >= (3, 27) and want else None
    if prop(test, "TIMEOUT_SIGNAL_NAME") != signal:
        errors.append(f"{name}: TIMEOUT_SIGNAL_NAME {prop(test, 'TIMEOUT_SIGNAL_NAME')}, expected {signal}")
    if args.env and args.env not in (prop(test, "ENVIRONMENT") or []):
        errors.append(f"{name}: ENVIRONMENT {prop(test, 'ENVIRONMENT')} lacks {args.env}")
    if args.extra_arg and test["command"][-1] != args.extra_arg:
        errors.append(f"{name}: the command {test['command']} does not end with {args.extra_arg}")
    if args.launcher and test["command"][0] != args.launcher:
        errors.append(f"{name}: the command {test['command']} does not start with {args.launcher}")
for error in errors:
    print(f"error: consumer: {args.build}: {error}", file=sys.stderr)
if errors:
    sys.exit(1)
print(f"{args.build}: ctest {'.'.join(map(str, version))}: a plain ctest runs the {len(per_test)} tests once each"
      f"{', the whole suite as ' + args.whole if args.whole else ''}{', and ' + ', '.join(args.other) if args.other else ''}"
      f"; each entry at its test's line{' (DEF_SOURCE_LINE too)' if version >= (3, 30) else ''}; TIMEOUT {args.timeout}"
      f"{''.join(f', {x}' for x in (args.env, args.extra_arg, args.launcher) if x)}")
