// What each gauge module supplies to the shared frame, and the frame's
// routines, exports and module-level state that every module compiles in.
#pragma once

#include <stdint.h>

#include "frame/gauge_interface.h"
#include "frame/pass_data.h"
#include "platform/module_entry.h"
#include "platform/platform_types.h"

// One slot the module owns in its block: its offset, the module's copy, and
// the function that reads the module's value from the copy after ReadBackSlot.
struct OwnedSlot {
    uint32_t offset;
    PassDataSlot* copy;
    void (*read_value)(const PassDataSlot& copy);
};

// The module-specific part of the frame.
struct GaugeModule {
    GaugeHeader* header;
    MouseArea* mouse_areas;
    const char* block_name;
    uint32_t block_size;
    const OwnedSlot* slots;  // in offset order
    uint32_t slot_count;
};

// Defined once by each module.
extern const GaugeModule kGaugeModule;
extern GaugeHeader gGaugeHeader;

// The seven routines; every module's GaugeHeader names these.
void GaugeQuery();
void GaugeInstall(uintptr_t resource_handle);
void GaugeInitialize();
void GaugeUpdate();
void GaugeGenerate(uint32_t phase);
void GaugeDraw();
void GaugeKill();

#define FRAME_GAUGE_ROUTINES \
    { GaugeQuery, GaugeInstall, GaugeInitialize, GaugeUpdate, GaugeGenerate, GaugeDraw, GaugeKill }

// The module instance handle kept by the module entry. The frame defines
// ModuleEntry (platform/module_entry.h), which the platform's entry point
// calls: it keeps the handle on every call, whatever the reason, and
// returns 1.
ModuleInstance ModuleInstanceHandle();

extern "C" {
extern GAUGE_EXPORT ModuleLinkage Linkage;
extern GAUGE_EXPORT ModuleImportTable ImportTable;
}

// The host's services, as written into ImportTable by the host.
inline const PanelServices* Services() { return ImportTable.entries[0].services; }
