// The recording test host.
#include "host/loading/test_host.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>

#include "host/loading/bitmap.h"
#include "host/loading/element_tree.h"
#include "host/loading/mouse_areas.h"

namespace panel {

namespace {

// gActive is the most recently constructed TestHost; it is cleared only by that host's own
// destructor.
TestHost* gActive = nullptr;

// context is the TestHost passed by UpdateElements. Id 0 and ids missing from variables both read
// as 0.0.
double VariableOf(const void* context, uint32_t id) {
    const auto& variables = static_cast<const TestHost*>(context)->variables;
    auto found = variables.find(id);
    return id != 0 && found != variables.end() ? found->second : 0.0;
}

}  // namespace

TestHost::TestHost() {
    gActive = this;
    // Each new host replaces the previous one as the service default, so the last one constructed
    // receives calls that have no route.
    SetDefaultServiceHost(this);
}

TestHost::~TestHost() {
    if (gActive == this) gActive = nullptr;
    ForgetServiceHost(this);
    // The gauges outlive this host, so their host_ is cleared; their destructors then skip the
    // erase from gauges_ but still call DetachGauge.
    for (LoadedGauge* gauge : gauges_) gauge->host_ = nullptr;
}

TestHost* TestHost::Active() { return gActive; }

std::string TestHost::ModuleFolder() {
    // An empty environment value counts as unset.
    if (const char* given = getenv("GAUGE_MODULE_DIR"); given != nullptr && given[0] != '\0') return given;
    std::filesystem::path folder(GAUGE_MODULE_DIR);
    if (folder.is_relative()) folder = std::filesystem::path(ProgramFolder()) / folder;
    return folder.string();
}

std::string TestHost::ModulePath(const std::string& gauge_name) {
    // The forward slash is fine on Windows, where ModuleLibrary turns it into a backslash. "alt"
    // gives "<folder>/alt.dll" there.
    return ModuleFolder() + "/" + gauge_name + kModuleFileSuffix;
}

std::vector<std::string> TestHost::CallNames() const {
    std::vector<std::string> names;
    for (const ServiceCall& call : calls) names.push_back(call.name);
    return names;
}

std::unique_ptr<LoadedGauge> TestHost::Load(const std::string& path, bool private_copy) {
    // The constructor is private, so make_unique cannot be used; TestHost is a friend.
    std::unique_ptr<LoadedGauge> gauge(new LoadedGauge());
    std::string problem;
    if (!gauge->library_.Open(path, private_copy, &problem)) {
        error_ = path + ": " + problem;
        return nullptr;
    }
    const ModuleLibrary& library = gauge->library_;
    BindGauge(*gauge, library.linkage(), library.import_table(), library.resources());
    return gauge;
}

std::unique_ptr<LoadedGauge> TestHost::Bind(ModuleLinkage* linkage, ModuleImportTable* import_table,
                                            uintptr_t resource_handle) {
    // error_ is cleared whenever the check passes. Load relies on the checks done in
    // ModuleLibrary::Open instead.
    error_ = LinkedModuleProblem(linkage, import_table);
    if (!error_.empty()) return nullptr;
    std::unique_ptr<LoadedGauge> gauge(new LoadedGauge());
    BindGauge(*gauge, linkage, import_table, resource_handle);
    return gauge;
}

void TestHost::BindGauge(LoadedGauge& gauge, ModuleLinkage* linkage, ModuleImportTable* import_table,
                         uintptr_t resource_handle) {
    gauge.host_ = this;
    gauge.linkage_ = linkage;
    gauge.import_table_ = import_table;
    gauge.resource_handle_ = resource_handle;
    // Only the linkage's first gauge is bound, and AttachGauge routes that same header to this
    // host.
    gauge.header_ = linkage->gauges[0];
    AttachGauge(linkage, import_table, this);
    // gauges_ holds non-owning pointers; each LoadedGauge erases itself from the list in its
    // destructor.
    gauges_.push_back(&gauge);
}

LoadedGauge* TestHost::GaugeOf(const GaugeHeader* header) const {
    for (LoadedGauge* gauge : gauges_)
        if (gauge->header() == header) return gauge;
    return nullptr;
}

void TestHost::QueryElements(ElementHeader* root) { Record({"QueryElements", root}); }

void TestHost::InstallElements(ElementHeader* root, uintptr_t resource_handle) {
    Record({"InstallElements", root, nullptr, resource_handle});
    // gauge is null for a root whose gauge is not bound to this host. Image sizes are still set in
    // that case, but no missing ids are recorded.
    LoadedGauge* gauge = GaugeOf(root->gauge);
    if (gauge != nullptr) gauge->missing_bitmaps_.clear();
    ForEachElement(root, [&](ElementHeader* element, int) {
        if (element->kind == kStringElement) {
            auto* string = reinterpret_cast<StringElement*>(element);
            // A repeated install reuses the element's buffer and resets it to text_capacity zero
            // bytes, 17 by default.
            auto& buffer = text_buffers_[string];
            buffer.assign(text_capacity, '\0');
            string->text = buffer.data();
            string->text_capacity = text_capacity;
            return;
        }
        int32_t count = 1;
        if (element->kind == kIconElement)
            count = std::clamp(reinterpret_cast<IconElement*>(element)->image_count, 0, kMaxImagesPerElement);
        for (int32_t i = 0; i < count; ++i) {
            // Computed in 64 bits so the sum cannot overflow. resource_id 100 with three images
            // gives ids 100, 103 and 106.
            const int64_t id = int64_t(element->resource_id) + 3 * int64_t(i);
            ModuleBitmap bitmap;
            BitmapInfo info;
            const bool found = id >= 0 && id <= INT32_MAX &&
                               FindModuleBitmap(resource_handle, static_cast<int32_t>(id), &bitmap) &&
                               ReadBitmapInfo(bitmap.bytes, bitmap.length, bitmap.form, &info);
            if (!found) {
                if (gauge != nullptr) gauge->missing_bitmaps_.push_back(static_cast<int32_t>(id));
            } else if (i == 0) {
                element->image_size = {info.width, info.height};
            }
        }
    });
}

void TestHost::InitializeElements(ElementHeader* root) { Record({"InitializeElements", root}); }

void TestHost::UpdateElements(ElementHeader* root) {
    Record({"UpdateElements", root});
    ForEachElement(root, [&](ElementHeader* element, int) { EvaluateElement(element, VariableOf, this); });
}

void TestHost::GenerateElements(ElementHeader* root, uint32_t phase) {
    Record({"GenerateElements", root, nullptr, phase});
}

void TestHost::PlotElements(ElementHeader* root) { Record({"PlotElements", root}); }

void TestHost::KillElements(ElementHeader* root) {
    Record({"KillElements", root});
    ForEachElement(root, [&](ElementHeader* element, int) {
        if (element->kind != kStringElement) return;
        auto* string = reinterpret_cast<StringElement*>(element);
        // The buffer is released and text is nulled, so Text returns an empty string after Kill.
        text_buffers_.erase(string);
        string->text = nullptr;
        string->text_capacity = 0;
    });
}

void TestHost::InstallMouseAreas(MouseArea* areas, GaugeHeader* header, const PixelSize* size) {
    ServiceCall call{"InstallMouseAreas", areas, header};
    // With a null size, call.size stays 0 x 0, and the gauge's background_size is reset to that.
    if (size != nullptr) call.size = *size;
    Record(call);
    if (LoadedGauge* gauge = GaugeOf(header)) {
        gauge->SetMouseAreas(areas);
        gauge->background_size_ = call.size;
    }
}

void TestHost::RegisterMouseAreas(MouseArea* areas, GaugeHeader* header) {
    Record({"RegisterMouseAreas", areas, header});
    // Registration only counts when the list being registered is the one last installed; any other
    // list leaves the gauge unregistered.
    if (LoadedGauge* gauge = GaugeOf(header)) gauge->SetRegistered(gauge->mouse_areas() == areas);
}

void TestHost::UnregisterMouseAreas(MouseArea* areas, GaugeHeader* header) {
    Record({"UnregisterMouseAreas", areas, header});
    if (LoadedGauge* gauge = GaugeOf(header)) gauge->SetRegistered(false);
}

void TestHost::TriggerEvent(uint32_t event_id, uint32_t value) {
    // The event id is stored both in the call record and in events, together with its value.
    Record({"TriggerEvent", nullptr, nullptr, event_id});
    events.push_back({event_id, value});
}

LoadedGauge::~LoadedGauge() {
    if (host_ != nullptr) {
        auto& gauges = host_->gauges_;
        gauges.erase(std::remove(gauges.begin(), gauges.end(), this), gauges.end());
    }
    // The library_ member is destroyed after this body runs, so the module is unloaded only after
    // its route has been dropped.
    if (header_ != nullptr) DetachGauge(header_);
}

void LoadedGauge::Query() {
    // The scope sends any TriggerEvent made during the routine to this gauge's host. If that host
    // is gone, host_ is null and events go to the default host.
    CallingScope calling(host_);
    header_->routines.query();
}
void LoadedGauge::Install() {
    CallingScope calling(host_);
    header_->routines.install(resource_handle_);
}
void LoadedGauge::Initialize() {
    CallingScope calling(host_);
    header_->routines.initialize();
}
void LoadedGauge::Update() {
    CallingScope calling(host_);
    header_->routines.update();
}
void LoadedGauge::Generate(uint32_t phase) {
    CallingScope calling(host_);
    header_->routines.generate(phase);
}
void LoadedGauge::Draw() {
    CallingScope calling(host_);
    header_->routines.draw();
}
void LoadedGauge::Kill() {
    CallingScope calling(host_);
    header_->routines.kill();
}

std::vector<ElementHeader*> LoadedGauge::children() const {
    std::vector<ElementHeader*> elements;
    ForEachElement(root(), [&](ElementHeader* element, int index) {
        // Only elements that ForEachElement passes with a non-negative index are kept, in visit
        // order.
        if (index >= 0) elements.push_back(element);
    });
    return elements;
}

bool LoadedGauge::ClickArea(size_t index) {
    if (!registered_ || mouse_areas_ == nullptr || index >= MouseAreaCount(mouse_areas_)) return false;
    const MouseArea& area = mouse_areas_[index];
    CallingScope calling(host_);
    // The click lands at the record's top-left corner. The cast to ServiceHost, a private base, is
    // allowed because LoadedGauge is a friend, and the event is sent with value 0.
    return ActOnArea(area, MousePoint{area.x, area.y}, area.mouse_flags, [this](uint32_t event_id) {
        if (host_ != nullptr) static_cast<ServiceHost*>(host_)->TriggerEvent(event_id, 0);
    });
}

int LoadedGauge::ClickPoint(int x, int y) {
    if (!registered_ || mouse_areas_ == nullptr) return -1;
    int index = ChildAt(mouse_areas_, x, y);
    // ClickArea's result is ignored, so the index is returned even when the record takes no click.
    if (index >= 0) ClickArea(static_cast<size_t>(index));
    return index;
}

std::string LoadedGauge::Text(size_t child) const {
    // at() throws std::out_of_range for a bad child index. strnlen stops at text_capacity even if
    // the text has no terminator.
    auto* string = reinterpret_cast<StringElement*>(children().at(child));
    if (string->header.kind != kStringElement || string->text == nullptr) return {};
    return std::string(string->text, strnlen(string->text, string->text_capacity));
}

int LoadedGauge::ImageIndex(size_t child) const {
    auto* icon = reinterpret_cast<IconElement*>(children().at(child));
    // Any element that is not an icon gives -1.
    return icon->header.kind == kIconElement ? icon->image_index : -1;
}

}  // namespace panel
