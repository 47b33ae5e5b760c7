// The console report with each figure's median beside its floor's.
#include "bench/support/floor_report.h"

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace bench {

namespace {

// A benchmark's name with its arguments, as the floor table gives it.
std::string NameOf(const benchmark::BenchmarkReporter::Run& run) {
    // Gives "BM_IdleCycle/10" for function "BM_IdleCycle" with args "10", the form Floor::figure
    // and Floor::floor are looked up by.
    return run.run_name.args.empty() ? run.run_name.function_name
                                     : run.run_name.function_name + "/" + run.run_name.args;
}

double CpuNanoseconds(const benchmark::BenchmarkReporter::Run& run) {
    // The adjusted CPU time is in run.time_unit, so dividing by that unit's multiplier gives
    // seconds; for example, 2.5 in microseconds is 2.5e-6 s, which is 2500 ns.
    return run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    // With an even count, the middle two are averaged: {1, 3, 5, 7} gives (3 + 5) / 2 = 4.
    // MedianOf never passes an empty vector.
    return values.size() % 2 != 0 ? values[half] : (values[half - 1] + values[half]) / 2;
}

std::string Time(double nanoseconds) {
    char text[32];
    // Three significant digits in the largest unit that keeps the value at or above 1, so 1234567
    // ns prints as "1.23 ms".
    if (nanoseconds >= 1e6)
        snprintf(text, sizeof text, "%.3g ms", nanoseconds / 1e6);
    else if (nanoseconds >= 1e3)
        snprintf(text, sizeof text, "%.3g us", nanoseconds / 1e3);
    else
        snprintf(text, sizeof text, "%.3g ns", nanoseconds);
    return text;
}

class FloorReporter : public benchmark::ConsoleReporter {
public:
    // Coloured, as the library's own report is, only on a terminal.
    explicit FloorReporter(std::span<const Floor> floors)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), floors_(floors) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        // The library's table is printed first; the runs are then kept for Finalize. Errored runs
        // never reach either map.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Iteration)
                single_[NameOf(run)].push_back(CpuNanoseconds(run));
            else if (run.aggregate_name == "median")
                median_[NameOf(run)] = CpuNanoseconds(run);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        bool header = false;
        for (const Floor& floor : floors_) {
            double figure = 0.0, base = 0.0;
            // A floor is skipped when either benchmark did not run or the floor's median is not
            // positive, which keeps the ratio from dividing by zero.
            if (!MedianOf(floor.figure, &figure) || !MedianOf(floor.floor, &base) || base <= 0.0) continue;
            // The heading is written only before the first row that prints, so a run where no pair
            // ran prints nothing.
            if (!header) {
                out << "\nMedian CPU time of each figure beside its floor, measured the same way in this run:\n";
                header = true;
            }
            char line[512];
            // For a figure of 300 ns and a floor benchmark of 50 ns with times 3, the floor is 150
            // ns and the ratio x 2.00.
            const std::string floor_time = Time(base * floor.times);
            snprintf(line, sizeof line, "  %-52s %10s   floor: %-50s %10s   x %.2f", floor.figure_is,
                     Time(figure).c_str(), floor.floor_is, floor_time.c_str(), figure / (base * floor.times));
            out << line;
            if (floor.aim > 0.0) {
                snprintf(line, sizeof line, " (aim <= %.2f)", floor.aim);
                out << line;
            }
            out << "\n";
        }
    }

private:
    // A median aggregate from repetitions wins; otherwise the median of the single runs kept under
    // that name is used.
    bool MedianOf(const std::string& name, double* nanoseconds) const {
        if (const auto found = median_.find(name); found != median_.end()) {
            *nanoseconds = found->second;
            return true;
        }
        const auto found = single_.find(name);
        if (found == single_.end() || found->second.empty()) return false;
        *nanoseconds = Median(found->second);
        return true;
    }

    std::span<const Floor> floors_;
    std::map<std::string, double> median_;               // the median aggregates, by benchmark
    std::map<std::string, std::vector<double>> single_;  // every single run, by benchmark
};

}  // namespace

int RunWithFloors(int argc, char** argv, std::span<const Floor> floors) {
    benchmark::Initialize(&argc, argv);
    // Any argument that benchmark::Initialize left unconsumed ends the program with 1 before
    // anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FloorReporter reporter(floors);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
