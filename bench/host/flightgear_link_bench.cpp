// The panel attached to FlightGear: the idle host cycle with the link
// attached against the same cycle on the built-in model (microseconds and
// heap allocations per cycle), a click until the property changed as another
// client of the simulator sees it, and a property change until the new frame.
// Against the scripted fake property server, or against a running FlightGear
// when FLIGHTGEAR_PORT names its property server's port on 127.0.0.1 (the
// latencies then include FlightGear's own reading of its connections, 60
// times a second).
//
// Run on demand: build/<dir>/bench/host/flightgear_link_bench
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/host/default_panel.h"
#include "bench/support/allocation_counter.h"
#include "host/simulators/flightgear_sim.h"
#include "host/panel/panel_host.h"
#include "host/simulators/property_link.h"
#include "tests/support/fake_property_server.h"

namespace panel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kBug = "/autopilot/settings/heading-bug-deg";
constexpr const char* kHeadingLock = "/autopilot/locks/heading";
constexpr int kHdgHoldX = 285, kHdgHoldY = 78;  // the MCP's HDG HOLD button
constexpr size_t kHeadingWindow = 3;            // the MCP's child showing the selected heading

int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The fake property server, when FLIGHTGEAR_PORT names no FlightGear.
std::unique_ptr<fakes::FakePropertyServer> fake;

// The simulator: FlightGear when FLIGHTGEAR_PORT is set, else the fake.
int SimulatorPort() {
    if (const char* port = getenv("FLIGHTGEAR_PORT")) return atoi(port);
    if (!fake) {
        fake = std::make_unique<fakes::FakePropertyServer>();
        SimMapping mapping;
        std::string error;
        LoadSimMapping(GAUGE_DEFAULT_MAPPING, &mapping, &error);
        for (const std::string& path : mapping.properties) fake->Write(path, "0");
        fake->Write(kHeadingLock, "");
    }
    return fake->port();
}

// The default panel flying the simulator, its link up and its first values in.
PanelHost& AttachedPanel() {
    static std::unique_ptr<PanelHost> host = [] {
        std::unique_ptr<PanelHost> panel = LoadDefaultPanel("flightgear_link_bench");
        std::string error;
        auto simulator = OpenSimulator(
            "flightgear:127.0.0.1:" + std::to_string(SimulatorPort()), "", panel->model(),
            [](const std::string& line) { fprintf(stderr, "flightgear_link_bench: %s\n", line.c_str()); }, &error);
        if (!simulator) {
            fprintf(stderr, "flightgear_link_bench: %s\n", error.c_str());
            exit(1);
        }
        panel->SetSimulator(std::move(simulator));
        if (!AwaitSimulator(panel->simulator(), kAwaitSimulatorMs)) exit(1);
        for (int i = 0; i < 4; ++i) panel->Cycle();
        return panel;
    }();
    return *host;
}

PanelHost& BuiltInPanel() {
    static std::unique_ptr<PanelHost> host = [] {
        std::unique_ptr<PanelHost> panel = LoadDefaultPanel("flightgear_link_bench");
        for (int i = 0; i < 4; ++i) panel->Cycle();
        return panel;
    }();
    return *host;
}

// The other side of the link: another client of FlightGear, subscribed to
// what the benchmarks change, or the fake server itself (which serves one
// client).
class Probe : public PropertyListener {
public:
    Probe() : link_({kBug, kHeadingLock}, this) {
        if (fake) return;
        std::string error;
        link_.SetPeer("127.0.0.1", SimulatorPort(), &error);
        while (!(link_.connected() && link_.answered())) {
            link_.Wait(NowMs(), 10);
            link_.Service(NowMs());
        }
    }
    // The property's value as the simulator has it, after waiting up to 5 ms.
    std::string Seen(size_t property) {
        if (fake) return fake->Value(property == 0 ? kBug : kHeadingLock);
        link_.Wait(NowMs(), 5);
        link_.Service(NowMs());
        return values_[property];
    }
    void Set(size_t property, const std::string& value) {
        if (fake)
            fake->Write(property == 0 ? kBug : kHeadingLock, value);
        else
            link_.Set(property, value);
    }

private:
    void PropertyValue(size_t property, std::string_view value) override { values_[property] = std::string(value); }
    void PropertyMissing(size_t) override {}
    void LinkMessage(const std::string&) override {}

    PropertyLink link_;
    std::string values_[2];
};

void IdleCycles(benchmark::State& state, PanelHost& host) {
    if (!AllocationCountingWorks()) {
        state.SkipWithError("allocations are not being counted");
        return;
    }
    int64_t cycles = 0;
    size_t allocations = 0;
    for (auto _ : state) {
        const size_t before = HeapAllocationCount();
        host.Cycle();
        allocations += HeapAllocationCount() - before;
        ++cycles;
    }
    state.counters["allocations_per_cycle"] = double(allocations) / double(cycles);
}

void BM_IdleCycleBuiltInModel(benchmark::State& state) { IdleCycles(state, BuiltInPanel()); }

void BM_IdleCycleFlightGearLinkAttached(benchmark::State& state) { IdleCycles(state, AttachedPanel()); }

// HDG HOLD clicked on the panel until the other client sees the lock change.
void BM_ClickToPropertyChanged(benchmark::State& state) {
    PanelHost& host = AttachedPanel();
    Probe probe;
    const size_t mcp = size_t(host.FindGauge("TLX-M410-MCP-v3s"));
    for (auto _ : state) {
        const std::string before = probe.Seen(1);
        const auto start = Clock::now();
        host.mouse().Press(mcp, kHdgHoldX, kHdgHoldY, NowMs());
        host.mouse().Release(NowMs());
        while (probe.Seen(1) == before) {
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        host.Cycle();  // the panel takes in the echo of its own change
    }
}

// The heading bug set by the other client until the host has drawn the new
// HDG window: the link's transport and one host cycle. The live panel waits
// up to one cycle period (1/18 s) more for its next cycle.
void BM_PropertyChangeToNewFrame(benchmark::State& state) {
    PanelHost& host = AttachedPanel();
    Probe probe;
    const size_t mcp = size_t(host.FindGauge("TLX-M410-MCP-v3s"));
    int heading = 100;
    for (auto _ : state) {
        heading = heading == 100 ? 200 : 100;
        const std::string shown = std::to_string(heading);
        host.picture().ForgetRedrawn();
        const auto start = Clock::now();
        probe.Set(0, shown);
        while (host.gauge(mcp).readings[kHeadingWindow].text != shown || host.picture().redrawn().empty()) {
            host.simulator().Pace(1);
            host.Cycle();
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

BENCHMARK(BM_IdleCycleBuiltInModel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleCycleFlightGearLinkAttached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClickToPropertyChanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_PropertyChangeToNewFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace panel

BENCHMARK_MAIN();
