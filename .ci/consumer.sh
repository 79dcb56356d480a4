#!/usr/bin/env bash
# CI, consumer leg: the suite as a vesk repository uses it. selftest/consumer
# defines its own target named vesk, pulls this repository in with
# add_subdirectory and calls native_vesk_add_suite(); its ctest must list the
# whole suite and its 22 tests under the label native_vesk, and pass them.
# Then the mistakes a user makes must stop the configure step with a clear
# message (or, for a VESK_BIN that does not exist yet, warn).
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh

build=build-consumer
cmake -S selftest/consumer -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNV_CCACHE=ON -DNV_CONSUMER_MISTAKE=
cmake --build "$build"
listed=$(ctest --test-dir "$build" -N -L native_vesk | sed -n 's/^Total Tests: //p')
if [[ $listed != 23 ]]; then
  ctest --test-dir "$build" -N -L native_vesk >&2
  echo "error: consumer: ctest lists $listed entries labelled native_vesk, expected 23" >&2
  exit 1
fi
ci_ctest consumer --test-dir "$build" -L native_vesk

# expect_configure OUTCOME PATTERN CMAKE-ARGUMENTS...: configures and checks
# that it fails (OUTCOME fail) or succeeds (OUTCOME pass) with PATTERN in its
# messages.
failures=0
expect_configure() {
  local outcome=$1 pattern=$2 output status=0
  shift 2
  output=$(cmake "$@" 2>&1) || status=$?
  # CMake wraps long messages: compare with the lines joined.
  if [[ $outcome == fail && $status == 0 || $outcome == pass && $status != 0 ]] ||
    ! tr -s ' \n' '  ' <<<"$output" | grep -qF -- "$pattern"; then
    echo "$output" >&2
    echo "error: cmake $* should $outcome with '$pattern'" >&2
    failures=$((failures + 1))
  else
    echo "as expected ($outcome): $pattern"
  fi
}
mistakes=build-consumer-mistakes
expect_configure fail "VESK_BIN must be an absolute path, got 'vesk'" \
  -S selftest/consumer -B "$mistakes" -G Ninja -DNV_CONSUMER_MISTAKE=relative
expect_configure fail "VESK_TARGET 'not_a_program' is a STATIC_LIBRARY, not an executable target" \
  -S selftest/consumer -B "$mistakes" -G Ninja -DNV_CONSUMER_MISTAKE=not-executable
expect_configure fail "give exactly one of VESK_TARGET" \
  -S selftest/consumer -B "$mistakes" -G Ninja -DNV_CONSUMER_MISTAKE=both
expect_configure fail "give exactly one of VESK_TARGET" \
  -S selftest/consumer -B "$mistakes" -G Ninja -DNV_CONSUMER_MISTAKE=none-given
# Our own build, typed as a new user would: a bare name is not turned into a
# path below the current folder, and a path that does not exist yet warns.
their=build-their-vesk-mistakes
expect_configure fail "VESK_BIN must be an absolute path, got 'vesk'" \
  -S . -B "$their" -G Ninja -DNV_BUILD_SELFTESTS=OFF -DVESK_BIN=vesk
expect_configure pass "VESK_BIN: '/nonexistent/vesk' does not exist (yet)" \
  -S . -B "$their" -G Ninja -DNV_BUILD_SELFTESTS=OFF -DVESK_BIN=/nonexistent/vesk
expect_configure fail "give the absolute path of the vesk to test" \
  -S . -B "$their" -G Ninja -DNV_BUILD_SELFTESTS=OFF -DVESK_BIN= -DNV_REQUIRE_VESK_BIN=ON
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  expect_configure fail "VESK_BIN must name the .exe file on Windows, got 'Z:\\tools\\vesk'" \
    -S . -B "$their-windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DNV_BUILD_SELFTESTS=OFF \
    '-DVESK_BIN=Z:\tools\vesk'
fi
rm -rf "$mistakes" "$their" "$their-windows"
((failures == 0)) || exit 1
