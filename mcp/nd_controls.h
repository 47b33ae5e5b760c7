// The navigation display controls: map mode knob, range knob and the five
// overlay buttons. Their only output is the "MapMode", "Item" and "Range"
// slots of "NDPassData"; their pictures show NdSettings.
#pragma once

#include <stdint.h>

#include "frame/block_map.h"
#include "frame/gauge_module.h"
#include "mcp/state.h"

// The block the ND controls publish into (kPassDataBlocks[kNdPassData]); their
// slots sit at kMapModeSlotOffset, kItemSlotOffset and kRangeSlotOffset.
inline constexpr const PassDataBlockInfo& kNdBlock = kPassDataBlocks[kNdPassData];
constexpr uint32_t kNdOwnedSlotCount = 3;

// The three slots in offset order, with the functions that read the settings
// back from them at every Update. Declared without a bound so that the
// definition's own row count is checked against kNdOwnedSlotCount.
extern const OwnedSlot kNdOwnedSlots[];

// Map mode set to mode, written into the "MapMode" slot copy and published.
void SelectMapMode(int32_t mode);
// bit toggled in the overlay items, written into the "Item" copy and published.
void ToggleOverlayItem(uint32_t bit);
// Image 0 when bit is set in the overlay items, 1 when it is clear.
double OverlayLightImage(uint32_t bit);

// The VOR (0), MAP (1) and PLN (2) legends of the map mode knob.
template <int32_t kMapMode>
int32_t OnMapModeArea(const MousePoint*, uint32_t) {
    SelectMapMode(kMapMode);
    return 0;
}

// The RTE (0x01), INT (0x02), VOR (0x04), NDB (0x08) and APT (0x10) buttons.
template <uint32_t kOverlayBit>
int32_t OnOverlayButton(const MousePoint*, uint32_t) {
    ToggleOverlayItem(kOverlayBit);
    return 0;
}

// Range doubled while below 640, halved while above 10; published when changed.
int32_t OnRangeKnobIncrease(const MousePoint* point, uint32_t mouse_flags);
int32_t OnRangeKnobDecrease(const MousePoint* point, uint32_t mouse_flags);

// The map mode as an unsigned number, unbounded.
double MapModeKnobImage(const SourceVariable* source);
// The image of a range step (10 -> 0 ... 640 -> 6); 0 for any other range.
double RangeKnobImage(const SourceVariable* source);

// The five overlay lights, one instance per button bit.
template <uint32_t kOverlayBit>
double OverlayLightState(const SourceVariable*) {
    return OverlayLightImage(kOverlayBit);
}
