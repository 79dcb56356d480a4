#!/usr/bin/env bash
# CI, consumer leg: the suite as vesk repositories pull it in, each shape
# built and run from a clean build folder below build-consumer/:
#
#   readme     the README's add_subdirectory lines as they stand (Ninja): our
#              repository in a folder named native_vesk, their target vesk,
#              the suite target native_vesk
#   fetch      the README's FetchContent lines (Unix Makefiles), from a git
#              URL on this machine: this repository at its HEAD commit; the
#              same lines unchanged, from this folder on disk through
#              FETCHCONTENT_SOURCE_DIR_NATIVE_VESK, are configured only (the
#              build would be the readme shape's again)
#   multi      selftest/consumer with Ninja Multi-Config: Debug and Release
#              each run their own vesk (their vesk records its configuration),
#              then TIMEOUT 0 and TIMEOUT 45 on a configure without a rebuild
#
# Each builds only the suite and the vesk it runs (and the libraries behind
# them), all through ccache when it is installed: each shape's compiles are
# cached from one run to the next (the shapes see our sources at different
# paths, so they do not share them with each other). In each, `ctest -L native_vesk` must
# select every listed test once and `ctest -L vesk_suite` the whole suite,
# all with their TIMEOUT (.ci/consumer_entries.py), and every test passes.
# Then the mistakes a user makes must stop the configure step with a clear
# message (or, for a VESK_BIN that does not exist yet, warn). Each step's
# time is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh

repo=$PWD
root=build-consumer
rm -rf "$root"
mkdir -p "$root"
# Our repository appears inside the readme project through a link; the
# link goes when the leg ends, so nothing walks into it later.
trap 'rm -f "$root/readme-src/native_vesk"' EXIT

common=(-DCMAKE_BUILD_TYPE=Release)
if command -v ccache >/dev/null; then
  common+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# timed NAME COMMAND...: runs COMMAND and prints how long it took.
timed() {
  local name=$1 started
  shift
  started=$(date +%s)
  "$@"
  echo "consumer: $name: $(($(date +%s) - started)) s"
}

# readme_block MARKER: the indented lines after the README line MARKER,
# without their indent.
readme_block() {
  local block
  block=$(awk -v marker="$1" '$0 == marker { on = 1; next }
    on && /^    / { print substr($0, 5); found = 1; next }
    on && found { exit }' README.md)
  if [[ -z $block ]]; then
    echo "error: consumer: no example after '$1' in README.md" >&2
    exit 1
  fi
  printf '%s\n' "$block"
}

# readme_project DIR BLOCK: a project in DIR that defines their vesk, then
# holds BLOCK as it is.
readme_project() {
  mkdir -p "$1"
  {
    echo "cmake_minimum_required(VERSION 3.25)"
    echo "project(readme_consumer LANGUAGES CXX)"
    echo "set(NV_CONSUMER_REPO [==[$repo]==])"
    echo "include([==[$repo/selftest/consumer/their_vesk.cmake]==])"
    printf '%s\n' "$2"
  } >"$1/CMakeLists.txt"
}

# build_and_run NAME BUILD CONFIG: builds the suite target in BUILD (in
# CONFIG when not empty), checks its entries and runs its tests.
build_and_run() {
  local name=$1 build=$2 config=$3 config_args=()
  [[ -z $config ]] || config_args=(--config "$config")
  timed "$name: build" cmake --build "$build" "${config_args[@]}" --target native_vesk
  python3 .ci/consumer_entries.py "$build" "$config" 120
  [[ -z $config ]] || config_args=(-C "$config")
  timed "$name: ctest" ci_ctest "consumer-$name" --test-dir "$build" "${config_args[@]}" -L native_vesk
}

add_subdirectory_lines=$(readme_block '<!-- .ci/consumer.sh builds and runs these lines as they stand -->')
fetch_lines=$(readme_block '<!-- .ci/consumer.sh builds and runs these lines, with its own URL and commit -->')

# The README's add_subdirectory lines.
readme_project "$root/readme-src" "$add_subdirectory_lines"
ln -s "$repo" "$root/readme-src/native_vesk"
timed "readme: configure" cmake -S "$root/readme-src" -B "$root/readme" -G Ninja "${common[@]}"
build_and_run readme "$root/readme" ""

# The README's FetchContent lines from a git URL: what is committed here.
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
  echo "note: consumer: the fetch shape builds the HEAD commit, without the changes not committed here"
fi
head=$(git rev-parse HEAD)
fetch_from_git=$(sed -e "s|GIT_REPOSITORY *[^ ]*|GIT_REPOSITORY file://$repo|" -e "s|GIT_TAG *[^ )]*|GIT_TAG $head|" \
  <<<"$fetch_lines")
if ! grep -qF "GIT_REPOSITORY file://$repo" <<<"$fetch_from_git" || ! grep -qF "GIT_TAG $head" <<<"$fetch_from_git"; then
  echo "error: consumer: the README's FetchContent lines lost their GIT_REPOSITORY or GIT_TAG line:" >&2
  echo "$fetch_lines" >&2
  exit 1
fi
readme_project "$root/fetch-src" "$fetch_from_git"
timed "fetch: configure" cmake -S "$root/fetch-src" -B "$root/fetch" -G "Unix Makefiles" "${common[@]}"
build_and_run fetch "$root/fetch" ""

# The same lines, unchanged, from this folder: nothing fetched, the suite
# set up from here.
readme_project "$root/folder-src" "$fetch_lines"
timed "folder: configure" cmake -S "$root/folder-src" -B "$root/folder" -G Ninja "${common[@]}" \
  -DFETCHCONTENT_SOURCE_DIR_NATIVE_VESK="$repo"
folder_suite=$root/folder/_deps/native_vesk-build/suites/native_vesk/ctest-Release.cmake
if [[ -e $root/folder/_deps/native_vesk-src ]] || ! grep -qF "$repo/cmake/native_vesk_discover.cmake" "$folder_suite"; then
  echo "error: consumer: FETCHCONTENT_SOURCE_DIR_NATIVE_VESK=$repo did not set the suite up from $repo" >&2
  exit 1
fi
echo "consumer: folder: the README's FetchContent lines set the suite up from $repo"

# Multi-config: each configuration's suite runs that configuration's vesk.
multi=$root/multi
timed "multi: configure" cmake -S selftest/consumer -B "$multi" -G "Ninja Multi-Config" \
  -DCMAKE_CONFIGURATION_TYPES="Debug;Release" "${common[@]}" -DNV_CONSUMER_MISTAKE=
for config in Debug Release; do
  record=$multi/ran-$config.txt
  NV_CONSUMER_RECORD=$PWD/$record build_and_run "multi-$config" "$multi" "$config"
  ran=$(sort -u "$record" | tr '\n' ' ')
  if [[ $ran != "$config " ]]; then
    echo "error: consumer: ctest -C $config ran the vesk of: ${ran:-no configuration}" >&2
    exit 1
  fi
  echo "consumer: ctest -C $config ran the $config vesk only ($(wc -l <"$record") starts)"
done
# TIMEOUT is a configure-time setting: no rebuild.
for timeout in 0 45; do
  cmake -S selftest/consumer -B "$multi" -DNV_CONSUMER_TIMEOUT=$timeout >/dev/null
  expected=$timeout
  ((timeout != 0)) || expected=none
  python3 .ci/consumer_entries.py "$multi" Debug "$expected"
done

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
mistakes=$root/mistakes
mistake() { expect_configure fail "$2" -S selftest/consumer -B "$mistakes" -G Ninja -DNV_CONSUMER_MISTAKE="$1"; }
mistake relative "VESK_BIN must be an absolute path, got 'vesk'"
mistake not-executable "VESK_TARGET 'not_a_program' is a STATIC_LIBRARY, not an executable target"
mistake both "give exactly one of VESK_TARGET"
mistake none-given "give exactly one of VESK_TARGET"
mistake taken-name "native_vesk_add_suite(vesk): a target named 'vesk' exists already; give the suite another name"
mistake case-twin "native_vesk_add_suite(Native_Vesk): the suite 'native_vesk' differs from this name only in case"
mistake bad-timeout "TIMEOUT must be a whole number of seconds (0: none), got '2m'"
# Our own build, typed as a new user would: a bare name is not turned into a
# path below the current folder, and a path that does not exist yet warns.
their=$root/their-vesk-mistakes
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
