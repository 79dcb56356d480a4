# Sourced by the CI scripts: how every ctest in CI is run.
#
# ci_ctest NAME [CTEST ARGUMENTS...]: runs ctest with a failing test's output
# shown, and keeps its log as build-ci-logs/NAME.log (NAME-2.log, ... when a
# log of that name exists already), so a later ctest never overwrites it.
# The log's path is left in ci_ctest_log for the caller.
ci_log_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-ci-logs"
ci_ctest() {
  local name=$1
  shift
  mkdir -p "$ci_log_dir"
  local log="$ci_log_dir/$name.log" n=2
  while [[ -e $log ]]; do
    log="$ci_log_dir/$name-$n.log"
    n=$((n + 1))
  done
  ci_ctest_log=$log
  echo "ctest log: $log"
  ctest --output-on-failure --output-log "$log" "$@"
}

# leg NAME COMMAND...: runs COMMAND, then prints "NAME: N s" (its time),
# with " (FAILED, status S)" after a failure, and returns COMMAND's status.
# The line is also left in leg_line, for a caller that lists them all again.
leg() {
  local name=$1 started status=0
  shift
  started=$(date +%s)
  "$@" || status=$?
  leg_line="$name: $(($(date +%s) - started)) s$( ((status == 0)) || echo " (FAILED, status $status)")"
  echo "$leg_line"
  return "$status"
}

# ci_bench_rows TABLE ROW...: fails, naming it, on the first ROW (an
# extended regular expression for the start of a row's name) that the bench
# table in TABLE lacks.
ci_bench_rows() {
  local table=$1 row
  shift
  for row in "$@"; do
    if ! grep -Eq "^\| $row" "$table"; then
      echo "bench smoke: the table has no row '$row'" >&2
      return 1
    fi
  done
}
