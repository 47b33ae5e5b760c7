#!/usr/bin/env bash
# Builds the Windows DLLs and their test programs with mingw-w64: 64-bit in
# build/win64 and 32-bit in build/win32, the CMake presets win64 and win32
# (their tests run under Wine from the normal build's ctest). The resource
# generators run on this machine, so they come from a native build of the
# tree, by default build/default.
# CMAKE_BUILD_PARALLEL_LEVEL, if set, is the number of parallel jobs.
#
#   package/build-windows.sh [NATIVE-BUILD-DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
native="$(cd "${1:-$root/build/default}" && pwd)"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cd "$root"
for preset in win64 win32; do
  cmake --preset "$preset" -DGAUGE_NATIVE_TOOLS_DIR="$native" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
