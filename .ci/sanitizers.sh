#!/usr/bin/env bash
# CI sanitizer legs: our own tests and the suite against our vesk,
# built and run once under AddressSanitizer + UndefinedBehaviorSanitizer
# (preset asan, g++, build-asan/) and once under ThreadSanitizer (preset
# tsan, build-tsan/). The tsan build is also the run's clang build: clang 19
# with every warning an error, running the fault table with the same
# expected notices as g++ (a failing check's column is where its call
# begins on every compiler: harness/checks.hpp). Both leave out the
# terminfo oracle: it is some 14,000 runs of tput and checks agreement, not
# memory or threads; the linux leg runs it, and the fuzz leg runs the same
# reader under AddressSanitizer.
#
# Every instrumented process, the vesk children included, writes its
# reports to build-<leg>/sanitizer-report.*; a leg passes only when ctest
# passes and no report was written. Two kinds of file are notes, not
# findings, both left by a process killed (tests kill poll children) while
# its exit-time leak check runs: LeakSanitizer's "Unable to get registers
# from thread N" alone (written while it suspends the threads), and an empty
# file (opened for that line, then killed before writing it). They are
# printed and not counted; a file with anything more in it fails the leg.
#
# Usage: .ci/sanitizers.sh [asan] [tsan]   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh

legs=("$@")
((${#legs[@]})) || legs=(asan tsan)
for leg in "${legs[@]}"; do
  case $leg in
    asan | tsan) ;;
    *) echo "error: unknown sanitizer leg '$leg' (asan or tsan)" >&2; exit 2 ;;
  esac
done

shopt -s nullglob
for leg in "${legs[@]}"; do
  cmake --preset "$leg" >/dev/null
  cmake --build --preset "$leg"
  rm -f build-"$leg"/sanitizer-report.*
  status=0
  ci_ctest "$leg" --preset "$leg" || status=$?
  reports=()
  for report in build-"$leg"/sanitizer-report.*; do
    if grep -qvE '^==[^=]+==[0-9]+==Unable to get registers from thread [0-9]+\.$' "$report"; then
      reports+=("$report")
    else
      echo "note: $report: a leak check cut short by a kill, not counted: \"$(tr '\n' ' ' <"$report")\""
    fi
  done
  if ((${#reports[@]})); then
    for report in "${reports[@]}"; do
      echo "---- $report" >&2
      cat "$report" >&2
    done
    echo "error: $leg: ${#reports[@]} sanitizer report(s)" >&2
    status=1
  fi
  ((status == 0)) || exit "$status"
done
