#!/usr/bin/env bash
# Installs those packages of the named groups (.ci/packages) that are not
# installed yet.
# Usage: .ci/install-missing.sh GROUP...   e.g. build selftest
set -euo pipefail
list="$(dirname "$0")/packages"
wanted=()
for group in "$@"; do
  line=$(awk -F: -v group="$group" '$1 == group { print $2 }' "$list")
  [[ -n $line ]] || { echo "install-missing: no group '$group' in $list" >&2; exit 2; }
  read -ra packages <<<"$line"
  wanted+=("${packages[@]}")
done
missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi
