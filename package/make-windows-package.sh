#!/usr/bin/env bash
# Puts the four gauge DLLs, 64-bit and 32-bit, each in one folder with the
# text for Windows users (README-Windows.txt), in build/package:
#   build/package/TLX-M410-gauges-win64/   and   build/package/TLX-M410-gauges-win32/
# Builds them first (package/build-windows.sh; the normal build must exist).
#
#   package/make-windows-package.sh [--no-build] [OUTPUT-DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=yes
if [[ "${1:-}" == "--no-build" ]]; then
  build=no
  shift
fi
out="${1:-$root/build/package}"
[[ "$build" == yes ]] && "$root/package/build-windows.sh"
gauges=(TLX-M410-MCP-v3s TLX-M410-NDSW-2K-v1s TLX-M410-ENSW-2K-v1s TLX-M410-FDSW-2K-v1s)
for variant in win64:x86_64 win32:i686; do
  arch="${variant##*:}" variant="${variant%%:*}"
  folder="$out/TLX-M410-gauges-$variant"
  rm -rf "$folder"
  mkdir -p "$folder"
  for gauge in "${gauges[@]}"; do
    # Without the debugging information of the build (the exports stay).
    "$arch-w64-mingw32-strip" --strip-all -o "$folder/$gauge.dll" "$root/build/$variant/modules/$gauge.dll"
  done
  # Windows users read the text in Notepad: CRLF line ends.
  sed 's/$/\r/' "$root/package/README-Windows.txt" > "$folder/README.txt"
  echo "$folder"
done
