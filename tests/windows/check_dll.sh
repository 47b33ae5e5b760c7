#!/bin/sh
# Checks a gauge module DLL with objdump: it exports exactly Linkage and
# ImportTable, needs no mingw runtime DLL, and imports DSOUND.dll exactly
# when it plays a sound.
#
#   check_dll.sh OBJDUMP DLL with-sound|without-sound
set -eu
objdump=$1 dll=$2 sound=$3
[ -f "$dll" ] || { echo "$dll: not built"; exit 1; }
table=$("$objdump" -p "$dll")
exports=$(printf '%s\n' "$table" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\[ *[0-9]+\]/ {print $NF}' | sort | tr '\n' ' ')
imports=$(printf '%s\n' "$table" | awk '/DLL Name:/ {print toupper($3)}' | sort | tr '\n' ' ')
echo "$dll"
echo "  exports: $exports"
echo "  imports: $imports"
status=0
[ "$exports" = "ImportTable Linkage " ] || { echo "  exports other than Linkage and ImportTable"; status=1; }
case " $imports" in
  *" LIB"*) echo "  needs a mingw runtime DLL"; status=1 ;;
esac
case "$sound $imports" in
  "with-sound "*DSOUND.DLL*|"without-sound "*) ;;
  *) echo "  DSOUND.dll import missing"; status=1 ;;
esac
case "$sound $imports" in
  "without-sound "*DSOUND.DLL*) echo "  imports DSOUND.dll but plays no sound"; status=1 ;;
esac
exit $status
