#!/usr/bin/env bash
# CI, Windows leg: a smoke run of the bench's Windows rows under wine, so
# that a slower start path shows in the log (the rows in bench/README.md).
# Like .ci/bench-smoke.sh: every measurement runs once in its quick form and
# must print its row; a crash, a measurement that could not be taken or a
# missing row fails, a ratio off its target does not.
#
# Run by .ci/windows-leg.sh after its tests, with its wine prefix and its
# wine server still up. The bench is added to build-windows/, so only bench/
# compiles; afterwards build-windows/ is set back to build without it.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh

trap 'cmake --preset mingw-wine -DNV_BUILD_BENCH=OFF >/dev/null' EXIT
cmake --preset mingw-wine -DNV_BUILD_BENCH=ON >/dev/null
cmake --build --preset mingw-wine --target nv_bench

table=build-windows/bench-smoke.txt
status=0
WINEDEBUG=-all wine build-windows/bench/nv_bench.exe --quick </dev/null | tee "$table" || status=$?
# nv_bench: 0 every target met, 1 a target missed, 2 a measurement failed;
# anything else is a crash (wine passes an exception code on).
if ((status > 1)); then
  echo "windows bench smoke: nv_bench failed (exit status $status)" >&2
  exit 1
fi
ci_bench_rows "$table" 'suite wall time \(Windows\)' 'run to completion \(Windows\)' \
  'capture .* \(Windows\): throughput' 'capture .* \(Windows\): peak memory'
