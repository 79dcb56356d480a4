#!/usr/bin/env bash
# CI, newcomer leg: what a new user's first commands do, on this machine.
#
#   first command  the README's first command, as it stands, in a copy of
#                  this checkout whose build folder was configured with
#                  GoogleTest hidden from CMake (a machine with only CMake,
#                  Ninja and a compiler): one note says our own tests are
#                  not built and what brings them, the suite builds and
#                  passes; then the README's second command (our own tests)
#                  fails, naming GoogleTest
#   presets        every configure preset `cmake --list-presets` shows here
#                  configures, each in a scratch folder; every one it does
#                  not show is a Windows one, hidden by its condition on the
#                  host; the file read as Windows reads it (the host names in
#                  the conditions swapped: the condition logic is the only
#                  part of the Windows presets that can run here) lists no
#                  preset that needs Linux, its native Windows preset first
#   no tests       the their-vesk test presets on a folder never configured
#                  fail instead of passing with no test
#   refusal        a relative VESK_BIN for the Windows build is refused with
#                  a Windows example
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
root=$repo/build-newcomer
rm -rf "$root"
mkdir -p "$root/src"
failures=0
fail() {
  echo "error: newcomer: $*" >&2
  failures=$((failures + 1))
}

# What CMake can find of GoogleTest, hidden: packages, headers and libraries
# are looked for only below a folder that does not exist.
hide_googletest=(-DCMAKE_FIND_ROOT_PATH=/nonexistent -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY)

# readme_command HEADING N: the Nth indented line below the README heading.
readme_command() {
  awk -v heading="$1" -v n="$2" '$0 == heading { on = 1; next }
    on && /^## / { exit }
    on && /^    [^ ]/ { if (++seen == n) { print substr($0, 5); exit } }' README.md
}

# The first command, in a copy of the checkout (its presets build in the
# source folder, which CI's other legs use). The compiler cache keys on
# paths relative to the copy, so it reuses what the other legs compiled.
started=$(date +%s)
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$root/src"
first=$(readme_command "## On a fresh machine" 1)
second=$(readme_command "## On a fresh machine" 2)
[[ $first == "cmake --workflow --preset suite" ]] || fail "the README's first command is now '$first': check what this leg runs"
[[ $second == "cmake --workflow --preset selftest" ]] || fail "the README's second command is now '$second'"
(
  cd "$root/src"
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  cmake --preset default "${hide_googletest[@]}" >"$root/hidden-configure.log" 2>&1
  status=0
  bash -c "$first" >"$root/first.log" 2>&1 || status=$?
  cat "$root/first.log"
  ((status == 0)) || { echo "error: newcomer: '$first' failed (status $status) without GoogleTest" >&2; exit 1; }
  notes=$(grep -c '^Our own tests are not built: they need GoogleTest' "$root/first.log" || true)
  ((notes == 1)) || { echo "error: newcomer: '$first' should note once that our tests are not built, noted $notes times" >&2; exit 1; }
  grep -q '^test result: ok\.' "$root/first.log" || { echo "error: newcomer: the suite's report did not end well" >&2; exit 1; }
  [[ ! -e build/selftest ]] || { echo "error: newcomer: our own tests were configured without GoogleTest" >&2; exit 1; }
  status=0
  bash -c "$second" >"$root/second.log" 2>&1 || status=$?
  ((status != 0)) || { echo "error: newcomer: '$second' passed without GoogleTest" >&2; exit 1; }
  # CMake wraps an error's lines: compare with the line breaks read as spaces.
  second_text=$(tr -s ' \n' '  ' <"$root/second.log")
  [[ $second_text == *"Our own tests (NV_BUILD_SELFTESTS=ON, the selftest presets) need GoogleTest"* ]] ||
    { cat "$root/second.log"; echo "error: newcomer: '$second' failed without naming GoogleTest" >&2; exit 1; }
  echo "newcomer: '$second' without GoogleTest fails, naming it (as expected)"
) || fail "the first command"
echo "newcomer: first command: $(($(date +%s) - started)) s"

# Every preset this host lists configures. The their-vesk ones get a vesk
# (any absolute path: one that does not exist only warns).
started=$(date +%s)
mapfile -t listed < <(cmake --list-presets | sed -n 's/^  "\([^"]*\)".*/\1/p')
((${#listed[@]} > 0)) || fail "cmake --list-presets lists nothing"
for preset in "${listed[@]}"; do
  extra=()
  case $preset in
    mingw-wine-their-vesk) extra=("-DVESK_BIN=Z:\\opt\\their\\vesk.exe") ;;
    *their-vesk) extra=(-DVESK_BIN=/opt/their/vesk) ;;
  esac
  if cmake --preset "$preset" -B "$root/presets/$preset" "${extra[@]}" >"$root/preset-$preset.log" 2>&1; then
    echo "newcomer: preset $preset configures"
  else
    cat "$root/preset-$preset.log" >&2
    fail "preset $preset does not configure here"
  fi
done
rm -rf "$root/presets"
# The presets this host does not list, and the file as Windows reads it.
mkdir -p "$root/windows-view"
python3 - "$root/windows-view" "${listed[@]}" <<'EOF' || fail "the presets' conditions"
import json, subprocess, sys
view, listed = sys.argv[1], set(sys.argv[2:])
doc = json.load(open("CMakePresets.json"))

def host_of(kind, name):
    """The host a preset's condition names (None: every host), through its inheritance."""
    preset = next(p for p in doc[kind] if p["name"] == name)
    if "condition" in preset:
        c = preset["condition"]
        assert c["type"] == "equals" and c["lhs"] == "${hostSystemName}", f"{name}: unexpected condition {c}"
        return c["rhs"]
    parents = preset.get("inherits", [])
    for parent in [parents] if isinstance(parents, str) else parents:
        host = host_of(kind, parent)
        if host:
            return host
    return None

def visible(kind, host):
    return [p["name"] for p in doc[kind] if not p.get("hidden") and host_of(kind, p["name"]) in (None, host)]

bad = 0
for name in visible("configurePresets", "Windows"):
    if name not in listed and host_of("configurePresets", name) != "Windows":
        print(f"newcomer: configure preset {name} is not listed on Linux and is no Windows one", file=sys.stderr)
        bad += 1
# Every build and test preset is meant for the hosts its configure preset is.
for kind in ("buildPresets", "testPresets"):
    for p in doc[kind]:
        if p.get("hidden"):
            continue
        ours, theirs = host_of(kind, p["name"]), host_of("configurePresets", p["configurePreset"])
        if ours != theirs:
            print(f"newcomer: {kind} {p['name']} is for host {ours}, its configure preset for {theirs}", file=sys.stderr)
            bad += 1

# What Windows lists must build there: no preset that names a Linux compiler,
# a cross toolchain, a sanitizer, the fuzz targets or the bench (whose
# Windows rows come from the cross build).
def settings(name):
    preset = next(p for p in doc["configurePresets"] if p["name"] == name)
    merged = {}
    parents = preset.get("inherits", [])
    for parent in reversed([parents] if isinstance(parents, str) else parents):
        merged.update(settings(parent))
    merged.update(preset.get("cacheVariables", {}))
    if "toolchainFile" in preset:
        merged["toolchainFile"] = preset["toolchainFile"]
    return merged
for name in visible("configurePresets", "Windows"):
    s = settings(name)
    needs_linux = ("toolchainFile" in s or "CMAKE_CXX_COMPILER" in s or "-fsanitize" in str(s.get("CMAKE_CXX_FLAGS", ""))
                   or s.get("NV_BUILD_FUZZ") == "ON" or s.get("NV_BUILD_BENCH") == "ON")
    if needs_linux:
        print(f"newcomer: configure preset {name} needs Linux but has no condition that hides it on Windows", file=sys.stderr)
        bad += 1

# CMake's own reading of the file with the hosts swapped: what Windows lists.
swapped = json.dumps(doc).replace('"rhs": "Windows"', '"rhs": "@@"').replace('"rhs": "Linux"', '"rhs": "Windows"').replace('"rhs": "@@"', '"rhs": "Linux"')
open(f"{view}/CMakePresets.json", "w").write(swapped)
out = subprocess.run(["cmake", "--list-presets=all"], cwd=view, capture_output=True, text=True, check=True).stdout
print("newcomer: what Windows lists (the conditions read with the hosts swapped):")
print(out)
sections, current = {}, None
for line in out.splitlines():
    if line.startswith("Available "):
        current = line.split()[1]
        sections[current] = []
    elif line.startswith('  "'):
        sections[current].append(line.split('"')[1])
for kind, section in (("configurePresets", "configure"), ("buildPresets", "build"), ("testPresets", "test")):
    expected = visible(kind, "Windows")
    if sections.get(section) != expected:
        print(f"newcomer: Windows would list the {section} presets {sections.get(section)}, expected {expected}", file=sys.stderr)
        bad += 1
if sections.get("configure", [""])[0] != "windows-msvc":
    print("newcomer: the first configure preset Windows lists is not windows-msvc", file=sys.stderr)
    bad += 1
sys.exit(1 if bad else 0)
EOF
echo "newcomer: presets: $(($(date +%s) - started)) s"

# No test found is a failure, for every test preset; a their-vesk folder
# that was never configured shows it.
for preset in their-vesk mingw-wine-their-vesk; do
  status=0
  output=$(cd "$root/src" && ctest --preset "$preset" 2>&1) || status=$?
  if ((status == 0)); then
    echo "$output" >&2
    fail "ctest --preset $preset passed on a folder never configured"
  else
    echo "newcomer: ctest --preset $preset with no tests fails (as expected)"
  fi
done

# A relative VESK_BIN for the Windows build: refused, with a Windows example.
status=0
output=$(cmake --preset mingw-wine-their-vesk -B "$root/refusal" -DVESK_BIN=vesk 2>&1 | tr -s ' \n' '  ') || status=$?
example="for example Z:$(sed 's|/|\\|g' <<<"$root/refusal")\\vesk.exe"
if ((status == 0)) || [[ $output != *"VESK_BIN must be an absolute path, got 'vesk'"* || $output != *"$example"* ]]; then
  echo "$output" >&2
  fail "a relative VESK_BIN for the Windows build should be refused with '$example'"
else
  echo "newcomer: a relative VESK_BIN for the Windows build is refused: $example"
fi

rm -rf "$root"
((failures == 0))
