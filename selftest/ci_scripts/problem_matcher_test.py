#!/usr/bin/env python3
"""The problem matcher (.github/native_vesk-problem-matcher.json) and the README's
CMake Tools `cmake.ctest.failurePatterns` line, against the failure notices of a real
run: the fault suite with a fault that fails two of the three chosen tests.

Usage: problem_matcher_test.py MATCHER README FAULT_SUITE

The matcher is read as GitHub reads one (its patterns match consecutive lines, the
first line's groups give the file, line, column and code, the second's the message);
each failed test must give exactly one problem, at its notice's place, naming a line
of our source that exists, with the notice's message; nothing else may match. Its keys
must also be ones a VS Code problem pattern has. The README's pattern must read the
same file, line and message from each failed test's output.
"""
import json
import os
import re
import subprocess
import sys

matcher_file, readme_file, suite = sys.argv[1:4]
repo = os.path.dirname(os.path.abspath(readme_file))
errors = []

env = {k: v for k, v in os.environ.items() if not k.startswith(("VESK_TEST_", "GITHUB_"))}
env["NV_FAULT"] = "resolution-lowercase"
chosen = ["native_setup", "native_reboot_without_id_resolution_error", "native_send_without_from_resolution_error"]
run = subprocess.run([suite, "--test-threads=1", "--exact", *chosen], env=env, capture_output=True, text=True)
report = run.stdout
failed = report[report.rfind("\nfailures:\n"):].splitlines()[2:]
failed = [line.strip() for line in failed if line.startswith("    ")]
if run.returncode != 101 or sorted(failed) != sorted(chosen[1:]):
    sys.exit(f"error: the fault suite should fail {chosen[1:]}, failed {failed} (status {run.returncode}):\n{report}")

# What the report says of each failure, read here without the matcher.
notices = {}
for m in re.finditer(r"^thread '(\w+)' \((\d+)\) panicked at ([^\n]+):(\d+):(\d+):\n([^\n]*)$", report, re.M):
    notices[m.group(1)] = (m.group(3), int(m.group(4)), int(m.group(5)), m.group(6))

# GitHub's reading of the matcher.
with open(matcher_file) as f:
    matcher = json.load(f)["problemMatcher"]
if len(matcher) != 1 or matcher[0].get("owner") != "native_vesk":
    errors.append(f"the file should hold one matcher, owner native_vesk: {matcher}")
patterns = matcher[0]["pattern"]
vscode_keys = {"regexp", "kind", "file", "location", "line", "column", "endLine", "endColumn", "severity", "code",
               "message", "loop"}
for pattern in patterns:
    if not set(pattern) <= vscode_keys:
        errors.append(f"a VS Code problem pattern has no key {set(pattern) - vscode_keys}")
lines = report.splitlines()
problems = []
for i in range(len(lines) - len(patterns) + 1):
    groups = {}
    for pattern, line in zip(patterns, lines[i:]):
        m = re.search(pattern["regexp"], line)
        if not m:
            break
        for key in ("file", "line", "column", "code", "message"):
            if key in pattern:
                groups[key] = m.group(pattern[key])
    else:
        problems.append(groups)
codes = [p.get("code") for p in problems]
if sorted(codes) != sorted(failed):
    errors.append(f"the matcher found problems for {codes}, expected one for each of {failed}")
for problem in problems:
    name = problem.get("code")
    want = notices.get(name)
    got = (problem.get("file"), int(problem.get("line", 0)), int(problem.get("column", 0)), problem.get("message"))
    if got != want:
        errors.append(f"{name}: the matcher read {got}, the notice says {want}")
        continue
    path = os.path.join(repo, got[0])
    with open(path) as source:
        source_lines = source.read().splitlines()
    if not (0 < got[1] <= len(source_lines) and 0 < got[2] <= len(source_lines[got[1] - 1].rstrip())):
        errors.append(f"{name}: {got[0]}:{got[1]}:{got[2]} is not a place in {path}")

# The README's CMake Tools line, word for word.
with open(readme_file) as f:
    entries = [line.strip() for line in f if '"cmake.ctest.failurePatterns"' in line]
if len(entries) != 1:
    errors.append(f"README.md should give one cmake.ctest.failurePatterns line, gives {len(entries)}")
else:
    setting = json.loads("{" + entries[0] + "}")["cmake.ctest.failurePatterns"]
    for name in failed:
        start = report.find(f"---- {name} stdout ----\n")
        block = report[start:report.find("\n---- ", start + 1)]
        found = [(m.group(p["file"]), int(m.group(p["line"])), m.group(p["message"]))
                 for p in setting for m in re.finditer(p["regexp"], block)]
        want = notices[name]
        if found != [(want[0], want[1], want[3])]:
            errors.append(f"{name}: the README's failurePatterns read {found}, the notice says {want}")

for error in errors:
    print(f"error: {error}", file=sys.stderr)
if errors:
    sys.exit(1)
print(f"the matcher and the README's failurePatterns read the {len(failed)} notices as they stand")
