// The selector switch gauge, written once: its description, module state,
// mouse handlers and knob callback. Each switch module compiles this file with
// its own table of differences (SELECTOR_SWITCH_TABLE, see selector_switch.h).
#include "switches/selector_switch.h"

#include "frame/gauge_module.h"
#include "switches/sound_player.h"

#ifndef SELECTOR_SWITCH_TABLE
#error "SELECTOR_SWITCH_TABLE must name the module's table of differences"
#endif
#include SELECTOR_SWITCH_TABLE

namespace {

constexpr const SelectorSwitchTable& kTable = kSelectorSwitchTable;

constexpr bool SlotTextStartsWithKey(const SelectorSwitchTable& table) {
    const char* key = table.block.slots[0].key;
    size_t i = 0;
    for (; key[i] != '\0'; ++i)
        if (i >= kSlotSize || table.slot_at_load.text[i] != key[i]) return false;
    return i + 1 == kSwitchValuePosition && table.slot_at_load.text[i] == '=';
}

constexpr bool SlotTextEnds(const PassDataSlot& slot) {
    for (char c : slot.text)
        if (c == '\0') return true;
    return false;
}

static_assert(kTable.position_count == 2 || kTable.position_count == 3, "a switch has two or three positions");
static_assert(kTable.block.slot_count >= 1, "the switch's block has its slot");
static_assert(SlotTextStartsWithKey(kTable), "the slot text at load is \"<key>=\" and its value");
static_assert(SlotTextEnds(kTable.slot_at_load), "the slot text at load ends inside the slot");

constexpr uint32_t kSlotOffset = kTable.block.slots[0].offset;
constexpr int32_t kDefaultWidthMm = 50;
constexpr int32_t kKnobX = 24, kKnobY = 34;

// The background (resource 1000, 100 × 90, all black) and its one child, the knob.
IconElement gKnob = {{kIconElement,
                      kKnobFirstImage,
                      kKnobX,
                      kKnobY,
                      &gGaugeHeader,
                      nullptr,
                      nullptr,
                      kImageTransparent | kImageErase,
                      0,
                      {},
                      nullptr},
                     {0, 0, 0.0},
                     KnobImage,
                     static_cast<int32_t>(kTable.position_count),
                     0};

ElementHeader* const kChildren[] = {&gKnob.header, nullptr};
static_assert(sizeof(kChildren) / sizeof(kChildren[0]) == 2);

StaticElement gBackground = {{kStaticElement,
                              kBackgroundResourceId,
                              0,
                              0,
                              &gGaugeHeader,
                              kChildren,
                              nullptr,
                              kTable.background_flags,
                              0,
                              {},
                              nullptr}};

ElementHeader* const kElementList[] = {&gBackground.header, nullptr};
static_assert(sizeof(kElementList) / sizeof(kElementList[0]) == 2);

// One Child area per position, in SwitchPosition order: box (x, y, width,
// height), cursor, help id, mouse flags, event, handler.
constexpr MouseArea kPositionAreas[] = {
    // clang-format off
    {kMouseChild, 9, 22, 28, 26, kCursorHand, 0, kMouseLeftClick | kMouseRepeat, 0, SelectLeft, 0},   // left
    {kMouseChild, 37, 12, 28, 21, kCursorHand, 0, kMouseLeftClick | kMouseRepeat, 0, SelectTop, 0},   // top
    {kMouseChild, 65, 22, 28, 26, kCursorHand, 0, kMouseLeftClick, 0, SelectRight, 0},                // right
    // clang-format on
};
static_assert(sizeof(kPositionAreas) / sizeof(kPositionAreas[0]) == kMaxSwitchPositions);

constexpr MouseArea kWholeGauge = {kMouseParent, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr, 0};
constexpr MouseArea kEndParent = {kMouseEndParent, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr, 0};
constexpr MouseArea kEndOfList = {kMouseEndOfList, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr, 0};

// The outer Parent, the switch's position areas, EndParent, EndOfList.
constexpr size_t kMouseAreaCount = kTable.position_count + 3;
struct SwitchMouseAreas {
    MouseArea records[kMouseAreaCount];
};

constexpr SwitchMouseAreas MakeMouseAreas() {
    SwitchMouseAreas list{};
    size_t n = 0;
    list.records[n++] = kWholeGauge;
    for (uint32_t position = 0; position < kTable.position_count; ++position)
        list.records[n++] = kPositionAreas[position];
    list.records[n++] = kEndParent;
    list.records[n++] = kEndOfList;
    return list;
}

SwitchMouseAreas gMouseAreas = MakeMouseAreas();

void ReadSwitchMode(const PassDataSlot& copy) { gSwitchState.mode = ReadSlotDecimal(copy, kSwitchValuePosition); }

const OwnedSlot kSlots[] = {{kSlotOffset, &gSwitchState.slot, ReadSwitchMode}};
static_assert(sizeof(kSlots) / sizeof(kSlots[0]) == 1);

// Selecting a position: the click, the new SwitchMode, its digits in the slot
// copy, and the slot published. The same on every click, even when the
// position is already selected; a silent click changes nothing of it.
int32_t SelectPosition(SwitchPosition position) {
    PlaySoundResource(kClickSoundId);
    gSwitchState.mode = kTable.position_values[position];
    WriteSlotValue(gSwitchState.slot, kSwitchValuePosition, "%d", gSwitchState.mode);
    PublishSlot(kSlotOffset, gSwitchState.slot);
    return 0;
}

}  // namespace

const SwitchState kSwitchStateAtLoad = {kTable.mode_at_load, kTable.slot_at_load};
SwitchState gSwitchState = {kTable.mode_at_load, kTable.slot_at_load};

GaugeHeader gGaugeHeader = {
    kGaugeHeaderVersion, kTable.gauge_name, kElementList, FRAME_GAUGE_ROUTINES, kDefaultWidthMm, 0, nullptr};

const GaugeModule kGaugeModule = {&gGaugeHeader, gMouseAreas.records, kTable.block.name, kTable.block.size, kSlots, 1};

int32_t SelectLeft(const MousePoint*, uint32_t) { return SelectPosition(kPositionLeft); }
int32_t SelectTop(const MousePoint*, uint32_t) { return SelectPosition(kPositionTop); }
int32_t SelectRight(const MousePoint*, uint32_t) { return SelectPosition(kPositionRight); }

double KnobImage(const SourceVariable* /*source*/) {
    if (kTable.knob_rule == KnobRule::kTopImageOnlyForZero) return gSwitchState.mode == 0 ? 1.0 : 0.0;
    return static_cast<double>(static_cast<uint32_t>(gSwitchState.mode));
}
