#!/usr/bin/env bash
# The emulator through which CTest runs our Windows programs on a POSIX
# machine (cmake/mingw-w64.cmake): wine, with wine's own failures told apart
# from the program's. The program's output passes through unchanged; a
# non-zero end gets one line on standard error that says whose failure it
# was, for a reader of the log and for .ci/windows-leg.sh:
#
#   wine-run: PROGRAM FAILED ...     the program ran and ended with that code
#   wine-run: WINE FAILED ...        wine could not start it (wine's own message)
#   wine-run: WINE LOST ...          wine ended by a signal, or with no output at all
#
# Two cases, and only those, are tried again, once, both a process that wine
# failed to start:
#   - wine's loader could not start the program (its own message on standard
#     error), so the program never ran and running it again repeats nothing;
#   - the program could not start a child because wine's CreateProcess failed
#     with ERROR_INTERNAL_ERROR (1359, printed by our programs as
#     "os error 1359"): wine returns it when the new process ended inside
#     wine's own start-up, before any of its code ran. Seen once in about
#     ten loaded runs of the Windows tests; Windows itself does not fail a
#     start that way.
# The retry is announced with a line of its own, `wine-run: RETRY ...`. A
# program that failed for any other reason, and a program that wine lost on
# the way, are never run again.
#
# Usage: wine-run.sh WINE PROGRAM [ARGUMENTS...]
set -uo pipefail
wine=$1
shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nv-wine-run.XXXXXX") || exit 125
trap 'rm -rf "$scratch"' EXIT

# run_once: the program under wine. Standard output through one tee,
# standard error through another, each keeping a copy; the status is wine's
# own.
run_once() {
  (
    { "$wine" "$@" 2>&1 1>&3 3>&- | tee "$scratch/err" >&2; } 3>&1
    exit "${PIPESTATUS[0]}"
  ) | tee "$scratch/out"
  return "${PIPESTATUS[0]}"
}
# What the wine loader itself prints when it cannot run a program (the
# program's own crash is reported differently, as "Unhandled exception").
loader_message() {
  grep -m1 -E '^(wine: (cannot find|could not|failed|chdir)|wine client error|wineserver: )' "$scratch/err"
}

# A child of the program that wine could not start (see above). A
# GoogleTest program runs many tests: there every test that failed (or was
# cut short by the program's end) must show that message in its own output,
# so a program that also failed a test for any other reason is never run
# again. Other programs: the message anywhere in their output.
child_start_message() {
  awk -v pattern='os error 1359[,)]' '
    function close_test() {
      failed++
      if (hit != "") { if (first == "") first = hit } else other++
      in_test = 0
    }
    /^\[ RUN      \] / { in_test = 1; hit = ""; next }
    in_test && /^\[       OK \] / { in_test = 0; next }
    in_test && /^\[  FAILED  \] .*\([0-9]+ ms\)$/ { close_test(); next }
    $0 ~ pattern {
      if (in_test && hit == "") hit = $0
      if (anywhere == "") anywhere = $0
    }
    END {
      if (in_test) close_test()
      if (failed > 0) { if (other == 0) print first }
      else if (anywhere != "") print anywhere
    }' "$scratch/out" "$scratch/err"
}

program=$1
attempts=2  # the first start and the one retry
for ((attempt = 1; ; attempt++)); do
  run_once "$@"
  status=$?
  ((status == 0)) && exit 0
  wine_message=$(loader_message)
  child_message=$(child_start_message)
  ((attempt < attempts)) || break
  if [[ -n $wine_message ]]; then
    echo "wine-run: RETRY: wine could not start $program (exit $status: $wine_message); starting it once more" >&2
  elif [[ -n $child_message ]]; then
    echo "wine-run: RETRY: wine could not start a child of $program (exit $status: $child_message); starting $program once more" >&2
  else
    break
  fi
done

if [[ -n $wine_message ]]; then
  echo "wine-run: WINE FAILED (exit $status) to run $program: $wine_message" >&2
elif [[ -n $child_message ]]; then
  echo "wine-run: WINE FAILED (exit $status) to start a child of $program: $child_message" >&2
elif ((status > 128)) && [[ ! -s $scratch/out ]]; then
  echo "wine-run: WINE LOST $program (killed by signal $((status - 128)))" >&2
elif [[ ! -s $scratch/out && ! -s $scratch/err ]]; then
  echo "wine-run: WINE LOST $program (exit $status without a byte of output)" >&2
else
  echo "wine-run: PROGRAM FAILED: $program ended with exit code $status" >&2
fi
exit "$status"
