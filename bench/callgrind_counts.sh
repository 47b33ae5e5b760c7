#!/usr/bin/env bash
# Instructions per iteration of the benchmarks, counted by callgrind: unlike
# times on a shared, loaded machine, these repeat from run to run. Each
# benchmark's timed body is one function of its own (OneUpdate, OneCycle,
# OneCycleOfTheGauges); the count is the instructions spent inside it, calls
# included, divided by the times it was called.
#
#   bench/callgrind_counts.sh [BUILD_DIR] [FILTER]
#
# BUILD_DIR defaults to build/default; FILTER (a regular expression) picks
# benchmarks by name; CALLGRIND_MIN_TIME (seconds, default 0.02) is how long
# each runs under callgrind: the larger scales need more for their first
# cycles, which fill the caches, to weigh little. The benchmarks open the named pass-data blocks: on a
# machine where a panel may be running, run this in a private namespace (see
# tests/in_private_namespace.sh).
set -euo pipefail

build="${1:-build/default}"
filter="${2:-.}"
min_time="${CALLGRIND_MIN_TIME:-0.02}"
command -v valgrind >/dev/null || { echo "callgrind_counts: valgrind is not installed (scripts/setup.sh)" >&2; exit 1; }

# program, benchmark, its timed body
rows=(
  "bench/mcp/mcp_update_bench BM_McpUpdate OneUpdate"
  "bench/mcp/mcp_update_bench BM_McpReadBacksOnly OneUpdate"
  "bench/host/host_evaluation_bench BM_McpUpdateThroughPanelHost OneUpdate"
  "bench/host/host_evaluation_bench BM_IdleCycleDefaultPanel OneCycle"
  "bench/host/host_evaluation_bench BM_GaugesAloneDefaultPanel OneCycleOfTheGauges"
  "bench/host/host_evaluation_bench BM_IdleCycleMcpCopies/1 OneCycle"
  "bench/host/host_evaluation_bench BM_IdleCycleMcpCopies/2 OneCycle"
  "bench/host/host_evaluation_bench BM_IdleCycleMcpCopies/5 OneCycle"
  "bench/host/host_evaluation_bench BM_IdleCycleMcpCopies/10 OneCycle"
  "bench/host/host_evaluation_bench BM_GaugesAloneMcpCopies/1 OneCycleOfTheGauges"
  "bench/host/host_evaluation_bench BM_GaugesAloneMcpCopies/10 OneCycleOfTheGauges"
  "bench/host/panel_cycle_bench BM_CycleFullRepaint/1 OneCycle"
  "bench/host/panel_cycle_bench BM_CycleFullRepaint/2 OneCycle"
  "bench/host/panel_cycle_bench BM_CycleFullRepaint/3 OneCycle"
  "bench/host/panel_cycle_bench BM_CycleFullRepaint/4 OneCycle"
  "bench/host/panel_cycle_bench BM_CycleOneLightChanging/1 OneCycle"
  "bench/host/panel_cycle_bench BM_CycleOneLightChanging/4 OneCycle"
  "bench/host/panel_cycle_bench BM_CycleNothingChanging/1 OneCycle"
  "bench/host/panel_cycle_bench BM_CopiesFullRepaint/1 OneCycle"
  "bench/host/panel_cycle_bench BM_CopiesFullRepaint/10 OneCycle"
  "bench/host/panel_cycle_bench BM_CopiesOneLightChanging/1 OneCycle"
  "bench/host/panel_cycle_bench BM_CopiesOneLightChanging/10 OneCycle"
  "bench/host/panel_cycle_bench BM_BareCopy/1 BareCopy"
  "bench/host/panel_cycle_bench BM_BareCopy/4 BareCopy"
)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf '%-40s %14s %10s\n' benchmark instructions calls
for row in "${rows[@]}"; do
  read -r program benchmark body <<<"$row"
  [[ "$benchmark" =~ $filter ]] || continue
  # Callgrind counts each byte a `rep movsb` moves as an instruction; kept
  # off it, the C library copies with vector loops, counted like other code.
  GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=2000000000 \
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$build/$program" \
    --benchmark_filter="^${benchmark}\$" --benchmark_min_time="$min_time" >/dev/null 2>"$work/log" ||
    { cat "$work/log" >&2; exit 1; }
  # Every call of the body, from whichever caller: "cfn=" names the callee
  # ("fn=" and "cfn=" give a function in full the first time, by its number
  # after), "calls=" gives the count, and the line after it the position and
  # the inclusive cost, Ir first.
  awk -v body="$body" -v benchmark="$benchmark" '
    function named(text,    id, rest) {
      if (!match(text, /^\([0-9]+\)/)) return text
      id = substr(text, 1, RLENGTH); rest = substr(text, RLENGTH + 2)
      if (rest != "") names[id] = rest
      return names[id]
    }
    /^fn=/ { named(substr($0, 4)); next }
    /^cfn=/ { target = named(substr($0, 5)) ~ ("::" body "\\("); next }
    /^calls=/ { if (target) { split(substr($0, 7), c, " "); calls += c[1]; cost = 1 } next }
    cost { instructions += $2; cost = 0; target = 0 }
    END {
      if (calls == 0) { printf "%-40s no call of %s found\n", benchmark, body; exit 1 }
      printf "%-40s %14.0f %10d\n", benchmark, instructions / calls, calls
    }' "$work/out"
done
