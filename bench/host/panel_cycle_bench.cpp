// One whole host cycle of the default panel (Update, Generate and Draw of all
// four gauges at scale 1): with a full repaint, with one light changing, and
// with nothing changing. Each reports microseconds per cycle, heap
// allocations per cycle (counted by replacing the global operator new; none
// in steady state) and the cycle's cost as a multiple of a bare copy of the
// same framebuffer bytes, measured in the same run.
//
// Run on demand: build/<dir>/bench/host/panel_cycle_bench
#include <benchmark/benchmark.h>

#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/support/allocation_counter.h"
#include "host/panel_file.h"
#include "host/panel_host.h"

namespace panel {
namespace {

using Clock = std::chrono::steady_clock;

// The default panel with the built modules, loaded once for every benchmark.
PanelHost& Panel() {
    static PanelHost* host = [] {
        setenv("ALSOFT_DRIVERS", "null", 1);
        auto* panel = new PanelHost();
        PanelLayout layout;
        std::string error;
        if (!LoadPanelFile(GAUGE_DEFAULT_PANEL, GAUGE_MODULE_DIR, &layout, &error) || panel->Load(layout) != 4) {
            fprintf(stderr, "panel_cycle_bench: the default panel did not load: %s\n", error.c_str());
            exit(1);
        }
        panel->InstallAll();
        panel->model().Set(kVarSelectedHeading, 270);
        panel->model().Set(kVarSelectedAltitude, 12000);
        panel->model().Set(kVarSelectedAirspeed, 250);
        for (int i = 0; i < 4; ++i) panel->Cycle();
        return panel;
    }();
    return *host;
}

// Microseconds of one bare copy of the picture's bytes (the best of many).
double CopyMicroseconds(const Framebuffer& picture) {
    std::vector<uint32_t> target(picture.pixels.size());
    double best = 1e30;
    for (int round = 0; round < 50; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < 20; ++i) {
            memcpy(target.data(), picture.pixels.data(), picture.pixels.size() * sizeof(uint32_t));
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        }
        best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - start).count() / 20);
    }
    return best;
}

// Runs cycles, with prepare(i) before each, and reports the three figures.
template <typename Prepare>
void RunCycles(benchmark::State& state, Prepare&& prepare) {
    if (!AllocationCountingWorks()) {
        state.SkipWithError("allocations are not being counted");
        return;
    }
    PanelHost& host = Panel();
    const double copy = CopyMicroseconds(host.picture());
    int64_t i = 0;
    size_t allocations = 0;  // made by the cycles themselves, not by the benchmark's loop
    const auto start = Clock::now();
    for (auto _ : state) {
        const size_t before = HeapAllocationCount();
        prepare(host, i++);
        host.Cycle();
        allocations += HeapAllocationCount() - before;
        benchmark::DoNotOptimize(host.picture().pixels.data());
    }
    const double per_cycle = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / double(i);
    state.counters["us_per_cycle"] = per_cycle;
    state.counters["allocations_per_cycle"] = double(allocations) / double(i);
    state.counters["copy_us"] = copy;
    state.counters["x_bare_copy"] = per_cycle / copy;
}

void BM_CycleFullRepaint(benchmark::State& state) {
    RunCycles(state, [](PanelHost& host, int64_t) { host.InvalidateAll(); });
}

void BM_CycleOneLightChanging(benchmark::State& state) {
    RunCycles(state, [](PanelHost& host, int64_t i) { host.model().Set(kVarCmd, double(i & 1)); });  // the CMD light
}

void BM_CycleNothingChanging(benchmark::State& state) {
    RunCycles(state, [](PanelHost&, int64_t) {});
}

BENCHMARK(BM_CycleFullRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CycleOneLightChanging)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CycleNothingChanging)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace panel

BENCHMARK_MAIN();
