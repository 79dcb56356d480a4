#!/usr/bin/env bash
# CI, clang leg: everything built with Debian's clang 19 (clang 14 lacks the
# built-in that std::source_location needs), every warning an error, then
# all of our own tests and the suite.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh

cmake --preset clang
cmake --build --preset clang
# The rows that pin a failure notice's column are g++'s: g++ gives a call's
# opening parenthesis as its column, clang where the call begins (both are
# the column "of the check"), so with clang those rows are left out; every
# other test, the 22-test suite included, runs.
ci_ctest clang --preset clang -E 'FaultTable\.|TracedFailure\.|TracedFault\.'
