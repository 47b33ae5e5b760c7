// Runs a PanelSession on a thread of its own at the host's rhythm and makes
// it safe to drive from the web server's threads: calls are queued and run
// on that thread between cycles (the caller waits for the result). A call
// that acts on the panel wakes the thread at once: a cycle follows it there
// and then, and the rhythm starts again from that cycle, so that its effect
// is drawn without waiting for the next cycle. After every cycle and call
// the visible state is compared with the last snapshot, which is replaced,
// and waiting viewers woken, when it changed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "web/session/panel_session.h"
#include "web/session/panel_state.h"
#include "web/session/shared_panel.h"

namespace panel::web {

// The session thread's name, as ps and top show it.
constexpr const char* kSessionThreadName = "panel-session";

// The longest a press stays held: after it the button is let go, so that a
// page that stopped reading (a frozen tab whose connection stays open) cannot
// keep a knob turning. A page holding on presses again before then.
constexpr std::chrono::seconds kMaxHeldPress{10};

// The runner's clock, which the hold limit is measured on.
using RunnerClock = std::function<std::chrono::steady_clock::time_point()>;

class SessionRunner : public SharedPanel {
public:
    // Reads the layout and computes the hit regions of every gauge; takes the
    // first snapshot. Start() begins the cycles. now: the clock the hold limit
    // is measured on (tests give one of their own).
    explicit SessionRunner(std::unique_ptr<PanelSession> session, RunnerClock now = std::chrono::steady_clock::now);
    ~SessionRunner() override;
    SessionRunner(const SessionRunner&) = delete;
    SessionRunner& operator=(const SessionRunner&) = delete;

    void Start();
    // Ends the cycles, releases a held button, closes the session. Waiting
    // callers are woken; later calls return kStopped.
    void Stop();
    bool stopped() const;

    const ViewLayout& Layout() const override { return layout_; }
    // A press belongs to a page: without a client id it is refused. It ends
    // with the page's release, when the page goes (ClientGone) or after
    // kMaxHeldPress, whichever comes first.
    ActionResult Press(size_t gauge, int32_t x, int32_t y, const std::string& client) override;
    ActionResult Release(const std::string& client) override;
    ActionResult Click(size_t gauge, int32_t x, int32_t y) override;
    ActionResult SetVariable(uint32_t id, double value) override;
    ActionResult ChangeControls(const ControlsChange& change) override;
    std::shared_ptr<const Snapshot> Latest() const override;
    std::shared_ptr<const std::string> FramePng(int32_t scale) override;

    // A viewer at scale: from now on every snapshot carries that scale's frame
    // (RetainScale returns once the latest one does). Counted per scale.
    void RetainScale(int32_t scale);
    void ReleaseScale(int32_t scale);

    // The page `client` went away: a button it holds is released.
    void ClientGone(const std::string& client);

    // Waits until a snapshot newer than `version` exists, the timeout passes
    // or the runner stops; returns the latest snapshot either way.
    std::shared_ptr<const Snapshot> WaitNewer(uint64_t version, std::chrono::milliseconds timeout) const;

    uint64_t cycles() const;

    // One cycle and its snapshot on the calling thread, for measuring: only
    // on a runner that was never started.
    void Step();

private:
    // A call waiting for the session thread. A call that acts on the
    // panel wakes it: when it is done, a cycle follows at once.
    struct QueuedCall {
        std::function<ActionResult()> run;
        bool wakes = false;
        std::promise<ActionResult>* done = nullptr;
    };
    // True when (x, y) lies inside gauge `gauge` (gauge pixels).
    bool OnGauge(size_t gauge, int32_t x, int32_t y) const;
    // Runs fn on the session thread and waits; kStopped when not running.
    ActionResult Run(std::function<ActionResult()> fn, bool wakes);
    void Loop();
    // Lets go of a press held for kMaxHeldPress, then one session cycle.
    void Cycle();
    // Compares the session's state with the latest snapshot; publishes a new
    // snapshot when anything differs or a retained scale lacks its frame.
    void Publish();
    // The frame at scale for snapshot next, whose frame_version and
    // frame_changes are set: a frame no snapshot holds any more, brought up
    // to date by copying what changed since it was made, or a new one.
    std::shared_ptr<const RgbaImage> FrameFor(int32_t scale, const Snapshot& next);

    std::unique_ptr<PanelSession> session_;
    RunnerClock now_;
    ViewLayout layout_;

    mutable std::mutex mutex_;                 // guards everything below
    mutable std::condition_variable changed_;  // a new snapshot, or stopped
    std::condition_variable work_;             // a call, or stop
    std::deque<QueuedCall> queued_;
    std::shared_ptr<const Snapshot> latest_;
    bool running_ = false;
    bool stopping_ = false;
    bool closed_ = false;
    std::thread thread_;

    uint64_t cycles_ = 0;

    // Session thread only.
    std::map<int32_t, int> scales_;  // retained scale -> viewers
    std::string button_holder_;      // client holding the button
    bool button_down_ = false;
    std::chrono::steady_clock::time_point pressed_at_;  // on now_
    uint64_t last_event_ = 0;
    uint64_t last_sound_ = 0;
    // The frames made at each scale, with the frame version each shows; a
    // frame only this list holds is free to be brought up to date again.
    struct MadeFrame {
        std::shared_ptr<RgbaImage> image;
        uint64_t frame_version = 0;
    };
    std::map<int32_t, std::vector<MadeFrame>> made_;
    // Read into these each time, compared with the latest snapshot.
    std::vector<int32_t> frame_scales_;
    std::vector<BlockContents> blocks_;
    std::vector<HostVariable> variables_;
    SimulatorStatus simulator_;
};

}  // namespace panel::web
