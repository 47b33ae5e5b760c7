// A recording test host: loads built gauge modules (dlopen on Linux,
// LoadLibraryA on Windows, see host/module_library.h), binds their Linkage
// and ImportTable to its PanelServices, and records every service call with
// its arguments. It does what a host must for the modules to run: finds each
// element's bitmaps among the module's resources and takes its image size
// from the first, provides text buffers, refreshes SourceVariables from its
// own variable store before each callback, and dispatches clicks to mouse
// areas.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/gauge_interface.h"
#include "host/loading/module_library.h"
#include "host/loading/service_dispatch.h"

namespace panel {

struct ServiceCall {
    std::string name;              // e.g. "InstallElements"
    const void* first = nullptr;   // root element or mouse-area list
    const void* second = nullptr;  // gauge header, when passed
    uint64_t value = 0;            // resource handle, phase or event id
    PixelSize size{};              // InstallMouseAreas: the size passed
};

struct HostEvent {
    uint32_t id;
    uint32_t value;
};

class TestHost;

class LoadedGauge {
public:
    ~LoadedGauge();
    LoadedGauge(const LoadedGauge&) = delete;
    LoadedGauge& operator=(const LoadedGauge&) = delete;

    GaugeHeader* header() const { return header_; }
    ModuleLinkage* linkage() const { return linkage_; }
    ModuleImportTable* import_table() const { return import_table_; }
    uintptr_t resource_handle() const { return resource_handle_; }
    ElementHeader* root() const { return header_->element_list[0]; }
    // The root's children, in list order.
    std::vector<ElementHeader*> children() const;
    const MouseArea* mouse_areas() const { return mouse_areas_; }
    // The background size the gauge last passed to InstallMouseAreas; 0 x 0 before.
    PixelSize background_size() const { return background_size_; }
    // Bitmap ids the last InstallElements looked for and did not find (or
    // found with no readable header): it looks for every image of every
    // element (an icon's images are resource_id + 3 * i).
    const std::vector<int32_t>& missing_bitmaps() const { return missing_bitmaps_; }

    // The seven routines; events the module sends meanwhile go to this host.
    void Query();
    void Install();
    void Initialize();
    void Update();
    void Generate(uint32_t phase);
    void Draw();
    void Kill();

    // Clicks mouse record `index` (a Child): calls its handler, or sends its
    // event the way a host does. Returns false when the record takes no click
    // or the gauge's areas are not registered.
    bool ClickArea(size_t index);
    // Clicks the point: the first registered Child, in list order, whose box
    // holds it takes the click. Returns the index of that record, or -1.
    int ClickPoint(int x, int y);

    // Text the readout element last wrote, and index the icon last returned.
    std::string Text(size_t child) const;
    int ImageIndex(size_t child) const;

    // Set by the host's services.
    void SetMouseAreas(const MouseArea* areas) { mouse_areas_ = areas; }
    void SetRegistered(bool registered) { registered_ = registered; }

private:
    friend class TestHost;
    LoadedGauge() = default;

    TestHost* host_ = nullptr;
    ModuleLibrary library_;
    GaugeHeader* header_ = nullptr;
    ModuleLinkage* linkage_ = nullptr;
    ModuleImportTable* import_table_ = nullptr;
    uintptr_t resource_handle_ = 0;
    const MouseArea* mouse_areas_ = nullptr;  // set by InstallMouseAreas
    PixelSize background_size_{};
    std::vector<int32_t> missing_bitmaps_;
    bool registered_ = false;
};

class TestHost : private ServiceHost {
public:
    TestHost();
    ~TestHost();

    // Loads a module. A module may be loaded as a private copy, so that one
    // file can be loaded twice with separate globals, as two DLLs would be.
    // Returns null with a message in error() when it fails.
    std::unique_ptr<LoadedGauge> Load(const std::string& path, bool private_copy = false);
    const std::string& error() const { return error_; }

    // Binds module code linked into the test program itself (unit tests with
    // the fake platform): the same binding as Load, without a library.
    std::unique_ptr<LoadedGauge> Bind(ModuleLinkage* linkage, ModuleImportTable* import_table,
                                      uintptr_t resource_handle);

    // Path of a module built in this tree, by gauge name: "<name>.so" or
    // "<name>.dll" in ModuleFolder().
    static std::string ModulePath(const std::string& gauge_name);
    // The folder of the built modules: GAUGE_MODULE_DIR from the environment
    // when set, else the build's folder (given to the build relative to the
    // program's own folder on Windows, where the tests run under Wine).
    static std::string ModuleFolder();

    std::map<uint32_t, double> variables;  // host variables by HostVariableId
    uint32_t text_capacity = 17;           // bytes given to each text buffer

    std::vector<ServiceCall> calls;
    std::vector<HostEvent> events;
    std::vector<std::string> CallNames() const;

    static TestHost* Active();

private:
    friend class LoadedGauge;
    // Binds a module that has passed its check.
    void BindGauge(LoadedGauge& gauge, ModuleLinkage* linkage, ModuleImportTable* import_table,
                   uintptr_t resource_handle);
    LoadedGauge* GaugeOf(const GaugeHeader* header) const;
    void Record(ServiceCall call) { calls.push_back(call); }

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

    std::string error_;
    std::vector<LoadedGauge*> gauges_;
    std::map<StringElement*, std::vector<char>> text_buffers_;
};

}  // namespace panel
