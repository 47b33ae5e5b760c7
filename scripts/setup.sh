#!/usr/bin/env bash
# Installs, idempotently, what a fresh Debian machine with only the base C++
# toolchain lacks to build, run and test this project. Run as root (or with
# sudo available). Installs nothing when everything is present.
set -euo pipefail

# Each scripts/packages/*.txt lists Debian packages, one a line; # starts a comment.
packages=()
for list in "$(dirname "$0")"/packages/*.txt; do
  while read -r line; do
    line="${line%%#*}"
    [[ -n "${line// }" ]] && packages+=(${line})
  done < "$list"
done

missing=()
for package in "${packages[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
