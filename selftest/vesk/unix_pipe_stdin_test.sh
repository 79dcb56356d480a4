#!/usr/bin/env bash
# Our Windows vesk under wine with standard input from a Unix pipe, which
# wine hands the program as a pipe that ends with reads of zero bytes (a
# Windows pipe ends with a broken pipe instead): the body is read to its
# end and sent, and the command ends. Each run is bounded, so a read loop
# that spins on zero-byte reads fails here instead of hanging.
#   unix_pipe_stdin_test.sh WINE VESK_EXE
set -euo pipefail
wine=$1
vesk=$2
home=$(mktemp -d "${TMPDIR:-/tmp}/nv_unix_pipe-XXXXXXXX")
trap 'rm -rf -- "$home"' EXIT
export PLIM_HOME="Z:$home/.plim" WINEDEBUG=-all
limit=60

fail() { echo "unix_pipe_stdin_test: $*" >&2; exit 1; }

timeout "$limit" "$wine" "$vesk" setup parent </dev/null >/dev/null 2>"$home/setup.err" ||
  fail "setup failed: $(cat "$home/setup.err")"
status=0
printf 'hi\n' | timeout "$limit" "$wine" "$vesk" send parent notifier >"$home/send.out" 2>"$home/send.err" || status=$?
((status != 124)) || fail "send from a Unix pipe did not end within $limit s"
((status == 0)) || fail "send from a Unix pipe exited $status: $(cat "$home/send.err")"
grep -q '^SENT:parent' "$home/send.err" || fail "send said: $(cat "$home/send.err")"
timeout "$limit" "$wine" "$vesk" poll parent --once </dev/null >"$home/poll.out" 2>"$home/poll.err" ||
  fail "poll failed: $(cat "$home/poll.err")"
[[ $(tr -d '\r' <"$home/poll.out") == $'hi\n__REPLY_TO__:notifier' ]] || fail "poll printed: $(cat "$home/poll.out")"
echo "unix_pipe_stdin_test: ok"
