// The default panel with the built modules, after one host cycle: drawing the
// frame at a scale, and encoding it as PNG (what a stream sends per change).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "web/host_session.h"
#include "web/png_encode.h"

namespace {

panel::web::HostSession& Session() {
    static std::unique_ptr<panel::web::HostSession> session = [] {
        setenv("ALSOFT_DRIVERS", "null", 1);
        std::string error;
        auto opened = panel::web::HostSession::Open(GAUGE_DEFAULT_PANEL, GAUGE_MODULE_DIR, &error);
        if (!opened) {
            fprintf(stderr, "web_frame_bench: %s\n", error.c_str());
            exit(1);
        }
        opened->Cycle();
        return opened;
    }();
    return *session;
}

void BM_Render(benchmark::State& state) {
    const int32_t scale = static_cast<int32_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(Session().Render(scale));
}
BENCHMARK(BM_Render)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_EncodePng(benchmark::State& state) {
    const panel::web::RgbaImage frame = Session().Render(static_cast<int32_t>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string png = panel::web::EncodePng(frame);
        bytes = png.size();
        benchmark::DoNotOptimize(png);
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodePng)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
