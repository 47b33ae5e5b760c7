// The seven gauge routines, the same in every module: each forwards to the
// host's services in a fixed order, and Install/Update/Kill add the module's
// pass-data block steps.
#include "frame/gauge_module.h"

#include <string.h>

namespace {

ElementHeader* Root() { return gGaugeHeader.element_list[0]; }

// What the last read-back of each of the first slots left: the text it read
// and the value it gave. Reading that text again while the value is still
// the one it gave gives that value again, so the Update skips the reading:
// a block that nobody writes costs an Update a comparison per slot, not the
// parse of its text.
struct LastReading {
    PassDataSlot text;
    uint32_t value;
    bool held;
};
constexpr uint32_t kRememberedSlots = 4;
LastReading gLastReadings[kRememberedSlots];

uint32_t ValueOf(const OwnedSlot& slot) {
    uint32_t value;
    memcpy(&value, slot.value, sizeof value);
    return value;
}

// Reads the slot's copy, just taken from the block, into the module's value.
void ReadValue(uint32_t index, const OwnedSlot& slot) {
    if (index >= kRememberedSlots) {
        slot.read_value(*slot.copy);
        return;
    }
    LastReading& last = gLastReadings[index];
    if (last.held && ValueOf(slot) == last.value && memcmp(last.text.text, slot.copy->text, kSlotSize) == 0) return;
    slot.read_value(*slot.copy);
    last.text = *slot.copy;
    last.value = ValueOf(slot);
    last.held = true;
}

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
        if (ReadBackSlot(slot.offset, *slot.copy)) ReadValue(i, slot);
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
