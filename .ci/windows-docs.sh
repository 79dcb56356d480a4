#!/usr/bin/env bash
# CI: the Windows commands of README.md and docs/windows-first-run.md that
# wine's cmd.exe can run, as they stand.
#
# A document's blocks that follow the line
#   <!-- .ci/windows-docs.sh runs these lines in wine's cmd.exe -->
# are run in order as one batch file (so that a `set` carries on to the
# next block, as in one cmd.exe window), from a folder whose `build\` is
# the cross build (build-windows/), stopping at the first line that fails.
# Then the README's Windows their-vesk lines, aimed at our Windows vesk.
#
# Run by .ci/windows-leg.sh after its tests, with its wine prefix and its
# wine server still up.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
root=$repo/build-windows-docs
rm -rf "$root"
mkdir -p "$root/run"
# The documents' `build\` is the build folder in the repository folder.
ln -s "$repo/build-windows" "$root/run/build"
failures=0
fail() {
  echo "error: windows docs: $*" >&2
  failures=$((failures + 1))
}

marker="<!-- .ci/windows-docs.sh runs these lines in wine's cmd.exe -->"
# batch DOCUMENT: its marked blocks, each line followed by a stop on failure,
# with the line ends cmd.exe expects.
batch() {
  awk -v marker="$marker" '$0 == marker { on = 1; found = 0; next }
    on && /^    / { print substr($0, 5); print "@if errorlevel 1 exit /b 1"; found = 1; next }
    on && found { on = 0 }' "$1" | sed 's/$/\r/'
}

# run_document DOCUMENT EXPECTED...: runs its blocks; every EXPECTED text
# must be in what they printed.
run_document() {
  local document=$1 name status=0 expected
  shift
  name=$(basename "$document" .md)
  batch "$document" >"$root/run/$name.cmd"
  if ! grep -q . "$root/run/$name.cmd"; then
    fail "$document has no block marked for wine's cmd.exe"
    return
  fi
  echo "windows docs: $document, in wine's cmd.exe:"
  (cd "$root/run" && wine cmd /c "$name.cmd" </dev/null >"$root/$name.log" 2>&1) || status=$?
  cat "$root/$name.log"
  if ((status != 0)); then
    fail "$document: a line failed in wine's cmd.exe (status $status)"
    return
  fi
  for expected in "$@"; do
    grep -qF -- "$expected" "$root/$name.log" || fail "$document: the output lacks '$expected'"
  done
}

run_document README.md '{ "type": "suite", "event": "ok"'
run_document docs/windows-first-run.md 'test result: ok.' '<testsuites' 'READY:me' 'SENT:me' 'piped'
# The scratch perches the document's PLIM_HOME names, in wine's temp folder.
wine cmd /c 'rmdir /s /q %TEMP%\vesk-first-run' </dev/null >/dev/null 2>&1 || true

# The README's their-vesk lines for the cross build, with our Windows vesk
# for "yours" (its path as wine's Z: drive shows it).
block=$(awk '/^    cmake --preset mingw-wine-their-vesk /, /^    ctest --preset mingw-wine-their-vesk/' README.md |
  sed -e 's/^    //' -e 's/ *#.*$//' -e "s|/abs/path/to/your/vesk.exe|$repo/build-windows/vesk/vesk.exe|")
if [[ $(wc -l <<<"$block") != 3 ]]; then
  fail "the README's mingw-wine-their-vesk lines are not the three this script expects"
else
  echo "windows docs: the README's their-vesk lines for the cross build:"
  echo "$block"
  bash -euo pipefail -c "$block" >"$root/their-vesk.log" 2>&1 || fail "the README's mingw-wine-their-vesk lines failed"
  tail -5 "$root/their-vesk.log"
fi

rm -rf "$root" build-windows-their-vesk
((failures == 0))
