// The module's pass-data block: a named shared-memory block divided into
// 10-byte slots through which a module hands its settings to display gauges.
// One block per module, opened at Install and closed at Kill.
#pragma once

#include <stdint.h>
#include <string.h>

#include "frame/slot_text.h"
#include "platform/platform_types.h"

struct PassDataBlock {
    PlatformHandle handle;  // null when not open
    unsigned char* view;    // null when there is no view
};

// The module's one block (module-global, like all module state).
extern PassDataBlock gPassDataBlock;

// Sets the block handle and view; the view stays null when either step fails,
// and a handle obtained without a view is kept until ClosePassDataBlock.
void OpenPassDataBlock(const char* name, uint32_t size);

// With a view: copies the 10 bytes of copy into the block at offset.
void PublishSlot(uint32_t offset, const PassDataSlot& copy);

// With a view: copies the 10 bytes at offset into copy and returns true, after
// which the caller reads the value. Without a view: returns false. Inline:
// every Update makes one per owned slot.
inline bool ReadBackSlot(uint32_t offset, PassDataSlot& copy) {
    if (gPassDataBlock.view == nullptr) return false;
    memcpy(copy.text, gPassDataBlock.view + offset, kSlotSize);
    return true;
}

// Releases the view and the handle, if held; afterwards the module holds neither.
void ClosePassDataBlock();
