// The mode control panel's module-global state, kept together in one record:
// the speed window's mode, the hold flags that the annunciators share, and
// the navigation display settings with their three pass-data slot copies.
// It lives as long as the module is loaded; Kill and Install leave it alone.
#pragma once

#include <stdint.h>

#include "frame/slot_text.h"

// What the IAS/MCH window shows and which events the speed knob sends.
enum SpeedDisplayMode : int32_t {
    kSpeedIas = 0,
    kSpeedMach = 1
};

// Each member is written only by its own light's callback, on every
// evaluation: 1 while that light's host variable is on, 0 while it is off.
struct HoldFlags {
    int32_t HeadingHold;   // HDG HOLD light (element 8)
    int32_t AltitudeHold;  // ALT HOLD light (element 9)
    int32_t WingLeveler;   // LVL light (element 18)
    int32_t AttitudeHold;  // ATT light (element 19)
};

// The navigation display settings that the ND controls own and publish.
struct NdSettings {
    int32_t map_mode;        // 0 VOR, 1 MAP, 2 PLN; whatever was read back otherwise
    uint32_t overlay_items;  // one bit per overlay button: 0x01 RTE ... 0x10 APT
    uint32_t range;          // the range on the range knob's scale: 10 ... 640
};

// The module's copies of its three slots in "NDPassData".
struct NdSlotCopies {
    PassDataSlot map_mode;  // offset 10, "MapMode=<d>"
    PassDataSlot item;      // offset 20, "Item=0x<XX>"
    PassDataSlot range;     // offset 30, "Range=<ddd>"
};

struct McpState {
    SpeedDisplayMode speed_display_mode;
    HoldFlags hold_flags;
    NdSettings nd_settings;
    NdSlotCopies nd_slots;
};

// The state as the module is loaded.
inline constexpr McpState kMcpStateAtLoad = {
    kSpeedIas,
    {0, 0, 0, 0},
    {0, 0x1E, 320},
    {{{'M', 'a', 'p', 'M', 'o', 'd', 'e', '=', '0', 0}},
     {{'I', 't', 'e', 'm', '=', '0', 'x', '1', 'E', 0}},
     {{'R', 'a', 'n', 'g', 'e', '=', '3', '2', '0', 0}}},
};

extern McpState gMcp;
