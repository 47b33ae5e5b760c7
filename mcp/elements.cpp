// The element tree of the mode control panel, one element per line, in the
// order in which the host evaluates and draws them. The order matters: the
// NAV and BC lights (14, 15) read the LVL and ATT hold flags (18, 19) before
// this pass has written them, while LOC (20) reads them after.
//
// Each element stands at its row of the panel's layout (mcp/layout.h); a
// readout window's text box is that row's box.
//
// The records are writable because the host keeps its working state in them
// (loaded image sizes, text buffers, variable values); the module never
// changes them.
#include "mcp/elements.h"

#include "frame/gauge_module.h"
#include "mcp/autopilot_controls.h"
#include "mcp/layout.h"
#include "mcp/nd_controls.h"
#include "mcp/readouts.h"

namespace {

// ImageFlags combinations.
constexpr uint32_t kT = kImageTransparent;
constexpr uint32_t kTE = kImageTransparent | kImageErase;
constexpr uint32_t kEB = kImageErase | kImageBright;
constexpr uint32_t kTB = kImageTransparent | kImageBright;
constexpr uint32_t kTEB = kImageTransparent | kImageErase | kImageBright;

// The one failure list, shared: panel electrical failure hides the element.
const FailureRecord kPanelPower[] = {{kFailureKeyElectrical, kFailureActionNotDrawn}, {0, 0}};
constexpr const FailureRecord* kNoFailure = nullptr;

// The CRS window's three digits light up while host selection 14 is active.
const HighlightList kCourseHighlight[] = {{14, 0, 2}, {0, 0, 0}};
constexpr const HighlightList* kNoHighlight = nullptr;

const char kQuartz[] = "Quartz";
constexpr int32_t kFontWeight = 400;
constexpr int32_t kDefaultCharset = 1;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kYellow = 0x00FFFF;  // COLORREF 0x00BBGGRR

constexpr StaticElement Static(int32_t resource, int32_t x, int32_t y, uint32_t flags, const FailureRecord* failures,
                               ElementHeader* const* children) {
    return {{kStaticElement, resource, x, y, &gGaugeHeader, children, failures, flags, 0, {}, nullptr}};
}

constexpr IconElement Icon(int32_t resource, McpControlId at, int32_t images, uint32_t flags,
                           const FailureRecord* failures, uint32_t variable, IconCallback callback) {
    const McpBox& box = McpBoxOf(at);
    return {{kIconElement, resource, box.x, box.y, &gGaugeHeader, nullptr, failures, flags, 0, {}, nullptr},
            {variable, 0, 0.0},
            callback,
            images,
            0};
}

constexpr StringElement Window(McpControlId at, uint32_t flags, const FailureRecord* failures, uint32_t special_flags,
                               uint32_t variable_1, uint32_t variable_2, uint32_t variable_3, int32_t max_chars,
                               const HighlightList* highlights, ReadoutCallback callback) {
    const McpBox& box = McpBoxOf(at);
    return {{kStringElement, -1, box.x, box.y, &gGaugeHeader, nullptr, failures, flags, special_flags, {}, nullptr},
            {{variable_1, 0, 0.0}, {variable_2, 0, 0.0}, {variable_3, 0, 0.0}},
            callback,
            nullptr,
            0,
            box.width,
            box.height,
            kWhite,
            kBlack,
            kYellow,
            kQuartz,
            kFontWeight,
            kDefaultCharset,
            kDrawTextCentredSingleLine,
            max_chars,
            highlights};
}

// clang-format off
//                                               resource x  y  flags failures     children
constinit StaticElement gLegendOverlay  = Static(1500,    0, 0, kTB,  kPanelPower, nullptr);                                                 //  0 legend overlay
//                                               resource at                images flags failures     variable callback
constinit IconElement   gCmdLight       = Icon(  2010,    kMcpCmd,          3,     kTEB, kPanelPower, 103,     PlainLightState);                          //  1 CMD
constinit IconElement   gAutothrottle   = Icon(  2000,    kMcpAutothrottle, 2,     kTE,  kNoFailure,  123,     PlainLightState);                          //  2 A/T arm switch
//                                               at                 flags failures     special                 variables      max highlight        callback
constinit StringElement gHeadingWindow  = Window(kMcpHdgWindow,     kEB,  kPanelPower, kSpecialHeadingTunable,  107, 0,   0,  3,  kNoHighlight,     HeadingReadout);        //  3 HDG
constinit StringElement gAltitudeWindow = Window(kMcpAltWindow,     kEB,  kPanelPower, kSpecialAltitudeTunable, 109, 335, 0,  5,  kNoHighlight,     AltitudeReadout);       //  4 ALT
constinit StringElement gSpeedWindow    = Window(kMcpSpeedWindow,   kEB,  kPanelPower, 0,                       116, 118, 0,  3,  kNoHighlight,     SpeedReadout);          //  5 IAS/MCH
constinit StringElement gVertSpdWindow  = Window(kMcpVertSpdWindow, kEB,  kPanelPower, 0,                       120, 0,   0,  5,  kNoHighlight,     VerticalSpeedReadout);  //  6 VERT SPD
constinit StringElement gCourseWindow   = Window(kMcpCrsWindow,     kEB,  kPanelPower, 0,                       45,  0,   0,  3,  kCourseHighlight, CourseReadout);         //  7 CRS
//                                               resource at                images flags failures     variable callback
constinit IconElement   gHdgHoldLight   = Icon(  2010,    kMcpHdgHold,      3,     kTEB, kPanelPower, 106,     HoldLightState<&HoldFlags::HeadingHold>);  //  8 HDG HOLD
constinit IconElement   gAltHoldLight   = Icon(  2010,    kMcpAltHold,      3,     kTEB, kPanelPower, 108,     HoldLightState<&HoldFlags::AltitudeHold>); //  9 ALT HOLD
constinit IconElement   gSpdLight       = Icon(  2010,    kMcpSpd,          3,     kTEB, kPanelPower, 115,     PlainLightState);                          // 10 SPD
constinit IconElement   gMchLight       = Icon(  2010,    kMcpMch,          3,     kTEB, kPanelPower, 117,     PlainLightState);                          // 11 MCH
constinit IconElement   gVsLight        = Icon(  2010,    kMcpVs,           3,     kTEB, kPanelPower, 119,     PlainLightState);                          // 12 V/S
constinit IconElement   gAppLight       = Icon(  2010,    kMcpApp,          3,     kTEB, kPanelPower, 111,     ApproachLightState);                       // 13 APP
constinit IconElement   gNavLight       = Icon(  2010,    kMcpNav,          3,     kTEB, kPanelPower, 105,     LateralLightState);                        // 14 NAV
constinit IconElement   gBcLight        = Icon(  2010,    kMcpBc,           3,     kTEB, kPanelPower, 113,     LateralLightState);                        // 15 BC
constinit IconElement   gTogaLight      = Icon(  2010,    kMcpToga,         3,     kTEB, kPanelPower, 124,     PlainLightState);                          // 16 TOGA
constinit IconElement   gYawDamperLight = Icon(  2010,    kMcpYawDamper,    3,     kTEB, kPanelPower, 114,     PlainLightState);                          // 17 Y/D
constinit IconElement   gLvlLight       = Icon(  2010,    kMcpLvl,          3,     kTEB, kPanelPower, 104,     HoldLightState<&HoldFlags::WingLeveler>);  // 18 LVL
constinit IconElement   gAttLight       = Icon(  2010,    kMcpAtt,          3,     kTEB, kPanelPower, 110,     HoldLightState<&HoldFlags::AttitudeHold>); // 19 ATT
constinit IconElement   gLocLight       = Icon(  2010,    kMcpLoc,          3,     kTEB, kPanelPower, 112,     LateralLightState);                        // 20 LOC
constinit IconElement   gMapModeKnob    = Icon(  2200,    kMcpMapModeKnob,  3,     kTE,  kNoFailure,  0,       MapModeKnobImage);                         // 21 map mode knob
constinit IconElement   gRteLight       = Icon(  2010,    kMcpRteLight,     2,     kTEB, kPanelPower, 0,       OverlayLightState<0x01>);                  // 22 RTE
constinit IconElement   gIntLight       = Icon(  2010,    kMcpIntLight,     2,     kTEB, kPanelPower, 0,       OverlayLightState<0x02>);                  // 23 INT
constinit IconElement   gVorLight       = Icon(  2010,    kMcpVorLight,     2,     kTEB, kPanelPower, 0,       OverlayLightState<0x04>);                  // 24 VOR
constinit IconElement   gNdbLight       = Icon(  2010,    kMcpNdbLight,     2,     kTEB, kPanelPower, 0,       OverlayLightState<0x08>);                  // 25 NDB
constinit IconElement   gAptLight       = Icon(  2010,    kMcpAptLight,     2,     kTEB, kPanelPower, 0,       OverlayLightState<0x10>);                  // 26 APT
constinit IconElement   gRangeKnob      = Icon(  2100,    kMcpRangeKnob,    7,     kTE,  kNoFailure,  0,       RangeKnobImage);                           // 27 range knob

// The root's children, in evaluation and drawing order.
ElementHeader* const kChildren[] = {
    &gLegendOverlay.header,   //  0
    &gCmdLight.header,        //  1
    &gAutothrottle.header,    //  2
    &gHeadingWindow.header,   //  3
    &gAltitudeWindow.header,  //  4
    &gSpeedWindow.header,     //  5
    &gVertSpdWindow.header,   //  6
    &gCourseWindow.header,    //  7
    &gHdgHoldLight.header,    //  8
    &gAltHoldLight.header,    //  9
    &gSpdLight.header,        // 10
    &gMchLight.header,        // 11
    &gVsLight.header,         // 12
    &gAppLight.header,        // 13
    &gNavLight.header,        // 14
    &gBcLight.header,         // 15
    &gTogaLight.header,       // 16
    &gYawDamperLight.header,  // 17
    &gLvlLight.header,        // 18
    &gAttLight.header,        // 19
    &gLocLight.header,        // 20
    &gMapModeKnob.header,     // 21
    &gRteLight.header,        // 22
    &gIntLight.header,        // 23
    &gVorLight.header,        // 24
    &gNdbLight.header,        // 25
    &gAptLight.header,        // 26
    &gRangeKnob.header,       // 27
    nullptr,
};
static_assert(sizeof(kChildren) / sizeof(kChildren[0]) == kMcpChildCount + 1, "28 children and the null end");

//                                              resource               x  y  flags failures    children
constinit StaticElement gFace = Static(kBackgroundResourceId, 0, 0, kT,  kNoFailure, kChildren);
// clang-format on

}  // namespace

ElementHeader* const kMcpElementList[2] = {&gFace.header, nullptr};
