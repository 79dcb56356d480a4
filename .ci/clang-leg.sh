#!/usr/bin/env bash
# CI, clang leg: everything built with Debian's clang 19 (clang 14 lacks the
# built-in that std::source_location needs), every warning an error, then
# all of our own tests and the suite.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh

cmake --preset clang
cmake --build --preset clang
ci_ctest clang --preset clang
