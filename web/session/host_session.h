// The real panel host behind the web view: the panel's gauge modules loaded,
// installed and driven at the host's rhythm, with its mouse, picture,
// variables, autopilot model, lighting, failure and selections.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "host/panel/area_names.h"
#include "host/panel/blocks.h"
#include "host/panel/panel_host.h"
#include "web/session/panel_session.h"

namespace panel::web {

constexpr size_t kHostEventsKept = 1000;  // events the session remembers for viewers
constexpr size_t kHostSoundsKept = 100;   // sounds played the session remembers
constexpr int32_t kCrsSelection = 14;     // the host selection the CRS window highlights
// How often a held block is let go and opened again, to see whether anyone
// but the view holds it still (a block nobody else holds is gone).
constexpr int64_t kBlockRecheckMs = 2000;

class HostSession : public PanelSession {
public:
    // Loads the panel file's gauges from module_dir and installs them. Fails
    // (null, with the reason in *error) when the panel file is bad or no gauge
    // loads; a gauge that does not load is reported to stderr and left out,
    // and so is a name that finds no click area or one named before.
    //
    // A viewer knows a click area by its own help text, else by the panel
    // file's name for it, else as "GAUGE area N" (N: its index in the gauge's
    // mouse-area list); a help box by its help text.
    static std::unique_ptr<HostSession> Open(const std::string& panel_file, const std::string& module_dir,
                                             std::string* error);
    ~HostSession() override;

    int32_t PanelWidth() const override { return host_.picture().width(); }
    int32_t PanelHeight() const override { return host_.picture().height(); }
    std::vector<GaugePlacement> Gauges() const override;
    double CycleMilliseconds() const override { return 1000.0 / kHostCyclesPerSecond; }
    void Cycle() override;
    void Press(size_t gauge, int32_t x, int32_t y) override;
    void Release() override;
    void Click(size_t gauge, int32_t x, int32_t y) override;
    PointerTarget InfoAt(size_t gauge, int32_t x, int32_t y) const override;
    Rect UpdateFrames(std::span<const int32_t> scales) override;
    void CopyFrame(int32_t scale, const Rect& box, RgbaImage* image) const override;
    void ReadBlocks(std::vector<BlockContents>* blocks) override;
    void ReadVariables(std::vector<HostVariable>* variables) const override;
    bool SetVariable(uint32_t id, double value) override;
    void ReadSimulator(SimulatorStatus* status) const override { *status = host_.simulator().Status(); }
    std::vector<LoggedEvent> EventsAfter(uint64_t after) const override;
    std::vector<PlayedSound> SoundsAfter(uint64_t after) const override;
    PanelControls Controls() const override;
    void SetControls(const PanelControls& controls) override;
    void Close() override;

    PanelHost& host() { return host_; }

private:
    HostSession();
    int64_t NowMs() const;

    PanelHost host_;
    ClickAreaNames area_names_;
    std::chrono::steady_clock::time_point start_;
    // The picture at the scales viewers want besides the host's own, painted
    // where the host's picture was redrawn.
    std::map<int32_t, Framebuffer> frames_;
    // The blocks, each held while someone else holds it too (as far as the
    // last check knows), so that a cycle reads them without opening them.
    HeldBlock blocks_[kPassDataBlockCount];
    int64_t blocks_checked_ms_ = 0;
    std::string block_problems_[kPassDataBlockCount];  // what the log last said of each block
    std::vector<HostVariable> variables_;              // the known variables, their names and ranges
    std::deque<LoggedEvent> events_;
    uint64_t event_count_ = 0;
    std::deque<PlayedSound> sounds_;
    uint64_t sound_count_ = 0;
    bool closed_ = false;
};

}  // namespace panel::web
