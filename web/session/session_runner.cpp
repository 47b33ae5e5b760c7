// The session thread: cycles at the host's rhythm or woken by input, queued
// calls, change detection, the frames of the snapshots.
#include "web/session/session_runner.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace panel::web {
namespace {

// The log with the fresh entries added and only the newest `keep` kept (the
// same log when nothing is fresh); *last becomes the newest entry's number.
template <typename Entry>
std::shared_ptr<const std::vector<Entry>> Appended(const std::shared_ptr<const std::vector<Entry>>& log,
                                                   const std::vector<Entry>& fresh, size_t keep, uint64_t* last) {
    // With nothing fresh, the same shared log is returned, so snapshots share it. Otherwise the
    // log is copied, which leaves the vector earlier snapshots hold unchanged. A null log with
    // nothing fresh still yields an empty, non-null log.
    if (fresh.empty() && log) return log;
    auto longer = std::make_shared<std::vector<Entry>>(log ? *log : std::vector<Entry>());
    longer->insert(longer->end(), fresh.begin(), fresh.end());
    // Trims from the front: 498 kept plus 5 fresh with keep 500 drops the oldest 3.
    if (longer->size() > keep) longer->erase(longer->begin(), longer->end() - static_cast<std::ptrdiff_t>(keep));
    if (!fresh.empty()) *last = fresh.back().number;
    return longer;
}

// The same variables with the same names and ranges, whatever their values.
bool SameVariableList(const std::vector<HostVariable>& a, const std::vector<HostVariable>& b) {
    // Compared position by position, so the same variables in another order count as a different
    // list.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].name != b[i].name || a[i].low != b[i].low || a[i].high != b[i].high)
            return false;
    return true;
}

}  // namespace

SessionRunner::SessionRunner(std::unique_ptr<PanelSession> session, RunnerClock now)
    : session_(std::move(session)), now_(std::move(now)) {
    layout_.width = session_->PanelWidth();
    layout_.height = session_->PanelHeight();
    layout_.cycle_ms = session_->CycleMilliseconds();
    const std::vector<GaugePlacement> gauges = session_->Gauges();
    for (size_t index = 0; index < gauges.size(); ++index) {
        // regions and areas start empty here. CollectAreas must follow CollectHitRegions because
        // it sets each region's area index.
        GaugeLayout gauge{gauges[index].name, gauges[index].box, {}, {}, gauges[index].sounds, gauges[index].short_name};
        gauge.regions = CollectHitRegions(gauge.box.w, gauge.box.h,
                                          [&](int32_t x, int32_t y) { return session_->InfoAt(index, x, y); });
        gauge.areas = CollectAreas(&gauge.regions);
        layout_.gauges.push_back(std::move(gauge));
    }
    auto first = std::make_shared<Snapshot>();
    // Every part version starts at 1, so a viewer holding version 0 is sent everything.
    first->version = 1;
    // frame_version is set before FrameFor, which stamps the pooled frame with it. UpdateFrames
    // must also run first so the scale-1 frame is drawn.
    first->frame_version = 1;
    frame_scales_ = {1};
    session_->UpdateFrames(frame_scales_);
    first->frames[1] = FrameFor(1, *first);
    session_->ReadBlocks(&blocks_);
    session_->ReadVariables(&variables_);
    first->blocks = blocks_;
    first->variables = variables_;
    session_->ReadSimulator(&simulator_);
    first->simulator = simulator_;
    first->events = Appended({}, session_->EventsAfter(0), kKeptEvents, &last_event_);
    first->sounds = Appended({}, session_->SoundsAfter(0), kKeptSounds, &last_sound_);
    first->controls = session_->Controls();
    first->block_versions.assign(first->blocks.size(), first->version);
    first->variable_list_version = first->variable_values_version = first->version;
    first->controls_version = first->simulator_version = first->version;
    latest_ = std::move(first);
}

SessionRunner::~SessionRunner() { Stop(); }

void SessionRunner::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once Stop has begun, stopping_ stays set, so a runner never starts again.
    if (running_ || stopping_) return;
    running_ = true;
    thread_ = std::thread([this] { Loop(); });
}

void SessionRunner::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        stopping_ = true;
    }
    // work_ wakes Loop so it can leave. changed_ wakes WaitNewer callers, whose predicate includes
    // stopping_.
    work_.notify_all();
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    } else {
        // Never started: close on this thread.
        if (button_down_) session_->Release();
        session_->Close();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

bool SessionRunner::stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // True from the moment Stop begins, before the session thread has finished.
    return stopping_;
}

uint64_t SessionRunner::cycles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cycles_;
}

void SessionRunner::Step() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stepping by hand calls the session from the caller's thread. This is refused while the
        // loop thread owns it.
        if (running_ || stopping_) return;
    }
    Cycle();
    Publish();
}

void SessionRunner::Cycle() {
    // A press held for kMaxHeldPress or longer is released before the cycle, so a page that never
    // sends its release does not keep the button down.
    if (button_down_ && now_() - pressed_at_ >= kMaxHeldPress) {
        session_->Release();
        button_down_ = false;
    }
    session_->Cycle();
    std::lock_guard<std::mutex> lock(mutex_);
    // cycles_ is read by other threads through cycles(), hence the lock.
    ++cycles_;
}

void SessionRunner::Loop() {
    pthread_setname_np(pthread_self(), kSessionThreadName);
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(layout_.cycle_ms > 0 ? layout_.cycle_ms : 55.0));
    auto next = Clock::now() + period;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Queued calls are handled before stopping_ is checked. Run refuses new calls once
        // stopping_ is set under the same mutex, so every queued call is answered before the loop
        // ends.
        if (!queued_.empty()) {
            // Every call waiting, then one cycle when any of them acted on
            // the panel, then one snapshot that shows them all.
            std::deque<QueuedCall> batch;
            batch.swap(queued_);
            // Calls run without the lock so other threads can keep queueing meanwhile.
            lock.unlock();
            std::vector<ActionResult> results;
            bool wake = false;
            for (QueuedCall& call : batch) {
                results.push_back(call.run());
                wake = wake || (call.wakes && results.back() == ActionResult::kDone);
            }
            if (wake) {
                const auto now = Clock::now();
                Cycle();
                // The timed cycle is pushed one period past this one rather than following it at
                // once.
                next = now + period;
            }
            // Runs even with no cycle, so a new scale from RetainScale gets its frame.
            Publish();
            // done points at a promise on the caller's stack. It stays valid because the caller
            // blocks in outcome.get() until this set_value.
            for (size_t i = 0; i < batch.size(); ++i) batch[i].done->set_value(results[i]);
            lock.lock();
            continue;
        }
        if (stopping_) break;
        const auto now = Clock::now();
        if (now >= next) {
            lock.unlock();
            Cycle();
            Publish();
            lock.lock();
            next += period;
            if (next <= now) next = now + period;  // fell behind: keep the rhythm, skip the backlog
            continue;
        }
        // Woken early by Run or Stop through work_, otherwise at the next cycle time.
        work_.wait_until(lock, next);
    }
    lock.unlock();
    // The button is released and the session closed on the thread that ran it.
    if (button_down_) session_->Release();
    button_down_ = false;
    session_->Close();
}

// The queued lambdas capture the callers' arguments by reference. This is valid only because Run
// blocks until the call has run. kStopped is returned when the thread was never started or is
// stopping.
ActionResult SessionRunner::Run(std::function<ActionResult()> fn, bool wakes) {
    std::promise<ActionResult> done;
    std::future<ActionResult> outcome = done.get_future();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_ || stopping_) return ActionResult::kStopped;
        // The snapshot is brought up to date before the caller wakes, so
        // that what it reads next shows the call's effect.
        queued_.push_back({std::move(fn), wakes, &done});
    }
    work_.notify_one();
    return outcome.get();
}

bool SessionRunner::OnGauge(size_t gauge, int32_t x, int32_t y) const {
    return gauge < layout_.gauges.size() &&
           Rect{0, 0, layout_.gauges[gauge].box.w, layout_.gauges[gauge].box.h}.Contains(x, y);
}

ActionResult SessionRunner::Press(size_t gauge, int32_t x, int32_t y, const std::string& client) {
    // A press needs a client so that Release and ClientGone can match it to its holder. A later
    // press from another client takes the button over.
    if (!OnGauge(gauge, x, y) || client.empty()) return ActionResult::kInvalid;
    return Run(
        [&] {
            session_->Press(gauge, x, y);
            button_down_ = true;
            button_holder_ = client;
            pressed_at_ = now_();
            return ActionResult::kDone;
        },
        true);
}

ActionResult SessionRunner::Release(const std::string& client) {
    return Run(
        [&] {
            // An empty client releases whoever holds the button.
            if (button_down_ && (client.empty() || client == button_holder_)) {
                session_->Release();
                button_down_ = false;
            }
            return ActionResult::kDone;
        },
        true);
}

ActionResult SessionRunner::Click(size_t gauge, int32_t x, int32_t y) {
    if (!OnGauge(gauge, x, y)) return ActionResult::kInvalid;
    return Run(
        [&] {
            session_->Click(gauge, x, y);
            // The held press is forgotten, so no later release or timeout release is sent for it.
            button_down_ = false;
            return ActionResult::kDone;
        },
        true);
}

ActionResult SessionRunner::SetVariable(uint32_t id, double value) {
    return Run(
        [&] { return session_->SetVariable(id, value) ? ActionResult::kDone : ActionResult::kUnknownVariable; },
        true);
}

ActionResult SessionRunner::ChangeControls(const ControlsChange& change) {
    return Run(
        [&] {
            // Read, changed and written on the session thread, so concurrent changes to different
            // fields are applied in turn without losing either.
            PanelControls controls = session_->Controls();
            if (change.lighting) controls.lighting = *change.lighting;
            if (change.electrical_failure) controls.electrical_failure = *change.electrical_failure;
            if (change.selection_14) controls.selection_14 = *change.selection_14;
            session_->SetControls(controls);
            return ActionResult::kDone;
        },
        true);
}

std::shared_ptr<const Snapshot> SessionRunner::Latest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return latest_;
}

std::shared_ptr<const Snapshot> SessionRunner::WaitNewer(uint64_t version, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The latest snapshot is returned on timeout or stop as well, so the caller compares versions
    // itself.
    changed_.wait_for(lock, timeout, [&] { return latest_->version > version || stopping_; });
    return latest_;
}

std::shared_ptr<const std::string> SessionRunner::FramePng(int32_t scale) {
    if (scale < 1 || scale > kMaxViewScale) return nullptr;
    std::shared_ptr<const Snapshot> latest = Latest();
    // A retained scale is already drawn. Otherwise retaining it queues a Publish that draws it,
    // and a missing scale forces a snapshot even with no visible change.
    if (auto png = latest->Png(scale)) return png;
    RetainScale(scale);
    std::shared_ptr<const std::string> png = Latest()->Png(scale);
    // After the release, the next Publish stops drawing the scale unless others still retain it.
    // If the runner is not running, neither call changes scales_ and the result is null.
    ReleaseScale(scale);
    return png;
}

void SessionRunner::RetainScale(int32_t scale) {
    if (scale < 1 || scale > kMaxViewScale) return;
    Run(
        [&] {
            // scales_ is only touched on the session thread, through Run, so it needs no lock of
            // its own.
            ++scales_[scale];
            return ActionResult::kDone;
        },
        false);
}

void SessionRunner::ReleaseScale(int32_t scale) {
    Run(
        [&] {
            auto it = scales_.find(scale);
            if (it != scales_.end() && --it->second <= 0) scales_.erase(it);
            return ActionResult::kDone;
        },
        false);
}

void SessionRunner::ClientGone(const std::string& client) {
    if (client.empty()) return;
    // A release like any other when the page held the button.
    Run(
        [&] {
            if (!button_down_ || button_holder_ != client) return ActionResult::kInvalid;
            session_->Release();
            button_down_ = false;
            return ActionResult::kDone;
        },
        true);
}

void SessionRunner::Publish() {
    std::shared_ptr<const Snapshot> previous = Latest();
    // Scale 1 is always drawn and comes first, then each retained scale in map order.
    frame_scales_.assign(1, 1);
    for (const auto& [scale, viewers] : scales_)
        if (scale != 1) frame_scales_.push_back(scale);
    const Rect changed = session_->UpdateFrames(frame_scales_);
    // Pooled frames of scales no longer drawn are dropped.
    std::erase_if(made_, [&](const auto& kept) {
        return std::find(frame_scales_.begin(), frame_scales_.end(), kept.first) == frame_scales_.end();
    });
    session_->ReadBlocks(&blocks_);
    session_->ReadVariables(&variables_);
    std::vector<LoggedEvent> new_events = session_->EventsAfter(last_event_);
    std::vector<PlayedSound> new_sounds = session_->SoundsAfter(last_sound_);
    PanelControls controls = session_->Controls();
    session_->ReadSimulator(&simulator_);

    const bool frame_changed = !changed.Empty();
    const bool visible_change = frame_changed || !new_events.empty() || !new_sounds.empty() ||
                                blocks_ != previous->blocks || variables_ != previous->variables ||
                                controls != previous->controls || simulator_ != previous->simulator;
    bool scale_missing = false;
    for (int32_t scale : frame_scales_)
        if (!previous->frames.count(scale)) scale_missing = true;
    // A snapshot made only for a missing scale keeps the previous version. WaitNewer callers are
    // not woken by it, but Latest shows the new frame.
    if (!visible_change && !scale_missing) return;

    auto next = std::make_shared<Snapshot>();
    // Previous version 7 and frame_version 5, with only new events: version 8, frame_version 5. If
    // pixels changed: frame_version 8 and change {8, 5, box}.
    next->version = previous->version + (visible_change ? 1 : 0);
    next->cycles = cycles();
    next->frame_version = frame_changed ? next->version : previous->frame_version;
    next->frame_changes = previous->frame_changes;
    if (frame_changed) {
        if (next->frame_changes.size() >= kKeptFrameChanges) next->frame_changes.erase(next->frame_changes.begin());
        next->frame_changes.push_back({next->version, previous->frame_version, changed});
    }
    for (int32_t scale : frame_scales_) {
        auto kept = previous->frames.find(scale);
        // FrameFor must run after frame_version and frame_changes are set, because it calls
        // next.ChangedSince. Unchanged frames are shared with the previous snapshot.
        next->frames[scale] = !frame_changed && kept != previous->frames.end() ? kept->second : FrameFor(scale, *next);
    }
    next->blocks = blocks_;
    next->variables = variables_;
    next->events = Appended(previous->events, new_events, kKeptEvents, &last_event_);
    next->sounds = Appended(previous->sounds, new_sounds, kKeptSounds, &last_sound_);
    next->controls = controls;
    next->simulator = simulator_;
    const uint64_t now = next->version;
    next->block_versions.resize(next->blocks.size());
    for (size_t i = 0; i < next->blocks.size(); ++i) {
        // A block at a position the previous snapshot lacked counts as changed.
        const bool same = i < previous->blocks.size() && i < previous->block_versions.size() &&
                          next->blocks[i] == previous->blocks[i];
        next->block_versions[i] = same ? previous->block_versions[i] : now;
    }
    next->variable_list_version =
        SameVariableList(next->variables, previous->variables) ? previous->variable_list_version : now;
    next->variable_values_version =
        next->variables == previous->variables ? previous->variable_values_version : now;
    next->controls_version = next->controls == previous->controls ? previous->controls_version : now;
    next->simulator_version = next->simulator == previous->simulator ? previous->simulator_version : now;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        latest_ = std::move(next);
    }
    changed_.notify_all();
}

std::shared_ptr<const RgbaImage> SessionRunner::FrameFor(int32_t scale, const Snapshot& next) {
    std::vector<MadeFrame>& made = made_[scale];
    // The free frame nearest to now: the least to copy.
    MadeFrame* free = nullptr;
    // A frame is free when only this pool holds it (use_count 1). The newest free one needs the
    // smallest changed box copied into it.
    for (MadeFrame& frame : made)
        if (frame.image.use_count() == 1 && (free == nullptr || frame.frame_version > free->frame_version))
            free = &frame;
    // Whoever let go of a free frame did so before this thread writes to it.
    std::atomic_thread_fence(std::memory_order_acquire);
    // A new image has frame_version 0, so the whole frame is copied into it.
    if (free == nullptr) {
        made.push_back({std::make_shared<RgbaImage>(), 0});
        free = &made.back();
    }
    Rect box{0, 0, layout_.width, layout_.height};
    // When ChangedSince cannot reach back that far, box stays the whole frame, since it is
    // untouched on false.
    if (free->frame_version != 0) next.ChangedSince(free->frame_version, &box);
    session_->CopyFrame(scale, box, free->image.get());
    free->frame_version = next.frame_version;
    std::shared_ptr<const RgbaImage> frame = free->image;
    // Frames nothing holds but this list go: the one the latest snapshot
    // holds now is the one to bring up to date at the next change.
    std::erase_if(made, [](const MadeFrame& other) { return other.image.use_count() == 1; });
    return frame;
}

}  // namespace panel::web
