// The seven gauge routines, the same in every module: each forwards to the
// host's services in a fixed order, and Install/Update/Kill add the module's
// pass-data block steps.
#include "frame/gauge_module.h"

namespace {

ElementHeader* Root() { return gGaugeHeader.element_list[0]; }

}  // namespace

void GaugeQuery() { Services()->QueryElements(Root()); }

void GaugeInstall(uintptr_t resource_handle) {
    const PanelServices* services = Services();
    ElementHeader* root = Root();
    services->InstallElements(root, resource_handle);
    // The background's pixel size exists only once InstallElements has loaded it.
    services->InstallMouseAreas(kGaugeModule.mouse_areas, &gGaugeHeader, &root->image_size);
    services->RegisterMouseAreas(kGaugeModule.mouse_areas, &gGaugeHeader);
    OpenPassDataBlock(kGaugeModule.block_name, kGaugeModule.block_size);
    for (uint32_t i = 0; i < kGaugeModule.slot_count; ++i)
        PublishSlot(kGaugeModule.slots[i].offset, *kGaugeModule.slots[i].copy);
}

void GaugeInitialize() { Services()->InitializeElements(Root()); }

void GaugeUpdate() {
    // Callbacks run first; a value another party wrote reaches them next Update.
    Services()->UpdateElements(Root());
    for (uint32_t i = 0; i < kGaugeModule.slot_count; ++i) {
        const OwnedSlot& slot = kGaugeModule.slots[i];
        if (ReadBackSlot(slot.offset, *slot.copy)) slot.read_value(*slot.copy);
    }
}

void GaugeGenerate(uint32_t phase) { Services()->GenerateElements(Root(), phase); }

void GaugeDraw() { Services()->PlotElements(Root()); }

void GaugeKill() {
    const PanelServices* services = Services();
    services->UnregisterMouseAreas(kGaugeModule.mouse_areas, &gGaugeHeader);
    services->KillElements(Root());
    ClosePassDataBlock();
}
