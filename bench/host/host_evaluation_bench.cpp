// The panel host's own evaluation and change detection, with the built
// modules:
//   - one Update of the mode control panel through the panel host (its
//     evaluation of the 28 elements, then the module's three read-backs),
//     against the floor of three bare 10-byte slot copies; the same Update
//     through the project's minimal host is bench/mcp/mcp_update_bench;
//   - one idle host cycle (Update, Generate and Draw of every gauge with
//     nothing changing) of the default panel and of panels of 1, 2, 5 and 10
//     copies of the mode control panel, each against the floor of the same
//     gauges' routines run with a host that does nothing, and each panel of
//     copies against as many times the one-copy panel's cycle (the cost of a
//     gauge must not grow with the number of gauges).
// Each reports heap allocations per iteration, counted by replacing the
// global operator new (none expected); the table after the run sets each
// median beside its floor's.
//
// Run on demand: build/<dir>/bench/host/host_evaluation_bench
//   --benchmark_repetitions=12 --benchmark_report_aggregates_only=true
// Instructions per iteration: bench/callgrind_counts.sh.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/host/default_panel.h"
#include "bench/support/allocation_counter.h"
#include "bench/support/floor_report.h"
#include "bench/support/mcp_update.h"
#include "host/commands/panel_file.h"
#include "host/panel/panel_host.h"
#include "platform/shared_memory.h"

namespace panel {
namespace {

// A panel's host with the bench's variables set and a few cycles run, so
// that what is measured is the steady state.
std::unique_ptr<PanelHost> Steady(std::unique_ptr<PanelHost> host) {
    for (const bench::VariableValue& v : bench::kMcpVariables) host->model().Set(v.id, v.value);
    for (int i = 0; i < 4; ++i) host->Cycle();
    return host;
}

PanelHost& DefaultPanel() {
    static std::unique_ptr<PanelHost> host = Steady(LoadDefaultPanel("host_evaluation_bench"));
    return *host;
}

// A panel of the mode control panel `copies` times, one under the other.
PanelHost& McpPanel(int copies) {
    static std::map<int, std::unique_ptr<PanelHost>> hosts;
    std::unique_ptr<PanelHost>& host = hosts[copies];
    if (host == nullptr) host = Steady(LoadMcpCopiesPanel(copies, "host_evaluation_bench"));
    return *host;
}

// ---------------------------------------------------------------- the timed bodies
// Each is the timed loop's whole body, apart so that an instruction count can
// be taken of it alone.

[[gnu::noinline]] void OneUpdate(GaugeRoutines& routines) { routines.update(); }

[[gnu::noinline]] void OneCycle(PanelHost& host) { host.Cycle(); }

// The gauges' routines as a cycle runs them, with whatever services they
// have.
[[gnu::noinline]] void OneCycleOfTheGauges(const PanelHost& host, uint32_t phase) {
    for (size_t i = 0; i < host.gauge_count(); ++i) {
        const HostedGauge& gauge = host.gauge(i);
        GaugeRoutines& routines = gauge.header->routines;
        routines.update();
        routines.generate(phase);
        routines.draw();
    }
}

// Runs body per iteration and reports the heap allocations the iterations made.
template <typename Body>
void Measure(benchmark::State& state, Body&& body) {
    if (!AllocationCountingWorks()) {
        state.SkipWithError("allocations are not being counted");
        return;
    }
    const size_t before = HeapAllocationCount();
    for (auto _ : state) body();
    state.counters["allocations_per_iteration"] =
        benchmark::Counter(double(HeapAllocationCount() - before), benchmark::Counter::kAvgIterations);
}

// ---------------------------------------------------------------- Update

void BM_McpUpdateThroughPanelHost(benchmark::State& state) {
    GaugeRoutines& routines = McpPanel(1).gauge(0).header->routines;
    Measure(state, [&] { OneUpdate(routines); });
}
BENCHMARK(BM_McpUpdateThroughPanelHost);

void BM_ThreeBareSlotCopies(benchmark::State& state) {
    const PassDataBlockInfo& block = kPassDataBlocks[kNdPassData];
    PlatformHandle mapping =
        PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, block.size, block.name);
    void* view = mapping != nullptr ? PlatformMapViewOfFile(mapping, kFileMapAllAccess, 0, 0, 0) : nullptr;
    if (view != nullptr) {
        bench::TimeThreeBareSlotCopies(state, static_cast<const unsigned char*>(view));
        PlatformUnmapViewOfFile(view);
    } else {
        state.SkipWithError("NDPassData could not be opened");
    }
    if (mapping != nullptr) PlatformCloseHandle(mapping);
}
BENCHMARK(BM_ThreeBareSlotCopies);

// ---------------------------------------------------------------- idle cycles

void IdleCycles(benchmark::State& state, PanelHost& host) {
    Measure(state, [&] { OneCycle(host); });
}

// The same gauges' routines, each module given services that do nothing
// for as long as it runs: what the cycle would cost if the host took no time.
void GaugesAlone(benchmark::State& state, PanelHost& host) {
    static const PanelServices kNothing = {
        [](ElementHeader*) {},           [](ElementHeader*, uintptr_t) {},
        [](ElementHeader*) {},           [](ElementHeader*) {},
        [](ElementHeader*, uint32_t) {}, [](ElementHeader*) {},
        [](ElementHeader*) {},           [](MouseArea*, GaugeHeader*, const PixelSize*) {},
        [](MouseArea*, GaugeHeader*) {}, [](MouseArea*, GaugeHeader*) {},
        [](uint32_t, uint32_t) {},
    };
    std::vector<const PanelServices*> own;
    for (size_t i = 0; i < host.gauge_count(); ++i) {
        ImportEntry& entry = host.gauge(i).library->import_table()->entries[0];
        own.push_back(entry.services);
        entry.services = &kNothing;
    }
    uint32_t phase = 0;
    Measure(state, [&] { OneCycleOfTheGauges(host, ++phase); });
    for (size_t i = 0; i < host.gauge_count(); ++i) host.gauge(i).library->import_table()->entries[0].services = own[i];
}

void BM_IdleCycleDefaultPanel(benchmark::State& state) { IdleCycles(state, DefaultPanel()); }
void BM_GaugesAloneDefaultPanel(benchmark::State& state) { GaugesAlone(state, DefaultPanel()); }
void BM_IdleCycleMcpCopies(benchmark::State& state) { IdleCycles(state, McpPanel(int(state.range(0)))); }
void BM_GaugesAloneMcpCopies(benchmark::State& state) { GaugesAlone(state, McpPanel(int(state.range(0)))); }

BENCHMARK(BM_IdleCycleDefaultPanel);
BENCHMARK(BM_GaugesAloneDefaultPanel);
BENCHMARK(BM_IdleCycleMcpCopies)->Arg(1)->Arg(2)->Arg(5)->Arg(10);
BENCHMARK(BM_GaugesAloneMcpCopies)->Arg(1)->Arg(2)->Arg(5)->Arg(10);

constexpr double kLinearAim = 1.05;  // a cycle of n copies within 5 % of n cycles of one

// clang-format off
const bench::Floor kFloors[] = {
    {"BM_McpUpdateThroughPanelHost", "MCP Update, the panel host",        "BM_ThreeBareSlotCopies",       1, "three bare 10-byte slot copies"},
    {"BM_IdleCycleDefaultPanel",     "idle cycle, default panel",         "BM_GaugesAloneDefaultPanel",   1, "its gauges' routines, host doing nothing"},
    {"BM_IdleCycleMcpCopies/1",      "idle cycle, 1 MCP",                 "BM_GaugesAloneMcpCopies/1",    1, "its gauges' routines, host doing nothing"},
    {"BM_IdleCycleMcpCopies/2",      "idle cycle, 2 MCPs",                "BM_GaugesAloneMcpCopies/2",    1, "its gauges' routines, host doing nothing"},
    {"BM_IdleCycleMcpCopies/5",      "idle cycle, 5 MCPs",                "BM_GaugesAloneMcpCopies/5",    1, "its gauges' routines, host doing nothing"},
    {"BM_IdleCycleMcpCopies/10",     "idle cycle, 10 MCPs",               "BM_GaugesAloneMcpCopies/10",   1, "its gauges' routines, host doing nothing"},
    {"BM_IdleCycleMcpCopies/2",      "idle cycle, 2 MCPs",                "BM_IdleCycleMcpCopies/1",      2, "2 x idle cycle, 1 MCP",  kLinearAim},
    {"BM_IdleCycleMcpCopies/5",      "idle cycle, 5 MCPs",                "BM_IdleCycleMcpCopies/1",      5, "5 x idle cycle, 1 MCP",  kLinearAim},
    {"BM_IdleCycleMcpCopies/10",     "idle cycle, 10 MCPs",               "BM_IdleCycleMcpCopies/1",     10, "10 x idle cycle, 1 MCP", kLinearAim},
    // The same for the copies' own routines: how the processor takes to many
    // copies of one module's code and data, with no host work at all.
    {"BM_GaugesAloneMcpCopies/10",   "10 MCPs' routines, host doing nothing", "BM_GaugesAloneMcpCopies/1", 10, "10 x 1 MCP's routines"},
};
// clang-format on

}  // namespace
}  // namespace panel

int main(int argc, char** argv) {
    setenv("ALSOFT_DRIVERS", "null", 1);  // the switches' clicks go nowhere
    return bench::RunWithFloors(argc, argv, panel::kFloors);
}
