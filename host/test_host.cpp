// The recording test host.
#include "host/test_host.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/posix/resource_table.h"
#include "host/bitmap_size.h"

namespace {

// The host the service functions record into: the last TestHost constructed. Record dereferences
// it, so a gauge must not call a service while no host is active.
TestHost* gActive = nullptr;
// Each gauge bound by BindGauge, by address; the LoadedGauge destructor removes it.
std::vector<LoadedGauge*> gGauges;
// Holds the text buffer of each string element from InstallElements until KillElements.
std::map<StringElement*, std::vector<char>> gTextBuffers;

// Returns nullptr for a header of no bound gauge; the mouse-area services then only record the
// call.
LoadedGauge* GaugeOf(const GaugeHeader* header) {
    for (LoadedGauge* gauge : gGauges)
        if (gauge->header() == header) return gauge;
    return nullptr;
}

// Gives the root followed by its direct children, up to the null end; a root with no children
// array yields just itself. Grandchildren are not visited.
std::vector<ElementHeader*> Tree(ElementHeader* root) {
    std::vector<ElementHeader*> elements{root};
    for (ElementHeader* const* child = root->children; child != nullptr && *child != nullptr; ++child)
        elements.push_back(*child);
    return elements;
}

void Record(ServiceCall call) { gActive->calls.push_back(call); }

void QueryElements(ElementHeader* root) { Record({"QueryElements", root}); }

void InstallElements(ElementHeader* root, uintptr_t resource_handle) {
    Record({"InstallElements", root, nullptr, resource_handle});
    // The module's resource handle is read as a ResourceTable, where BITMAP entries are looked up
    // by each element's resource_id.
    const auto* table = reinterpret_cast<const ResourceTable*>(resource_handle);
    for (ElementHeader* element : Tree(root)) {
        if (element->kind == kStringElement) {
            auto* string = reinterpret_cast<StringElement*>(element);
            auto& buffer = gTextBuffers[string];
            // assign zeroes the buffer again if the same element is installed twice.
            buffer.assign(gActive->text_capacity, '\0');
            string->text = buffer.data();
            string->text_capacity = gActive->text_capacity;
            continue;
        }
        const ResourceEntry* entry = FindResourceEntry(table, static_cast<uint32_t>(element->resource_id), "BITMAP");
        PixelSize size{};
        // image_size stays as it was when there is no such bitmap or its size cannot be read.
        if (entry != nullptr && ReadBitmapSize(entry->data, entry->size, &size)) element->image_size = size;
    }
}

void InitializeElements(ElementHeader* root) { Record({"InitializeElements", root}); }

void UpdateElements(ElementHeader* root) {
    Record({"UpdateElements", root});
    // Id 0 and ids the test never gave both read 0.0.
    auto value_of = [](const SourceVariable& source) {
        auto found = gActive->variables.find(source.id);
        return source.id != 0 && found != gActive->variables.end() ? found->second : 0.0;
    };
    for (ElementHeader* element : Tree(root)) {
        if (element->kind == kIconElement) {
            auto* icon = reinterpret_cast<IconElement*>(element);
            icon->source.value = value_of(icon->source);
            // The callback's double is truncated to the image index.
            if (icon->callback != nullptr) icon->image_index = static_cast<int32_t>(icon->callback(&icon->source));
        } else if (element->kind == kStringElement) {
            auto* string = reinterpret_cast<StringElement*>(element);
            for (SourceVariable& source : string->sources) source.value = value_of(source);
            // The callback gets only the first source's value, and is skipped while the element
            // has no buffer (before install, after kill).
            if (string->callback != nullptr && string->text != nullptr)
                string->callback(string->sources[0].value, string);
        }
    }
}

void GenerateElements(ElementHeader* root, uint32_t phase) { Record({"GenerateElements", root, nullptr, phase}); }
void PlotElements(ElementHeader* root) { Record({"PlotElements", root}); }

void KillElements(ElementHeader* root) {
    Record({"KillElements", root});
    for (ElementHeader* element : Tree(root))
        if (element->kind == kStringElement) {
            auto* string = reinterpret_cast<StringElement*>(element);
            // Clearing the pointer makes Text return "" and UpdateElements skip the callback.
            gTextBuffers.erase(string);
            string->text = nullptr;
            string->text_capacity = 0;
        }
}

void InstallMouseAreas(MouseArea* areas, GaugeHeader* header, const PixelSize* size) {
    ServiceCall call{"InstallMouseAreas", areas, header};
    // size keeps its default unless the gauge passed one.
    if (size != nullptr) call.size = *size;
    Record(call);
    if (LoadedGauge* gauge = GaugeOf(header)) gauge->SetMouseAreas(areas);
}

void RegisterMouseAreas(MouseArea* areas, GaugeHeader* header) {
    Record({"RegisterMouseAreas", areas, header});
    // Counts as registered only when these are the areas last installed for this gauge.
    if (LoadedGauge* gauge = GaugeOf(header)) gauge->SetRegistered(gauge->mouse_areas() == areas);
}

void UnregisterMouseAreas(MouseArea* areas, GaugeHeader* header) {
    Record({"UnregisterMouseAreas", areas, header});
    if (LoadedGauge* gauge = GaugeOf(header)) gauge->SetRegistered(false);
}

void TriggerEvent(uint32_t event_id, uint32_t value) {
    Record({"TriggerEvent", nullptr, nullptr, event_id});
    // The event is kept with its value, after the call is recorded, so tests can read both lists.
    gActive->events.push_back({event_id, value});
}

// Positional aggregate initialisation: the order must match the PanelServices members.
const PanelServices kServices = {QueryElements,   InstallElements,   InitializeElements, UpdateElements,
                                 GenerateElements, PlotElements,     KillElements,       InstallMouseAreas,
                                 RegisterMouseAreas, UnregisterMouseAreas, TriggerEvent};

}  // namespace

// A newer host replaces the active one; the destructor clears gActive only if this host is still
// the active one.
TestHost::TestHost() { gActive = this; }

TestHost::~TestHost() {
    if (gActive == this) gActive = nullptr;
}

TestHost* TestHost::Active() { return gActive; }

std::string TestHost::ModulePath(const std::string& gauge_name) {
    return std::string(GAUGE_MODULE_DIR) + "/" + gauge_name + ".so";
}

std::vector<std::string> TestHost::CallNames() const {
    std::vector<std::string> names;
    for (const ServiceCall& call : calls) names.push_back(call.name);
    return names;
}

std::unique_ptr<LoadedGauge> TestHost::Load(const std::string& path, bool private_copy) {
    std::unique_ptr<LoadedGauge> gauge(new LoadedGauge());
    gauge->path_ = path;
    if (private_copy) {
        // The pid and the counter give each copy its own file name. dlopen then maps a fresh image
        // with its own globals instead of returning the library already loaded from the same path.
        static int copies = 0;
        std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                     ("gauge-" + std::to_string(getpid()) + "-" + std::to_string(++copies) + ".so");
        std::error_code failed;
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, failed);
        if (failed) {
            error_ = path + ": cannot copy: " + failed.message();
            return nullptr;
        }
        gauge->path_ = copy.string();
        gauge->temporary_copy_ = true;
    }
    // RTLD_NOW resolves every symbol here, so unresolved imports fail the load instead of the
    // first call.
    gauge->library_ = dlopen(gauge->path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (gauge->library_ == nullptr) {
        error_ = path + ": " + dlerror();
        return nullptr;
    }
    auto* linkage = static_cast<ModuleLinkage*>(dlsym(gauge->library_, "Linkage"));
    auto* import_table = static_cast<ModuleImportTable*>(dlsym(gauge->library_, "ImportTable"));
    auto resource_handle = reinterpret_cast<uintptr_t>(dlsym(gauge->library_, kModuleResourcesSymbol));
    // A missing export arrives as nullptr and BindGauge rejects it. The returned nullptr destroys
    // the gauge, which closes the library and deletes any copy.
    if (!BindGauge(*gauge, linkage, import_table, resource_handle)) {
        error_ = path + ": " + error_;
        return nullptr;
    }
    return gauge;
}

std::unique_ptr<LoadedGauge> TestHost::Bind(ModuleLinkage* linkage, ModuleImportTable* import_table,
                                            uintptr_t resource_handle) {
    std::unique_ptr<LoadedGauge> gauge(new LoadedGauge());
    if (!BindGauge(*gauge, linkage, import_table, resource_handle)) return nullptr;
    return gauge;
}

bool TestHost::BindGauge(LoadedGauge& gauge, ModuleLinkage* linkage, ModuleImportTable* import_table,
                         uintptr_t resource_handle) {
    if (linkage == nullptr || import_table == nullptr) {
        error_ = "no Linkage or ImportTable export";
        return false;
    }
    // Only the first gauge of the linkage and the first import entry are used.
    if (linkage->module_id != kLinkageModuleId || linkage->gauges[0] == nullptr ||
        import_table->entries[0].id != kImportPanelServicesId) {
        error_ = "Linkage or ImportTable does not hold what a host binds to";
        return false;
    }
    gauge.linkage_ = linkage;
    gauge.import_table_ = import_table;
    gauge.resource_handle_ = resource_handle;
    // Points the module's import entry at the recorders above, so every service the module calls
    // lands in the active host.
    import_table->entries[0].services = &kServices;
    gauge.header_ = linkage->gauges[0];
    // The gauge is registered by address, so it must stay where it is while bound.
    gGauges.push_back(&gauge);
    return true;
}

LoadedGauge::~LoadedGauge() {
    // Unregisters before dlclose, so GaugeOf never returns a gauge whose library is gone.
    gGauges.erase(std::remove(gGauges.begin(), gGauges.end(), this), gGauges.end());
    if (library_ != nullptr) dlclose(library_);
    if (temporary_copy_) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
}

std::vector<ElementHeader*> LoadedGauge::children() const {
    std::vector<ElementHeader*> elements = Tree(root());
    // Drops the root, so child indices match the order of the root's children list.
    elements.erase(elements.begin());
    return elements;
}

bool LoadedGauge::ClickArea(size_t index) {
    if (!registered_ || mouse_areas_ == nullptr) return false;
    const MouseArea& area = mouse_areas_[index];
    // Only child areas act. A child area with neither a handler nor an event still returns true.
    if (area.kind != kMouseChild) return false;
    if (area.handler != nullptr) {
        // The handler gets the area's top-left corner as the point.
        MousePoint point{area.x, area.y};
        area.handler(&point, area.mouse_flags);
    } else if (area.event_id != 0) {
        TriggerEvent(area.event_id, 0);
    }
    return true;
}

int LoadedGauge::ClickPoint(int x, int y) {
    if (!registered_ || mouse_areas_ == nullptr) return -1;
    for (int i = 0; mouse_areas_[i].kind != kMouseEndOfList; ++i) {
        const MouseArea& area = mouse_areas_[i];
        // The right and bottom edges are exclusive: x 10 with width 5 covers 10 to 14. The first
        // matching area in list order wins.
        if (area.kind == kMouseChild && x >= area.x && x < area.x + area.width && y >= area.y &&
            y < area.y + area.height) {
            ClickArea(static_cast<size_t>(i));
            return i;
        }
    }
    return -1;
}

std::string LoadedGauge::Text(size_t child) const {
    // at() throws for an index beyond the children. A non-string element or one without a buffer
    // gives "".
    auto* string = reinterpret_cast<StringElement*>(children().at(child));
    if (string->header.kind != kStringElement || string->text == nullptr) return {};
    // strnlen stops at the capacity, so a buffer the callback filled without a terminator is still
    // read within bounds.
    return std::string(string->text, strnlen(string->text, string->text_capacity));
}

int LoadedGauge::ImageIndex(size_t child) const {
    auto* icon = reinterpret_cast<IconElement*>(children().at(child));
    // -1 for any element that is not an icon.
    return icon->header.kind == kIconElement ? icon->image_index : -1;
}
