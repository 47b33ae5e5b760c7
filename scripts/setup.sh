#!/usr/bin/env bash
# Installs, idempotently, what a fresh Debian machine with only the base C++
# toolchain lacks to build, run and test this project. Run as root (or with
# sudo available). Installs nothing when everything is present.
#
#   scripts/setup.sh               everything (./test)
#   scripts/setup.sh --run         what building and running the panel needs
#                                  (./run): not scripts/packages/test-only.txt
#                                  nor the browser tests' npm packages
#   scripts/setup.sh --flightgear  and FlightGear with what runs it headless
#                                  (scripts/packages/flightgear.list, about
#                                  1.4 GB: ./test and ./run flightgear ask for it)
set -euo pipefail
for_run=no
with_flightgear=no
for option in "$@"; do
  case "$option" in
    --run) for_run=yes ;;
    --flightgear) with_flightgear=yes ;;
    *) echo "usage: scripts/setup.sh [--run] [--flightgear]" >&2; exit 2 ;;
  esac
done

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
updated=no
update_once() {
  [[ "$updated" == yes ]] && return
  "${sudo_cmd[@]}" apt-get update -qq
  updated=yes
}

# Installs those of the given Debian packages that are not installed; a
# package written NAME:ARCH (wine32:i386) adds the architecture ARCH first.
install_missing() {
  local package status missing=()
  for package in "$@"; do
    status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  echo "setup: installing ${missing[*]}" >&2
  local architectures
  architectures=" $(dpkg --print-architecture) $(dpkg --print-foreign-architectures | tr '\n' ' ')"
  for package in "${missing[@]}"; do
    if [[ "$package" == *:* && "$architectures" != *" ${package##*:} "* ]]; then
      "${sudo_cmd[@]}" dpkg --add-architecture "${package##*:}"
      architectures+="${package##*:} "
      updated=no
    fi
  done
  update_once
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# Each scripts/packages/*.txt lists Debian packages, one a line; # starts a
# comment. flightgear.list, in the same form, only with --flightgear.
lists=("$(dirname "$0")"/packages/*.txt)
[[ "$with_flightgear" == no ]] || lists+=("$(dirname "$0")/packages/flightgear.list")
packages=()
for list in "${lists[@]}"; do
  [[ "$for_run" == yes && "$(basename "$list")" == test-only.txt ]] && continue
  while read -r line; do
    line="${line%%#*}"
    [[ -n "${line// }" ]] && packages+=(${line})
  done < "$list"
done
install_missing "${packages[@]}"

# The sanitizer and libFuzzer runtimes of the clang installed, in Debian's
# libclang-rt-<major>-dev. Releases whose package list has no such package
# ship them with clang itself.
clang_major="$(clang -dumpversion | cut -d. -f1)"
clang_runtime="libclang-rt-$clang_major-dev"
if ! dpkg-query -W -f='${Status}' "$clang_runtime" 2>/dev/null | grep -qx "install ok installed"; then
  update_once
  if apt-cache show "$clang_runtime" >/dev/null 2>&1; then
    install_missing "$clang_runtime"
  fi
fi

# The browser tests' npm packages (playwright-core, which downloads no browser:
# the tests drive Debian's chromium). npm ci runs again only when the lock
# file changed since the last install.
browser_tests="$(dirname "$0")/../tests/browser"
if [[ "$for_run" == no && -f "$browser_tests/package-lock.json" ]]; then
  command -v npm >/dev/null || install_missing npm
  stamp="$browser_tests/node_modules/.installed-lock.sha256"
  lock_hash="$(sha256sum < "$browser_tests/package-lock.json" | cut -d' ' -f1)"
  if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$lock_hash" ]]; then
    echo "setup: npm ci in tests/browser" >&2
    (cd "$browser_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund >&2)
    echo "$lock_hash" > "$stamp"
  fi
fi
