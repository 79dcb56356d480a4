#!/usr/bin/env bash
# CI sanitizer legs: our own tests and the 22-test suite against our vesk,
# built and run once under AddressSanitizer + UndefinedBehaviorSanitizer
# (preset asan, build-asan/) and once under ThreadSanitizer (preset tsan,
# build-tsan/). Every instrumented process, the vesk children included,
# writes its reports to build-<leg>/sanitizer-report.*; a leg passes only
# when ctest passes and no report was written.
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
  reports=(build-"$leg"/sanitizer-report.*)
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
