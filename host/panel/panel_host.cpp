// The panel host.
#include "host/panel/panel_host.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "host/loading/element_tree.h"
#include "host/loading/mouse_areas.h"
#include "common/printable.h"
#include "platform/posix/resource_table.h"

namespace panel {

namespace {

struct HelpRow {
    int32_t id;
    const char* text;
};

// clang-format off
const HelpRow kHelpTexts[] = {
    {42029, "Yaw damper (Y/D)"},
    {42030, "Selected course (CRS)"},
    {42031, "Selected heading (HDG)"},
    {42032, "Selected altitude (ALT)"},
    {42039, "Selected speed (IAS/MACH)"},
    {42049, "Selected vertical speed (VERT SPD)"},
};
// clang-format on

// Whether the text in a readout's buffer (up to its NUL, or its capacity) is
// known; a short loop, as a readout's text is a few characters.
bool SameText(const char* buffer, uint32_t capacity, const std::string& known) {
    if (known.size() > capacity) return false;
    const char* letter = known.c_str();  // read up to its NUL at known.size(), no further
    for (uint32_t i = 0; i < capacity; ++i) {
        if (buffer[i] != letter[i]) return false;
        if (buffer[i] == '\0') return true;
    }
    return known.size() == capacity;
}

}  // namespace

std::string HelpText(int32_t help_id) {
    if (help_id == 0) return {};
    for (const HelpRow& row : kHelpTexts)
        if (row.id == help_id) return row.text;
    return "Help " + std::to_string(help_id);
}

PanelHost::PanelHost() : simulator_(std::make_unique<BuiltInModel>(model_)) {
    SetDefaultServiceHost(this);
    Resize();
}

PanelHost::~PanelHost() {
    // Nothing more is painted: the gauges killed below leave nothing dirty.
    // (A host let go while the program exits may otherwise draw readouts
    // after the drawing thread's own font caches are gone.)
    dirty_.Reset(Rect{});
    for (size_t i = 0; i < gauges_.size(); ++i)
        if (gauges_[i]->installed) Kill(i);
    for (const auto& gauge : gauges_)
        if (gauge->header != nullptr) DetachGauge(gauge->header);
    ForgetServiceHost(this);
}

// Messages quote module paths and what the loader said of them: escaped.
void PanelHost::Report(const std::string& message) const {
    const std::string printable = Printable(message);
    if (log_)
        log_(printable);
    else
        fprintf(stderr, "panel: %s\n", printable.c_str());
}

// Calls into gauge's module: the events and sounds it reports meanwhile are
// its own.
template <typename Call>
void PanelHost::CallInto(PanelGauge& gauge, Call&& call) {
    CallingScope scope(this);
    PanelGauge* previous = calling_;
    calling_ = &gauge;
    call();
    calling_ = previous;
}

// ---------------------------------------------------------------- loading

size_t PanelHost::Load(const PanelLayout& layout) {
    size_t loaded = 0;
    colour_ = layout.colour;
    labels_ = layout.labels;
    explicit_size_ = layout.width > 0 && layout.height > 0;
    for (const PanelGaugeEntry& entry : layout.gauges) {
        auto gauge = std::make_unique<PanelGauge>();
        gauge->name = entry.name;
        gauge->module_path = entry.module_path;
        gauge->x = entry.x;
        gauge->y = entry.y;
        auto library = std::make_unique<ModuleLibrary>();
        std::string problem;
        if (!library->Open(entry.module_path, /*private_copy=*/false, &problem)) {
            gauge->error = problem;
        } else if (library->resources() == 0) {
            gauge->error = "no \"" + std::string(kModuleResourcesSymbol) + "\" export (the module's bitmaps)";
        }
        if (!gauge->error.empty()) {
            Report(entry.module_path + ": " + gauge->error + "; the gauge " + entry.name + " does not run");
            gauges_.push_back(std::move(gauge));
            continue;
        }
        ModuleLinkage* linkage = library->linkage();
        ModuleImportTable* import_table = library->import_table();
        const auto* resources = reinterpret_cast<const ResourceTable*>(library->resources());
        // The module's sound backend tells whoever calls into it of each
        // sound it starts; this host hears it while it calls.
        if (SoundPlayHookSetter set_hook = library->sound_play_hook_setter()) set_hook(RouteSoundPlay, nullptr);
        gauge->library = std::move(library);
        gauges_.push_back(std::move(gauge));
        if (Bind(*gauges_.back(), linkage, import_table, resources)) ++loaded;
    }
    if (explicit_size_) {
        width_ = layout.width;
        height_ = layout.height;
    }
    Resize();
    return loaded;
}

bool PanelHost::AddLinkedGauge(const std::string& name, int32_t x, int32_t y, ModuleLinkage* linkage,
                               ModuleImportTable* import_table, const ResourceTable* resources) {
    auto gauge = std::make_unique<PanelGauge>();
    gauge->name = name;
    gauge->module_path = "(linked) " + name;
    gauge->x = x;
    gauge->y = y;
    if (const std::string problem = LinkedModuleProblem(linkage, import_table); !problem.empty()) {
        gauge->error = problem;
        Report(gauge->module_path + ": " + problem);
        gauges_.push_back(std::move(gauge));
        return false;
    }
    gauges_.push_back(std::move(gauge));
    const bool bound = Bind(*gauges_.back(), linkage, import_table, resources);
    Resize();
    return bound;
}

bool PanelHost::Bind(PanelGauge& gauge, ModuleLinkage* linkage, ModuleImportTable* import_table,
                     const ResourceTable* resources) {
    gauge.header = linkage->gauges[0];
    gauge.resources = resources;
    gauge.sounds = ModuleSounds(resources);
    AttachGauge(linkage, import_table, this);
    // The background's size places the gauge before it is installed.
    const ElementHeader* root = gauge.header->element_list[0];
    const ResourceEntry* entry = FindResourceEntry(resources, static_cast<uint32_t>(root->resource_id), "BITMAP");
    PixelSize size{};
    if (entry != nullptr && ReadBitmapSize(entry->data, entry->size, &size))
        gauge.rect = Rect{gauge.x, gauge.y, size.width, size.height};
    return true;
}

int PanelHost::FindGauge(std::string_view name) const {
    for (size_t i = 0; i < gauges_.size(); ++i)
        if (gauges_[i]->name == name) return static_cast<int>(i);
    return -1;
}

PanelGauge* PanelHost::GaugeOfHeader(const GaugeHeader* header) {
    if (header == nullptr) return nullptr;
    for (const auto& gauge : gauges_)
        if (gauge->header == header) return gauge.get();
    return nullptr;
}

// ---------------------------------------------------------------- lifecycle

bool PanelHost::Install(size_t index) {
    PanelGauge& gauge = *gauges_.at(index);
    if (!gauge.loaded() || gauge.installed) return false;
    GaugeRoutines& routines = gauge.header->routines;
    const uintptr_t handle = reinterpret_cast<uintptr_t>(gauge.resources);
    CallInto(gauge, [&] {
        routines.query();
        routines.install(handle);
        routines.initialize();
    });
    gauge.installed = true;
    return true;
}

void PanelHost::InstallAll() {
    for (size_t i = 0; i < gauges_.size(); ++i) Install(i);
}

bool PanelHost::Kill(size_t index) {
    PanelGauge& gauge = *gauges_.at(index);
    if (!gauge.installed) return false;
    if (held_.active && held_.gauge == index) held_.active = false;
    CallInto(gauge, [&] { gauge.header->routines.kill(); });
    gauge.installed = false;
    return true;
}

void PanelHost::Cycle() {
    simulator_->Exchange();
    ++cycles_;
    const uint32_t phase = static_cast<uint32_t>(cycles_);
    for (const auto& gauge : gauges_) {
        if (!gauge->installed) continue;
        GaugeRoutines& routines = gauge->header->routines;
        CallInto(*gauge, [&] {
            routines.update();
            routines.generate(phase);
            routines.draw();
        });
    }
    // The panel's own colour follows the lighting once every gauge has drawn.
    if (painted_background_level_ != lighting_level_) {
        painted_background_level_ = lighting_level_;
        dirty_.Add(Bounds());
        FlushDirty();
    }
}

// ---------------------------------------------------------------- events and mouse

void PanelHost::Receive(const PanelGauge* from, uint32_t event_id, uint32_t value) {
    if (observer_) observer_(from, event_id, value);
    if (!simulator_->Apply(event_id))
        Report("event " + HexNumber(event_id) +
               (from != nullptr ? " from " + from->name : std::string(" from outside")) +
               " is not one the host knows; nothing changed");
}

void PanelHost::ReceiveEvent(uint32_t event_id, uint32_t value) { Receive(nullptr, event_id, value); }

void PanelHost::SetSimulator(std::unique_ptr<Simulator> simulator) {
    simulator_ = simulator ? std::move(simulator) : std::make_unique<BuiltInModel>(model_);
}

bool PanelHost::Act(size_t index, int area, int x, int y, uint32_t mouse_flags) {
    PanelGauge& gauge = *gauges_[index];
    if (!gauge.installed || !gauge.areas_registered || gauge.areas == nullptr || area < 0 ||
        size_t(area) >= MouseAreaCount(gauge.areas))
        return false;
    bool acted = false;
    CallInto(gauge, [&] {
        acted = ActOnArea(gauge.areas[area], MousePoint{x, y}, mouse_flags,
                          [&](uint32_t event_id) { Receive(&gauge, event_id, 0); });
    });
    gauge.looks_changed = true;  // a handler may change what its elements show
    return acted;
}

int PanelHost::Press(size_t index, int x, int y, int64_t now_ms) {
    Release(now_ms);
    const PanelGauge& gauge = *gauges_.at(index);
    if (!gauge.installed || !gauge.areas_registered) return -1;
    const int area = ChildAt(gauge.areas, x, y);
    if (area < 0) return -1;
    Act(index, area, x, y, kMouseLeftClick);
    if (gauge.areas_registered && (gauge.areas[area].mouse_flags & kMouseRepeat) != 0)
        held_ = Held{true, index, area, x, y, now_ms + kRepeatPeriodMs};
    return area;
}

void PanelHost::Advance(int64_t now_ms) {
    while (held_.active && now_ms >= held_.next_ms) {
        if (!Act(held_.gauge, held_.area, held_.x, held_.y, kMouseLeftClick | kMouseRepeat)) held_.active = false;
        held_.next_ms += kRepeatPeriodMs;
    }
}

void PanelHost::Release(int64_t now_ms) {
    Advance(now_ms);
    held_.active = false;
}

bool PanelHost::GaugeAt(int panel_x, int panel_y, size_t* index, int* x, int* y) const {
    for (size_t i = gauges_.size(); i-- > 0;) {
        const PanelGauge& gauge = *gauges_[i];
        if (!gauge.installed) continue;
        if (gauge.rect.Contains(panel_x, panel_y)) {
            *index = i;
            *x = panel_x - gauge.x;
            *y = panel_y - gauge.y;
            return true;
        }
    }
    return false;
}

PointerInfo PanelHost::Pointer(size_t index, int x, int y) const {
    PointerInfo info;
    const PanelGauge& gauge = *gauges_.at(index);
    if (!gauge.installed || !gauge.areas_registered) return info;
    info.area = ChildAt(gauge.areas, x, y);
    if (info.area >= 0) info.cursor = CursorOf(gauge.areas[info.area].cursor);
    info.help_id = HelpAt(gauge.areas, x, y);
    info.tooltip = HelpText(info.help_id);
    return info;
}

// ---------------------------------------------------------------- host state

void PanelHost::LooksChanged() {
    for (const auto& gauge : gauges_) gauge->looks_changed = true;
}

void PanelHost::SetLighting(double level) {
    if (!(level >= 0.0)) level = 0.0;  // NaN too
    if (level > 1.0) level = 1.0;
    const auto lighting_level = static_cast<uint32_t>(std::lround(level * 255.0));
    if (lighting_level == lighting_level_) return;
    lighting_level_ = lighting_level;
    LooksChanged();
}

void PanelHost::SetElectricalFailure(bool failed) {
    if (failed == electrical_failure_) return;
    electrical_failure_ = failed;
    LooksChanged();
}

void PanelHost::SetSelection(int32_t selection_id, bool active) {
    auto at = std::lower_bound(selections_.begin(), selections_.end(), selection_id);
    const bool present = at != selections_.end() && *at == selection_id;
    if (active == present) return;
    if (active)
        selections_.insert(at, selection_id);
    else
        selections_.erase(at);
    LooksChanged();
}

bool PanelHost::SelectionActive(int32_t selection_id) const {
    return std::binary_search(selections_.begin(), selections_.end(), selection_id);
}

// ---------------------------------------------------------------- services

void PanelHost::QueryElements(ElementHeader*) {}
void PanelHost::InitializeElements(ElementHeader*) {}
void PanelHost::GenerateElements(ElementHeader*, uint32_t) {}

void PanelHost::LoadImages(PanelGauge& gauge, PanelElement& element) {
    ElementHeader* header = element.element;
    std::vector<std::string> problems;
    element.images = LoadElementImages(gauge.resources, *header, &problems);
    for (const std::string& problem : problems) Report(gauge.name + ": " + problem);
    if (!element.images.empty() && element.images[0].loaded)
        header->image_size = PixelSize{element.images[0].bitmap.width, element.images[0].bitmap.height};
}

void PanelHost::InstallElements(ElementHeader* root, uintptr_t resource_handle) {
    PanelGauge* gauge = GaugeOfRoot(root);
    if (gauge == nullptr) return;
    if (gauge->elements_installed) ReleaseElements(*gauge);
    const bool own_handle = resource_handle == reinterpret_cast<uintptr_t>(gauge->resources);
    if (!own_handle)
        Report(gauge->name + ": InstallElements was given a resource handle the host did not give; no bitmaps loaded");
    gauge->elements.clear();
    ForEachElement(root, [&](ElementHeader* header, int child) {
        PanelElement& element = gauge->elements.emplace_back();
        element.element = header;
        element.child_index = child;
        if (header->kind == kStringElement) {
            auto* string = reinterpret_cast<StringElement*>(header);
            uint32_t capacity = kMinTextCapacity;
            if (string->max_chars > 0 && uint32_t(string->max_chars) + 1 > capacity)
                capacity = std::min(uint32_t(string->max_chars) + 1, kMaxTextCapacity);
            element.text_buffer.assign(capacity, '\0');
            string->text = element.text_buffer.data();
            string->text_capacity = capacity;
        } else if (own_handle) {
            LoadImages(*gauge, element);
        }
    });
    if (gauge->readings.size() != gauge->elements.size() - 1) gauge->readings.resize(gauge->elements.size() - 1);
    for (const PanelElement& element : gauge->elements) {
        if (element.child_index < 0) continue;
        ElementReading& reading = gauge->readings[size_t(element.child_index)];
        reading.kind = element.element->kind;
        if (element.element->kind == kStringElement) reading.text.reserve(element.text_buffer.size());
    }
    PrepareEvaluations(*gauge);
    const PanelElement& background = gauge->elements.front();
    gauge->rect = !background.images.empty() && background.images[0].loaded
                      ? Rect{gauge->x, gauge->y, background.images[0].bitmap.width, background.images[0].bitmap.height}
                      : Rect{};
    gauge->elements_installed = true;
    gauge->looks_changed = true;
}

uint32_t PanelHost::PlaceOf(uint32_t variable) {
    return variable == 0 ? VariableTable::kNowhere : model_.variables().PlaceOf(variable);
}

void PanelHost::PrepareEvaluations(PanelGauge& gauge) {
    gauge.evaluations.clear();
    for (const PanelElement& element : gauge.elements) {
        ElementHeader* header = element.element;
        ElementEvaluation evaluation;
        evaluation.element = header;
        evaluation.child_index = static_cast<int16_t>(element.child_index);
        evaluation.kind = static_cast<uint8_t>(header->kind);
        if (header->kind == kIconElement) {
            evaluation.places[0] = PlaceOf(reinterpret_cast<IconElement*>(header)->source.id);
        } else if (header->kind == kStringElement) {
            const SourceVariable* sources = reinterpret_cast<StringElement*>(header)->sources;
            for (size_t s = 0; s < 3; ++s) evaluation.places[s] = PlaceOf(sources[s].id);
        } else {
            continue;
        }
        gauge.evaluations.push_back(evaluation);
    }
}

// Refreshes each element's sources from the variable table and runs its
// callback. A change of what an element shows (an icon's image index, a
// readout's text) marks the gauge's looks changed; a readout's text goes to
// its reading only when it changed.
void PanelHost::UpdateElements(ElementHeader* root) {
    PanelGauge* gauge = GaugeOfRoot(root);
    if (gauge == nullptr || !gauge->elements_installed) return;
    EvaluateElements(*gauge);
}

void PanelHost::EvaluateElements(PanelGauge& gauge) {
    const VariableTable& variables = model_.variables();
    for (const ElementEvaluation& evaluation : gauge.evaluations) {
        if (evaluation.kind == kIconElement) {
            auto* icon = reinterpret_cast<IconElement*>(evaluation.element);
            icon->source.value = variables.At(evaluation.places[0]);
            if (icon->callback == nullptr) continue;
            const int32_t shown = icon->image_index;  // the callback may set it too
            const double result = icon->callback(&icon->source);
            const int32_t index = ImageIndexOf(result);
            icon->image_index = index;
            if (index != shown) gauge.looks_changed = true;
            if (evaluation.child_index < 0) continue;
            ElementReading& reading = gauge.readings[size_t(evaluation.child_index)];
            reading.written = true;
            reading.result = result;
            continue;
        }
        auto* string = reinterpret_cast<StringElement*>(evaluation.element);
        string->sources[0].value = variables.At(evaluation.places[0]);
        string->sources[1].value = variables.At(evaluation.places[1]);
        string->sources[2].value = variables.At(evaluation.places[2]);
        RunReadoutCallback(string);
        // A readout as the root keeps no reading, and shows nothing: the
        // gauge's box is its background image, which it does not have.
        if (string->callback == nullptr || string->text == nullptr || evaluation.child_index < 0) continue;
        ElementReading& reading = gauge.readings[size_t(evaluation.child_index)];
        if (!SameText(string->text, string->text_capacity, reading.text)) {
            // Sized at install: assigning within the capacity allocates nothing.
            reading.text.assign(string->text, strnlen(string->text, string->text_capacity));
            gauge.looks_changed = true;
        }
        reading.written = true;
    }
}

void PanelHost::PlotElements(ElementHeader* root) {
    PanelGauge* gauge = GaugeOfRoot(root);
    if (gauge == nullptr || !gauge->elements_installed) return;
    if (gauge->looks_changed) LookAgain(*gauge);
    FlushDirty();
}

void PanelHost::LookAgain(PanelGauge& gauge) {
    gauge.looks_changed = false;
    const LookContext context = Looks();
    for (PanelElement& element : gauge.elements) {
        const ElementLook now = LookOf(gauge, element, context);
        if (now == element.painted) continue;
        if (element.painted.visible) dirty_.Add(element.painted.box);
        if (now.visible) dirty_.Add(now.box);
        element.painted = now;
    }
}

void PanelHost::ReleaseElements(PanelGauge& gauge) {
    for (PanelElement& element : gauge.elements) {
        if (element.painted.visible) dirty_.Add(element.painted.box);
        if (element.element->kind == kStringElement) {
            auto* string = reinterpret_cast<StringElement*>(element.element);
            string->text = nullptr;
            string->text_capacity = 0;
        }
    }
    gauge.elements_installed = false;
    gauge.elements.clear();
    gauge.evaluations.clear();
    FlushDirty();
}

void PanelHost::KillElements(ElementHeader* root) {
    PanelGauge* gauge = GaugeOfRoot(root);
    if (gauge == nullptr || !gauge->elements_installed) return;
    ReleaseElements(*gauge);
}

void PanelHost::InstallMouseAreas(MouseArea* areas, GaugeHeader* header, const PixelSize*) {
    PanelGauge* gauge = GaugeOfHeader(header);
    if (gauge == nullptr) return;
    gauge->areas = areas;
    gauge->areas_registered = false;
}

void PanelHost::RegisterMouseAreas(MouseArea* areas, GaugeHeader* header) {
    PanelGauge* gauge = GaugeOfHeader(header);
    if (gauge != nullptr) gauge->areas_registered = areas != nullptr && gauge->areas == areas;
}

void PanelHost::UnregisterMouseAreas(MouseArea*, GaugeHeader* header) {
    PanelGauge* gauge = GaugeOfHeader(header);
    if (gauge != nullptr) gauge->areas_registered = false;
}

void PanelHost::TriggerEvent(uint32_t event_id, uint32_t value) { Receive(calling_, event_id, value); }

void PanelHost::SoundPlayed(const void* samples, uint32_t bytes) {
    if (calling_ == nullptr || !sound_observer_) return;
    if (const ModuleSound* sound = SoundOfSamples(calling_->sounds, samples, bytes)) sound_observer_(*calling_, *sound);
}

// ---------------------------------------------------------------- drawing

bool PanelHost::ScaleFits(int32_t scale) const {
    return scale >= 1 && scale <= kMaxPictureScale && int64_t(width_) * scale <= kMaxPictureSide &&
           int64_t(height_) * scale <= kMaxPictureSide;
}

bool PanelHost::SetScale(int32_t scale) {
    if (!ScaleFits(scale)) return false;
    scale_ = scale;
    Resize();
    return true;
}

void PanelHost::Resize() {
    if (!explicit_size_) {
        int32_t right = 1, bottom = 1;
        for (const auto& gauge : gauges_) {
            right = std::max(right, gauge->rect.Right());
            bottom = std::max(bottom, gauge->rect.Bottom());
        }
        width_ = right;
        height_ = bottom;
    }
    while (scale_ > 1 && !ScaleFits(scale_)) --scale_;
    picture_.Resize(width_ * scale_, height_ * scale_);
    dirty_.Reset(Bounds());
    LooksChanged();  // the panel's bounds cut the looks' boxes
    redrawn_.Reset(Bounds());
    redrawn_.Add(Bounds());
    ComposePainted(picture_, scale_, Bounds(), Scene(), painted_background_level_);
}

LookContext PanelHost::Looks() const { return {Bounds(), lighting_level_, electrical_failure_, selections_}; }

void PanelHost::ComposeDirty() {
    for (const Rect& rect : dirty_.rects()) {
        painted_pixels_ += ComposePainted(picture_, scale_, rect, Scene(), painted_background_level_);
        redrawn_.Add(rect);
    }
    dirty_.Clear();
}

bool PanelHost::PaintCopy(Framebuffer* copy, int32_t scale, const Rect& region) const {
    if (!ScaleFits(scale)) {
        copy->Resize(0, 0);
        return false;
    }
    Rect area = region;
    if (copy->width != width_ * scale || copy->height != height_ * scale) {
        copy->Resize(width_ * scale, height_ * scale);
        area = Bounds();
    }
    ComposePainted(*copy, scale, area, Scene(), painted_background_level_);
    return true;
}

void PanelHost::RenderFull(Framebuffer* out) const { RenderFull(out, scale_); }

bool PanelHost::RenderFull(Framebuffer* out, int32_t scale) const {
    if (!ScaleFits(scale)) return false;
    out->Resize(width_ * scale, height_ * scale);
    ComposeLive(*out, scale, Bounds(), Scene(), Looks());
    return true;
}

}  // namespace panel
