#!/usr/bin/env bash
# CI bench leg: a smoke run of the bench, so that nothing breaks it unseen.
# Every measurement runs once in its quick form and must print its row. A
# crash, a measurement that could not be taken (a program that failed, a
# capture that lost or changed a byte) or a missing row fails the leg; a
# ratio off its target does not, since timings on a shared machine are no
# gate (targets are judged by scripts/bench on a quiet machine).
#
# The bench is added to the release build the selftest leg leaves in build/,
# so only bench/ itself compiles; afterwards build/ is set back to build
# without it. On a fresh clone it builds what the bench needs from scratch.
set -euo pipefail
cd "$(dirname "$0")/.."

bash .ci/install-missing.sh build selftest

trap 'cmake --preset default -DNV_BUILD_BENCH=OFF >/dev/null' EXIT
cmake --preset default -DNV_BUILD_BENCH=ON >/dev/null
cmake --build --preset default --target nv_bench

table=build/bench-smoke.txt
status=0
build/bench/nv_bench --quick | tee "$table" || status=$?
# nv_bench: 0 every target met, 1 a target missed, 2 a measurement failed;
# a crash shows as 128 + the signal.
if (( status > 1 )); then
  echo "bench smoke: nv_bench failed (exit status $status)" >&2
  exit 1
fi
source .ci/lib.sh
ci_bench_rows "$table" 'suite wall' 'run to completion' 'capture .*: throughput' 'capture .*: peak memory' \
  'runner cost per trivial test' 'vesk wake' 'stale-home sweep' \
  'vesk poll --once per message' 'vesk deliver into an inbox' 'vesk deliver among' 'vesk list --all per perch'
