// A small recording host for the module DLLs under Wine: loads a module with
// LoadLibraryA, binds its Linkage and ImportTable to its PanelServices, and
// does what a host must for the modules to run: loads each element's bitmaps
// from the module's resources through its HMODULE (FindResourceA with
// RT_BITMAP), gives text buffers, refreshes SourceVariables from its own
// variables before each callback, and sends the events of clicked areas.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/gauge_interface.h"

struct Win32HostEvent {
    uint32_t id;
    uint32_t value;
};

class Win32Gauge {
public:
    ~Win32Gauge();  // kills nothing; frees the library
    Win32Gauge(const Win32Gauge&) = delete;
    Win32Gauge& operator=(const Win32Gauge&) = delete;

    GaugeHeader* header() const { return header_; }
    ModuleLinkage* linkage() const { return linkage_; }
    ModuleImportTable* import_table() const { return import_table_; }
    void* module() const { return module_; }  // the HMODULE, also the resource handle

    void Query() { header_->routines.query(); }
    void Install() { header_->routines.install(reinterpret_cast<uintptr_t>(module_)); }
    void Initialize() { header_->routines.initialize(); }
    void Update() { header_->routines.update(); }
    void Generate(uint32_t phase) { header_->routines.generate(phase); }
    void Draw() { header_->routines.draw(); }
    void Kill() { header_->routines.kill(); }

    // Clicks record `index` (from 0) when it is a registered Child: calls its
    // handler or sends its event. False otherwise (past the list's end too).
    bool ClickArea(size_t index);
    // The first registered Child, in list order, whose box holds the point
    // takes the click; returns its index, or -1.
    int ClickPoint(int x, int y);

    const MouseArea* mouse_areas() const { return mouse_areas_; }  // set by InstallMouseAreas
    // What InstallMouseAreas was given; 0 x 0 before.
    PixelSize background_size() const { return background_size_; }
    // Bitmap ids that InstallElements looked for and did not find.
    const std::vector<int32_t>& missing_bitmaps() const { return missing_bitmaps_; }

private:
    friend class Win32TestHost;
    friend struct Win32Services;
    Win32Gauge() = default;

    void* module_ = nullptr;
    GaugeHeader* header_ = nullptr;
    ModuleLinkage* linkage_ = nullptr;
    ModuleImportTable* import_table_ = nullptr;
    const MouseArea* mouse_areas_ = nullptr;
    bool registered_ = false;
    PixelSize background_size_{};
    std::vector<int32_t> missing_bitmaps_;
};

class Win32TestHost {
public:
    Win32TestHost();  // becomes the host the services act for
    ~Win32TestHost();

    // Loads "<modules folder>\<gauge name>.dll"; null with error() set on failure.
    std::unique_ptr<Win32Gauge> Load(const std::string& gauge_name);
    const std::string& error() const { return error_; }

    // The folder the module DLLs are built in, beside this program's build folder.
    static std::string ModuleFolder();

    std::map<uint32_t, double> variables;  // host variables by HostVariableId
    std::vector<Win32HostEvent> events;
    uint32_t text_capacity = 17;            // bytes given to each text buffer

private:
    friend struct Win32Services;
    friend class Win32Gauge;
    Win32Gauge* GaugeOf(const GaugeHeader* header) const;
    void Forget(Win32Gauge* gauge);

    std::string error_;
    std::vector<Win32Gauge*> gauges_;
    std::map<StringElement*, std::vector<char>> text_buffers_;
};

// The pixel size of a bitmap resource as FindResourceA/LockResource give it
// (a BITMAPINFOHEADER, no file header); false when it is no bitmap.
bool BitmapResourceSize(void* module, int32_t id, PixelSize* size, uint16_t* bits_per_pixel = nullptr);
