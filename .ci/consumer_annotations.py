#!/usr/bin/env python3
"""Checks the GitHub Actions workflow commands in the log of a failing ctest run.

Usage: consumer_annotations.py LOG WORKSPACE EXPECTED
  LOG        what `ctest --output-on-failure` printed
  WORKSPACE  the GITHUB_WORKSPACE the run had
  EXPECTED   'one-per-failure' (GITHUB_ACTIONS=true) or 'none'

With 'one-per-failure' every failed entry (CTest's "The following tests FAILED"
list) must have printed exactly one well-formed `::error` command, titled with its
test's name, naming a file that exists relative to WORKSPACE, a line of that file,
a column and a message with no raw line break; with 'none' no line may start with
"::".
"""
import os
import re
import sys

log_file, workspace, expected = sys.argv[1:4]
with open(log_file, errors="replace") as f:
    log = f.read()
failed = re.findall(r"^\s*\d+ - native_vesk\.(\w+) \(Failed\)", log, re.M)
commands = [line for line in log.splitlines() if line.startswith("::")]
errors = []
if not failed:
    errors.append("the run failed no test")
if expected == "none":
    if commands:
        errors.append(f"{len(commands)} workflow commands without GITHUB_ACTIONS, e.g. {commands[0]}")
else:
    form = re.compile(r"::error file=([^,:%\r\n]+),line=(\d+),col=(\d+),title=(\w+)::([^\r\n]+)")
    titles = []
    for command in commands:
        m = form.fullmatch(command)
        if not m:
            errors.append(f"not a well-formed ::error command: {command}")
            continue
        file, line, column, title = m.group(1), int(m.group(2)), int(m.group(3)), m.group(4)
        titles.append(title)
        path = os.path.join(workspace, file)
        if os.path.isabs(file) or not os.path.isfile(path):
            errors.append(f"{title}: {file} is not a file relative to {workspace}")
            continue
        with open(path) as source:
            lines = source.read().splitlines()
        if not (0 < line <= len(lines) and 0 < column <= len(lines[line - 1])):
            errors.append(f"{title}: {file}:{line}:{column} is not a place in {path}")
    if sorted(titles) != sorted(failed):
        errors.append(f"commands for {sorted(titles)}, expected one for each failed test: {sorted(failed)}")
for error in errors:
    print(f"error: consumer: {log_file}: {error}", file=sys.stderr)
if errors:
    sys.exit(1)
print(f"{log_file}: {len(failed)} failed tests, "
      + (f"one ::error each, relative to {workspace}" if expected != "none" else "no workflow command"))
