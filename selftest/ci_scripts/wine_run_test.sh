#!/usr/bin/env bash
# cmake/wine-run.sh against a stand-in for wine whose behaviour each case
# scripts: the program's output passes through, a failure gets the line that
# says whose it was, and only a start that wine failed (of the program by
# wine's loader, or of one of its children with error 1359) is run again,
# once, with the retry announced.
#
# Usage: wine_run_test.sh PATH/TO/wine-run.sh
set -uo pipefail
wine_run=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/nv-wine-run-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0

# The stand-in: each start counts itself in $work/starts and then plays the
# step of $FAKE_WINE_STEPS (one word per start, the last repeated).
cat >"$work/fake-wine" <<'FAKE'
#!/usr/bin/env bash
starts=$(( $(cat "$FAKE_WINE_DIR/starts" 2>/dev/null || echo 0) + 1 ))
echo "$starts" >"$FAKE_WINE_DIR/starts"
read -r -a steps <<<"$FAKE_WINE_STEPS"
step=${steps[$((starts <= ${#steps[@]} ? starts - 1 : ${#steps[@]} - 1))]}
case $step in
  pass) echo "out of $1"; echo "err of $1" >&2; exit 0 ;;
  assert) echo "[  FAILED  ] a test"; exit 1 ;;
  loader) echo "wine: could not load kernel32.dll, status c0000135" >&2; exit 1 ;;
  child) echo "failed to spawn poll: Internal error (os error 1359, kind: other)"; exit 101 ;;
  other-os-error) echo "failed to spawn poll: The system cannot find the file specified. (os error 2, kind: not found)"; exit 101 ;;
  # GoogleTest programs: a test that failed because a child could not start,
  # and one that failed for another reason, or passed while showing it.
  gtest-child) printf '%s\n' "[ RUN      ] A.Passes" "[       OK ] A.Passes (1 ms)" "[ RUN      ] A.Spawns" \
    "failed to spawn poll: Internal error (os error 1359, kind: other)" "[  FAILED  ] A.Spawns (3 ms)" \
    "[  FAILED  ] A.Spawns"; exit 1 ;;
  gtest-child-and-assert) printf '%s\n' "[ RUN      ] A.Spawns" \
    "failed to spawn poll: Internal error (os error 1359, kind: other)" "[  FAILED  ] A.Spawns (3 ms)" \
    "[ RUN      ] A.Checks" "Expected equality" "[  FAILED  ] A.Checks (1 ms)"; exit 1 ;;
  gtest-passing-shows-it) printf '%s\n' "[ RUN      ] A.Tells" "os error 1359, kind: other" \
    "[       OK ] A.Tells (1 ms)" "[ RUN      ] A.Checks" "Expected equality" "[  FAILED  ] A.Checks (1 ms)"; exit 1 ;;
  signal) kill -KILL $$ ;;
  silent) exit 3 ;;
esac
FAKE
chmod +x "$work/fake-wine"

# case NAME STEPS EXPECTED_STATUS EXPECTED_STARTS EXPECTED_STDOUT EXPECTED_STDERR_LINES...
# The expected lines (extended regexes) must appear on standard error in that
# order (bash may add its own job notices between them); a retry is announced
# once per extra start, and the wrapper's verdict is the last line.
case_() {
  local name=$1 steps=$2 want_status=$3 want_starts=$4 want_out=$5
  shift 5
  rm -f "$work/starts"
  FAKE_WINE_DIR=$work FAKE_WINE_STEPS=$steps \
    bash "$wine_run" "$work/fake-wine" prog.exe >"$work/out" 2>"$work/err"
  local status=$? starts
  starts=$(cat "$work/starts")
  local problems=()
  ((status == want_status)) || problems+=("exit status $status, expected $want_status")
  ((starts == want_starts)) || problems+=("started $starts time(s), expected $want_starts")
  [[ $(cat "$work/out") == "$want_out" ]] || problems+=("stdout was: $(cat "$work/out")")
  local retries
  retries=$(grep -c '^wine-run: RETRY' "$work/err")
  ((retries == want_starts - 1)) || problems+=("$retries retry line(s), expected $((want_starts - 1))")
  local from=1 pattern found
  for pattern in "$@"; do
    found=$(tail -n +"$from" "$work/err" | grep -n -m1 -E "$pattern" | cut -d: -f1)
    if [[ -z $found ]]; then
      problems+=("no line matching $pattern after line $((from - 1))")
    else
      from=$((from + found))
    fi
  done
  if (($#)) && [[ $want_status != 0 ]]; then
    tail -n1 "$work/err" | grep -qE "${*: -1}" || problems+=("the last line is not the verdict ${*: -1}")
  fi
  if ((${#problems[@]})); then
    failures=$((failures + 1))
    echo "FAILED: $name"
    printf '  %s\n' "${problems[@]}"
    echo "  stderr was:"; sed 's/^/    /' "$work/err"
  else
    echo "ok: $name"
  fi
}

case_ "a passing program passes through untouched" "pass" 0 1 "out of prog.exe" \
  '^err of prog\.exe$'
case_ "a failed assertion is the program's and is not run again" "assert" 1 1 "[  FAILED  ] a test" \
  '^wine-run: PROGRAM FAILED: prog\.exe ended with exit code 1$'
case_ "a start failure is tried once more and can then pass" "loader pass" 0 2 "out of prog.exe" \
  '^wine: could not load' \
  '^wine-run: RETRY: wine could not start prog\.exe \(exit 1: wine: could not load' \
  '^err of prog\.exe$'
case_ "a start failure is tried once more only" "loader loader loader" 1 2 "" \
  '^wine: could not load' \
  '^wine-run: RETRY: wine could not start prog\.exe' \
  '^wine: could not load' \
  '^wine-run: WINE FAILED \(exit 1\) to run prog\.exe: wine: could not load'
case_ "a start failure followed by a failed assertion is the program's" "loader assert" 1 2 "[  FAILED  ] a test" \
  '^wine: could not load' \
  '^wine-run: RETRY: ' \
  '^wine-run: PROGRAM FAILED: prog\.exe ended with exit code 1$'
case_ "a child wine could not start is tried once more and can then pass" "child pass" 0 2 "failed to spawn poll: Internal error (os error 1359, kind: other)
out of prog.exe" \
  '^wine-run: RETRY: wine could not start a child of prog\.exe \(exit 101: failed to spawn poll: .*os error 1359' \
  '^err of prog\.exe$'
case_ "a child wine could not start is tried once more only" "child child child" 101 2 "failed to spawn poll: Internal error (os error 1359, kind: other)
failed to spawn poll: Internal error (os error 1359, kind: other)" \
  '^wine-run: RETRY: wine could not start a child of prog\.exe' \
  '^wine-run: WINE FAILED \(exit 101\) to start a child of prog\.exe: failed to spawn poll: .*os error 1359'
case_ "a child that failed to start for another reason is the program's failure" "other-os-error" 101 1 \
  "failed to spawn poll: The system cannot find the file specified. (os error 2, kind: not found)" \
  '^wine-run: PROGRAM FAILED: prog\.exe ended with exit code 101$'
case_ "a test of a test program whose child wine could not start is tried once more" "gtest-child pass" 0 2 \
  "$(printf '%s\n' "[ RUN      ] A.Passes" "[       OK ] A.Passes (1 ms)" "[ RUN      ] A.Spawns" \
    "failed to spawn poll: Internal error (os error 1359, kind: other)" "[  FAILED  ] A.Spawns (3 ms)" \
    "[  FAILED  ] A.Spawns" "out of prog.exe")" \
  '^wine-run: RETRY: wine could not start a child of prog\.exe \(exit 1: failed to spawn poll: .*os error 1359' \
  '^err of prog\.exe$'
case_ "a test program that also failed a test for another reason is never run again" "gtest-child-and-assert" 1 1 \
  "$(printf '%s\n' "[ RUN      ] A.Spawns" "failed to spawn poll: Internal error (os error 1359, kind: other)" \
    "[  FAILED  ] A.Spawns (3 ms)" "[ RUN      ] A.Checks" "Expected equality" "[  FAILED  ] A.Checks (1 ms)")" \
  '^wine-run: PROGRAM FAILED: prog\.exe ended with exit code 1$'
case_ "the message in a passing test does not excuse a failed one" "gtest-passing-shows-it" 1 1 \
  "$(printf '%s\n' "[ RUN      ] A.Tells" "os error 1359, kind: other" "[       OK ] A.Tells (1 ms)" \
    "[ RUN      ] A.Checks" "Expected equality" "[  FAILED  ] A.Checks (1 ms)")" \
  '^wine-run: PROGRAM FAILED: prog\.exe ended with exit code 1$'
case_ "a process ended by a signal is lost, never run again" "signal" 137 1 "" \
  '^wine-run: WINE LOST prog\.exe \(killed by signal 9\)$'
case_ "an end without a byte of output is lost, never run again" "silent" 3 1 "" \
  '^wine-run: WINE LOST prog\.exe \(exit 3 without a byte of output\)$'

((failures == 0)) || { echo "$failures case(s) failed"; exit 1; }
