// The selector switch design: a knob whose picture shows the selected
// position, mouse areas at its upper left, top and (three-position switches)
// upper right that select a position, a click on every selection, and the
// first slot of its pass-data block, which publishes the position.
//
// The design is written once (selector_switch.cpp) and compiled into each
// switch module together with that module's table of differences, a header
// named by SELECTOR_SWITCH_TABLE that defines
//     constexpr SelectorSwitchTable kSelectorSwitchTable = {...};
#pragma once

#include <stdint.h>

#include "frame/block_map.h"
#include "frame/gauge_interface.h"
#include "frame/slot_text.h"

// The positions, in mouse-area order.
enum SwitchPosition : uint32_t {
    kPositionLeft = 0,
    kPositionTop = 1,
    kPositionRight = 2,
};
constexpr uint32_t kMaxSwitchPositions = 3;

// How the knob callback turns SwitchMode into an image index.
enum class KnobRule : uint8_t {
    kTopImageOnlyForZero,  // 0 shows the top image (index 1); every other value the left one (index 0)
    kModeIsImageIndex,     // SwitchMode, taken as an unsigned 32-bit number, is the index
};

// Everything in which one switch module differs from another.
struct SelectorSwitchTable {
    const char* gauge_name;
    const PassDataBlockInfo& block;                // from the block map; its first slot is the switch's
    PassDataSlot slot_at_load;                     // "<key>=<value>" and zero bytes up to the tenth
    int32_t mode_at_load;                          // SwitchMode at load
    uint32_t position_count;                       // 2: left and top; 3: left, top and right
    int32_t position_values[kMaxSwitchPositions];  // SwitchMode set by each position, in SwitchPosition order
    KnobRule knob_rule;
    uint32_t background_flags;  // ImageFlags of the background
};

constexpr uint32_t kClickSoundId = 3001;    // the module's WAVE resource
constexpr int32_t kKnobFirstImage = 2000;   // 2000, 2003, 2006: left, top, right
constexpr size_t kSwitchValuePosition = 7;  // in the slot, right after "<key>="

// The switch's module state (module-global): lives as long as the module is
// loaded, across Kill and a later Install.
struct SwitchState {
    int32_t mode;       // SwitchMode: the selected position's value
    PassDataSlot slot;  // the module's copy of its slot
};
extern SwitchState gSwitchState;
extern const SwitchState kSwitchStateAtLoad;

// The mouse handlers: each selects its position, plays the click and
// publishes the slot; they read neither argument and return 0.
int32_t SelectLeft(const MousePoint* point, uint32_t mouse_flags);
int32_t SelectTop(const MousePoint* point, uint32_t mouse_flags);
int32_t SelectRight(const MousePoint* point, uint32_t mouse_flags);

// The knob's IconCallback: the image index for SwitchMode, by the table's rule.
double KnobImage(const SourceVariable* source);
