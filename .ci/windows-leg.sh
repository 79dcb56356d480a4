#!/usr/bin/env bash
# CI, Windows leg: cross-build everything with mingw-w64 (the `windows`
# preset), then run our own tests and the 22-test suite under wine.
#
# Wine keeps one server process per prefix. A server started on demand by
# the first program holds that program's pipes open for seconds while it
# sets the prefix up, and exits a few seconds after its last client, so
# every later burst of programs would pay for a new one. We start it
# persistent, warm it up with one throwaway run, and stop it at the end
# (also on failure) so nothing is left running.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make googletest g++-mingw-w64-x86-64-posix wine wine64)
bash .ci/install-missing.sh "${packages[@]}"

build_dir="$PWD/build-windows"
# The prefix lives in the build directory (the preset uses the same one),
# so a clean build starts from a clean prefix and nothing lands in ~/.wine.
export WINEPREFIX="$build_dir/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is being created.
export WINEDLLOVERRIDES="mscoree=;mshtml="

# Wine is needed during the build already: GoogleTest's test discovery runs
# some test programs right after linking them.
mkdir -p "$WINEPREFIX"
stop_wineserver() { wineserver -k 2>/dev/null || true; }
trap stop_wineserver EXIT
wineserver -p
elapsed_ms() { echo $(( $(date +%s%3N) - $1 )); }
warm_started=$(date +%s%3N)
wine cmd /c exit 0 >/dev/null 2>&1 || true
echo "wine prefix ready: $(elapsed_ms "$warm_started") ms"

cmake --preset windows
cmake --build --preset windows

ctest --preset windows-selftest

suite_started=$(date +%s%3N)
wine "$build_dir/tests/native_vesk.exe"
echo "suite under wine: $(elapsed_ms "$suite_started") ms wall"
