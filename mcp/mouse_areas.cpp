// The mouse-area list, one record per line, in the order the host hit-tests
// it. Each box is a row of the panel's layout (mcp/layout.h), in face pixels;
// the cursor follows the row's role. Event numbers are the host's, written as
// plain numbers here; host/simulators/host_events.h names them and the
// description test checks each record's number against its name. The only
// two Child boxes that overlap are the speed knob's left half and the IAS/MCH
// changeover knob (x 178-188, y 55-58): the knob comes first.
#include "mcp/mouse_areas.h"

#include "mcp/autopilot_controls.h"
#include "mcp/layout.h"
#include "mcp/nd_controls.h"

namespace {

constexpr uint32_t kClick = kMouseLeftClick;                  // once per click
constexpr uint32_t kRepeat = kMouseLeftClick | kMouseRepeat;  // repeated while held

// The cursor over a click area: arrows on the two sides of a knob, a hand
// over anything pressed.
constexpr int32_t CursorFor(McpRole role) {
    return role == kRoleIncrease ? kCursorUpArrow : role == kRoleDecrease ? kCursorDownArrow : kCursorHand;
}

// The outer area: the whole gauge, no box of its own.
constexpr MouseArea WholeGauge() { return {kMouseParent, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr, 0}; }

// A help-only area: a help row's box and the host's tooltip number.
constexpr MouseArea Help(McpControlId control, int32_t help_id) {
    const McpBox& box = McpBoxOf(control);
    return {kMouseParent, box.x, box.y, box.width, box.height, kCursorNone, help_id, 0, 0, nullptr, 0};
}

constexpr MouseArea EndParent() { return {kMouseEndParent, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr, 0}; }

constexpr MouseArea EndOfList() { return {kMouseEndOfList, 0, 0, 0, 0, kCursorNone, 0, 0, 0, nullptr, 0}; }

// A click area: its box and cursor from its layout row, and its action.
constexpr MouseArea Child(McpControlId control, uint32_t flags, uint32_t event_id, MouseHandler handler) {
    const McpBox& box = McpBoxOf(control);
    const int32_t cursor = CursorFor(kMcpLayout[control].role);
    return {kMouseChild, box.x, box.y, box.width, box.height, cursor, 0, flags, event_id, handler, 0};
}

// A click area whose host event the host sends by itself.
constexpr MouseArea Event(McpControlId control, uint32_t flags, uint32_t event_id) {
    return Child(control, flags, event_id, nullptr);
}

// A click area that calls a module handler.
constexpr MouseArea Handler(McpControlId control, uint32_t flags, MouseHandler handler) {
    return Child(control, flags, 0, handler);
}

}  // namespace

// clang-format off
constinit MouseArea gMcpMouseAreas[] = {
    //      control                 flags    action
    WholeGauge(),                                                           //  1 encloses 2 to 50
    Help(   kMcpHdgWindowHelp,               42031),                        //  2
    EndParent(),                                                            //  3
    Event(  kMcpHeadingIncrease,    kRepeat, 0x10157),                      //  4
    Event(  kMcpHeadingDecrease,    kRepeat, 0x10158),                      //  5
    Help(   kMcpAltWindowHelp,               42032),                        //  6
    EndParent(),                                                            //  7
    Event(  kMcpAltitudeIncrease,   kRepeat, 0x10164),                      //  8
    Event(  kMcpAltitudeDecrease,   kRepeat, 0x10165),                      //  9
    Help(   kMcpCrsWindowHelp,               42030),                        // 10
    EndParent(),                                                            // 11
    Event(  kMcpCourseIncrease,     kRepeat, 0x1007F),                      // 12
    Event(  kMcpCourseDecrease,     kRepeat, 0x1007E),                      // 13
    Help(   kMcpSpeedWindowHelp,             42039),                        // 14
    EndParent(),                                                            // 15
    Handler(kMcpSpeedIncrease,      kRepeat, OnSpeedKnobIncrease),          // 16
    Handler(kMcpSpeedDecrease,      kRepeat, OnSpeedKnobDecrease),          // 17
    Handler(kMcpChangeover,         kClick,  OnSpeedChangeover),            // 18
    Help(   kMcpVertSpdWindowHelp,           42049),                        // 19
    EndParent(),                                                            // 20
    Event(  kMcpVerticalSpeedUp,    kRepeat, 0x10166),                      // 21
    Event(  kMcpVerticalSpeedDown,  kRepeat, 0x10167),                      // 22
    Handler(kMcpCmd,                kClick,  OnCmdButton),                  // 23
    Handler(kMcpDisengage,          kClick,  OnDisengageBar),               // 24
    Event(  kMcpHdgHold,            kClick,  0x10106),                      // 25
    Event(  kMcpAltHold,            kClick,  0x10107),                      // 26
    Handler(kMcpSpd,                kClick,  OnSpdButton),                  // 27
    Handler(kMcpMch,                kClick,  OnMchButton),                  // 28
    Event(  kMcpVs,                 kClick,  0x10162),                      // 29
    Event(  kMcpNav,                kClick,  0x100C1),                      // 30
    Event(  kMcpBc,                 kClick,  0x100C0),                      // 31
    Event(  kMcpAutothrottle,       kClick,  0x10144),                      // 32
    Event(  kMcpToga,               kClick,  0x10145),                      // 33
    Help(   kMcpYawDamperHelp,               42029),                        // 34
    EndParent(),                                                            // 35
    Event(  kMcpYawDamperPress,     kClick,  0x10101),                      // 36
    Event(  kMcpLvl,                kClick,  0x100BF),                      // 37
    Event(  kMcpAtt,                kClick,  0x100BA),                      // 38
    Event(  kMcpApp,                kClick,  0x100BC),                      // 39
    Event(  kMcpLoc,                kClick,  0x100BB),                      // 40
    Handler(kMcpMapModeMap,         kClick,  OnMapModeArea<1>),             // 41
    Handler(kMcpMapModeVor,         kClick,  OnMapModeArea<0>),             // 42
    Handler(kMcpMapModePln,         kClick,  OnMapModeArea<2>),             // 43
    Handler(kMcpRteButton,          kClick,  OnOverlayButton<0x01>),        // 44
    Handler(kMcpIntButton,          kClick,  OnOverlayButton<0x02>),        // 45
    Handler(kMcpVorButton,          kClick,  OnOverlayButton<0x04>),        // 46
    Handler(kMcpNdbButton,          kClick,  OnOverlayButton<0x08>),        // 47
    Handler(kMcpAptButton,          kClick,  OnOverlayButton<0x10>),        // 48
    Handler(kMcpRangeIncrease,      kClick,  OnRangeKnobIncrease),          // 49
    Handler(kMcpRangeDecrease,      kClick,  OnRangeKnobDecrease),          // 50
    EndParent(),                                                            // 51 closes 1
    EndOfList(),                                                            // 52
};
// clang-format on
static_assert(sizeof(gMcpMouseAreas) / sizeof(gMcpMouseAreas[0]) == kMcpMouseAreaCount, "52 mouse-area rows");
