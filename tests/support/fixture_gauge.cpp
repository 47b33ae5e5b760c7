// A small gauge that exercises the frame end to end in tests: a background, a
// two-image light, one readout, a mouse area with a handler that changes and
// publishes a slot, and one that sends a host event. Not a product.
//
// Its block is "FixturePassData" unless FIXTURE_BLOCK_NAME names another, so
// that tests running side by side keep to their own blocks.
#include <stdio.h>
#include <stdlib.h>

#include "frame/gauge_module.h"

namespace {

// Offset of the gauge's one owned slot, as registered in kSlots.
constexpr uint32_t kCountSlotOffset = 0;
// "Count=" is six characters, so the digits start at index 6.
constexpr size_t kCountWritePosition = 6;  // after "Count="

// The slot starts as the text "Count=0", with the rest zero-filled.
PassDataSlot gCountSlot = {{'C', 'o', 'u', 'n', 't', '=', '0', 0, 0, 0}};
int32_t gCount = 0;

const FailureRecord kElectricalFailure[] = {{kFailureKeyElectrical, kFailureActionNotDrawn}, {0, 0}};

// Returns 0 for a nonzero source and 1 for a zero one, choosing between the light's two images.
double LightState(const SourceVariable* source) { return source->value != 0.0 ? 0.0 : 1.0; }

// Shows the source value plus the clicks so far: value 5 after 2 clicks shows "7". The value
// passes through unchanged.
double CountReadout(double value, StringElement* element) {
    snprintf(element->text, element->text_capacity, "%d", static_cast<int>(value) + gCount);
    return value;
}

// Each click rewrites the digits after "Count=" and publishes the slot; the third click publishes
// "Count=3".
int32_t OnCountClick(const MousePoint*, uint32_t) {
    ++gCount;
    WriteSlotValue(gCountSlot, kCountWritePosition, "%d", gCount);
    PublishSlot(kCountSlotOffset, gCountSlot);
    return 0;
}

// Takes the count from the slot copy it is given, so gCount follows the published text.
void ReadCount(const PassDataSlot& copy) { gCount = ReadSlotDecimal(copy, kCountWritePosition); }

IconElement gLight = {{kIconElement,
                       2000,
                       10,
                       20,
                       &gGaugeHeader,
                       nullptr,
                       kElectricalFailure,
                       kImageTransparent | kImageErase,
                       0,
                       {},
                       nullptr},
                      {200, 0, 0.0},
                      LightState,
                      2,
                      0};

const char kFontFace[] = "Quartz";
StringElement gReadout = {{kStringElement,
                           -1,
                           50,
                           20,
                           &gGaugeHeader,
                           nullptr,
                           kElectricalFailure,
                           kImageErase | kImageBright,
                           0,
                           {},
                           nullptr},
                          {{201, 0, 0.0}, {0, 0, 0.0}, {0, 0, 0.0}},
                          CountReadout,
                          nullptr,
                          0,
                          30,
                          16,
                          0xFFFFFF,
                          0x000000,
                          0x00FFFF,
                          kFontFace,
                          400,
                          1,
                          kDrawTextCentredSingleLine,
                          3,
                          nullptr};

// The light and the readout hang under the background; the null ends the list.
ElementHeader* const kChildren[] = {&gLight.header, &gReadout.header, nullptr};

StaticElement gBackground = {{kStaticElement,
                              kBackgroundResourceId,
                              0,
                              0,
                              &gGaugeHeader,
                              kChildren,
                              nullptr,
                              kImageTransparent,
                              0,
                              {},
                              nullptr}};

ElementHeader* const kElementList[] = {&gBackground.header, nullptr};

// The parent entry wraps two child areas. The light at 10,20 (20 × 10) calls OnCountClick. The
// readout at 50,20 (30 × 16) has no handler but carries 0x10001 and repeats while held.
MouseArea gMouseAreas[] = {
    {kMouseParent, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr, 0},
    {kMouseChild, 10, 20, 20, 10, kCursorHand, 0, kMouseLeftClick, 0, OnCountClick, 0},
    {kMouseChild, 50, 20, 30, 16, kCursorUpArrow, 0, kMouseLeftClick | kMouseRepeat, 0x10001, nullptr, 0},
    {kMouseEndParent, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr, 0},
    {kMouseEndOfList, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr, 0},
};

const OwnedSlot kSlots[] = {{kCountSlotOffset, &gCountSlot, ReadCount}};

const char* BlockName() {
    const char* name = getenv("FIXTURE_BLOCK_NAME");
    // An empty FIXTURE_BLOCK_NAME counts as unset.
    return name != nullptr && name[0] != '\0' ? name : "FixturePassData";
}

}  // namespace

GaugeHeader gGaugeHeader = {
    kGaugeHeaderVersion, "TestFixtureGauge", kElementList, FRAME_GAUGE_ROUTINES, 40, 0, nullptr};

// BlockName runs during static initialisation, so the environment is read once, when the module
// loads.
const GaugeModule kGaugeModule = {&gGaugeHeader, gMouseAreas, BlockName(), 20, kSlots, 1};
