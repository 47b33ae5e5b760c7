// Cost of one Update of the mode control panel through the project's minimal
// host: it evaluates the 28 elements in order (refreshing their variables and
// running every callback), then the module reads its three slots back from
// the real "NDPassData" block. Heap allocations are counted by replacing the
// global operator new; an Update must make none. The floor is the three bare
// 10-byte copies that the read-backs cannot do without; the table after the
// run sets each median beside the floor's. The same Update through the panel
// host's own evaluation is in bench/host/host_evaluation_bench.
//
// Run on demand: build/<dir>/bench/mcp/mcp_update_bench
//   --benchmark_repetitions=12 --benchmark_report_aggregates_only=true
// Instructions per Update: bench/callgrind_counts.sh (OneUpdate).
#include <benchmark/benchmark.h>

#include <string.h>

#include "bench/support/allocation_counter.h"
#include "bench/support/floor_report.h"
#include "bench/support/mcp_update.h"
#include "frame/gauge_module.h"

namespace {

// ---- A minimal host: what UpdateElements needs and nothing more ----

constexpr size_t kVariableCount = 400;  // host variable ids used by the panel stay below this
constexpr uint32_t kTextCapacity = 17;
double gVariables[kVariableCount];
char gTextBuffers[8][kTextCapacity];

void SetVariables() {
    for (const bench::VariableValue& v : bench::kMcpVariables) gVariables[v.id] = v.value;
}

double ValueOf(const SourceVariable& source) { return source.id < kVariableCount ? gVariables[source.id] : 0.0; }

void NoRoot(ElementHeader*) {}
void NoPhase(ElementHeader*, uint32_t) {}
void NoAreas(MouseArea*, GaugeHeader*) {}
void NoSizedAreas(MouseArea*, GaugeHeader*, const PixelSize*) {}
void NoEvent(uint32_t, uint32_t) {}

void InstallElements(ElementHeader* root, uintptr_t) {
    size_t next = 0;
    for (ElementHeader* const* child = root->children; *child != nullptr; ++child) {
        if ((*child)->kind != kStringElement) continue;
        auto* window = reinterpret_cast<StringElement*>(*child);
        window->text = gTextBuffers[next++];
        window->text_capacity = kTextCapacity;
    }
}

void UpdateElements(ElementHeader* root) {
    for (ElementHeader* const* child = root->children; *child != nullptr; ++child) {
        ElementHeader* element = *child;
        if (element->kind == kIconElement) {
            auto* icon = reinterpret_cast<IconElement*>(element);
            icon->source.value = ValueOf(icon->source);
            icon->image_index = static_cast<int32_t>(icon->callback(&icon->source));
        } else if (element->kind == kStringElement) {
            auto* window = reinterpret_cast<StringElement*>(element);
            for (SourceVariable& source : window->sources) source.value = ValueOf(source);
            window->callback(window->sources[0].value, window);
        }
    }
}

const PanelServices kBenchServices = {NoRoot, InstallElements, NoRoot,  UpdateElements, NoPhase, NoRoot,
                                      NoRoot, NoSizedAreas,    NoAreas, NoAreas,        NoEvent};
// The same host evaluating nothing: what is left of an Update is the read-backs.
const PanelServices kNoEvaluationServices = {NoRoot, InstallElements, NoRoot,  NoRoot,  NoPhase, NoRoot,
                                             NoRoot, NoSizedAreas,    NoAreas, NoAreas, NoEvent};

// One Update: the timed loop's whole body, apart so that an instruction
// count can be taken of it alone.
[[gnu::noinline]] void OneUpdate() { gGaugeHeader.routines.update(); }

// One Update per iteration; the host's services decide what UpdateElements does.
void RunUpdates(benchmark::State& state, const PanelServices* services) {
    SetVariables();
    ImportTable.entries[0].services = services;
    gGaugeHeader.routines.install(0);
    if (gPassDataBlock.view == nullptr) {
        state.SkipWithError("NDPassData could not be opened");
        return;
    }
    gGaugeHeader.routines.update();  // warm up
    if (!AllocationCountingWorks()) {
        state.SkipWithError("allocations are not being counted");
        return;
    }
    size_t before = HeapAllocationCount();
    for (auto _ : state) OneUpdate();
    size_t allocations = HeapAllocationCount() - before;
    gGaugeHeader.routines.kill();
    state.counters["allocs_per_update"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["allocs_total"] = static_cast<double>(allocations);
}

void BM_McpUpdate(benchmark::State& state) { RunUpdates(state, &kBenchServices); }
BENCHMARK(BM_McpUpdate);

void BM_McpReadBacksOnly(benchmark::State& state) { RunUpdates(state, &kNoEvaluationServices); }
BENCHMARK(BM_McpReadBacksOnly);

// The three 10-byte copies from the block into slot copies, and nothing else.
void BM_ThreeBareSlotCopies(benchmark::State& state) {
    OpenPassDataBlock(kPassDataBlocks[kNdPassData].name, kPassDataBlocks[kNdPassData].size);
    const unsigned char* view = gPassDataBlock.view;
    if (view == nullptr) {
        state.SkipWithError("NDPassData could not be opened");
        return;
    }
    bench::TimeThreeBareSlotCopies(state, view);
    ClosePassDataBlock();
}
BENCHMARK(BM_ThreeBareSlotCopies);

// clang-format off
const bench::Floor kFloors[] = {
    {"BM_McpUpdate",        "MCP Update, the project's minimal host", "BM_ThreeBareSlotCopies", 1, "three bare 10-byte slot copies"},
    {"BM_McpReadBacksOnly", "its three read-backs alone",             "BM_ThreeBareSlotCopies", 1, "three bare 10-byte slot copies"},
};
// clang-format on

}  // namespace

int main(int argc, char** argv) { return bench::RunWithFloors(argc, argv, kFloors); }
