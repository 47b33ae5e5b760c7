// The Win32 recording host.
#include "tests/windows/win32_test_host.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace {

// Records what a loaded gauge DLL asks of its imported panel services, without drawing anything.
// Load binds the module's import table to a static table of Win32Services functions, which reach
// the host through the one active pointer that the latest constructor sets. Install calls measure
// bitmap resources and hand string elements host-owned text buffers. Update calls feed element
// sources from the host's variables map. Mouse-area calls let ClickArea and ClickPoint call the
// gauge's own handlers or record events, and the services find the gauge for a header through
// GaugeOf.
Win32TestHost* gActive = nullptr;

// Returns root followed by its direct children from the null-terminated children array;
// grandchildren are not visited, and a null array gives just root.
std::vector<ElementHeader*> Tree(ElementHeader* root) {
    std::vector<ElementHeader*> elements{root};
    for (ElementHeader* const* child = root->children; child != nullptr && *child != nullptr; ++child)
        elements.push_back(*child);
    return elements;
}

// An id of zero and an id missing from variables both read as 0.0.
double ValueOf(const SourceVariable& source) {
    auto found = gActive->variables.find(source.id);
    return source.id != 0 && found != gActive->variables.end() ? found->second : 0.0;
}

}  // namespace

// The service table's functions; friends of the host.
struct Win32Services {
    static void QueryElements(ElementHeader*) {}

    // Each string element gets a zero-filled buffer of text_capacity bytes, kept in text_buffers_
    // under the element until KillElements. Icons check image_count bitmaps whose ids step by 3
    // from resource_id (resource_id 100 with 3 images checks 100, 103 and 106); other elements
    // check one. A missing id is recorded only when the header belongs to a known gauge, and only
    // the first image sets image_size.
    static void InstallElements(ElementHeader* root, uintptr_t resource_handle) {
        void* module = reinterpret_cast<void*>(resource_handle);
        Win32Gauge* gauge = gActive->GaugeOf(root->gauge);
        for (ElementHeader* element : Tree(root)) {
            if (element->kind == kStringElement) {
                auto* string = reinterpret_cast<StringElement*>(element);
                std::vector<char>& buffer = gActive->text_buffers_[string];
                buffer.assign(gActive->text_capacity, '\0');
                string->text = buffer.data();
                string->text_capacity = gActive->text_capacity;
                continue;
            }
            int32_t count = element->kind == kIconElement ? reinterpret_cast<IconElement*>(element)->image_count : 1;
            for (int32_t i = 0; i < count; ++i) {
                PixelSize size{};
                int32_t id = element->resource_id + 3 * i;
                if (!BitmapResourceSize(module, id, &size)) {
                    if (gauge != nullptr) gauge->missing_bitmaps_.push_back(id);
                } else if (i == 0) {
                    element->image_size = size;
                }
            }
        }
    }

    static void InitializeElements(ElementHeader*) {}

    static void UpdateElements(ElementHeader* root) {
        for (ElementHeader* element : Tree(root)) {
            if (element->kind == kIconElement) {
                auto* icon = reinterpret_cast<IconElement*>(element);
                icon->source.value = ValueOf(icon->source);
                if (icon->callback != nullptr) icon->image_index = static_cast<int32_t>(icon->callback(&icon->source));
            } else if (element->kind == kStringElement) {
                auto* string = reinterpret_cast<StringElement*>(element);
                for (SourceVariable& source : string->sources) source.value = ValueOf(source);
                // The callback runs only while the element holds a buffer, between install and
                // kill, and it gets the first source's value.
                if (string->callback != nullptr && string->text != nullptr)
                    string->callback(string->sources[0].value, string);
            }
        }
    }

    static void GenerateElements(ElementHeader*, uint32_t) {}
    static void PlotElements(ElementHeader*) {}

    static void KillElements(ElementHeader* root) {
        for (ElementHeader* element : Tree(root))
            if (element->kind == kStringElement) {
                auto* string = reinterpret_cast<StringElement*>(element);
                // Erasing frees the buffer, so text is cleared to keep the gauge from writing into
                // freed memory.
                gActive->text_buffers_.erase(string);
                string->text = nullptr;
                string->text_capacity = 0;
            }
    }

    static void InstallMouseAreas(MouseArea* areas, GaugeHeader* header, const PixelSize* size) {
        if (Win32Gauge* gauge = gActive->GaugeOf(header)) {
            gauge->mouse_areas_ = areas;
            gauge->background_size_ = size != nullptr ? *size : PixelSize{};
        }
    }

    static void RegisterMouseAreas(MouseArea* areas, GaugeHeader* header) {
        // The gauge counts as registered only for the same array it installed; ClickArea and
        // ClickPoint refuse until then.
        if (Win32Gauge* gauge = gActive->GaugeOf(header)) gauge->registered_ = gauge->mouse_areas_ == areas;
    }

    static void UnregisterMouseAreas(MouseArea*, GaugeHeader* header) {
        if (Win32Gauge* gauge = gActive->GaugeOf(header)) gauge->registered_ = false;
    }

    // Events are kept in the order they are triggered, for the test to inspect.
    static void TriggerEvent(uint32_t event_id, uint32_t value) { gActive->events.push_back({event_id, value}); }
};

namespace {

const PanelServices kServices = {
    Win32Services::QueryElements,      Win32Services::InstallElements,    Win32Services::InitializeElements,
    Win32Services::UpdateElements,     Win32Services::GenerateElements,   Win32Services::PlotElements,
    Win32Services::KillElements,       Win32Services::InstallMouseAreas,  Win32Services::RegisterMouseAreas,
    Win32Services::UnregisterMouseAreas, Win32Services::TriggerEvent};

}  // namespace

// Fails when the resource is missing, shorter than a BITMAPINFOHEADER, or has a smaller biSize. A
// negative height, which marks a top-down bitmap, is reported as positive.
bool BitmapResourceSize(void* module, int32_t id, PixelSize* size, uint16_t* bits_per_pixel) {
    HMODULE handle = static_cast<HMODULE>(module);
    HRSRC info = FindResourceA(handle, MAKEINTRESOURCEA(id), RT_BITMAP);
    if (info == nullptr) return false;
    HGLOBAL data = LoadResource(handle, info);
    const void* bytes = data != nullptr ? LockResource(data) : nullptr;
    if (bytes == nullptr || SizeofResource(handle, info) < sizeof(BITMAPINFOHEADER)) return false;
    BITMAPINFOHEADER header;
    memcpy(&header, bytes, sizeof header);
    if (header.biSize < sizeof(BITMAPINFOHEADER)) return false;
    size->width = header.biWidth;
    size->height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (bits_per_pixel != nullptr) *bits_per_pixel = header.biBitCount;
    return true;
}

Win32TestHost::Win32TestHost() { gActive = this; }

// Cleared only if still active, so destroying an older host leaves a newer one in place.
Win32TestHost::~Win32TestHost() {
    if (gActive == this) gActive = nullptr;
}

// A non-empty GAUGE_MODULE_DIR wins; otherwise GAUGE_MODULES_FROM_PROGRAM is appended to the
// running program's folder, and forward slashes become backslashes.
std::string Win32TestHost::ModuleFolder() {
    std::string folder;
    if (const char* given = getenv("GAUGE_MODULE_DIR"); given != nullptr && given[0] != '\0') {
        folder = given;
    } else {
        char path[MAX_PATH];
        DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string program(path, length);
        folder = program.substr(0, program.find_last_of("\\/") + 1) + GAUGE_MODULES_FROM_PROGRAM;
    }
    std::replace(folder.begin(), folder.end(), '/', '\\');
    return folder;
}

std::unique_ptr<Win32Gauge> Win32TestHost::Load(const std::string& gauge_name) {
    std::string path = ModuleFolder() + "\\" + gauge_name + ".dll";
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error_ = path + ": LoadLibraryA failed, error " + std::to_string(GetLastError());
        return nullptr;
    }
    std::unique_ptr<Win32Gauge> gauge(new Win32Gauge());
    gauge->module_ = module;
    gauge->linkage_ = reinterpret_cast<ModuleLinkage*>(GetProcAddress(module, "Linkage"));
    gauge->import_table_ = reinterpret_cast<ModuleImportTable*>(GetProcAddress(module, "ImportTable"));
    if (gauge->linkage_ == nullptr || gauge->import_table_ == nullptr) {
        error_ = path + ": no Linkage or ImportTable export";
        // Returning here destroys the gauge, whose destructor frees the library.
        return nullptr;
    }
    if (gauge->linkage_->module_id != kLinkageModuleId || gauge->linkage_->gauges[0] == nullptr ||
        gauge->import_table_->entries[0].id != kImportPanelServicesId) {
        error_ = path + ": Linkage or ImportTable does not hold what a host binds to";
        return nullptr;
    }
    // Only the first import entry is bound, and only the first gauge in the linkage is used.
    gauge->import_table_->entries[0].services = &kServices;
    gauge->header_ = gauge->linkage_->gauges[0];
    // The host keeps a raw pointer; the gauge's destructor removes it through Forget.
    gauges_.push_back(gauge.get());
    return gauge;
}

void Win32TestHost::Forget(Win32Gauge* gauge) {
    gauges_.erase(std::remove(gauges_.begin(), gauges_.end(), gauge), gauges_.end());
}

Win32Gauge* Win32TestHost::GaugeOf(const GaugeHeader* header) const {
    for (Win32Gauge* gauge : gauges_)
        if (gauge->header() == header) return gauge;
    return nullptr;
}

Win32Gauge::~Win32Gauge() {
    if (gActive != nullptr) gActive->Forget(this);
    // Forgetting comes first so no service call finds a gauge whose module is gone.
    if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
}

// Walks up to index looking for the end marker, so an index past the list returns false instead of
// reading beyond it. The handler gets the area's top-left corner as the point, and an area with
// neither handler nor event still counts as clicked.
bool Win32Gauge::ClickArea(size_t index) {
    if (!registered_ || mouse_areas_ == nullptr) return false;
    for (size_t i = 0; i < index; ++i)
        if (mouse_areas_[i].kind == kMouseEndOfList) return false;
    const MouseArea& area = mouse_areas_[index];
    if (area.kind != kMouseChild) return false;
    if (area.handler != nullptr) {
        MousePoint point{area.x, area.y};
        area.handler(&point, area.mouse_flags);
    } else if (area.event_id != 0) {
        Win32Services::TriggerEvent(area.event_id, 0);
    }
    return true;
}

// Bounds are half-open and the first matching area wins: x 10 with width 5 covers 10 to 14.
int Win32Gauge::ClickPoint(int x, int y) {
    if (!registered_ || mouse_areas_ == nullptr) return -1;
    for (int i = 0; mouse_areas_[i].kind != kMouseEndOfList; ++i) {
        const MouseArea& area = mouse_areas_[i];
        if (area.kind == kMouseChild && x >= area.x && x < area.x + area.width && y >= area.y &&
            y < area.y + area.height) {
            ClickArea(static_cast<size_t>(i));
            return i;
        }
    }
    return -1;
}
