// Table of differences of the navigation display (ND) selector switch,
// "TLX-M410-NDSW-2K-v1s": two positions, left 1 and top 0.
#pragma once

#include "switches/selector_switch.h"

constexpr SelectorSwitchTable kSelectorSwitchTable = {
    "TLX-M410-NDSW-2K-v1s",        // gauge name
    kPassDataBlocks[kNdPassData],  // block: "NDPassData", 60 bytes, slot 0 "NDMode"
    {"NDMode=1"},                  // slot text at load
    1,                             // SwitchMode at load
    2,
    {1, 0, 0},                         // positions: left 1, top 0
    KnobRule::kTopImageOnlyForZero,    // knob image index
    kImageTransparent | kImageBright,  // background ImageFlags 0x5
};
