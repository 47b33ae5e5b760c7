// Table of differences of the engine display (ENG) selector switch,
// "TLX-M410-ENSW-2K-v1s": three positions, left 0, top 1, right 2.
#pragma once

#include "switches/selector_switch.h"

constexpr SelectorSwitchTable kSelectorSwitchTable = {
    "TLX-M410-ENSW-2K-v1s",         // gauge name
    kPassDataBlocks[kEngPassData],  // block: "ENGPassData", 20 bytes, slot 0 "ENMode"
    {"ENMode=0"},                   // slot text at load
    0,                              // SwitchMode at load
    3,
    {0, 1, 2},                         // positions: left 0, top 1, right 2
    KnobRule::kModeIsImageIndex,       // knob image index
    kImageTransparent | kImageBright,  // background ImageFlags 0x5
};
