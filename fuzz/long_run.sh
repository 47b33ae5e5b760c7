#!/usr/bin/env bash
# Runs the fuzz targets of the sanitizer build (all, or those named) for a
# long time, at most JOBS at once, each from a fresh copy of its corpus in
# build/asan/fuzz-long/<target>/, and prints a table of what each did:
# executions, libFuzzer's coverage figure (cov: edges reached) and crashes
# (the inputs are left beside the target's log). With --merge, the inputs
# that reached new edges are minimised into the target's corpus in the
# repository (-merge=1), unless the target crashed.
#
#   fuzz/long_run.sh [--seconds S] [--jobs N] [--merge] [TARGET...]
#
# Build first: cmake --preset asan && cmake --build --preset asan
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
parallel=4
merge=no
wanted=()
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) parallel="$2"; shift 2 ;;
    --merge) merge=yes; shift ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "long_run: unknown option $1" >&2; exit 2 ;;
    *) wanted+=("$1"); shift ;;
  esac
done

list=build/asan/fuzz/targets.txt
if [[ ! -f "$list" ]]; then
  echo "long_run: $list is missing; build the asan preset first" >&2
  exit 2
fi
out=build/asan/fuzz-long

# Lines of targets.txt: name|program|corpus folder|...
targets=()
while IFS= read -r line; do
  [[ -z "$line" ]] && continue
  name="${line%%|*}"
  if ((${#wanted[@]})) && [[ " ${wanted[*]} " != *" $name "* ]]; then continue; fi
  targets+=("$line")
done <"$list"
if ((${#targets[@]} == 0)); then
  echo "long_run: no such target: ${wanted[*]}" >&2
  exit 2
fi

run_one() {
  local name program folders folder folder_list work
  IFS='|' read -r name program folders <<<"$1"
  work="$out/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  IFS='|' read -r -a folder_list <<<"$folders"
  for folder in "${folder_list[@]}"; do
    if [[ -d "$folder" ]]; then cp -r "$folder/." "$work/corpus/"; fi
  done
  "$program" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" \
    >"$work/log" 2>&1 || true
}

echo "long_run: ${#targets[@]} targets, ${seconds} s each, ${parallel} at once; logs in $out/" >&2
for line in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
  run_one "$line" &
done
wait

echo "| target | executions | cov | crashes |"
echo "|---|---|---|---|"
for line in "${targets[@]}"; do
  IFS='|' read -r name program folders <<<"$line"
  work="$out/$name"
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$work/log" | tail -1 | cut -d' ' -f2)
  crashes=$(find "$work" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'leak-*' -o -maxdepth 1 -name 'timeout-*' \
    -o -maxdepth 1 -name 'oom-*' | wc -l)
  echo "| $name | ${executions:-?} | ${cov:-?} | $crashes |"
  if [[ "$merge" == yes && "$crashes" == 0 ]]; then
    # Edges only, not hit counts: one input per edge reached keeps the corpus small.
    "$program" -merge=1 -use_counters=0 "${folders%%|*}" "$work/corpus" >"$work/merge.log" 2>&1
  fi
done
