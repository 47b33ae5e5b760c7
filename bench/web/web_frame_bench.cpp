// What one change of the default panel costs the web view at each scale: a
// click on the CRS knob (its digits change) through a running session
// runner, which draws the change at every scale in use and publishes the
// snapshot; then the stream message of each of eight viewers that had the
// frame before. Reported per change, in microseconds: the click until the
// snapshot is out, the first viewer's message (which encodes the changed
// part, once for all), each further viewer's, and beside them the floor
// measured the same way in the same run, a bare copy of the message's bytes.
//
// Run on demand, in a private namespace when other panels may be running
// (the gauges open the named blocks):
//   unshare --mount --net --propagation private sh -c 'mount -t tmpfs tmpfs /dev/shm &&
//     exec build/default/bench/web/web_frame_bench'
#include <benchmark/benchmark.h>
#include <string.h>

#include <chrono>

#include "bench/web/default_panel.h"
#include "web/api/stream_messages.h"
#include "web/session/session_runner.h"

namespace panel::web {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kViewers = 8;
constexpr int32_t kCrsDecrease[] = {108, 13};  // points of the mode control panel's CRS knob
constexpr int32_t kCrsIncrease[] = {123, 13};

SessionRunner& Runner() {
    static SessionRunner* runner = [] {
        auto* made = new SessionRunner(OpenDefaultPanel("web_frame_bench"));
        made->Start();
        return made;
    }();
    return *runner;
}

double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void BM_OneChange(benchmark::State& state) {
    const int32_t scale = static_cast<int32_t>(state.range(0));
    SessionRunner& runner = Runner();
    runner.RetainScale(scale);
    double click_us = 0, first_us = 0, further_us = 0, floor_us = 0;
    int64_t changes = 0;
    bool up = false;
    for (auto _ : state) {
        const std::shared_ptr<const Snapshot> before = runner.Latest();
        StreamProgress had;
        had.version = before->version;
        had.frame_version = before->frame_version;
        had.last_event = before->events->empty() ? 0 : before->events->back().number;
        const int32_t* point = up ? kCrsIncrease : kCrsDecrease;
        up = !up;
        const auto start = Clock::now();
        runner.Click(0, point[0], point[1]);
        const auto clicked = Clock::now();
        const std::shared_ptr<const Snapshot> after = runner.Latest();
        if (after->frame_version == before->frame_version) {
            state.SkipWithError("the click changed no frame");
            break;
        }
        StreamProgress first = had;
        const std::string message = StreamMessage(*after, scale, &first);
        const auto first_done = Clock::now();
        for (int i = 1; i < kViewers; ++i) {
            StreamProgress further = had;
            benchmark::DoNotOptimize(StreamMessage(*after, scale, &further));
        }
        const auto further_done = Clock::now();
        std::string copy(message.size(), ' ');
        const auto copy_start = Clock::now();
        memcpy(copy.data(), message.data(), message.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto copy_done = Clock::now();
        click_us += Us(clicked - start);
        first_us += Us(first_done - clicked);
        further_us += Us(further_done - first_done) / (kViewers - 1);
        floor_us += Us(copy_done - copy_start);
        ++changes;
    }
    runner.ReleaseScale(scale);
    if (changes == 0) return;
    state.counters["click_to_snapshot_us"] = click_us / double(changes);
    state.counters["first_viewer_us"] = first_us / double(changes);
    state.counters["further_viewer_us"] = further_us / double(changes);
    state.counters["floor_copy_us"] = floor_us / double(changes);
}
BENCHMARK(BM_OneChange)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace panel::web

BENCHMARK_MAIN();
