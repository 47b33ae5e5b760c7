#!/usr/bin/env bash
# The one FlightGear the tests against it share, as a ctest fixture:
#
#   fgfs_fixture.sh start DIR   starts it headless on a free loopback port,
#                               four times faster than real time, and waits
#                               until its flight model runs; DIR/port then
#                               holds the port. Without FlightGear installed
#                               it says so in DIR/skip and exits 77 (skipped).
#   fgfs_fixture.sh stop DIR    stops it (its whole process group)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[[ $# -eq 2 && ( "$1" == start || "$1" == stop ) ]] || { echo "usage: fgfs_fixture.sh start|stop DIR" >&2; exit 2; }
dir="$2"
mkdir -p "$dir"

stop() {
  if [[ -f "$dir/pid" ]]; then
    kill -TERM -- "-$(cat "$dir/pid")" 2>/dev/null || true
    sleep 1
    kill -KILL -- "-$(cat "$dir/pid")" 2>/dev/null || true
  fi
  rm -f "$dir/pid" "$dir/port"
}

if [[ "$1" == stop ]]; then
  stop
  exit 0
fi

stop
rm -f "$dir/skip"
if ! command -v fgfs >/dev/null && [[ ! -x /usr/games/fgfs ]]; then
  echo "FlightGear is not installed (scripts/setup.sh --flightgear installs it)" | tee "$dir/skip"
  exit 77
fi
for command in dbus-run-session xvfb-run; do
  if ! command -v "$command" >/dev/null; then
    echo "$command is missing (scripts/setup.sh --flightgear installs it)" | tee "$dir/skip"
    exit 77
  fi
done

# A free port: other runs share the machine.
port=""
for _ in $(seq 50); do
  candidate=$((20000 + RANDOM % 40000))
  if [[ -z "$(ss -Hltn "sport = :$candidate")" ]]; then
    port=$candidate
    break
  fi
done
[[ -n "$port" ]] || { echo "no free port found" >&2; exit 1; }

setsid "$root/flightgear/fgfs-start" "$port" --headless --speed-up 4 >"$dir/fgfs.log" 2>&1 &
echo $! >"$dir/pid"

# Ready once the flight model runs (40 to 60 s on a loaded machine).
for _ in $(seq 240); do
  if ! kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
    tail -n 30 "$dir/fgfs.log" >&2
    echo "FlightGear stopped while starting (its output is above)" >&2
    rm -f "$dir/pid"
    exit 1
  fi
  if { exec 3<>"/dev/tcp/127.0.0.1/$port"; } 2>/dev/null; then
    printf 'data\r\nget /sim/fdm-initialized\r\n' >&3
    answer=""
    read -r -t 5 answer <&3 || true
    exec 3<&-
    if [[ "${answer%$'\r'}" == true ]]; then
      echo "$port" >"$dir/port"
      echo "FlightGear is flying, its property server on 127.0.0.1:$port"
      exit 0
    fi
  fi
  sleep 1
done
tail -n 30 "$dir/fgfs.log" >&2
echo "FlightGear did not start flying within 4 minutes" >&2
stop
exit 1
