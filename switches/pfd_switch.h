// Table of differences of the primary flight display (PFD) selector switch,
// "TLX-M410-FDSW-2K-v1s": three positions, left 0, top 1, right 2.
#pragma once

#include "switches/selector_switch.h"

constexpr SelectorSwitchTable kSelectorSwitchTable = {
    "TLX-M410-FDSW-2K-v1s",         // gauge name
    kPassDataBlocks[kPfdPassData],  // block: "PassData", 20 bytes, slot 0 "FDMode"
    {"FDMode=0"},                   // slot text at load
    0,                              // SwitchMode at load
    3,
    {0, 1, 2},                    // positions: left 0, top 1, right 2
    KnobRule::kModeIsImageIndex,  // knob image index
    kImageTransparent,            // background ImageFlags 0x1
};
