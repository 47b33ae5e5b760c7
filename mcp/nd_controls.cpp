// Navigation display handlers, knob and light images, and reading the
// settings back from "NDPassData".
//
// A handler writes its new value characters into its slot copy with
// WriteSlotValue, which never passes the slot's tenth byte. Only values read
// back from another party can need more characters than the slot holds (a
// range of 1000 and more, overlay items above 0xFFF); then the characters
// that fit are written, without a NUL when they fill the slot, and the value
// read back at the next Update is what those characters say.
#include "mcp/nd_controls.h"

namespace {

// Byte positions inside each slot.
constexpr size_t kMapModeValuePosition = 8;  // after "MapMode="
constexpr size_t kItemWritePosition = 7;     // after "Item=0x": the "0x" stays
constexpr size_t kItemReadPosition = 5;      // after "Item=": the "0x" is read as part of the number
constexpr size_t kRangeValuePosition = 6;    // after "Range="

constexpr uint32_t kRangeMin = 10;
constexpr uint32_t kRangeMax = 640;

// The seven range steps; a step's index is its range knob image.
constexpr uint32_t kRangeSteps[] = {10, 20, 40, 80, 160, 320, 640};
constexpr uint32_t kRangeStepCount = sizeof(kRangeSteps) / sizeof(kRangeSteps[0]);
static_assert(kRangeStepCount == 7, "the range knob has seven images");

NdSettings& Settings() { return gMcp.nd_settings; }
NdSlotCopies& Slots() { return gMcp.nd_slots; }

void PublishRange() {
    // A range here is at most 2^31 - 1 (halved) or 1278 (doubled), so it
    // formats as the same number in a signed 32-bit conversion.
    WriteSlotValue(Slots().range, kRangeValuePosition, "%03d", static_cast<int32_t>(Settings().range));
    PublishSlot(kRangeSlotOffset, Slots().range);
}

void ReadMapMode(const PassDataSlot& copy) { Settings().map_mode = ReadSlotDecimal(copy, kMapModeValuePosition); }

// No hexadecimal digit leaves the overlay items as they were.
void ReadItem(const PassDataSlot& copy) { ReadSlotHexadecimal(copy, kItemReadPosition, &Settings().overlay_items); }

// A negative text gives its two's-complement value, 2^32 less the number.
void ReadRange(const PassDataSlot& copy) {
    Settings().range = static_cast<uint32_t>(ReadSlotDecimal(copy, kRangeValuePosition));
}

}  // namespace

const OwnedSlot kNdOwnedSlots[] = {
    {kMapModeSlotOffset, &gMcp.nd_slots.map_mode, ReadMapMode},
    {kItemSlotOffset, &gMcp.nd_slots.item, ReadItem},
    {kRangeSlotOffset, &gMcp.nd_slots.range, ReadRange},
};
static_assert(sizeof(kNdOwnedSlots) / sizeof(kNdOwnedSlots[0]) == kNdOwnedSlotCount, "one row per owned slot");

void SelectMapMode(int32_t mode) {
    Settings().map_mode = mode;
    WriteSlotValue(Slots().map_mode, kMapModeValuePosition, "%d", mode);
    PublishSlot(kMapModeSlotOffset, Slots().map_mode);
}

void ToggleOverlayItem(uint32_t bit) {
    Settings().overlay_items ^= bit;
    // "%02X" prints the 32 bits as they are, whatever the signed type says.
    WriteSlotValue(Slots().item, kItemWritePosition, "%02X", static_cast<int32_t>(Settings().overlay_items));
    PublishSlot(kItemSlotOffset, Slots().item);
}

double OverlayLightImage(uint32_t bit) { return (Settings().overlay_items & bit) != 0 ? 0.0 : 1.0; }

int32_t OnRangeKnobIncrease(const MousePoint*, uint32_t) {
    if (Settings().range >= kRangeMax) return 0;
    Settings().range *= 2;
    PublishRange();
    return 0;
}

int32_t OnRangeKnobDecrease(const MousePoint*, uint32_t) {
    if (Settings().range <= kRangeMin) return 0;
    Settings().range /= 2;
    PublishRange();
    return 0;
}

double MapModeKnobImage(const SourceVariable*) {
    return static_cast<double>(static_cast<uint32_t>(Settings().map_mode));
}

// A step's image; image 0 for a range that is no step.
double RangeKnobImage(const SourceVariable*) {
    for (uint32_t image = 0; image < kRangeStepCount; ++image)
        if (kRangeSteps[image] == Settings().range) return static_cast<double>(image);
    return 0.0;
}
