// One whole host cycle of the default panel (Update, Generate and Draw of all
// four gauges) at scales 1 to 4: with a full repaint, with one light
// changing, and with nothing changing; and the floor of each, a bare copy of
// the same picture at the same scale. The same at scale 1, full repaint and
// one light changing, for panels of 1, 2, 5 and 10 copies of the mode
// control panel, each beside a bare copy of its picture and beside as many
// times the one-copy panel's figure. Each reports heap allocations per
// cycle, counted by replacing the global operator new (none in steady state);
// the table after the run sets each cycle's median beside its floor's.
//
// Run on demand: build/<dir>/bench/host/panel_cycle_bench
//   --benchmark_repetitions=12 --benchmark_report_aggregates_only=true
// Instructions per iteration: bench/callgrind_counts.sh.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "bench/host/default_panel.h"
#include "bench/support/allocation_counter.h"
#include "bench/support/floor_report.h"
#include "host/panel/panel_host.h"

namespace panel {
namespace {

// A panel's host with a few selected values set and a few cycles run, so
// that what is measured is the steady state.
PanelHost* Steady(std::unique_ptr<PanelHost> loaded) {
    PanelHost* panel = loaded.release();
    panel->model().Set(kVarSelectedHeading, 270);
    panel->model().Set(kVarSelectedAltitude, 12000);
    panel->model().Set(kVarSelectedAirspeed, 250);
    for (int i = 0; i < 4; ++i) panel->Cycle();
    return panel;
}

// The default panel with the built modules, loaded once for every benchmark.
PanelHost& Panel() {
    static PanelHost* host = Steady(LoadDefaultPanel("panel_cycle_bench"));
    return *host;
}

// A panel of the mode control panel `copies` times, one under the other.
PanelHost& McpPanel(int copies) {
    static std::map<int, PanelHost*> hosts;
    PanelHost*& host = hosts[copies];
    if (host == nullptr) host = Steady(LoadMcpCopiesPanel(copies, "panel_cycle_bench"));
    return *host;
}

// ---------------------------------------------------------------- the timed bodies
// Each apart, so that an instruction count can be taken of it alone.

[[gnu::noinline]] void OneCycle(PanelHost& host) { host.Cycle(); }

[[gnu::noinline]] void BareCopy(const Framebuffer& picture, std::vector<uint32_t>& target) {
    memcpy(target.data(), picture.pixels.data(), picture.pixels.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
}

// The default panel at the scale state.range(0), or, for the benchmarks of
// copies, the panel of state.range(0) copies of the mode control panel at
// scale 1; null (the benchmark skipped) when it does not fit.
template <bool kCopies = false>
PanelHost* PanelAtScale(benchmark::State& state) {
    if (!AllocationCountingWorks()) {
        state.SkipWithError("allocations are not being counted");
        return nullptr;
    }
    PanelHost& host = kCopies ? McpPanel(int(state.range(0))) : Panel();
    if (!host.picture().SetScale(kCopies ? 1 : static_cast<int32_t>(state.range(0)))) {
        state.SkipWithError("the panel does not fit at this scale");
        return nullptr;
    }
    return &host;
}

// Runs body per iteration and reports the heap allocations the iterations made.
template <typename Body>
void Measure(benchmark::State& state, Body&& body) {
    const size_t before = HeapAllocationCount();
    for (auto _ : state) body();
    state.counters["allocations_per_iteration"] =
        benchmark::Counter(double(HeapAllocationCount() - before), benchmark::Counter::kAvgIterations);
}

// Cycles, with prepare(host, i) before each.
template <bool kCopies = false, typename Prepare>
void Cycles(benchmark::State& state, Prepare&& prepare) {
    PanelHost* host = PanelAtScale<kCopies>(state);
    if (host == nullptr) return;
    int64_t i = 0;
    Measure(state, [&] {
        prepare(*host, i++);
        OneCycle(*host);
    });
}

void FullRepaint(PanelHost& host, int64_t) { host.picture().InvalidateAll(); }
void OneLightChanging(PanelHost& host, int64_t i) { host.model().Set(kVarCmd, double(i & 1)); }  // the CMD light
void NothingChanging(PanelHost&, int64_t) {}

template <bool kCopies = false>
void BareCopies(benchmark::State& state) {
    PanelHost* host = PanelAtScale<kCopies>(state);
    if (host == nullptr) return;
    std::vector<uint32_t> copy(host->picture().framebuffer().pixels.size());
    Measure(state, [&] { BareCopy(host->picture().framebuffer(), copy); });
}

void BM_CycleFullRepaint(benchmark::State& state) { Cycles(state, FullRepaint); }
void BM_CycleOneLightChanging(benchmark::State& state) { Cycles(state, OneLightChanging); }
void BM_CycleNothingChanging(benchmark::State& state) { Cycles(state, NothingChanging); }
void BM_BareCopy(benchmark::State& state) { BareCopies(state); }

BENCHMARK(BM_CycleFullRepaint)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CycleOneLightChanging)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CycleNothingChanging)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCopy)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

// The same at scale 1 for panels of 1, 2, 5 and 10 copies of the mode
// control panel (the CMD light reads one variable: it changes in every copy).
void BM_CopiesFullRepaint(benchmark::State& state) { Cycles<true>(state, FullRepaint); }
void BM_CopiesOneLightChanging(benchmark::State& state) { Cycles<true>(state, OneLightChanging); }
void BM_CopiesBareCopy(benchmark::State& state) { BareCopies<true>(state); }

BENCHMARK(BM_CopiesFullRepaint)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopiesOneLightChanging)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopiesBareCopy)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMicrosecond);

constexpr double kFullRepaintAim = 1.5;  // a full repaint at scale 1 within half a copy more than the copy

// clang-format off
const bench::Floor kFloors[] = {
    {"BM_CycleFullRepaint/1",      "cycle, full repaint, scale 1",        "BM_BareCopy/1", 1, "a bare copy of the picture, scale 1", kFullRepaintAim},
    {"BM_CycleFullRepaint/2",      "cycle, full repaint, scale 2",        "BM_BareCopy/2", 1, "a bare copy of the picture, scale 2"},
    {"BM_CycleFullRepaint/3",      "cycle, full repaint, scale 3",        "BM_BareCopy/3", 1, "a bare copy of the picture, scale 3"},
    {"BM_CycleFullRepaint/4",      "cycle, full repaint, scale 4",        "BM_BareCopy/4", 1, "a bare copy of the picture, scale 4"},
    {"BM_CycleOneLightChanging/1", "cycle, one light changing, scale 1",  "BM_BareCopy/1", 1, "a bare copy of the picture, scale 1"},
    {"BM_CycleOneLightChanging/2", "cycle, one light changing, scale 2",  "BM_BareCopy/2", 1, "a bare copy of the picture, scale 2"},
    {"BM_CycleOneLightChanging/3", "cycle, one light changing, scale 3",  "BM_BareCopy/3", 1, "a bare copy of the picture, scale 3"},
    {"BM_CycleOneLightChanging/4", "cycle, one light changing, scale 4",  "BM_BareCopy/4", 1, "a bare copy of the picture, scale 4"},
    {"BM_CycleNothingChanging/1",  "cycle, nothing changing, scale 1",    "BM_BareCopy/1", 1, "a bare copy of the picture, scale 1"},
    {"BM_CycleNothingChanging/2",  "cycle, nothing changing, scale 2",    "BM_BareCopy/2", 1, "a bare copy of the picture, scale 2"},
    {"BM_CycleNothingChanging/3",  "cycle, nothing changing, scale 3",    "BM_BareCopy/3", 1, "a bare copy of the picture, scale 3"},
    {"BM_CycleNothingChanging/4",  "cycle, nothing changing, scale 4",    "BM_BareCopy/4", 1, "a bare copy of the picture, scale 4"},
    {"BM_CopiesFullRepaint/1",      "full repaint, 1 MCP",                "BM_CopiesBareCopy/1",        1, "a bare copy of its picture"},
    {"BM_CopiesFullRepaint/2",      "full repaint, 2 MCPs",               "BM_CopiesBareCopy/2",        1, "a bare copy of its picture"},
    {"BM_CopiesFullRepaint/5",      "full repaint, 5 MCPs",               "BM_CopiesBareCopy/5",        1, "a bare copy of its picture"},
    {"BM_CopiesFullRepaint/10",     "full repaint, 10 MCPs",              "BM_CopiesBareCopy/10",       1, "a bare copy of its picture"},
    {"BM_CopiesFullRepaint/2",      "full repaint, 2 MCPs",               "BM_CopiesFullRepaint/1",     2, "2 x full repaint, 1 MCP"},
    {"BM_CopiesFullRepaint/5",      "full repaint, 5 MCPs",               "BM_CopiesFullRepaint/1",     5, "5 x full repaint, 1 MCP"},
    {"BM_CopiesFullRepaint/10",     "full repaint, 10 MCPs",              "BM_CopiesFullRepaint/1",    10, "10 x full repaint, 1 MCP"},
    {"BM_CopiesOneLightChanging/2", "one light changing, 2 MCPs",         "BM_CopiesOneLightChanging/1", 2, "2 x one light changing, 1 MCP"},
    {"BM_CopiesOneLightChanging/5", "one light changing, 5 MCPs",         "BM_CopiesOneLightChanging/1", 5, "5 x one light changing, 1 MCP"},
    {"BM_CopiesOneLightChanging/10", "one light changing, 10 MCPs",       "BM_CopiesOneLightChanging/1", 10, "10 x one light changing, 1 MCP"},
};
// clang-format on

}  // namespace
}  // namespace panel

int main(int argc, char** argv) {
    setenv("ALSOFT_DRIVERS", "null", 1);  // the switches' clicks go nowhere
    return bench::RunWithFloors(argc, argv, panel::kFloors);
}
