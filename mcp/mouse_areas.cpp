// The mouse-area list, one record per line, in the order the host hit-tests
// it. Boxes are (x, y, width, height) in face pixels (594 x 96). The only
// two Child boxes that overlap are the speed knob's left half and the
// IAS/MCH changeover knob (x 178-188, y 55-58): the knob comes first.
#include "mcp/mouse_areas.h"

#include "mcp/autopilot_controls.h"
#include "mcp/nd_controls.h"

namespace {

constexpr uint32_t kClick = kMouseLeftClick;                  // once per click
constexpr uint32_t kRepeat = kMouseLeftClick | kMouseRepeat;  // repeated while held
constexpr int32_t kUp = kCursorUpArrow;
constexpr int32_t kDown = kCursorDownArrow;
constexpr int32_t kHand = kCursorHand;

// A help-only area (a box and the host's tooltip number) or the outer area.
constexpr MouseArea Parent(int32_t x, int32_t y, int32_t width, int32_t height, int32_t help_id) {
    return {kMouseParent, x, y, width, height, kCursorNone, help_id, 0, 0, nullptr, 0};
}

constexpr MouseArea EndParent() { return {kMouseEndParent, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr, 0}; }

constexpr MouseArea EndOfList() { return {kMouseEndOfList, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr, 0}; }

// A click area whose host event the host sends by itself.
constexpr MouseArea Event(int32_t x, int32_t y, int32_t width, int32_t height, int32_t cursor, uint32_t flags,
                          uint32_t event_id) {
    return {kMouseChild, x, y, width, height, cursor, 0, flags, event_id, nullptr, 0};
}

// A click area that calls a module handler.
constexpr MouseArea Handler(int32_t x, int32_t y, int32_t width, int32_t height, int32_t cursor, uint32_t flags,
                            MouseHandler handler) {
    return {kMouseChild, x, y, width, height, cursor, 0, flags, 0, handler, 0};
}

}  // namespace

// clang-format off
constinit MouseArea gMcpMouseAreas[] = {
    //      x    y   w   h   cursor  flags    action
    Parent( 0,   0,  0,  0,                   0),                           //  1 the whole gauge, encloses 2 to 50
    Parent( 262, 0,  47, 28,                  42031),                       //  2 HDG window (help)
    EndParent(),                                                            //  3
    Event(  283, 32, 20, 20, kUp,   kRepeat, 0x10157),                      //  4 heading knob, right half: increase
    Event(  263, 32, 20, 20, kDown, kRepeat, 0x10158),                      //  5 heading knob, left half: decrease
    Parent( 396, 0,  65, 28,                  42032),                       //  6 ALT window (help)
    EndParent(),                                                            //  7
    Event(  428, 32, 20, 20, kUp,   kRepeat, 0x10164),                      //  8 altitude knob, right half: increase
    Event(  408, 32, 20, 20, kDown, kRepeat, 0x10165),                      //  9 altitude knob, left half: decrease
    Parent( 34,  2,  44, 18,                  42030),                       // 10 CRS window (help)
    EndParent(),                                                            // 11
    Event(  116, 2,  15, 22, kUp,   kRepeat, 0x1007F),                      // 12 CRS knob, right half: increase
    Event(  101, 2,  15, 22, kDown, kRepeat, 0x1007E),                      // 13 CRS knob, left half: decrease
    Parent( 172, 0,  48, 28,                  42039),                       // 14 IAS/MCH window (help)
    EndParent(),                                                            // 15
    Handler(198, 55, 20, 20, kUp,   kRepeat, OnSpeedKnobIncrease),          // 16 speed knob, right half
    Handler(178, 55, 20, 20, kDown, kRepeat, OnSpeedKnobDecrease),          // 17 speed knob, left half
    Handler(177, 47, 12, 12, kHand, kClick,  OnSpeedChangeover),            // 18 IAS/MCH changeover knob
    Parent( 320, 0,  59, 28,                  42049),                       // 19 VERT SPD window (help)
    EndParent(),                                                            // 20
    Event(  341, 59, 15, 22, kUp,   kRepeat, 0x10166),                      // 21 vertical speed wheel, lower (UP) half
    Event(  341, 37, 15, 22, kDown, kRepeat, 0x10167),                      // 22 vertical speed wheel, upper (DN) half
    Handler(502, 13, 26, 26, kHand, kClick,  OnCmdButton),                  // 23 CMD
    Handler(520, 70, 59, 13, kHand, kClick,  OnDisengageBar),               // 24 DISENGAGE bar
    Event(  272, 65, 26, 26, kHand, kClick,  0x10106),                      // 25 HDG HOLD
    Event(  416, 65, 26, 26, kHand, kClick,  0x10107),                      // 26 ALT HOLD
    Handler(140, 65, 26, 26, kHand, kClick,  OnSpdButton),                  // 27 SPD
    Handler(230, 65, 26, 26, kHand, kClick,  OnMchButton),                  // 28 MCH
    Event(  369, 65, 26, 26, kHand, kClick,  0x10162),                      // 29 V/S
    Event(  230, 2,  26, 26, kHand, kClick,  0x100C1),                      // 30 NAV
    Event(  230, 33, 26, 26, kHand, kClick,  0x100C0),                      // 31 BC
    Event(  147, 5,  11, 25, kHand, kClick,  0x10144),                      // 32 A/T arm switch
    Event(  140, 33, 26, 26, kHand, kClick,  0x10145),                      // 33 TOGA
    Parent( 565, 13, 26, 13,                  42029),                       // 34 Y/D button, upper half (help)
    EndParent(),                                                            // 35
    Event(  565, 26, 26, 13, kHand, kClick,  0x10101),                      // 36 Y/D button, lower half
    Event(  534, 13, 26, 26, kHand, kClick,  0x100BF),                      // 37 LVL
    Event(  467, 2,  26, 26, kHand, kClick,  0x100BA),                      // 38 ATT
    Event(  467, 65, 26, 26, kHand, kClick,  0x100BC),                      // 39 APP
    Event(  467, 33, 26, 26, kHand, kClick,  0x100BB),                      // 40 LOC
    Handler(18,  21, 25, 13, kHand, kClick,  OnMapModeArea<1>),             // 41 MAP legend above the map mode knob
    Handler(0,   29, 18, 21, kHand, kClick,  OnMapModeArea<0>),             // 42 VOR legend left of the map mode knob
    Handler(43,  29, 12, 21, kHand, kClick,  OnMapModeArea<2>),             // 43 PLN legend right of the map mode knob
    Handler(1,   75, 23, 15, kHand, kClick,  OnOverlayButton<0x01>),        // 44 RTE
    Handler(27,  75, 23, 15, kHand, kClick,  OnOverlayButton<0x02>),        // 45 INT
    Handler(53,  75, 23, 15, kHand, kClick,  OnOverlayButton<0x04>),        // 46 VOR overlay
    Handler(79,  75, 23, 15, kHand, kClick,  OnOverlayButton<0x08>),        // 47 NDB
    Handler(105, 75, 23, 15, kHand, kClick,  OnOverlayButton<0x10>),        // 48 APT
    Handler(82,  29, 30, 21, kUp,   kClick,  OnRangeKnobIncrease),          // 49 range knob, right part
    Handler(58,  29, 24, 21, kDown, kClick,  OnRangeKnobDecrease),          // 50 range knob, left part
    EndParent(),                                                            // 51 closes 1
    EndOfList(),                                                            // 52
};
// clang-format on
static_assert(sizeof(gMcpMouseAreas) / sizeof(gMcpMouseAreas[0]) == kMcpMouseAreaCount, "52 mouse-area rows");
