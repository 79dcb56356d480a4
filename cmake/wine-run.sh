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
# Usage: wine-run.sh WINE PROGRAM [ARGUMENTS...]
set -uo pipefail
wine=$1
shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nv-wine-run.XXXXXX") || exit 125
trap 'rm -rf "$scratch"' EXIT

# Standard output through one tee, standard error through another, each
# keeping a copy; the status is wine's own.
(
  { "$wine" "$@" 2>&1 1>&3 3>&- | tee "$scratch/err" >&2; } 3>&1
  exit "${PIPESTATUS[0]}"
) | tee "$scratch/out"
status=${PIPESTATUS[0]}
((status == 0)) && exit 0

program=$1
# What the wine loader itself prints when it cannot run a program (the
# program's own crash is reported differently, as "Unhandled exception").
wine_message=$(grep -m1 -E '^(wine: (cannot find|could not|failed|chdir)|wine client error|wineserver: )' "$scratch/err")
if [[ -n $wine_message ]]; then
  echo "wine-run: WINE FAILED (exit $status) to run $program: $wine_message" >&2
elif ((status > 128)) && [[ ! -s $scratch/out ]]; then
  echo "wine-run: WINE LOST $program (killed by signal $((status - 128)))" >&2
elif [[ ! -s $scratch/out && ! -s $scratch/err ]]; then
  echo "wine-run: WINE LOST $program (exit $status without a byte of output)" >&2
else
  echo "wine-run: PROGRAM FAILED: $program ended with exit code $status" >&2
fi
exit "$status"
