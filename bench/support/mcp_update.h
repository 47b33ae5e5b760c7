// What the benchmarks of the mode control panel's Update share, so that each
// host measures the same Update against the same floor: one fixed state of
// the host variables the gauge reads, and the floor, three bare copies of its
// 10-byte slots out of the "NDPassData" block.
#pragma once

#include <benchmark/benchmark.h>
#include <stdint.h>
#include <string.h>

#include "frame/block_map.h"

namespace bench {

struct VariableValue {
    uint32_t id;
    double value;
};

// Every variable the mode control panel reads: the selected values, most
// modes on; a host sets these before it measures.
// clang-format off
inline constexpr VariableValue kMcpVariables[] = {
    {45, 93.2},  {103, 1},  {104, 1}, {105, 1},     {106, 0},   {107, 270.6}, {108, 1},
    {109, 12000}, {110, 0}, {111, 1}, {112, 1},     {113, 0},   {114, 1},     {115, 1},
    {116, 250.4}, {117, 0}, {118, 0.78}, {119, 0}, {120, -800}, {123, 1},     {124, 0},
};
// clang-format on

// Per iteration, the three copies the gauge's read-backs make, from the
// block mapped at view into slot copies, and nothing else.
inline void TimeThreeBareSlotCopies(benchmark::State& state, const unsigned char* view) {
    char copies[3][kSlotSize];
    for (auto _ : state) {
        benchmark::DoNotOptimize(view);
        memcpy(copies[0], view + kMapModeSlotOffset, kSlotSize);
        memcpy(copies[1], view + kItemSlotOffset, kSlotSize);
        memcpy(copies[2], view + kRangeSlotOffset, kSlotSize);
        benchmark::DoNotOptimize(copies);
        benchmark::ClobberMemory();
    }
}

}  // namespace bench
