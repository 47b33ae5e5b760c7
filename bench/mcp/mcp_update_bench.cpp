// Cost of one Update of the mode control panel: a minimal host evaluates the
// 28 elements in order (refreshing their variables and running every
// callback), then the module reads its three slots back from the real
// "NDPassData" block. Heap allocations are counted by replacing the global
// operator new; an Update must make none. The floor is the three bare 10-byte
// copies that the read-backs cannot do without.
#include <benchmark/benchmark.h>

#include <string.h>

#include "bench/support/allocation_counter.h"
#include "frame/gauge_module.h"

namespace {

// ---- A minimal host: what UpdateElements needs and nothing more ----

constexpr size_t kVariableCount = 400;  // host variable ids used by the panel stay below this
constexpr uint32_t kTextCapacity = 17;
double gVariables[kVariableCount];
char gTextBuffers[8][kTextCapacity];

void SetVariables() {
    const struct {
        uint32_t id;
        double value;
    } values[] = {{45, 93.2},
                  {103, 1},
                  {104, 1},
                  {105, 1},
                  {106, 0},
                  {107, 270.6},
                  {108, 1},
                  // clang-format off
                  {109, 12000}, {110, 0},    {111, 1},  {112, 1},    {113, 0}, {114, 1},     {115, 1},
                  {116, 250.4}, {117, 0},    {118, 0.78}, {119, 0},  {120, -800}, {123, 1},  {124, 0}};
    // clang-format on
    for (const auto& v : values) gVariables[v.id] = v.value;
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
    for (auto _ : state) gGaugeHeader.routines.update();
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
    PassDataSlot copies[3];
    for (auto _ : state) {
        benchmark::DoNotOptimize(view);
        memcpy(copies[0].text, view + kMapModeSlotOffset, kSlotSize);
        memcpy(copies[1].text, view + kItemSlotOffset, kSlotSize);
        memcpy(copies[2].text, view + kRangeSlotOffset, kSlotSize);
        benchmark::DoNotOptimize(copies);
        benchmark::ClobberMemory();
    }
    ClosePassDataBlock();
}
BENCHMARK(BM_ThreeBareSlotCopies);

}  // namespace

BENCHMARK_MAIN();
