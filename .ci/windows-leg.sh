#!/usr/bin/env bash
# CI, Windows leg: cross-build everything with mingw-w64 (the `mingw-wine`
# preset), then run our own tests, the suite's per-test entries and the whole
# suite under wine (the `mingw-wine-selftest` and `mingw-wine-suite` test presets,
# whose environment names the wine prefix), and a short crash phase of
# vesk_stress; then the suite once more, built by clang, the documents'
# cmd.exe lines and the bench's Windows rows (the blocks at the end).
# Nothing runs while building, so a machine where wine never ran needs no
# warm-up.
#
# Our own tests run as one CTest entry per test program (selftest/CMakeLists.txt).
# Every program runs through cmake/wine-run.sh, which marks a failure as the
# program's or wine's own and starts a program once more only when wine
# could not start it or one of its children; after every ctest this script
# counts those retries, and after a failing one both kinds of failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh

cmake --preset mingw-wine
cmake --build --preset mingw-wine

# Wine keeps one server per prefix, started on demand and gone a few seconds
# after its last client, so every burst of tests would pay for a new one.
# Keep one running for the tests and stop it at the end, also on failure.
# The prefix is the one the presets name.
WINEPREFIX=$(python3 -c 'import json,sys
preset = next(p for p in json.load(open("CMakePresets.json"))["configurePresets"] if p["name"] == "mingw-wine")
print(preset["environment"]["WINEPREFIX"].replace("${sourceDir}", sys.argv[1]))' "$PWD")
export WINEPREFIX
mkdir -p "$WINEPREFIX"
# That one server is a single thread that every wine process of the leg goes
# through. Past about six test programs at once it only adds latency: the
# poll tests' fixed half-second pause before they deliver is then sometimes
# shorter than a poll takes to set up its perch. Six runs the leg about as
# fast as every core did, and keeps that latency where a user's machine has it.
wine_jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=$((wine_jobs < 6 ? wine_jobs : 6))
stop_wineserver() { wineserver -k 2>/dev/null || true; }
trap stop_wineserver EXIT
wineserver -p
# The first program in a prefix starts wine's own services, which inherit
# that program's standard streams and, with the server kept running, hold
# them open for good: a test whose output a pipe reads would never see its
# end. One throwaway program with its streams on /dev/null starts them.
start_wine_services() { wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || true; }
leg "wine services started" start_wine_services

# explain LOG: after a failing ctest, whose failures they were.
explain() {
  local wine_failures program_failures
  wine_failures=$(grep -c -E '^wine-run: WINE (FAILED|LOST)' "$1" || true)
  program_failures=$(grep -c '^wine-run: PROGRAM FAILED' "$1" || true)
  echo "windows leg: $program_failures program(s) failed under wine; $wine_failures time(s) wine itself failed:" >&2
  grep -E '^wine-run: ' "$1" >&2 || true
}
# retries LOG: every start that wine's loader failed and that was retried.
retries() {
  local count
  count=$(grep -c '^wine-run: RETRY' "$1" || true)
  echo "windows leg: $count program start(s) retried after wine could not start them"
  grep '^wine-run: RETRY' "$1" || true
}
# wine_ctest PRESET: the test preset through ci_ctest (its log named after
# it), then the retries its log shows and, when it failed, whose failures
# they were.
wine_ctest() {
  local status=0
  ci_ctest "$1" --preset "$1" || status=$?
  retries "$ci_ctest_log"
  ((status == 0)) || explain "$ci_ctest_log"
  return "$status"
}
status=0
wine_ctest mingw-wine-selftest || status=$?
suite_status=0
wine_ctest mingw-wine-suite || suite_status=$?

# The crash phase of vesk_stress: senders and polls of our vesk killed at
# random (TerminateProcess about every second), run as CI runs everything,
# without a console. Its children start with no console either: one given a
# windowless console of its own could, under wine, leave that console's host
# holding its pipes open after a kill, and the stress would wait for their
# end for ever (wine_killed_child_pipe, in selftest/vesk_stress, shows it with
# nothing of ours). Bounded all the same: a hang fails the leg instead of
# stalling it.
stress_log=build-ci-logs/windows-stress-crash.log
mkdir -p build-ci-logs
crash_stress() {
  local status=0
  timeout 300 cmake/wine-run.sh wine build-windows/selftest/vesk_stress/vesk_stress.exe \
    --messages 60 --senders 4 --polls 3 --kill-every 1000 --only crash </dev/null >"$stress_log" 2>&1 || status=$?
  cat "$stress_log"
  return "$status"
}
stress_status=0
leg "windows leg, crash-phase stress" crash_stress || stress_status=$?

# clang on the Windows side: the suite and the vesk it runs built once more
# by clang 19 with lld (the mingw-wine-clang preset, every warning an error,
# those nearest to MSVC's /W4 conversion and shadowing ones included,
# the same wine prefix), and the suite run under the same wineserver. Our
# own tests stay on the g++ build above.
clang_suite() {
  cmake --preset mingw-wine-clang >/dev/null && cmake --build --preset mingw-wine-clang-suite && wine_ctest mingw-wine-clang-suite
}
clang_status=0
leg "windows leg, clang build and suite" clang_suite || clang_status=$?

# The documents' Windows commands that wine's cmd.exe can run, as they
# stand, and the README's their-vesk lines for this build
# (.ci/windows-docs.sh), with this prefix and server.
docs_status=0
leg "windows docs" bash .ci/windows-docs.sh || docs_status=$?

# The bench's Windows rows in smoke form (.ci/windows-bench-smoke.sh), with
# this prefix and server; their time is printed so the leg's budget shows.
bench_status=0
leg "windows bench smoke" bash .ci/windows-bench-smoke.sh || bench_status=$?

((status == 0 && suite_status == 0 && stress_status == 0 && clang_status == 0 && docs_status == 0 && bench_status == 0))
