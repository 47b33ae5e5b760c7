#!/usr/bin/env bash
# Installs, idempotently, what a fresh Debian machine with only the base C++
# toolchain lacks to build, run and test this project. Run as root (or with
# sudo available). Installs nothing when everything is present, and then
# asks dpkg once.
#
#   scripts/setup.sh               everything (./test): every list in
#                                  scripts/packages/*.txt, the clang runtime
#                                  and the browser tests' npm packages
#   scripts/setup.sh --run         what building and running the panel needs
#                                  (./run): the lists whose names do not start
#                                  with "test-"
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
here="$(cd "$(dirname "$0")" && pwd)"

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
updated=no
update_once() {
  [[ "$updated" == yes ]] && return
  "${sudo_cmd[@]}" apt-get update -qq
  updated=yes
}

# Prints those of the given Debian packages that are not installed, one a
# line, asking dpkg once for all of them. A package written NAME:ARCH
# (wine32:i386) is that architecture's; one written NAME is the machine's own
# architecture's (or an architecture-independent one).
missing_packages() {
  local native package names=()
  native="$(dpkg --print-architecture)"
  for package in "$@"; do names+=("${package%%:*}"); done
  declare -A installed=()
  local name architecture status
  while read -r name architecture status; do
    [[ "$status" == "install ok installed" ]] || continue
    installed["$name:$architecture"]=1
    [[ "$architecture" == "$native" || "$architecture" == all ]] && installed["$name"]=1
  done < <(dpkg-query -W -f='${Package} ${Architecture} ${Status}\n' "${names[@]}" 2>/dev/null || true)
  for package in "$@"; do
    [[ -n "${installed[$package]:-}" ]] || echo "$package"
  done
}

# Installs those of the given Debian packages that are not installed; a
# package written NAME:ARCH (wine32:i386) adds the architecture ARCH first.
install_missing() {
  local missing=()
  mapfile -t missing < <(missing_packages "$@")
  ((${#missing[@]})) || return 0
  echo "setup: installing ${missing[*]}" >&2
  local architectures package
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
# comment. Those named test-*.txt only the tests need. flightgear.list, in the
# same form, only with --flightgear.
lists=("$here"/packages/*.txt)
[[ "$with_flightgear" == no ]] || lists+=("$here/packages/flightgear.list")
packages=()
for list in "${lists[@]}"; do
  [[ "$for_run" == yes && "$(basename "$list")" == test-* ]] && continue
  while read -r line; do
    line="${line%%#*}"
    [[ -n "${line// }" ]] && packages+=(${line})
  done < "$list"
done
install_missing "${packages[@]}"
[[ "$for_run" == no ]] || exit 0

# The sanitizer and libFuzzer runtimes of the clang installed, in Debian's
# libclang-rt-<major>-dev. Releases whose package list has no such package
# ship them with clang itself: that answer is kept for a week in a stamp
# (build/setup/), so that the package lists are not fetched again each time.
clang_major="$(clang -dumpversion | cut -d. -f1)"
clang_runtime="libclang-rt-$clang_major-dev"
no_runtime_stamp="$here/../build/setup/no-$clang_runtime"
if [[ -n "$(missing_packages "$clang_runtime")" &&
      -z "$(find "$no_runtime_stamp" -mtime -7 2>/dev/null)" ]]; then
  update_once
  if apt-cache show "$clang_runtime" >/dev/null 2>&1; then
    install_missing "$clang_runtime"
  else
    mkdir -p "$(dirname "$no_runtime_stamp")"
    touch "$no_runtime_stamp"
  fi
fi

# The browser tests' npm packages (playwright-core, which downloads no browser:
# the tests drive Debian's chromium). npm ci runs again only when the lock
# file changed since the last install.
browser_tests="$here/../tests/browser"
if [[ -f "$browser_tests/package-lock.json" ]]; then
  command -v npm >/dev/null || install_missing npm
  stamp="$browser_tests/node_modules/.installed-lock.sha256"
  lock_hash="$(sha256sum < "$browser_tests/package-lock.json" | cut -d' ' -f1)"
  if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$lock_hash" ]]; then
    echo "setup: npm ci in tests/browser" >&2
    (cd "$browser_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund >&2)
    echo "$lock_hash" > "$stamp"
  fi
fi
