// The adapter from the web view's session to the panel host.
#include "web/session/host_session.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <bit>

#include "host/simulators/host_model.h"
#include "host/commands/gauge_names.h"
#include "host/commands/panel_file.h"
#include "common/printable.h"

namespace panel::web {
namespace {

// Pixels 0x00RRGGBB as the bytes R, G, B, 255: one 32-bit word each.
void ToRgba(const uint32_t* from, size_t count, uint8_t* to) {
    // The word is built so that its bytes in memory read R, G, B, 255 on either byte order. On
    // little-endian, 0x00112233 becomes 0xFF332211, stored as 0x11, 0x22, 0x33, 0xFF. On
    // big-endian the word is 0x112233FF.
    for (size_t i = 0; i < count; ++i) {
        const uint32_t pixel = from[i];
        uint32_t word;
        if constexpr (std::endian::native == std::endian::little)
            word = 0xFF000000u | (pixel & 0xFFu) << 16 | (pixel & 0xFF00u) | (pixel >> 16 & 0xFFu);
        else
            word = pixel << 8 | 0xFFu;
        // memcpy writes the four bytes whatever the alignment of the output buffer.
        memcpy(to + 4 * i, &word, 4);
    }
}

}  // namespace

// start_ is the zero of NowMs. Each value is a placeholder; ReadVariables takes the live value
// from the model.
HostSession::HostSession() : start_(std::chrono::steady_clock::now()) {
    for (uint32_t id : KnownVariables()) {
        VariableRange range;
        FindVariableRange(id, &range);
        variables_.push_back({id, VariableName(id), 0.0, range.low, range.high});
    }
}

// Close returns at once when the session has already been closed.
HostSession::~HostSession() { Close(); }

std::unique_ptr<HostSession> HostSession::Open(const std::string& panel_file, const std::string& module_dir,
                                               std::string* error) {
    PanelLayout layout;
    if (!LoadPanelFile(panel_file, module_dir, &layout, error)) return nullptr;
    // Plain new, because the constructor is private to the class.
    std::unique_ptr<HostSession> session(new HostSession());
    PanelHost& host = session->host_;
    host.SetLog([](const std::string& message) { fprintf(stderr, "panel host: %s\n", message.c_str()); });
    // raw points to the heap object, which stays put when the unique_ptr is returned.
    HostSession* raw = session.get();
    host.SetEventObserver([raw](const HostedGauge*, uint32_t event_id, uint32_t value) {
        // The count only grows, so numbers stay unique after old entries are dropped. Once more
        // than kHostEventsKept are held, event 1001 pushes out event 1.
        ++raw->event_count_;
        raw->events_.push_back({raw->event_count_, event_id, value, EventName(event_id)});
        if (raw->events_.size() > kHostEventsKept) raw->events_.pop_front();
    });
    host.SetSoundObserver([raw](const HostedGauge& from, const ModuleSound& sound) {
        ++raw->sound_count_;
        raw->sounds_.push_back({raw->sound_count_, from.name, sound.id});
        if (raw->sounds_.size() > kHostSoundsKept) raw->sounds_.pop_front();
    });
    if (host.Load(layout) == 0) {
        *error = "no gauge of " + Printable(panel_file) + " could be loaded from " + Printable(module_dir);
        return nullptr;
    }
    // Gauges are installed before the click-area names are resolved against them.
    host.InstallAll();
    const std::string file = Printable(panel_file);
    session->area_names_ = ClickAreaNames(host, layout.area_names, [&](const PanelAreaName& line, const std::string& problem) {
        fprintf(stderr, "panel_web: %s line %d: %s\n", file.c_str(), line.line, problem.c_str());
    });
    return session;
}

// A steady clock, so changes to the wall clock do not disturb the mouse's timing.
int64_t HostSession::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

std::vector<GaugePlacement> HostSession::Gauges() const {
    std::vector<GaugePlacement> gauges;
    for (size_t i = 0; i < host_.gauge_count(); ++i) {
        const HostedGauge& gauge = host_.gauge(i);
        std::vector<GaugeSound> sounds;
        for (const ModuleSound& sound : gauge.sounds)
            sounds.push_back({sound.id, std::make_shared<const std::string>(reinterpret_cast<const char*>(sound.file),
                                                                            sound.file_size)});
        gauges.push_back({gauge.name, gauge.drawn.rect, std::move(sounds), std::string(GaugeAlias(gauge.name))});
    }
    return gauges;
}

void HostSession::Cycle() {
    // The mouse is brought up to the current time before the gauges update.
    host_.mouse().Advance(NowMs());
    host_.Cycle();
}

void HostSession::Press(size_t gauge, int32_t x, int32_t y) { host_.mouse().Press(gauge, x, y, NowMs()); }

void HostSession::Release() { host_.mouse().Release(NowMs()); }

void HostSession::Click(size_t gauge, int32_t x, int32_t y) {
    // One reading of the clock for both calls, so no time passes between the press and the
    // release.
    const int64_t now = NowMs();
    host_.mouse().Press(gauge, x, y, now);
    host_.mouse().Release(now);
}

PointerTarget HostSession::InfoAt(size_t gauge, int32_t x, int32_t y) const {
    const AreaUnderPointer pointer = host_.mouse().At(gauge, x, y);
    // The tooltip is also the name, which is how a help box is known. repeat stays false unless a
    // click area answers.
    PointerTarget target{pointer.cursor, pointer.tooltip, pointer.area, false, pointer.tooltip};
    if (pointer.area < 0) return target;
    target.repeat = ClickAreaRepeats(host_, gauge, pointer.area);
    target.name = area_names_.Name(host_, gauge, pointer.area);
    return target;
}

Rect HostSession::UpdateFrames(std::span<const int32_t> scales) {
    // Scales no longer asked for are dropped first, so the loop below does not paint them.
    std::erase_if(
        frames_, [&](const auto& kept) { return std::find(scales.begin(), scales.end(), kept.first) == scales.end(); });
    Rect changed;
    PanelPicture& picture = host_.picture();
    for (const Rect& box : picture.redrawn()) {
        changed = changed.Union(box);
        for (auto& [scale, frame] : frames_) picture.PaintCopy(&frame, scale, box);
    }
    // Without this, the next call would report and repaint the same boxes again.
    picture.ForgetRedrawn();
    for (int32_t scale : scales)
        if (scale != picture.scale() && !frames_.count(scale)) picture.PaintCopy(&frames_[scale], scale, Rect{});
    return changed;
}

void HostSession::CopyFrame(int32_t scale, const Rect& box, RgbaImage* image) const {
    const auto kept = frames_.find(scale);
    const Framebuffer* frame = scale == host_.picture().scale() ? &host_.picture().framebuffer()
                               : kept != frames_.end()          ? &kept->second
                                                                : nullptr;
    if (frame == nullptr || frame->pixels.empty()) {
        *image = RgbaImage{};
        return;
    }
    Rect area = box.Scaled(scale).Intersect(frame->Bounds());
    if (image->width != frame->width || image->height != frame->height) {
        image->width = frame->width;
        image->height = frame->height;
        // The framebuffer holds one 32-bit word per pixel, and the image four bytes per pixel.
        image->pixels.resize(frame->pixels.size() * 4);
        // A newly sized image has nothing valid in it, so the whole frame is copied, not just box.
        area = frame->Bounds();
    }
    for (int32_t y = area.y; y < area.Bottom(); ++y)
        ToRgba(frame->Row(y) + area.x, size_t(area.w),
               image->pixels.data() + (size_t(y) * size_t(frame->width) + size_t(area.x)) * 4);
}

void HostSession::ReadBlocks(std::vector<BlockContents>* blocks) {
    const int64_t now = NowMs();
    const bool recheck = now - blocks_checked_ms_ >= kBlockRecheckMs;
    if (recheck) blocks_checked_ms_ = now;
    blocks->resize(kPassDataBlockCount);
    for (size_t i = 0; i < kPassDataBlockCount; ++i) {
        const PassDataBlockInfo& info = kPassDataBlocks[i];
        HeldBlock& held = blocks_[i];
        // Let go first: a block that only this view held is gone then.
        if (recheck) held.Release();
        // After Close, no block is held again.
        if (!held.held() && !closed_) held = HoldExistingBlock(info);
        BlockContents& block = (*blocks)[i];
        block.name = info.name;
        // resize reuses the vector's storage, in line with the no-allocation rule for repeated
        // reads.
        block.slot_offsets.resize(info.slot_count);
        for (uint32_t slot = 0; slot < info.slot_count; ++slot) block.slot_offsets[slot] = info.slots[slot].offset;
        // A view cut short is let go at once, or the gauges could not make
        // the block afresh when installed again.
        ReadHeldBlock(info, &held, &block.present, &block.bytes, &block.problem);
        // The log says when a block becomes refused or broken, and when it
        // is well again: once, not at every cycle.
        if (block.problem != block_problems_[i]) {
            // block_problems_ starts empty, so a block that is well from the start is never
            // logged.
            host_.Report(block.problem.empty() ? block.name + " is no longer refused or broken" : block.problem);
            block_problems_[i] = block.problem;
        }
    }
}

void HostSession::ReadVariables(std::vector<HostVariable>* variables) const {
    variables->resize(variables_.size());
    for (size_t i = 0; i < variables_.size(); ++i) {
        (*variables)[i] = variables_[i];
        (*variables)[i].value = host_.model().Get(variables_[i].id);
    }
}

bool HostSession::SetVariable(uint32_t id, double value) {
    for (const HostVariable& known : variables_) {
        if (known.id == id) {
            // Only ids listed at construction reach the host. The value is passed on unchecked
            // against the range.
            host_.SetVariable(id, value);
            return true;
        }
    }
    return false;
}

std::vector<LoggedEvent> HostSession::EventsAfter(uint64_t after) const { return EntriesAfter(events_, after); }

std::vector<PlayedSound> HostSession::SoundsAfter(uint64_t after) const { return EntriesAfter(sounds_, after); }

PanelControls HostSession::Controls() const {
    // selection_14 stands for the host selection kCrsSelection.
    return {host_.lighting(), host_.electrical_failure(), host_.SelectionActive(kCrsSelection)};
}

void HostSession::SetControls(const PanelControls& controls) {
    host_.SetLighting(controls.lighting);
    host_.SetElectricalFailure(controls.electrical_failure);
    host_.SetSelection(kCrsSelection, controls.selection_14);
}

void HostSession::Close() {
    if (closed_) return;
    closed_ = true;
    for (HeldBlock& block : blocks_) block.Release();
    // The mouse is released so that no press stays held while the gauges are killed.
    host_.mouse().Release(NowMs());
    for (size_t i = 0; i < host_.gauge_count(); ++i) host_.Kill(i);
}

}  // namespace panel::web
