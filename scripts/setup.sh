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

# The browser tests' npm packages (playwright-core, which downloads no browser:
# the tests drive Debian's chromium). npm ci runs again only when the lock
# file changed since the last install.
browser_tests="$(dirname "$0")/../tests/browser"
if [[ -f "$browser_tests/package-lock.json" ]]; then
  if ! command -v npm >/dev/null; then
    echo "setup: installing npm" >&2
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends npm >&2
  fi
  stamp="$browser_tests/node_modules/.installed-lock.sha256"
  lock_hash="$(sha256sum < "$browser_tests/package-lock.json" | cut -d' ' -f1)"
  if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$lock_hash" ]]; then
    echo "setup: npm ci in tests/browser" >&2
    (cd "$browser_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund >&2)
    echo "$lock_hash" > "$stamp"
  fi
fi
