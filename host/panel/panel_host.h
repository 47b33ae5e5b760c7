// The panel host: loads the gauge modules a panel names, binds them, and
// drives them as the simulator does (Query, Install and Initialize at start;
// then every cycle Update, Generate and Draw). It answers the gauges' service
// calls and keeps the host variables, which the gauges' events change
// through the simulator the host is attached to: its own autopilot model by
// default, or FlightGear (host/simulators/simulator.h). It owns the panel's
// picture (host/picture/panel_picture.h), which a gauge's Draw brings up to
// date, and its mouse (panel_mouse.h), whose clicks it passes to the gauges.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/gauge_interface.h"
#include "host/commands/panel_file.h"
#include "host/loading/service_dispatch.h"
#include "host/panel/panel_gauge.h"
#include "host/panel/panel_mouse.h"
#include "host/picture/panel_picture.h"
#include "host/simulators/host_model.h"
#include "host/simulators/simulator.h"

struct ResourceTable;  // a Linux module's resources (platform/posix/resource_table.h)

namespace panel {

constexpr double kHostCyclesPerSecond = 18.0;  // the host's rhythm: Update, Generate, Draw of every gauge
constexpr uint32_t kMinTextCapacity = 17;      // text buffer bytes: 16 characters and the NUL at least
constexpr uint32_t kMaxTextCapacity = 256;

class PanelHost : private ServiceHost {
public:
    // An event the host received: from a gauge (a handler's TriggerEvent or a
    // mouse area's HostEventId), or from outside (from == null).
    using EventObserver = std::function<void(const HostedGauge* from, uint32_t event_id, uint32_t value)>;
    using Log = std::function<void(const std::string& message)>;
    // A gauge's module started one of its sounds (gauge.sounds) playing.
    using SoundObserver = std::function<void(const HostedGauge& from, const ModuleSound& sound)>;

    PanelHost();
    ~PanelHost() override;
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    void SetLog(Log log) { log_ = std::move(log); }
    // Writes message, escaped, to the log (stderr when none is set).
    void Report(const std::string& message) const;
    void SetEventObserver(EventObserver observer) { observer_ = std::move(observer); }
    const EventObserver& event_observer() const { return observer_; }
    void SetSoundObserver(SoundObserver observer) { sound_observer_ = std::move(observer); }

    // Loads and binds every gauge of the layout, in order. A gauge that is
    // missing or does not bind is reported to the log with its file and what
    // is wrong, and stays on the panel without running. Returns how many loaded.
    size_t Load(const PanelLayout& layout);
    // Adds a gauge whose code is linked into this program (for tests).
    bool AddLinkedGauge(const std::string& name, int32_t x, int32_t y, ModuleLinkage* linkage,
                        ModuleImportTable* import_table, const ResourceTable* resources);

    size_t gauge_count() const { return gauges_.size(); }
    const HostedGauge& gauge(size_t index) const { return *gauges_[index]; }
    int FindGauge(std::string_view name) const;  // -1 when not on the panel

    // Query, Install and Initialize; false when the gauge did not load or is installed.
    bool Install(size_t index);
    void InstallAll();
    // Kill; false when the gauge is not installed.
    bool Kill(size_t index);

    // One host cycle: what the simulator changed taken in, then every
    // installed gauge in panel order, Update, Generate, Draw.
    void Cycle();
    uint64_t cycles() const { return cycles_; }

    // The mouse: its clicks reach the gauges' mouse areas.
    PanelMouse& mouse() { return mouse_; }
    const PanelMouse& mouse() const { return mouse_; }

    // The host's state. The table of variables the gauges read is the
    // model's; what changes them goes through the simulator.
    HostModel& model() { return model_; }
    const HostModel& model() const { return model_; }
    // Attaches a simulator made for model(); null goes back to the built-in model.
    void SetSimulator(std::unique_ptr<Simulator> simulator);
    Simulator& simulator() { return *simulator_; }
    const Simulator& simulator() const { return *simulator_; }
    void SetVariable(uint32_t id, double value) { simulator_->Set(id, value); }  // from outside the panel
    void ReceiveEvent(uint32_t event_id, uint32_t value);                        // from outside the panel
    void SetLighting(double level);  // 0 (dark) to 1 (full); dims what is not Bright
    double lighting() const { return lighting_level_ / 255.0; }
    void SetElectricalFailure(bool failed);
    bool electrical_failure() const { return electrical_failure_; }
    void SetSelection(int32_t selection_id, bool active);
    bool SelectionActive(int32_t selection_id) const;

    // The picture, drawn as the gauges draw.
    PanelPicture& picture() { return picture_; }
    const PanelPicture& picture() const { return picture_; }
    // How the host's state has elements look now.
    HostLooks looks() const { return {lighting_level_, electrical_failure_, selections_}; }
    // A full repaint of the current state into out, for comparison, at the
    // picture's scale or another; false when the scale is out of range.
    void RenderFull(Framebuffer* out) const { picture_.RenderFull(out, picture_.scale(), looks()); }
    bool RenderFull(Framebuffer* out, int32_t scale) const { return picture_.RenderFull(out, scale, looks()); }

private:
    // The gauge a service call about header concerns: the first loaded of
    // that header (gauges of one module loaded twice share it), or null.
    HostedGauge* GaugeOfHeader(const GaugeHeader* header);
    // The gauge whose root element root is, or null.
    HostedGauge* GaugeOfRoot(const ElementHeader* root) {
        HostedGauge* gauge = root != nullptr ? GaugeOfHeader(root->gauge) : nullptr;
        return gauge != nullptr && gauge->header->element_list[0] == root ? gauge : nullptr;
    }
    // Puts a gauge on the panel, the picture drawing it above those before.
    HostedGauge& AddGauge(std::unique_ptr<HostedGauge> gauge);
    bool Bind(HostedGauge& gauge, ModuleLinkage* linkage, ModuleImportTable* import_table,
              const ResourceTable* resources);
    template <typename Call>
    void CallInto(HostedGauge& gauge, Call&& call);
    void Receive(const HostedGauge* from, uint32_t event_id, uint32_t value);
    // A click on a mouse area of the gauge, as PanelMouse has it call.
    bool ClickArea(HostedGauge& gauge, const MouseArea& area, MousePoint point, uint32_t mouse_flags);
    void LoadImages(HostedGauge& gauge, ElementHeader* header, DrawnElement& element);
    void ReleaseElements(HostedGauge& gauge);
    // The variable table's place of a SourceVariable's id (kNowhere for 0).
    uint32_t PlaceOf(uint32_t variable);
    // The gauge's evaluation list, from its installed elements.
    void PrepareEvaluations(HostedGauge& gauge, ElementHeader* root);
    // Runs the gauge's evaluation list: its Update of its elements.
    void EvaluateElements(HostedGauge& gauge);

    // ServiceHost: what the modules call.
    void QueryElements(ElementHeader* root) override;
    void InstallElements(ElementHeader* root, uintptr_t resource_handle) override;
    void InitializeElements(ElementHeader* root) override;
    void UpdateElements(ElementHeader* root) override;
    void GenerateElements(ElementHeader* root, uint32_t phase) override;
    void PlotElements(ElementHeader* root) override;
    void KillElements(ElementHeader* root) override;
    void InstallMouseAreas(MouseArea* areas, GaugeHeader* gauge, const PixelSize* background_size) override;
    void RegisterMouseAreas(MouseArea* areas, GaugeHeader* gauge) override;
    void UnregisterMouseAreas(MouseArea* areas, GaugeHeader* gauge) override;
    void TriggerEvent(uint32_t event_id, uint32_t value) override;
    void SoundPlayed(const void* samples, uint32_t bytes) override;

    std::vector<std::unique_ptr<HostedGauge>> gauges_;  // in drawing order
    HostedGauge* calling_ = nullptr;                    // the gauge the host is calling into
    Log log_;
    EventObserver observer_;
    SoundObserver sound_observer_;
    HostModel model_;
    std::unique_ptr<Simulator> simulator_;
    uint64_t cycles_ = 0;

    uint32_t lighting_level_ = 255;
    bool electrical_failure_ = false;
    std::vector<int32_t> selections_;  // active host selections, sorted

    PanelPicture picture_;
    PanelMouse mouse_;
};

}  // namespace panel
