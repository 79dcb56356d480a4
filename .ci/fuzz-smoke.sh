#!/usr/bin/env bash
# CI fuzz leg: builds the libFuzzer targets with clang and runs each for a
# short while from the committed seeds (fuzz/corpus/). Long runs:
# scripts/fuzz TARGET SECONDS.
#
# Usage: .ci/fuzz-smoke.sh [SECONDS_PER_TARGET]   (default 15)
set -euo pipefail
cd "$(dirname "$0")/.."

# libFuzzer comes with clang's runtime libraries.
bash .ci/install-missing.sh build clang

scripts/fuzz --fresh all "${1:-15}"
