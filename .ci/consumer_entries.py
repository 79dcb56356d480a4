#!/usr/bin/env python3
"""Checks the CTest entries of the suite target native_vesk in a consumer build.

Usage: consumer_entries.py BUILD CONFIG TIMEOUT
  CONFIG   the configuration for ctest -C ('' for a single-config build)
  TIMEOUT  the TIMEOUT every entry must carry, in seconds, or 'none'

What a user types must select each test once: `ctest -L native_vesk` selects
exactly one entry per test the built suite lists (native_vesk.<test>), and
`ctest -L vesk_suite` exactly the whole-suite entry native_vesk. The listing
is the suite program's own `--list`, run here: its test lines name the tests,
and its closing line ("N tests, 0 benchmarks") gives their number, counted by
the runner from the registry, so a listing cut short shows.
"""
import json
import re
import subprocess
import sys

build, config, timeout = sys.argv[1:4]
ctest = ["ctest", "--test-dir", build] + (["-C", config] if config else [])


def selected(label):
    shown = subprocess.run(ctest + ["-L", label, "--show-only=json-v1"], check=True, capture_output=True, text=True)
    return json.loads(shown.stdout)["tests"]


def timeout_of(test):
    values = [p["value"] for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
    return values[0] if values else None


errors = []
per_test = selected("native_vesk")
whole = selected("vesk_suite")
if [t["name"] for t in whole] != ["native_vesk"]:
    errors.append(f"-L vesk_suite selects {[t['name'] for t in whole]}, expected only native_vesk")
else:
    listing = subprocess.run(whole[0]["command"] + ["--list"], check=True, capture_output=True, text=True).stdout
    lines = listing.splitlines()
    expected = sorted("native_vesk." + line[: -len(": test")] for line in lines if line.endswith(": test"))
    names = sorted(t["name"] for t in per_test)
    if names != expected:
        errors.append(f"-L native_vesk selects {names}, expected one entry per listed test: {expected}")
    summary = re.fullmatch(r"(\d+) tests?, 0 benchmarks", lines[-1] if lines else "")
    if not expected or not summary or int(summary.group(1)) != len(expected):
        errors.append(f"the suite lists {len(expected)} tests, but its listing ends {lines[-1:]}")
want = None if timeout == "none" else float(timeout)
for test in per_test + whole:
    if timeout_of(test) != want:
        errors.append(f"{test['name']}: TIMEOUT {timeout_of(test)}, expected {want}")
for error in errors:
    print(f"error: consumer: {build}: {error}", file=sys.stderr)
if errors:
    sys.exit(1)
print(f"{build}: -L native_vesk selects the {len(per_test)} tests once each, -L vesk_suite the whole suite; "
      f"TIMEOUT {timeout}")
