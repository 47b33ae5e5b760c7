// The panel host.
#include "host/panel/panel_host.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "common/printable.h"
#include "host/loading/element_tree.h"
#include "host/loading/mouse_areas.h"
#include "platform/posix/resource_table.h"

namespace panel {

namespace {

// Whether the text in a readout's buffer (up to its NUL, or its capacity) is
// known; a short loop, as a readout's text is a few characters.
bool SameText(const char* buffer, uint32_t capacity, const std::string& known) {
    // A known text longer than the buffer cannot fit in it.
    if (known.size() > capacity) return false;
    const char* letter = known.c_str();  // read up to its NUL at known.size(), no further
    // The comparison includes known's own NUL at known.size(). For example, with capacity 8 and
    // known "12", a buffer "12\0" matches at i = 2, while "123\0" fails at i = 2.
    for (uint32_t i = 0; i < capacity; ++i) {
        if (buffer[i] != letter[i]) return false;
        if (buffer[i] == '\0') return true;
    }
    // Reaching here means the buffer has no NUL within its capacity. It matches only a known text
    // of exactly that length.
    return known.size() == capacity;
}

}  // namespace

// The default simulator is a BuiltInModel over model_. The mouse gets the gauge list and sends
// every click through ClickArea.
PanelHost::PanelHost()
    : simulator_(std::make_unique<BuiltInModel>(model_)),
      mouse_(gauges_, [this](HostedGauge& gauge, const MouseArea& area, MousePoint point, uint32_t mouse_flags) {
          return ClickArea(gauge, area, point, mouse_flags);
      }) {
    // This host becomes the default service host, and the destructor withdraws it with
    // ForgetServiceHost.
    SetDefaultServiceHost(this);
}

PanelHost::~PanelHost() {
    // Nothing more is painted: the gauges killed below leave nothing dirty.
    // (A host let go while the program exits may otherwise draw readouts
    // after the drawing thread's own font caches are gone.)
    picture_.StopPainting();
    // Installed gauges are killed while their modules are still attached; detaching comes after.
    for (size_t i = 0; i < gauges_.size(); ++i)
        if (gauges_[i]->installed) Kill(i);
    // Gauges that failed to load have a null header and are not detached.
    for (const auto& gauge : gauges_)
        if (gauge->header != nullptr) DetachGauge(gauge->header);
    ForgetServiceHost(this);
}

// Messages quote module paths and what the loader said of them: escaped.
void PanelHost::Report(const std::string& message) const {
    // The message is escaped before it goes to either the log callback or stderr.
    const std::string printable = Printable(message);
    if (log_)
        log_(printable);
    else
        fprintf(stderr, "panel: %s\n", printable.c_str());
}

// Calls into gauge's module: the events and sounds it reports meanwhile are
// its own.
template <typename Call>
void PanelHost::CallInto(HostedGauge& gauge, Call&& call) {
    CallingScope scope(this);
    // The previous gauge is saved and restored, so a call nested inside another gauge's call puts
    // back the outer attribution when it returns.
    HostedGauge* previous = calling_;
    calling_ = &gauge;
    call();
    calling_ = previous;
}

// ---------------------------------------------------------------- loading

size_t PanelHost::Load(const PanelLayout& layout) {
    size_t loaded = 0;
    // The panel's colour, labels and size are set before any gauge is added.
    picture_.SetPanel(layout.colour, layout.labels, layout.width, layout.height);
    for (const PanelGaugeEntry& entry : layout.gauges) {
        auto gauge = std::make_unique<HostedGauge>();
        gauge->name = entry.name;
        gauge->module_path = entry.module_path;
        gauge->drawn.x = entry.x;
        gauge->drawn.y = entry.y;
        auto library = std::make_unique<ModuleLibrary>();
        std::string problem;
        // Panel gauges load the module file itself, never a private copy.
        if (!library->Open(entry.module_path, /*private_copy=*/false, &problem)) {
            gauge->error = problem;
        } else if (library->resources() == 0) {
            gauge->error = "no \"" + std::string(kModuleResourcesSymbol) + "\" export (the module's bitmaps)";
        }
        // A gauge that fails is still added, with its error and no header, so gauge indexes follow
        // the layout's order and FindGauge can find it.
        if (!gauge->error.empty()) {
            Report(entry.module_path + ": " + gauge->error + "; the gauge " + entry.name + " does not run");
            AddGauge(std::move(gauge));
            continue;
        }
        ModuleLinkage* linkage = library->linkage();
        ModuleImportTable* import_table = library->import_table();
        const auto* resources = reinterpret_cast<const ResourceTable*>(library->resources());
        // The module's sound backend tells whoever calls into it of each
        // sound it starts; this host hears it while it calls.
        if (SoundPlayHookSetter set_hook = library->sound_play_hook_setter()) set_hook(RouteSoundPlay, nullptr);
        // The library moves into the gauge only after its pointers are read, and the gauge keeps
        // it loaded for as long as those pointers are used.
        gauge->library = std::move(library);
        if (Bind(AddGauge(std::move(gauge)), linkage, import_table, resources)) ++loaded;
    }
    // The picture is resized once, after every gauge of the layout is added.
    picture_.Resize();
    return loaded;
}

bool PanelHost::AddLinkedGauge(const std::string& name, int32_t x, int32_t y, ModuleLinkage* linkage,
                               ModuleImportTable* import_table, const ResourceTable* resources) {
    auto gauge = std::make_unique<HostedGauge>();
    gauge->name = name;
    gauge->module_path = "(linked) " + name;
    gauge->drawn.x = x;
    gauge->drawn.y = y;
    // A linked module with a problem is kept as a failed gauge, in the same way as Load does.
    if (const std::string problem = LinkedModuleProblem(linkage, import_table); !problem.empty()) {
        gauge->error = problem;
        Report(gauge->module_path + ": " + problem);
        AddGauge(std::move(gauge));
        return false;
    }
    const bool bound = Bind(AddGauge(std::move(gauge)), linkage, import_table, resources);
    picture_.Resize();
    return bound;
}

HostedGauge& PanelHost::AddGauge(std::unique_ptr<HostedGauge> gauge) {
    gauges_.push_back(std::move(gauge));
    // Gauges are held by unique_ptr, so the drawn record handed to the picture keeps its address
    // when gauges_ grows.
    picture_.AddGauge(&gauges_.back()->drawn);
    return *gauges_.back();
}

bool PanelHost::Bind(HostedGauge& gauge, ModuleLinkage* linkage, ModuleImportTable* import_table,
                     const ResourceTable* resources) {
    // Only the linkage's first gauge header is used.
    gauge.header = linkage->gauges[0];
    gauge.resources = resources;
    gauge.sounds = ModuleSounds(resources);
    AttachGauge(linkage, import_table, this);
    // The background's size places the gauge before it is installed.
    const ElementHeader* root = gauge.header->element_list[0];
    const ResourceEntry* entry = FindResourceEntry(resources, static_cast<uint32_t>(root->resource_id), "BITMAP");
    PixelSize size{};
    // Without a readable background bitmap, rect keeps its default until InstallElements sets it.
    if (entry != nullptr && ReadBitmapSize(entry->data, entry->size, &size))
        gauge.drawn.rect = Rect{gauge.drawn.x, gauge.drawn.y, size.width, size.height};
    return true;
}

int PanelHost::FindGauge(std::string_view name) const {
    for (size_t i = 0; i < gauges_.size(); ++i)
        if (gauges_[i]->name == name) return static_cast<int>(i);
    return -1;
}

HostedGauge* PanelHost::GaugeOfHeader(const GaugeHeader* header) {
    if (header == nullptr) return nullptr;
    for (const auto& gauge : gauges_)
        if (gauge->header == header) return gauge.get();
    return nullptr;
}

// ---------------------------------------------------------------- lifecycle

bool PanelHost::Install(size_t index) {
    HostedGauge& gauge = *gauges_.at(index);
    // An unloaded or already installed gauge is refused, and no routine is called.
    if (!gauge.loaded() || gauge.installed) return false;
    GaugeRoutines& routines = gauge.header->routines;
    // The handle given to install is the resource table pointer. InstallElements compares against
    // the same value to decide whether to load bitmaps.
    const uintptr_t handle = reinterpret_cast<uintptr_t>(gauge.resources);
    CallInto(gauge, [&] {
        // query, install and initialize all run inside one CallInto, so events and sounds raised
        // during any of them belong to this gauge.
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
    HostedGauge& gauge = *gauges_.at(index);
    if (!gauge.installed) return false;
    // The mouse forgets the gauge before its kill routine runs.
    mouse_.Forget(index);
    CallInto(gauge, [&] { gauge.header->routines.kill(); });
    gauge.installed = false;
    return true;
}

void PanelHost::Cycle() {
    simulator_->Exchange();
    ++cycles_;
    // The phase given to generate is the cycle count truncated to 32 bits.
    const uint32_t phase = static_cast<uint32_t>(cycles_);
    for (const auto& gauge : gauges_) {
        if (!gauge->installed) continue;
        GaugeRoutines& routines = gauge->header->routines;
        CallInto(*gauge, [&] {
            // Each installed gauge runs update, generate and draw in turn within its own CallInto.
            routines.update();
            routines.generate(phase);
            routines.draw();
        });
    }
    // The panel's own colour follows the lighting once every gauge has drawn.
    picture_.FollowLighting(lighting_level_);
}

// ---------------------------------------------------------------- events and clicks

void PanelHost::Receive(const HostedGauge* from, uint32_t event_id, uint32_t value) {
    // The observer sees every event, including ones the simulator then rejects.
    if (observer_) observer_(from, event_id, value);
    if (!simulator_->Apply(event_id))
        Report("event " + HexNumber(event_id) +
               (from != nullptr ? " from " + from->name : std::string(" from outside")) +
               " is not one the host knows; nothing changed");
}

// Events from outside carry no gauge, so reports say "from outside".
void PanelHost::ReceiveEvent(uint32_t event_id, uint32_t value) { Receive(nullptr, event_id, value); }

void PanelHost::SetSimulator(std::unique_ptr<Simulator> simulator) {
    // A null simulator brings back the built-in model.
    simulator_ = simulator ? std::move(simulator) : std::make_unique<BuiltInModel>(model_);
}

bool PanelHost::ClickArea(HostedGauge& gauge, const MouseArea& area, MousePoint point, uint32_t mouse_flags) {
    bool acted = false;
    CallInto(gauge, [&] {
        // Events raised by the area's handler are attributed to this gauge with value 0.
        acted = ActOnArea(area, point, mouse_flags, [&](uint32_t event_id) { Receive(&gauge, event_id, 0); });
    });
    // Looks are marked changed even when the click acted on nothing.
    gauge.drawn.looks_changed = true;  // a handler may change what its elements show
    return acted;
}

// ---------------------------------------------------------------- host state

void PanelHost::SetLighting(double level) {
    // The negated test catches negatives and NaN alike, since any comparison with NaN is false.
    if (!(level >= 0.0)) level = 0.0;  // NaN too
    if (level > 1.0) level = 1.0;
    // For example, 0.5 gives 127.5, which lround makes 128. An unchanged level returns without
    // marking the looks changed.
    const auto lighting_level = static_cast<uint32_t>(std::lround(level * 255.0));
    if (lighting_level == lighting_level_) return;
    lighting_level_ = lighting_level;
    picture_.LooksChanged();
}

void PanelHost::SetElectricalFailure(bool failed) {
    if (failed == electrical_failure_) return;
    electrical_failure_ = failed;
    picture_.LooksChanged();
}

void PanelHost::SetSelection(int32_t selection_id, bool active) {
    // Inserting at lower_bound keeps selections_ sorted and free of duplicates, which
    // binary_search relies on.
    auto at = std::lower_bound(selections_.begin(), selections_.end(), selection_id);
    const bool present = at != selections_.end() && *at == selection_id;
    if (active == present) return;
    if (active)
        selections_.insert(at, selection_id);
    else
        selections_.erase(at);
    picture_.LooksChanged();
}

bool PanelHost::SelectionActive(int32_t selection_id) const {
    return std::binary_search(selections_.begin(), selections_.end(), selection_id);
}

// ---------------------------------------------------------------- services

void PanelHost::QueryElements(ElementHeader*) {}
// Query, initialize and generate need nothing from the host.
void PanelHost::InitializeElements(ElementHeader*) {}
void PanelHost::GenerateElements(ElementHeader*, uint32_t) {}

void PanelHost::LoadImages(HostedGauge& gauge, ElementHeader* header, DrawnElement& element) {
    std::vector<std::string> problems;
    // Each loading problem is reported with the gauge's name in front.
    element.images = LoadElementImages(gauge.resources, *header, &problems);
    for (const std::string& problem : problems) Report(gauge.name + ": " + problem);
    // The first image, when loaded, sets the element's image_size.
    if (!element.images.empty() && element.images[0].loaded)
        header->image_size = PixelSize{element.images[0].bitmap.width, element.images[0].bitmap.height};
}

void PanelHost::InstallElements(ElementHeader* root, uintptr_t resource_handle) {
    HostedGauge* gauge = GaugeOfRoot(root);
    if (gauge == nullptr) return;
    DrawnGauge& drawn = gauge->drawn;
    // Installing again first releases the previous buffers and evaluations.
    if (drawn.elements_installed) ReleaseElements(*gauge);
    // Bitmaps load only when the handle is the one Install passed in. Readout buffers are set up
    // either way.
    const bool own_handle = resource_handle == reinterpret_cast<uintptr_t>(gauge->resources);
    if (!own_handle)
        Report(gauge->name + ": InstallElements was given a resource handle the host did not give; no bitmaps loaded");
    drawn.elements.clear();
    gauge->readout_buffers.clear();
    ForEachElement(root, [&](ElementHeader* header, int) {
        DrawnElement& element = drawn.elements.emplace_back();
        element.element = header;
        if (header->kind == kStringElement) {
            auto* string = reinterpret_cast<StringElement*>(header);
            // There is room for max_chars plus a NUL, raised to at least kMinTextCapacity and held
            // to at most kMaxTextCapacity.
            uint32_t capacity = kMinTextCapacity;
            if (string->max_chars > 0 && uint32_t(string->max_chars) + 1 > capacity)
                capacity = std::min(uint32_t(string->max_chars) + 1, kMaxTextCapacity);
            ReadoutBuffer& buffer = gauge->readout_buffers.emplace_back();
            buffer.readout = string;
            buffer.text.assign(capacity, '\0');
            // The readout writes straight into this vector's storage. Moving a vector keeps its
            // storage, so growth of readout_buffers leaves the pointer valid until
            // ReleaseElements.
            string->text = buffer.text.data();
            string->text_capacity = capacity;
        } else if (own_handle) {
            LoadImages(*gauge, header, element);
        }
    });
    // Element i + 1 is child i.
    if (gauge->readings.size() != drawn.elements.size() - 1) gauge->readings.resize(drawn.elements.size() - 1);
    for (size_t child = 0; child < gauge->readings.size(); ++child) {
        const ElementHeader* header = drawn.elements[child + 1].element;
        ElementReading& reading = gauge->readings[child];
        reading.kind = header->kind;
        // Reserving the capacity now lets later text assignments in EvaluateElements avoid
        // allocating.
        if (header->kind == kStringElement)
            reading.text.reserve(reinterpret_cast<const StringElement*>(header)->text_capacity);
    }
    PrepareEvaluations(*gauge, root);
    const DrawnElement& background = drawn.elements.front();
    // The gauge's box is its background image, or an empty rect when that image did not load.
    drawn.rect = !background.images.empty() && background.images[0].loaded
                     ? Rect{drawn.x, drawn.y, background.images[0].bitmap.width, background.images[0].bitmap.height}
                     : Rect{};
    drawn.elements_installed = true;
    drawn.looks_changed = true;
}

uint32_t PanelHost::PlaceOf(uint32_t variable) {
    // Variable id 0 names nothing and maps to kNowhere without a table lookup.
    return variable == 0 ? VariableTable::kNowhere : model_.variables().PlaceOf(variable);
}

void PanelHost::PrepareEvaluations(HostedGauge& gauge, ElementHeader* root) {
    gauge.evaluations.clear();
    // Evaluations follow ForEachElement's order, the same order as drawn.elements.
    ForEachElement(root, [&](ElementHeader* header, int child) {
        ElementEvaluation evaluation;
        evaluation.element = header;
        evaluation.child_index = static_cast<int16_t>(child);
        evaluation.kind = static_cast<uint8_t>(header->kind);
        if (header->kind == kIconElement) {
            evaluation.places[0] = PlaceOf(reinterpret_cast<IconElement*>(header)->source.id);
        } else if (header->kind == kStringElement) {
            const SourceVariable* sources = reinterpret_cast<StringElement*>(header)->sources;
            for (size_t s = 0; s < 3; ++s) evaluation.places[s] = PlaceOf(sources[s].id);
        } else {
            // Elements other than icons and readouts get no evaluation.
            return;
        }
        gauge.evaluations.push_back(evaluation);
    });
}

// Refreshes each element's sources from the variable table and runs its
// callback. A change of what an element shows (an icon's image index, a
// readout's text) marks the gauge's looks changed; a readout's text goes to
// its reading only when it changed.
void PanelHost::UpdateElements(ElementHeader* root) {
    HostedGauge* gauge = GaugeOfRoot(root);
    // Nothing is evaluated for an unknown root or a gauge whose elements are not installed.
    if (gauge == nullptr || !gauge->drawn.elements_installed) return;
    EvaluateElements(*gauge);
}

void PanelHost::EvaluateElements(HostedGauge& gauge) {
    const VariableTable& variables = model_.variables();
    for (const ElementEvaluation& evaluation : gauge.evaluations) {
        if (evaluation.kind == kIconElement) {
            auto* icon = reinterpret_cast<IconElement*>(evaluation.element);
            icon->source.value = variables.At(evaluation.places[0]);
            if (icon->callback == nullptr) continue;
            // The index is saved before the callback because the callback may change it as well.
            const int32_t shown = icon->image_index;  // the callback may set it too
            const double result = icon->callback(&icon->source);
            // The index comes from the callback's result, and it overwrites whatever the callback
            // set.
            const int32_t index = ImageIndexOf(result);
            icon->image_index = index;
            if (index != shown) gauge.drawn.looks_changed = true;
            // A root icon has no reading to record.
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
        // The reading's text is replaced only when the buffer's text differs from it, so an
        // unchanged readout does not mark the looks changed.
        if (!SameText(string->text, string->text_capacity, reading.text)) {
            // Sized at install: assigning within the capacity allocates nothing.
            reading.text.assign(string->text, strnlen(string->text, string->text_capacity));
            gauge.drawn.looks_changed = true;
        }
        reading.written = true;
    }
}

void PanelHost::PlotElements(ElementHeader* root) {
    HostedGauge* gauge = GaugeOfRoot(root);
    if (gauge == nullptr || !gauge->drawn.elements_installed) return;
    // The picture draws the gauge under the host's current looks.
    picture_.Draw(gauge->drawn, looks());
}

void PanelHost::ReleaseElements(HostedGauge& gauge) {
    for (ReadoutBuffer& buffer : gauge.readout_buffers) {
        // The readouts' text pointers are cleared before their buffers are freed, so the module's
        // elements no longer point into freed storage.
        buffer.readout->text = nullptr;
        buffer.readout->text_capacity = 0;
    }
    gauge.readout_buffers.clear();
    gauge.evaluations.clear();
    // The picture takes off the gauge's drawn elements as well.
    picture_.TakeOff(gauge.drawn);
}

void PanelHost::KillElements(ElementHeader* root) {
    HostedGauge* gauge = GaugeOfRoot(root);
    if (gauge == nullptr || !gauge->drawn.elements_installed) return;
    ReleaseElements(*gauge);
}

void PanelHost::InstallMouseAreas(MouseArea* areas, GaugeHeader* header, const PixelSize*) {
    HostedGauge* gauge = GaugeOfHeader(header);
    if (gauge == nullptr) return;
    gauge->areas = areas;
    // Newly installed areas count as registered only after a matching RegisterMouseAreas.
    gauge->areas_registered = false;
}

void PanelHost::RegisterMouseAreas(MouseArea* areas, GaugeHeader* header) {
    HostedGauge* gauge = GaugeOfHeader(header);
    // Registration counts only for the exact areas the gauge installed; any other pointer, or
    // null, leaves the gauge unregistered.
    if (gauge != nullptr) gauge->areas_registered = areas != nullptr && gauge->areas == areas;
}

void PanelHost::UnregisterMouseAreas(MouseArea*, GaugeHeader* header) {
    HostedGauge* gauge = GaugeOfHeader(header);
    if (gauge != nullptr) gauge->areas_registered = false;
}

// An event a module triggers is attributed to the gauge being called into; outside any CallInto,
// calling_ is null and it counts as from outside.
void PanelHost::TriggerEvent(uint32_t event_id, uint32_t value) { Receive(calling_, event_id, value); }

void PanelHost::SoundPlayed(const void* samples, uint32_t bytes) {
    // Sounds played outside a call into a gauge, or when no observer is set, are dropped.
    if (calling_ == nullptr || !sound_observer_) return;
    // The buffer's samples are matched against the calling gauge's own WAVE resources, and only a
    // match reaches the observer.
    if (const ModuleSound* sound = SoundOfSamples(calling_->sounds, samples, bytes)) sound_observer_(*calling_, *sound);
}

}  // namespace panel
