// One host cycle of the web view of the default panel with nothing
// changing: the session's cycle and the snapshot check after it
// (SessionRunner::Step), beside the floor measured the same way in the same
// run, the host session's cycle alone. Each reports microseconds per cycle
// and heap allocations per cycle (counted by replacing the global operator
// new).
//
// Run on demand, in a private namespace when other panels may be running
// (the gauges open the named blocks):
//   unshare --mount --net --propagation private sh -c 'mount -t tmpfs tmpfs /dev/shm &&
//     exec build/default/bench/web/web_cycle_bench'
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/support/allocation_counter.h"
#include "bench/web/default_panel.h"
#include "web/session/session_runner.h"

namespace panel::web {
namespace {

using Clock = std::chrono::steady_clock;

struct Panel {
    HostSession* session = nullptr;  // owned by the runner
    SessionRunner* runner = nullptr;
};

// The default panel with the built modules, at rest after a few cycles.
Panel& DefaultPanel() {
    static Panel panel = [] {
        std::unique_ptr<HostSession> opened = OpenDefaultPanel("web_cycle_bench");
        Panel made;
        made.session = opened.get();
        made.runner = new SessionRunner(std::move(opened));
        for (int i = 0; i < 8; ++i) made.runner->Step();
        return made;
    }();
    return panel;
}

template <typename Cycle>
void RunCycles(benchmark::State& state, Cycle&& cycle) {
    if (!AllocationCountingWorks()) {
        state.SkipWithError("allocations are not being counted");
        return;
    }
    Panel& panel = DefaultPanel();
    int64_t cycles = 0;
    size_t allocations = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        const size_t before = HeapAllocationCount();
        cycle(panel);
        allocations += HeapAllocationCount() - before;
        ++cycles;
    }
    state.counters["us_per_cycle"] =
        std::chrono::duration<double, std::micro>(Clock::now() - start).count() / double(cycles);
    state.counters["allocations_per_cycle"] = double(allocations) / double(cycles);
}

// The floor: the host's own cycle of the same panel.
void BM_HostCycleIdle(benchmark::State& state) {
    RunCycles(state, [](Panel& panel) { panel.session->Cycle(); });
}

void BM_WebCycleIdle(benchmark::State& state) {
    RunCycles(state, [](Panel& panel) { panel.runner->Step(); });
}

BENCHMARK(BM_HostCycleIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WebCycleIdle)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace panel::web

BENCHMARK_MAIN();
