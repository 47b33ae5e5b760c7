#!/bin/sh
# Runs a Windows program under Wine with everything private to the test: the
# given Wine prefix and HOME, no Wine debug output, and an ALSA default device
# that writes what is played into HOME/capture.wav, so that no sound card is
# touched and a test can check what DirectSound played.
#
# A loader that this machine's kernel cannot start (the 32-bit one where the
# kernel runs no 32-bit programs) ends the test as skipped (77), saying why.
#
#   wine_run.sh WINE-LOADER PREFIX HOME PROGRAM.exe [ARGUMENT...]
#   wine_run.sh WINE-LOADER PREFIX HOME --init    makes the prefix if it is missing
set -eu
wine=$1 prefix=$2 home=$3
shift 3
mkdir -p "$home"
if [ ! -f "$wine" ] || [ ! -x "$wine" ]; then
  echo "$wine: no Wine loader there (scripts/setup.sh installs wine64 and wine32:i386)" >&2
  exit 1
fi
status=0
bash -c 'exec "$0" --version' "$wine" >/dev/null 2>"$home/loader.txt" || status=$?
if [ $status -eq 126 ]; then
  echo "skipped: this machine cannot start $wine ($(head -n 1 "$home/loader.txt" | sed 's/.*: //'))"
  exit 77
fi
cat > "$home/.asoundrc" <<ASOUNDRC
pcm.!default {
  type file
  slave.pcm "null"
  file "$home/capture.wav"
  format "wav"
}
ASOUNDRC
# No Mono or Gecko installers when the prefix is made, and no display.
export WINEPREFIX="$prefix" WINEDEBUG=-all HOME="$home" WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY 2>/dev/null || true
wineserver="$(dirname "$wine")/wineserver"
if [ "$1" = "--init" ]; then
  if [ ! -f "$prefix/system.reg" ]; then
    rm -rf "$prefix"
    mkdir -p "$prefix"
    "$wine" wineboot --init >"$home/output.txt" 2>&1 </dev/null || true
    grep -v 'syswow64' "$home/output.txt" || true
    "$wineserver" -w  # the registry is written when the server ends
  fi
  test -f "$prefix/system.reg"
  exit
fi
if [ ! -f "$1" ]; then
  echo "$1: not built (package/build-windows.sh builds the Windows programs)" >&2
  exit 1
fi
# Wine's server and the helper processes it starts outlive the program; they
# must not hold the caller's output open (ctest would wait for them), so the
# server is started apart and the program's output goes through a file.
"$wineserver" -p5 </dev/null >/dev/null 2>&1 || true
status=0
"$wine" "$@" >"$home/output.txt" 2>&1 </dev/null || status=$?
cat "$home/output.txt"
exit $status
