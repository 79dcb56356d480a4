#!/usr/bin/env bash
# CI, Linux leg (g++): everything built, then all of our own tests, the
# suite against our vesk in one entry and in its per-test entries.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh

cmake --preset default
cmake --build --preset default
ci_ctest linux --preset selftest
