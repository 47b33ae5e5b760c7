// Where every control of the mode control panel sits on its face: the one
// table of rectangles that the element list, the mouse-area list, the
// resource generator's artwork and the tests all read.
//
// Boxes are (x, y, width, height) in face pixels, half-open: a box holds the
// points x <= px < x + width, y <= py < y + height. The mouse rows come first,
// in the order the mouse-area list hit-tests them; the rows that are drawn
// but take no click of their own follow.
#pragma once

#include <stdint.h>

constexpr int32_t kMcpFaceWidth = 594;  // pixels, the face bitmap and the mouse-area space
constexpr int32_t kMcpFaceHeight = 96;

struct McpBox {
    int32_t x, y, width, height;
};

// What a row is, and so which lists use it and with which cursor.
enum McpRole : int32_t {
    kRoleHelp,      // a help-only mouse box over a window or half a button: the host shows its tooltip
    kRoleIncrease,  // the increasing side of a knob or wheel: a click area, up-arrow cursor
    kRoleDecrease,  // the decreasing side: a click area, down-arrow cursor
    kRoleButton,    // a button or switch: a click area, hand cursor, its light or lever drawn at the corner
    kRolePress,     // a click area with a hand cursor and no picture at its corner
    kRoleLight,     // a button's light square that takes no click over its whole box
    kRoleWindow,    // a readout window's text box
    kRolePicture,   // a knob picture, the size of its images
};

struct McpControl {
    const char* name;  // a short name for lists, logs and the browser tests
    McpRole role;
    McpBox box;
};

// The rows of kMcpLayout, by name.
enum McpControlId : int32_t {
    // mouse rows, in hit-test order
    kMcpHdgWindowHelp,
    kMcpHeadingIncrease,
    kMcpHeadingDecrease,
    kMcpAltWindowHelp,
    kMcpAltitudeIncrease,
    kMcpAltitudeDecrease,
    kMcpCrsWindowHelp,
    kMcpCourseIncrease,
    kMcpCourseDecrease,
    kMcpSpeedWindowHelp,
    kMcpSpeedIncrease,
    kMcpSpeedDecrease,
    kMcpChangeover,
    kMcpVertSpdWindowHelp,
    kMcpVerticalSpeedUp,
    kMcpVerticalSpeedDown,
    kMcpCmd,
    kMcpDisengage,
    kMcpHdgHold,
    kMcpAltHold,
    kMcpSpd,
    kMcpMch,
    kMcpVs,
    kMcpNav,
    kMcpBc,
    kMcpAutothrottle,
    kMcpToga,
    kMcpYawDamperHelp,
    kMcpYawDamperPress,
    kMcpLvl,
    kMcpAtt,
    kMcpApp,
    kMcpLoc,
    kMcpMapModeMap,
    kMcpMapModeVor,
    kMcpMapModePln,
    kMcpRteButton,
    kMcpIntButton,
    kMcpVorButton,
    kMcpNdbButton,
    kMcpAptButton,
    kMcpRangeIncrease,
    kMcpRangeDecrease,
    // drawn, no click area of their own
    kMcpHdgWindow,
    kMcpAltWindow,
    kMcpSpeedWindow,
    kMcpVertSpdWindow,
    kMcpCrsWindow,
    kMcpYawDamper,
    kMcpRteLight,
    kMcpIntLight,
    kMcpVorLight,
    kMcpNdbLight,
    kMcpAptLight,
    kMcpMapModeKnob,
    kMcpRangeKnob,
    kMcpControlCount
};

constexpr int32_t kMcpMouseRowCount = kMcpRangeDecrease + 1;  // the rows a mouse record uses

// clang-format off
inline constexpr McpControl kMcpLayout[] = {
    // name                  role           x    y   w   h
    {"hdg_window_help",      kRoleHelp,     {262, 0,  47, 28}},  // HDG window and the knob's legend
    {"heading_increase",     kRoleIncrease, {283, 32, 20, 20}},  // heading knob, right half
    {"heading_decrease",     kRoleDecrease, {263, 32, 20, 20}},  // heading knob, left half
    {"alt_window_help",      kRoleHelp,     {396, 0,  65, 28}},  // ALT window
    {"altitude_increase",    kRoleIncrease, {428, 32, 20, 20}},  // altitude knob, right half
    {"altitude_decrease",    kRoleDecrease, {408, 32, 20, 20}},  // altitude knob, left half
    {"crs_window_help",      kRoleHelp,     {34,  2,  44, 18}},  // CRS window
    {"course_increase",      kRoleIncrease, {116, 2,  15, 22}},  // CRS knob, right half
    {"course_decrease",      kRoleDecrease, {101, 2,  15, 22}},  // CRS knob, left half
    {"speed_window_help",    kRoleHelp,     {172, 0,  48, 28}},  // IAS/MCH window
    {"speed_increase",       kRoleIncrease, {198, 55, 20, 20}},  // speed knob, right half
    {"speed_decrease",       kRoleDecrease, {178, 55, 20, 20}},  // speed knob, left half; its top left
    {"speed_changeover",     kRolePress,    {177, 47, 12, 12}},  //   corner lies under the changeover knob
    {"vert_spd_window_help", kRoleHelp,     {320, 0,  59, 28}},  // VERT SPD window
    {"vertical_speed_up",    kRoleIncrease, {341, 59, 15, 22}},  // vertical speed wheel, lower (UP) half
    {"vertical_speed_down",  kRoleDecrease, {341, 37, 15, 22}},  // vertical speed wheel, upper (DN) half
    {"cmd",                  kRoleButton,   {502, 13, 26, 26}},  // CMD
    {"disengage",            kRolePress,    {520, 70, 59, 13}},  // DISENGAGE bar
    {"hdg_hold",             kRoleButton,   {272, 65, 26, 26}},  // HDG HOLD
    {"alt_hold",             kRoleButton,   {416, 65, 26, 26}},  // ALT HOLD
    {"spd",                  kRoleButton,   {140, 65, 26, 26}},  // SPD
    {"mch",                  kRoleButton,   {230, 65, 26, 26}},  // MCH
    {"vs",                   kRoleButton,   {369, 65, 26, 26}},  // V/S
    {"nav",                  kRoleButton,   {230, 2,  26, 26}},  // NAV
    {"bc",                   kRoleButton,   {230, 33, 26, 26}},  // BC
    {"autothrottle",         kRoleButton,   {147, 5,  11, 25}},  // A/T arm switch
    {"toga",                 kRoleButton,   {140, 33, 26, 26}},  // TOGA
    {"yaw_damper_help",      kRoleHelp,     {565, 13, 26, 13}},  // Y/D button, upper half
    {"yaw_damper_press",     kRolePress,    {565, 26, 26, 13}},  // Y/D button, lower half
    {"lvl",                  kRoleButton,   {534, 13, 26, 26}},  // LVL
    {"att",                  kRoleButton,   {467, 2,  26, 26}},  // ATT
    {"app",                  kRoleButton,   {467, 65, 26, 26}},  // APP
    {"loc",                  kRoleButton,   {467, 33, 26, 26}},  // LOC
    {"map_mode_map",         kRolePress,    {18,  21, 25, 13}},  // MAP legend above the map mode knob
    {"map_mode_vor",         kRolePress,    {0,   29, 18, 21}},  // VOR legend left of it
    {"map_mode_pln",         kRolePress,    {43,  29, 12, 21}},  // PLN legend right of it
    {"rte_button",           kRolePress,    {1,   75, 23, 15}},  // ND overlay keys, under their lights
    {"int_button",           kRolePress,    {27,  75, 23, 15}},
    {"vor_button",           kRolePress,    {53,  75, 23, 15}},
    {"ndb_button",           kRolePress,    {79,  75, 23, 15}},
    {"apt_button",           kRolePress,    {105, 75, 23, 15}},
    {"range_increase",       kRoleIncrease, {82,  29, 30, 21}},  // range knob, right part
    {"range_decrease",       kRoleDecrease, {58,  29, 24, 21}},  // range knob, left part
    {"hdg_window",           kRoleWindow,   {271, 13, 30, 16}},
    {"alt_window",           kRoleWindow,   {405, 13, 50, 16}},
    {"speed_window",         kRoleWindow,   {182, 13, 30, 16}},
    {"vert_spd_window",      kRoleWindow,   {325, 13, 50, 16}},
    {"crs_window",           kRoleWindow,   {41,  4,  30, 16}},
    {"yaw_damper",           kRoleLight,    {565, 13, 26, 26}},  // Y/D: the help and press halves above
    {"rte_light",            kRoleLight,    {0,   61, 26, 26}},  // ND overlay lights
    {"int_light",            kRoleLight,    {26,  61, 26, 26}},
    {"vor_light",            kRoleLight,    {52,  61, 26, 26}},
    {"ndb_light",            kRoleLight,    {78,  61, 26, 26}},
    {"apt_light",            kRoleLight,    {104, 61, 26, 26}},
    {"map_mode_knob",        kRolePicture,  {16,  36, 27, 26}},
    {"range_knob",           kRolePicture,  {69,  37, 27, 26}},
};
// clang-format on
static_assert(sizeof(kMcpLayout) / sizeof(kMcpLayout[0]) == kMcpControlCount, "one row per McpControlId");

// The light bar inside a light's 26 x 26 square, where the lit images draw
// and the face shows the unlit bar.
inline constexpr McpBox kMcpLightBar = {4, 17, 18, 5};

constexpr const McpBox& McpBoxOf(McpControlId id) { return kMcpLayout[id].box; }
