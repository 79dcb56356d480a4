#!/usr/bin/env bash
# CI, consumer leg: the suite as vesk repositories pull it in, each shape
# built from a clean build folder below build-consumer/ and run with our
# oldest CMake (Debian's 3.25, the system's) and the newest
# (.ci/newest-cmake.sh installs it once per machine): the same build folder,
# configured again by the newest, builds nothing new.
#
#   readme     the README's add_subdirectory lines as they stand (Ninja): our
#              repository in a folder named native_vesk, their target vesk,
#              the suite target native_vesk; then, with each CMake, a
#              failing run under GitHub Actions and one without, and the
#              README's PROPERTIES/EXTRA_ARGS line in place of its first one;
#              the README's WHOLE_SUITE_ENTRY line with the newest
#   fetch      the README's FetchContent lines (Unix Makefiles), from a git
#              URL on this machine: this repository at its HEAD commit; the
#              same lines unchanged, from this folder on disk through
#              FETCHCONTENT_SOURCE_DIR_NATIVE_VESK, are configured only (the
#              build would be the readme shape's again), and once more
#              without a build type
#   multi      selftest/consumer with Ninja Multi-Config: Debug and Release
#              each run their own vesk (their vesk records its configuration);
#              with each CMake a suite that cannot list its tests and an
#              entry that runs into its time-out; with the newest a test
#              launcher; then TIMEOUT 0 and TIMEOUT 45 on a configure without
#              a rebuild
#
# Each builds only the suite and the vesk it runs (and the libraries behind
# them), all through ccache when it is installed: each shape's compiles are
# cached from one run to the next (the shapes see our sources at different
# paths, so they do not share them with each other). In each, a plain
# `ctest` must select every listed test once, at its line, with its TIMEOUT
# (.ci/consumer_entries.py), and every test passes. Then the mistakes a user
# makes must stop the configure step with a clear message (or, for a
# VESK_BIN that does not exist yet, warn). Each step's time is printed.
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

# The CMake versions: `use_cmake oldest|newest` puts that one's cmake and
# ctest first on PATH for what follows.
system_path=$PATH
newest_bin=$(bash .ci/newest-cmake.sh)
use_cmake() {
  case $1 in
  oldest) PATH=$system_path ;;
  newest) PATH=$newest_bin:$system_path ;;
  esac
  cmake_name=$1
  echo "consumer: with $(cmake --version | head -1)"
}
use_cmake oldest
if ! cmake --version | grep -qx "cmake version 3.25.[0-9]*"; then
  echo "note: consumer: the oldest CMake we support is 3.25, the system's is $(cmake --version | head -1)"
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

# check_and_run NAME BUILD CONFIG [ENTRY CHECKS...]: checks the entries of
# the suite in BUILD (in CONFIG when not empty) and runs a plain ctest there.
check_and_run() {
  local name=$1 build=$2 config=$3 config_args=()
  shift 3
  python3 .ci/consumer_entries.py "$build" "$config" 120 "$@"
  [[ -z $config ]] || config_args=(-C "$config")
  timed "$name: ctest ($cmake_name)" ci_ctest "consumer-$name-$cmake_name" --test-dir "$build" "${config_args[@]}"
}

# reconfigure BUILD [CMAKE ARGUMENTS...]: configures BUILD again, with the
# CMake first on PATH.
reconfigure() {
  local build=$1
  shift
  cmake "$@" "$build" >/dev/null
}

# annotations NAME BUILD WORKSPACE: a run whose vesk fails every test, under
# GitHub Actions (GITHUB_ACTIONS=true, GITHUB_WORKSPACE set) and without it:
# one ::error per failed test in the first, none in the second.
annotations() {
  local name=$1 build=$2 workspace=$3 log
  for actions in true unset; do
    log=$root/$name-annotations-$actions-$cmake_name.log
    if [[ $actions == true ]]; then
      env GITHUB_ACTIONS=true GITHUB_WORKSPACE="$workspace" NV_CONSUMER_FAIL=1 \
        ctest --test-dir "$build" -j4 -L native_vesk --output-on-failure >"$log" 2>&1 && status=0 || status=$?
      ((status != 0)) || { echo "error: consumer: the failing run passed" >&2; exit 1; }
      python3 .ci/consumer_annotations.py "$log" "$workspace" one-per-failure
    else
      env -u GITHUB_ACTIONS -u GITHUB_WORKSPACE NV_CONSUMER_FAIL=1 \
        ctest --test-dir "$build" -j4 -L native_vesk --output-on-failure >"$log" 2>&1 || true
      python3 .ci/consumer_annotations.py "$log" "$workspace" none
    fi
  done
}

# every_entry_traced BUILD: runs the per-test entries with a JUnit report and
# checks that each one's output holds a command trace (VESK_TEST_TRACE=1)
# and its passing test's output (--show-output).
every_entry_traced() {
  local junit=$root/traced-$cmake_name.xml
  ctest --test-dir "$1" -j4 -L native_vesk --output-junit "$PWD/$junit" >/dev/null
  python3 - "$junit" <<'PY'
import sys
import xml.etree.ElementTree as tree
cases = tree.parse(sys.argv[1]).getroot().iter("testcase")
outputs = {case.get("name"): "".join(case.itertext()) for case in cases}
missing = [name for name, text in outputs.items() if "\n+ vesk " not in text or "successes:" not in text]
if len(outputs) != 22 or missing:
    sys.exit(f"error: consumer: {len(outputs)} entries ran; without the trace or --show-output: {missing}")
print(f"{sys.argv[1]}: each of the {len(outputs)} entries ran with the trace and --show-output")
PY
}

add_subdirectory_lines=$(readme_block '<!-- .ci/consumer.sh builds and runs these lines as they stand -->')
fetch_lines=$(readme_block '<!-- .ci/consumer.sh builds and runs these lines, with its own URL and commit -->')
whole_line=$(readme_block '<!-- .ci/consumer.sh configures and runs this line in place of the one above -->')
adjusted_line=$(readme_block '<!-- .ci/consumer.sh configures and runs this line in place of the first one -->')
suite_line=$(grep -F 'native_vesk_add_suite(' <<<"$add_subdirectory_lines")

# The README's add_subdirectory lines; then, in the same build, the
# README's other native_vesk_add_suite lines in place of theirs.
readme_src=$root/readme-src
readme=$root/readme
readme_project "$readme_src" "$add_subdirectory_lines"
ln -s "$repo" "$readme_src/native_vesk"
timed "readme: configure" cmake -S "$readme_src" -B "$readme" -G Ninja "${common[@]}"
timed "readme: build" cmake --build "$readme" --target native_vesk
for version in oldest newest; do
  use_cmake $version
  reconfigure "$readme"
  check_and_run readme "$readme" ""
  timed "readme: annotations ($version)" annotations readme "$readme" "$PWD/$readme_src"
  readme_project "$readme_src" "${add_subdirectory_lines/"$suite_line"/$adjusted_line}"
  reconfigure "$readme"
  python3 .ci/consumer_entries.py "$readme" "" 120 --env VESK_TEST_TRACE=1 --extra-arg=--show-output
  timed "readme: traced ($version)" every_entry_traced "$readme"
  readme_project "$readme_src" "$add_subdirectory_lines"
done
readme_project "$readme_src" "${add_subdirectory_lines/"$suite_line"/$whole_line}"
reconfigure "$readme"
python3 .ci/consumer_entries.py "$readme" "" 120 --whole native_vesk_suite
timed "readme: whole suite" ci_ctest consumer-readme-whole --test-dir "$readme" -L vesk_suite
readme_project "$readme_src" "$add_subdirectory_lines"
use_cmake oldest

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
timed "fetch: build" cmake --build "$root/fetch" --target native_vesk
for version in oldest newest; do
  use_cmake $version
  reconfigure "$root/fetch"
  check_and_run fetch "$root/fetch" "" --source "$PWD/$root/fetch/_deps/native_vesk-src/tests/native_vesk.cpp"
done
use_cmake oldest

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
# Without a build type: the configuration's files get a name, and ctest
# lists the one entry that says the suite is not built yet.
cmake -S "$root/folder-src" -B "$root/no-build-type" -G Ninja -DFETCHCONTENT_SOURCE_DIR_NATIVE_VESK="$repo" >/dev/null
no_type_suite=$root/no-build-type/_deps/native_vesk-build/suites/native_vesk
if [[ ! -e $no_type_suite/ctest-none.cmake || -e $no_type_suite/ctest-.cmake ]] ||
  [[ $(ctest --test-dir "$root/no-build-type" -N | grep -c 'Test *#') != 1 ]]; then
  echo "error: consumer: without a build type: $(ls "$no_type_suite"); ctest -N:" >&2
  ctest --test-dir "$root/no-build-type" -N >&2
  exit 1
fi
echo "consumer: without a build type: ctest-none.cmake, and ctest -N lists native_vesk_NOT_BUILT"

# listing_fails BUILD CONFIG: the suite replaced by a program that cannot
# start: ctest -N still works, the suite is one failing entry that shows the
# listing command, its status and its output, and their own test passes.
listing_fails() {
  local build=$1 config=$2 suite log=$root/listing-fails-$cmake_name.log status=0
  suite=$build/native_vesk/suites/native_vesk/$config/native_vesk
  cp -p "$suite" "$suite.real"
  printf '#!/bin/sh\necho "cannot load libfoo.so" >&2\nexit 3\n' >"$suite"
  chmod +x "$suite"
  ctest --test-dir "$build" -C "$config" -N >"$log" 2>&1 || status=$?
  if ((status != 0)) || ! grep -q 'Test *#[0-9]*: native_vesk$' "$log" || ! grep -q 'their_own_test' "$log"; then
    cat "$log" >&2
    echo "error: consumer: ctest -N with a suite that cannot list: status $status" >&2
    exit 1
  fi
  ctest --test-dir "$build" -C "$config" --output-on-failure >"$log" 2>&1 && status=0 || status=$?
  mv "$suite.real" "$suite"
  local want
  for want in "cannot load libfoo.so" "exit status: 3" "--format json --list" "50% tests passed, 1 tests failed out of 2" \
    "Test *#[0-9]*: their_own_test .* Passed" "Test *#[0-9]*: native_vesk .*Failed"; do
    if ! grep -q -- "$want" "$log"; then
      cat "$log" >&2
      echo "error: consumer: a suite that cannot list: no '$want' in its ctest run (status $status)" >&2
      exit 1
    fi
  done
  echo "consumer: a suite that cannot list is one failing entry; their own test passed ($cmake_name)"
}

# timed_out_home_goes BUILD CONFIG: an entry whose vesk hangs runs into its
# time-out (TIMEOUT 3); where CTest sends SIGTERM first the suite removes the
# test's home at once, else the home stays for the next run. The vesk
# records its start, so the home surely existed.
timed_out_home_goes() {
  local build=$1 config=$2 temp left status=0 started
  reconfigure "$build" -DNV_CONSUMER_TIMEOUT=3
  temp=$(mktemp -d "${TMPDIR:-/tmp}/nv-consumer-timeout.XXXXXX")
  TMPDIR=$temp NV_CONSUMER_HANG=1 NV_CONSUMER_RECORD=$temp/started \
    ctest --test-dir "$build" -C "$config" -R '^native_vesk\.native_setup$' >"$root/timeout-$cmake_name.log" 2>&1 ||
    status=$?
  left=$(find "$temp" -mindepth 1 -maxdepth 1 -name 'native_vesk-*' | wc -l)
  started=$(wc -l <"$temp/started" 2>/dev/null || echo 0)
  rm -rf "$temp"
  reconfigure "$build" -DNV_CONSUMER_TIMEOUT=
  local expected=1
  [[ $cmake_name == newest ]] && expected=0
  if ((status == 0 || started == 0)) || ! grep -q Timeout "$root/timeout-$cmake_name.log" || ((left != expected)); then
    cat "$root/timeout-$cmake_name.log" >&2
    echo "error: consumer: a timed-out entry left $left homes, expected $expected (status $status, $started vesk starts)" >&2
    exit 1
  fi
  echo "consumer: a timed-out entry left $left homes ($cmake_name)"
}

# Multi-config: each configuration's suite runs that configuration's vesk.
multi=$root/multi
timed "multi: configure" cmake -S selftest/consumer -B "$multi" -G "Ninja Multi-Config" \
  -DCMAKE_CONFIGURATION_TYPES="Debug;Release" "${common[@]}" -DNV_CONSUMER_MISTAKE=
for config in Debug Release; do
  timed "multi-$config: build" cmake --build "$multi" --config "$config" --target native_vesk
done
for version in oldest newest; do
  use_cmake $version
  reconfigure "$multi"
  for config in Debug Release; do
    record=$multi/ran-$config.txt
    rm -f "$record"
    NV_CONSUMER_RECORD=$PWD/$record check_and_run "multi-$config" "$multi" "$config" --other their_own_test
    ran=$(grep -v '^$' "$record" | sort -u | tr '\n' ' ')
    if [[ $ran != "$config " ]]; then
      echo "error: consumer: ctest -C $config ran the vesk of: ${ran:-no configuration}" >&2
      exit 1
    fi
    echo "consumer: ctest -C $config ran the $config vesk only ($(wc -l <"$record") starts)"
  done
  # TEST_PREFIX "" (which CMake before 3.31 reads as no value) and a suffix.
  reconfigure "$multi" -DNV_CONSUMER_AFFIXES=ON
  named=$(ctest --test-dir "$multi" -C Debug -N -L native_vesk | grep -c 'Test *#[0-9]*: [a-z_]*@mine$' || true)
  reconfigure "$multi" -DNV_CONSUMER_AFFIXES=OFF
  if ((named != 22)); then
    echo "error: consumer: with TEST_PREFIX \"\" TEST_SUFFIX @mine, $named entries are named <test>@mine" >&2
    exit 1
  fi
  echo "consumer: TEST_PREFIX \"\" TEST_SUFFIX @mine name the 22 entries <test>@mine ($version)"
  timed "multi: listing fails ($version)" listing_fails "$multi" Debug
  timed "multi: time-out ($version)" timed_out_home_goes "$multi" Debug
done
# A test launcher (CMake 3.29 on) comes first in every entry's command.
launcher=$PWD/$root/launcher.sh
printf '#!/bin/sh\necho "$*" >>"%s"\nexec "$@"\n' "$PWD/$root/launched.txt" >"$launcher"
chmod +x "$launcher"
reconfigure "$multi" -DCMAKE_TEST_LAUNCHER="$launcher"
python3 .ci/consumer_entries.py "$multi" Debug 120 --other their_own_test --launcher "$launcher"
ctest --test-dir "$multi" -C Debug -R '^native_vesk\.native_setup$' >/dev/null
if ! grep -q 'native_vesk --exact native_setup$' "$root/launched.txt"; then
  echo "error: consumer: the launcher did not start native_setup's entry: $(cat "$root/launched.txt")" >&2
  exit 1
fi
echo "consumer: CMAKE_TEST_LAUNCHER started native_setup's entry"
reconfigure "$multi" -DCMAKE_TEST_LAUNCHER=
use_cmake oldest
reconfigure "$multi"
# TIMEOUT is a configure-time setting: no rebuild.
for timeout in 0 45; do
  cmake -S selftest/consumer -B "$multi" -DNV_CONSUMER_TIMEOUT=$timeout >/dev/null
  expected=$timeout
  ((timeout != 0)) || expected=none
  python3 .ci/consumer_entries.py "$multi" Debug "$expected" --other their_own_test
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
mistake whole-folds "WHOLE_SUITE_ENTRY 'mistake' begins every per-test entry's name ('mistake.<test>')"
mistake whole-prefixed "WHOLE_SUITE_ENTRY 'mistake.all' begins with TEST_PREFIX 'mistake.'"
mistake odd-properties "PROPERTIES takes pairs of a property name and its value, got 1 items"
mistake properties-labels "PROPERTIES cannot set LABELS: the labels native_vesk and vesk_suite are what \`ctest -L\` selects the entries by"
mistake bad-discovery-timeout "DISCOVERY_TIMEOUT must be a positive whole number of seconds, got '0'"
mistake launcher "TEST_LAUNCHER needs CMake 3.29 or newer (this is $(cmake --version | sed -n 's/cmake version //p'))"
# The newest CMake has what TEST_LAUNCHER needs.
PATH=$newest_bin:$system_path expect_configure pass "Generating done" -S selftest/consumer -B "$mistakes-newest" -G Ninja \
  -DNV_CONSUMER_MISTAKE=launcher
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
rm -rf "$mistakes" "$mistakes-newest" "$their" "$their-windows"
((failures == 0)) || exit 1
