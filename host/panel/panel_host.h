// The panel host: loads the gauge modules a panel names, binds them, and
// drives them as the simulator does (Query, Install and Initialize at start;
// then every cycle Update, Generate and Draw). It answers the gauges' service
// calls, dispatches the mouse and keeps the host variables, which the
// gauges' events change through the simulator the host is attached to: its
// own autopilot model by default, or FlightGear (host/simulator.h). Its picture is drawn
// change by change: a gauge's Draw marks the boxes of the elements whose look
// changed (dirty_region.h) and those are composed again (composition.h).
// A gauge's Draw looks at its elements only when something that decides
// their looks may have changed since the last (PanelGauge::looks_changed).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/gauge_interface.h"
#include "host/picture/composition.h"
#include "host/panel/cursor.h"
#include "host/picture/dirty_region.h"
#include "host/picture/framebuffer.h"
#include "host/simulators/host_model.h"
#include "host/commands/panel_file.h"
#include "host/panel/panel_gauge.h"
#include "host/loading/service_dispatch.h"
#include "host/simulators/simulator.h"

struct ResourceTable;  // a Linux module's resources (platform/posix/resource_table.h)

namespace panel {

constexpr double kHostCyclesPerSecond = 18.0;  // the host's rhythm: Update, Generate, Draw of every gauge
constexpr int64_t kRepeatPeriodMs = 125;       // a held repeating area acts again this often (8 a second)
constexpr int32_t kMaxPictureScale = 16;       // largest whole scale factor of the picture
constexpr int32_t kMaxPictureSide = 16384;     // pixels of the scaled picture, either side
constexpr uint32_t kMinTextCapacity = 17;      // text buffer bytes: 16 characters and the NUL at least
constexpr uint32_t kMaxTextCapacity = 256;

// What the pointer finds at a point of a gauge.
struct PointerInfo {
    int area = -1;  // the Child that would take a click, or -1
    Cursor cursor = Cursor::kNone;
    int32_t help_id = 0;
    std::string tooltip;  // the help text, empty without help
};

// The host's own tooltip text for a help id ("" for none).
std::string HelpText(int32_t help_id);

class PanelHost : private ServiceHost {
public:
    // An event the host received: from a gauge (a handler's TriggerEvent or a
    // mouse area's HostEventId), or from outside (from == null).
    using EventObserver = std::function<void(const PanelGauge* from, uint32_t event_id, uint32_t value)>;
    using Log = std::function<void(const std::string& message)>;
    // A gauge's module started one of its sounds (gauge.sounds) playing.
    using SoundObserver = std::function<void(const PanelGauge& from, const ModuleSound& sound)>;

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
    const PanelGauge& gauge(size_t index) const { return *gauges_[index]; }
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

    // The mouse, at a point in a gauge's background pixels. Press acts on the
    // first Child there (in list order) and returns its index, or -1. An area
    // with the repeat flag acts again every kRepeatPeriodMs while held.
    int Press(size_t gauge, int x, int y, int64_t now_ms);
    void Advance(int64_t now_ms);  // the repeats that fall due up to now_ms
    void Release(int64_t now_ms);
    // The topmost installed gauge under a panel point, and the point in its pixels.
    bool GaugeAt(int panel_x, int panel_y, size_t* gauge, int* x, int* y) const;
    PointerInfo Pointer(size_t gauge, int x, int y) const;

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

    // The picture. Changes show from the next Draw of the gauge concerned
    // (the panel's own colour at the end of the next cycle).
    bool SetScale(int32_t scale);
    int32_t scale() const { return scale_; }
    int32_t width() const { return width_; }  // panel pixels
    int32_t height() const { return height_; }
    const Framebuffer& picture() const { return picture_; }
    // A full repaint of the current state into out, for comparison.
    void RenderFull(Framebuffer* out) const;
    // The same at another scale; false when the scale is out of range.
    bool RenderFull(Framebuffer* out, int32_t scale) const;
    // Picture pixels the change-driven drawing has written so far.
    uint64_t painted_pixels() const { return painted_pixels_; }
    // The boxes (panel pixels) in which the picture has been redrawn since
    // ForgetRedrawn: a copy of the picture at another scale that is painted
    // in them (PaintCopy) stays the same as the picture.
    std::span<const Rect> redrawn() const { return redrawn_.rects(); }
    void ForgetRedrawn() { redrawn_.Clear(); }
    // Paints region (panel pixels) of copy, the picture drawn at scale, as
    // the picture shows it now. A copy of another size is first made the
    // panel's size at scale and painted whole. False, with copy emptied, when
    // the panel cannot be drawn at that scale.
    bool PaintCopy(Framebuffer* copy, int32_t scale, const Rect& region) const;
    // Has the whole panel repainted at the next Draw (for measuring).
    void InvalidateAll() { dirty_.Add(Bounds()); }

private:
    // The gauge a service call about header concerns: the first loaded of
    // that header (gauges of one module loaded twice share it), or null.
    PanelGauge* GaugeOfHeader(const GaugeHeader* header);
    // The gauge whose root element root is, or null.
    PanelGauge* GaugeOfRoot(const ElementHeader* root) {
        PanelGauge* gauge = root != nullptr ? GaugeOfHeader(root->gauge) : nullptr;
        return gauge != nullptr && gauge->header->element_list[0] == root ? gauge : nullptr;
    }
    bool Bind(PanelGauge& gauge, ModuleLinkage* linkage, ModuleImportTable* import_table,
              const ResourceTable* resources);
    template <typename Call>
    void CallInto(PanelGauge& gauge, Call&& call);
    void Receive(const PanelGauge* from, uint32_t event_id, uint32_t value);
    bool Act(size_t gauge, int area, int x, int y, uint32_t mouse_flags);
    void LoadImages(PanelGauge& gauge, PanelElement& element);
    void ReleaseElements(PanelGauge& gauge);
    // The variable table's place of a SourceVariable's id (kNowhere for 0).
    uint32_t PlaceOf(uint32_t variable);
    // The gauge's evaluation list, from its installed elements.
    void PrepareEvaluations(PanelGauge& gauge);
    // Runs the gauge's evaluation list: its Update of its elements.
    void EvaluateElements(PanelGauge& gauge);

    // The picture.
    Rect Bounds() const { return Rect{0, 0, width_, height_}; }
    bool ScaleFits(int32_t scale) const;
    LookContext Looks() const;
    PanelScene Scene() const { return {colour_, labels_, gauges_}; }
    void Resize();
    void LooksChanged();  // every gauge's looks, at its next Draw
    // Composes what is dirty into the picture; inline, so that a Draw that
    // left nothing dirty makes no call.
    void FlushDirty() {
        if (!dirty_.empty()) ComposeDirty();
    }
    [[gnu::noinline]] void ComposeDirty();
    // Looks at each of the gauge's elements again, and marks dirty where one
    // changed (PanelGauge::looks_changed).
    [[gnu::noinline]] void LookAgain(PanelGauge& gauge);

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

    std::vector<std::unique_ptr<PanelGauge>> gauges_;
    PanelGauge* calling_ = nullptr;  // the gauge the host is calling into
    Log log_;
    EventObserver observer_;
    SoundObserver sound_observer_;
    HostModel model_;
    std::unique_ptr<Simulator> simulator_;
    uint64_t cycles_ = 0;

    struct Held {
        bool active = false;
        size_t gauge = 0;
        int area = -1;
        int x = 0;
        int y = 0;
        int64_t next_ms = 0;
    } held_;

    uint32_t lighting_level_ = 255;
    bool electrical_failure_ = false;
    std::vector<int32_t> selections_;  // active host selections, sorted

    int32_t width_ = 1;
    int32_t height_ = 1;
    bool explicit_size_ = false;
    uint32_t colour_ = 0x222428;
    std::vector<PanelLabel> labels_;  // drawn on the panel's colour, under the gauges
    int32_t scale_ = 1;
    Framebuffer picture_;
    uint32_t painted_background_level_ = 255;
    DirtyRegion dirty_;
    uint64_t painted_pixels_ = 0;
    DirtyRegion redrawn_;
};

}  // namespace panel
