// The report of a benchmark program whose figures each have a floor: the
// usual console table, then each figure's median set beside the median of its
// floor (another benchmark of the same run, measured the same way, times a
// whole multiple) with their ratio. The ratio holds when the machine's load
// moves the absolute times. Medians come from --benchmark_repetitions; a
// benchmark run once stands for its own median. Times are CPU times.
#pragma once

#include <span>

namespace bench {

struct Floor {
    const char* figure;     // the figure's benchmark, arguments included ("BM_IdleCycle/10")
    const char* figure_is;  // what the figure measures, for the table
    const char* floor;      // the floor's benchmark
    double times;           // the floor is this many times that benchmark's median
    const char* floor_is;   // what the floor is, for the table
    double aim = 0.0;       // the ratio aimed at, shown beside it; 0 for none
};

// main() of a benchmark program: runs the benchmarks the command line
// selects, then prints the table of those figures whose floor ran too.
int RunWithFloors(int argc, char** argv, std::span<const Floor> floors);

}  // namespace bench
