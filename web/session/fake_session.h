// A small scripted panel for testing the web side without the panel host.
//
// Two gauges side by side, 60 x 20 panel pixels:
//   "Knobs" at (0, 0), 40 x 20: a knob of two halves, its increase area
//     (0, 0, 10, 10) with the up arrow on the left, named "Counter knob:
//     increase", and its decrease area (10, 0, 10, 10) with the down arrow,
//     "Counter knob: decrease" (mouse-area indexes 0 and 1), both repeating
//     while held (first repeat kRepeatDelayCycles cycles after the press,
//     then every cycle); each action adds or takes 1 from variable 1 and
//     logs event 0x10001 or 0x10002. A help-only box (20, 0, 20, 10) shows
//     the tooltip "Knob help".
//   "Switch" at (40, 0), 20 x 20: one hand area (0, 0, 20, 20), "Mode
//     switch" (index 0); a click toggles the slot at 0 of block "FakeBlock"
//     between "Mode=0" and "Mode=1", logs event 0x10003 and plays its sound
//     kSwitchSoundId (kSwitchSoundWave, a few 16-bit samples), once per press.
// Variables: 1 "Counter" (-1000 to 1000) and 2 "Light" (-100 to 100). The
// frame: black, with the increase area white while variable 2 is non-zero
// (dimmed by the lighting), all black under the electrical failure; red at
// (39, 19) while selection 14 is on. The simulator's status is whatever a
// test gives it (SetSimulator may be called from any thread).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "web/session/panel_session.h"

namespace panel::web {

// The Switch's sound.
constexpr uint32_t kSwitchSoundId = 7;
const std::string& SwitchSoundWave();

class FakeSession : public PanelSession {
public:
    static constexpr int kRepeatDelayCycles = 3;

    FakeSession();

    int32_t PanelWidth() const override { return 60; }
    int32_t PanelHeight() const override { return 20; }
    std::vector<GaugePlacement> Gauges() const override;
    double CycleMilliseconds() const override { return cycle_ms; }
    void Cycle() override;
    void Press(size_t gauge, int32_t x, int32_t y) override;
    void Release() override;
    PointerTarget InfoAt(size_t gauge, int32_t x, int32_t y) const override;
    Rect UpdateFrames(std::span<const int32_t> scales) override;
    void CopyFrame(int32_t scale, const Rect& box, RgbaImage* image) const override;
    void ReadBlocks(std::vector<BlockContents>* blocks) override { blocks->assign(1, block); }
    void ReadVariables(std::vector<HostVariable>* out) const override { *out = variables; }
    bool SetVariable(uint32_t id, double value) override;
    std::vector<LoggedEvent> EventsAfter(uint64_t after) const override;
    std::vector<PlayedSound> SoundsAfter(uint64_t after) const override;
    PanelControls Controls() const override { return controls; }
    void SetControls(const PanelControls& next) override { controls = next; }
    void Close() override;
    void ReadSimulator(SimulatorStatus* status) const override;
    void SetSimulator(const SimulatorStatus& status);

    // Open for tests to inspect and change.
    double cycle_ms = 10.0;
    BlockContents block;
    std::vector<HostVariable> variables;
    std::vector<LoggedEvent> events;
    std::vector<PlayedSound> sounds;
    PanelControls controls;
    std::vector<std::string> calls;  // "press Knobs 3 4", "release", "close", ...
    bool closed = false;

    // The frame as drawn now, at scale (whole scales).
    RgbaImage Render(int32_t scale) const;

private:
    void Act();
    int held_area_ = -1;  // 0 increase, 1 decrease, 2 switch; -1 none
    int held_cycles_ = 0;
    std::map<int32_t, RgbaImage> frames_;  // the frames UpdateFrames keeps, by scale
    mutable std::mutex simulator_mutex_;
    SimulatorStatus simulator_{"built-in", true, ""};
};

}  // namespace panel::web
