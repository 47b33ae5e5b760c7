// The panel's static description as the host reads it: header, element tree
// and mouse-area list, checked against the panel's layout (mcp/layout.h) and
// against each other (the mouse list is the layout's mouse rows in order, a
// light's bar takes its button's click, the boxes stay on the face, only the
// speed knob and the changeover knob overlap).
#include <algorithm>
#include <set>

#include "host/simulators/host_events.h"
#include "mcp/autopilot_controls.h"
#include "mcp/layout.h"
#include "mcp_fixture.h"

namespace {

using namespace mcp_test;

std::string Describe(const McpBox& box) {
    return "(" + std::to_string(box.x) + ", " + std::to_string(box.y) + ", " + std::to_string(box.width) + ", " +
           std::to_string(box.height) + ")";
}

bool SameBox(const MouseArea& area, const McpBox& box) {
    return area.x == box.x && area.y == box.y && area.width == box.width && area.height == box.height;
}

// The mouse record (index into gMcpMouseAreas) built from a layout row, or -1.
int RecordOf(McpControlId control) {
    const McpBox& box = kMcpLayout[control].box;
    const int kind = kMcpLayout[control].role == kRoleHelp ? kMouseParent : kMouseChild;
    for (int i = 1; i < kMcpMouseAreaCount - 2; ++i)
        if (gMcpMouseAreas[i].kind == kind && SameBox(gMcpMouseAreas[i], box)) return i;
    return -1;
}

class DescriptionTest : public McpTest {};

TEST_F(DescriptionTest, HeaderNamesTheGauge) {
    EXPECT_EQ(gGaugeHeader.version, 610);
    EXPECT_STREQ(gGaugeHeader.name, "TLX-M410-MCP-v3s");
    EXPECT_EQ(gGaugeHeader.default_width_mm, 140);
    EXPECT_EQ(gGaugeHeader.default_height_mm, 0);
    EXPECT_EQ(gGaugeHeader.host_state, nullptr);
    ASSERT_NE(gGaugeHeader.element_list[0], nullptr);
    EXPECT_EQ(gGaugeHeader.element_list[1], nullptr);
    EXPECT_EQ(Linkage.gauges[0], &gGaugeHeader);
    EXPECT_EQ(Linkage.gauges[1], nullptr);
    EXPECT_STREQ(kGaugeModule.block_name, "NDPassData");
    EXPECT_EQ(kGaugeModule.block_size, 60u);
    EXPECT_EQ(kGaugeModule.mouse_areas, gMcpMouseAreas);
}

TEST_F(DescriptionTest, RootIsTheFaceWithTwentyEightChildren) {
    const ElementHeader* root = gauge_->root();
    EXPECT_EQ(root->kind, kStaticElement);
    EXPECT_EQ(root->resource_id, 1000);
    EXPECT_EQ(root->x, 0);
    EXPECT_EQ(root->y, 0);
    EXPECT_EQ(root->image_flags, 0x1u);
    EXPECT_EQ(root->failures, nullptr);
    EXPECT_EQ(root->special_flags, 0u);
    EXPECT_EQ(root->gauge, &gGaugeHeader);
    ASSERT_NE(root->children, nullptr);
    int count = 0;
    while (root->children[count] != nullptr) ++count;
    EXPECT_EQ(count, 28);
    for (const ElementHeader* child : gauge_->children()) EXPECT_EQ(child->children, nullptr);
}

// One element as the panel gives it: where it stands is a layout row, whose
// role says what may be drawn there.
struct ElementRow {
    int kind;
    int resource;
    int at;      // an McpControlId, or kFaceCorner
    int images;  // IconElement only
    uint32_t flags;
    bool panel_power_failure;
    uint32_t variables[3];
    uint32_t special;
};

constexpr int kFaceCorner = -1;  // (0, 0), the face's own corner
constexpr int S = kStaticElement, I = kIconElement, W = kStringElement;
// clang-format off
const ElementRow kExpectedElements[] = {
    {S, 1500, kFaceCorner,       0, 0x5, true,  {0, 0, 0},                                     0},  //  0 legend overlay
    {I, 2010, kMcpCmd,           3, 0x7, true,  {kVarCmd, 0, 0},                               0},  //  1 CMD
    {I, 2000, kMcpAutothrottle,  2, 0x3, false, {kVarAutothrottleArm, 0, 0},                   0},  //  2 A/T arm switch
    {W,   -1, kMcpHdgWindow,     0, 0x6, true,  {kVarSelectedHeading, 0, 0},                   2},  //  3 HDG window
    {W,   -1, kMcpAltWindow,     0, 0x6, true,  {kVarSelectedAltitude, kVarAltitudeSecond, 0}, 1},  //  4 ALT window
    {W,   -1, kMcpSpeedWindow,   0, 0x6, true,  {kVarSelectedAirspeed, kVarSelectedMach, 0},   0},  //  5 IAS/MCH window
    {W,   -1, kMcpVertSpdWindow, 0, 0x6, true,  {kVarSelectedVerticalSpeed, 0, 0},             0},  //  6 VERT SPD window
    {W,   -1, kMcpCrsWindow,     0, 0x6, true,  {kVarSelectedCourse, 0, 0},                    0},  //  7 CRS window
    {I, 2010, kMcpHdgHold,       3, 0x7, true,  {kVarHdgHold, 0, 0},                           0},  //  8 HDG HOLD
    {I, 2010, kMcpAltHold,       3, 0x7, true,  {kVarAltHold, 0, 0},                           0},  //  9 ALT HOLD
    {I, 2010, kMcpSpd,           3, 0x7, true,  {kVarSpd, 0, 0},                               0},  // 10 SPD
    {I, 2010, kMcpMch,           3, 0x7, true,  {kVarMch, 0, 0},                               0},  // 11 MCH
    {I, 2010, kMcpVs,            3, 0x7, true,  {kVarVs, 0, 0},                                0},  // 12 V/S
    {I, 2010, kMcpApp,           3, 0x7, true,  {kVarApp, 0, 0},                               0},  // 13 APP
    {I, 2010, kMcpNav,           3, 0x7, true,  {kVarNav, 0, 0},                               0},  // 14 NAV
    {I, 2010, kMcpBc,            3, 0x7, true,  {kVarBc, 0, 0},                                0},  // 15 BC
    {I, 2010, kMcpToga,          3, 0x7, true,  {kVarToga, 0, 0},                              0},  // 16 TOGA
    {I, 2010, kMcpYawDamper,     3, 0x7, true,  {kVarYawDamper, 0, 0},                         0},  // 17 Y/D
    {I, 2010, kMcpLvl,           3, 0x7, true,  {kVarLvl, 0, 0},                               0},  // 18 LVL
    {I, 2010, kMcpAtt,           3, 0x7, true,  {kVarAtt, 0, 0},                               0},  // 19 ATT
    {I, 2010, kMcpLoc,           3, 0x7, true,  {kVarLoc, 0, 0},                               0},  // 20 LOC
    {I, 2200, kMcpMapModeKnob,   3, 0x3, false, {0, 0, 0},                                     0},  // 21 map mode knob
    {I, 2010, kMcpRteLight,      2, 0x7, true,  {0, 0, 0},                                     0},  // 22 RTE
    {I, 2010, kMcpIntLight,      2, 0x7, true,  {0, 0, 0},                                     0},  // 23 INT
    {I, 2010, kMcpVorLight,      2, 0x7, true,  {0, 0, 0},                                     0},  // 24 VOR
    {I, 2010, kMcpNdbLight,      2, 0x7, true,  {0, 0, 0},                                     0},  // 25 NDB
    {I, 2010, kMcpAptLight,      2, 0x7, true,  {0, 0, 0},                                     0},  // 26 APT
    {I, 2100, kMcpRangeKnob,     7, 0x3, false, {0, 0, 0},                                     0},  // 27 range knob
};
// clang-format on
static_assert(std::size(kExpectedElements) == 28);

// What may stand at a row of each role: a window's text, a light or a lever at
// a button or light square, a knob's pictures on a picture row.
bool ElementFitsRole(const ElementRow& element, McpRole role) {
    if (element.kind == kStringElement) return role == kRoleWindow;
    if (element.resource == 2010 || element.resource == 2000) return role == kRoleButton || role == kRoleLight;
    return role == kRolePicture;
}

TEST_F(DescriptionTest, EveryChildHasItsLayoutFields) {
    std::vector<ElementHeader*> children = gauge_->children();
    ASSERT_EQ(children.size(), 28u);
    const FailureRecord* shared = nullptr;
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE("element " + std::to_string(i));
        const ElementRow& want = kExpectedElements[i];
        const ElementHeader* got = children[i];
        EXPECT_EQ(got->kind, want.kind);
        EXPECT_EQ(got->resource_id, want.resource);
        if (want.at == kFaceCorner) {
            EXPECT_EQ(got->x, 0);
            EXPECT_EQ(got->y, 0);
        } else {
            const McpControl& row = kMcpLayout[want.at];
            EXPECT_EQ(got->x, row.box.x) << row.name;
            EXPECT_EQ(got->y, row.box.y) << row.name;
            EXPECT_TRUE(ElementFitsRole(want, row.role)) << row.name << " holds no such element";
        }
        EXPECT_EQ(got->image_flags, want.flags);
        EXPECT_EQ(got->special_flags, want.special);
        EXPECT_EQ(got->gauge, &gGaugeHeader);
        EXPECT_EQ(got->host_state, nullptr);
        EXPECT_EQ(got->failures != nullptr, want.panel_power_failure);
        if (got->failures != nullptr) {
            if (shared == nullptr) shared = got->failures;
            EXPECT_EQ(got->failures, shared) << "one list, shared";
        }
        if (got->kind == kIconElement) {
            auto* icon = reinterpret_cast<const IconElement*>(got);
            EXPECT_EQ(icon->image_count, want.images);
            EXPECT_EQ(icon->source.id, want.variables[0]);
            EXPECT_EQ(icon->source.reserved, 0u);
            EXPECT_NE(icon->callback, nullptr);
        } else if (got->kind == kStringElement) {
            auto* window = reinterpret_cast<const StringElement*>(got);
            for (int v = 0; v < 3; ++v) EXPECT_EQ(window->sources[v].id, want.variables[v]) << "variable " << v;
            EXPECT_NE(window->callback, nullptr);
        }
    }
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared[0].key, 1);
    EXPECT_EQ(shared[0].action, 3);
    EXPECT_EQ(shared[1].key, 0);
    EXPECT_EQ(shared[1].action, 0);
}

// The fifteen autopilot lights through the host, each with its own rule: a
// plain light is Lit whenever its variable is on; a hold light too, and its
// flag makes APP (ALT HOLD) or NAV, BC and LOC (HDG HOLD, LVL, ATT) Armed.
// Every other light's variable is on in each row; the row says which holds are.
struct LightRow {
    const char* name;
    bool others_on;
    std::set<uint32_t> holds_on;  // of HDG HOLD, ALT HOLD, LVL and ATT
    int images[15];               // in kLights order
};

void PrintTo(const LightRow& row, std::ostream* out) { *out << row.name; }

const std::pair<size_t, uint32_t> kLights[] = {
    // clang-format off
    {kCmd, kVarCmd},         {kAutothrottle, kVarAutothrottleArm}, {kHdgHold, kVarHdgHold},
    {kAltHold, kVarAltHold}, {kSpd, kVarSpd},                      {kMch, kVarMch},
    {kVs, kVarVs},           {kApp, kVarApp},                      {kNav, kVarNav},
    {kBc, kVarBc},           {kToga, kVarToga},                    {kYawDamper, kVarYawDamper},
    {kLvl, kVarLvl},         {kAtt, kVarAtt},                      {kLoc, kVarLoc}};
// clang-format on
const std::set<uint32_t> kHoldVariables = {kVarHdgHold, kVarAltHold, kVarLvl, kVarAtt};

constexpr int L = kLightLit, D = kLightDark, A = kLightArmed;
// clang-format off
const LightRow kLightRows[] = {
    //                                                                      CMD A/T HDG ALT SPD MCH V/S APP NAV BC TOGA Y/D LVL ATT LOC
    {"AllOn",          true,  {kVarHdgHold, kVarAltHold, kVarLvl, kVarAtt}, {L, L, L, L, L, L, L, A, A, A, L, L, L, L, A}},
    {"NoHold",         true,  {},                                           {L, L, D, D, L, L, L, L, L, L, L, L, D, D, L}},
    {"HeadingHold",    true,  {kVarHdgHold},                                {L, L, L, D, L, L, L, L, A, A, L, L, D, D, A}},
    {"AltitudeHold",   true,  {kVarAltHold},                                {L, L, D, L, L, L, L, A, L, L, L, L, D, D, L}},
    {"WingLeveler",    true,  {kVarLvl},                                    {L, L, D, D, L, L, L, L, A, A, L, L, L, D, A}},
    {"AttitudeHold",   true,  {kVarAtt},                                    {L, L, D, D, L, L, L, L, A, A, L, L, D, L, A}},
    {"HoldsOnly",      false, {kVarHdgHold, kVarAltHold, kVarLvl, kVarAtt}, {D, D, L, L, D, D, D, D, D, D, D, D, L, L, D}},
    {"AllOff",         false, {},                                           {D, D, D, D, D, D, D, D, D, D, D, D, D, D, D}},
};
// clang-format on

class LightRule : public McpTest, public testing::WithParamInterface<LightRow> {};

TEST_P(LightRule, EveryLightFollowsItsOwnRuleThroughTheHost) {
    const LightRow& row = GetParam();
    gauge_->Install();
    for (auto [element, variable] : kLights) {
        const bool on = kHoldVariables.count(variable) != 0 ? row.holds_on.count(variable) != 0 : row.others_on;
        host_.variables[variable] = on ? 1.0 : 0.0;
    }
    gauge_->Update();  // NAV and BC come before LVL and ATT: they see those flags one pass later
    gauge_->Update();
    for (size_t i = 0; i < std::size(kLights); ++i)
        EXPECT_EQ(gauge_->ImageIndex(kLights[i].first), row.images[i]) << "element " << kLights[i].first;
    gauge_->Kill();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(HostStates, LightRule, testing::ValuesIn(kLightRows),
                         [](const testing::TestParamInfo<LightRow>& p) { return std::string(p.param.name); });
// clang-format on

TEST_F(DescriptionTest, ReadoutWindowsShareTheirLookAndCarryTheirSizes) {
    struct Row {
        size_t element;
        McpControlId box;  // its text box
        int max_chars;
        bool course_highlight;
    };
    const Row rows[] = {{kHdgWindow, kMcpHdgWindow, 3, false},
                        {kAltWindow, kMcpAltWindow, 5, false},
                        {kSpeedWindow, kMcpSpeedWindow, 3, false},
                        {kVertSpdWindow, kMcpVertSpdWindow, 5, false},
                        {kCrsWindow, kMcpCrsWindow, 3, true}};
    std::vector<ElementHeader*> children = gauge_->children();
    for (const Row& row : rows) {
        SCOPED_TRACE("element " + std::to_string(row.element));
        auto* window = reinterpret_cast<const StringElement*>(children[row.element]);
        EXPECT_EQ(window->box_width, McpBoxOf(row.box).width);
        EXPECT_EQ(window->box_height, McpBoxOf(row.box).height);
        EXPECT_EQ(window->max_chars, row.max_chars);
        EXPECT_STREQ(window->font_face, "Quartz");
        EXPECT_EQ(window->font_weight, 400);
        EXPECT_EQ(window->font_charset, 1);
        EXPECT_EQ(window->draw_text_flags, 0x25u);
        EXPECT_EQ(window->text_color, 0xFFFFFFu);
        EXPECT_EQ(window->background_color, 0x000000u);
        EXPECT_EQ(window->highlight_color, 0x00FFFFu);
        EXPECT_EQ(window->text, nullptr) << "the host provides the buffer";
        EXPECT_EQ(window->text_capacity, 0u);
        if (!row.course_highlight) {
            EXPECT_EQ(window->highlights, nullptr);
            continue;
        }
        ASSERT_NE(window->highlights, nullptr);
        const HighlightList* h = window->highlights;
        EXPECT_EQ((std::vector<int>{h[0].selection_id, h[0].first_char, h[0].last_char}), (std::vector<int>{14, 0, 2}));
        EXPECT_EQ((std::vector<int>{h[1].selection_id, h[1].first_char, h[1].last_char}), (std::vector<int>{0, 0, 0}));
    }
}

// Which light each host variable switches, from the panel's variable list:
// with only that variable on, exactly that light is lit.
TEST_F(DescriptionTest, EachHostVariableLightsItsOwnLight) {
    const std::pair<uint32_t, size_t> lights[] = {// clang-format off
        {kVarCmd, kCmd},         {kVarLvl, kLvl},         {kVarNav, kNav},         {kVarHdgHold, kHdgHold},
        {kVarAltHold, kAltHold}, {kVarAtt, kAtt},         {kVarApp, kApp},         {kVarLoc, kLoc},
        {kVarBc, kBc},           {kVarYawDamper, kYawDamper}, {kVarSpd, kSpd},     {kVarMch, kMch},
        {kVarVs, kVs},           {kVarAutothrottleArm, kAutothrottle},             {kVarToga, kToga}};
    // clang-format on
    gauge_->Install();
    for (auto [variable, element] : lights) {
        SCOPED_TRACE("variable " + std::to_string(variable));
        gMcp.hold_flags = {};
        host_.variables.clear();
        host_.variables[variable] = 1.0;
        gauge_->Update();
        for (size_t i = kCmd; i <= kLoc; ++i) {
            if (i >= kHdgWindow && i <= kCrsWindow) continue;
            EXPECT_EQ(gauge_->ImageIndex(i), i == element ? kLightLit : kLightDark) << "element " << i;
        }
    }
    gauge_->Kill();
}

// A light and its button: a click on the middle of the light's bar (of the
// A/T switch's box) reaches the button's own click area, wherever the light
// is drawn.
TEST_F(DescriptionTest, EveryLightsBarTakesItsButtonsClick) {
    // clang-format off
    const std::pair<size_t, McpControlId> light_on_button[] = {
        {kCmd, kMcpCmd},   {kAutothrottle, kMcpAutothrottle}, {kHdgHold, kMcpHdgHold},             {kAltHold, kMcpAltHold},
        {kSpd, kMcpSpd},   {kMch, kMcpMch},                   {kVs, kMcpVs},                       {kApp, kMcpApp},
        {kNav, kMcpNav},   {kBc, kMcpBc},                     {kToga, kMcpToga},                   {kYawDamper, kMcpYawDamperPress},
        {kLvl, kMcpLvl},   {kAtt, kMcpAtt},                   {kLoc, kMcpLoc},                     {kRteLight, kMcpRteButton},
        {kIntLight, kMcpIntButton}, {kVorLight, kMcpVorButton}, {kNdbLight, kMcpNdbButton},        {kAptLight, kMcpAptButton}};
    // clang-format on
    std::vector<ElementHeader*> children = gauge_->children();
    gauge_->Install();
    for (auto [element, button] : light_on_button) {
        SCOPED_TRACE("element " + std::to_string(element) + ", " + kMcpLayout[button].name);
        const McpBox bar =
            element == kAutothrottle ? McpBox{0, 0, McpBoxOf(button).width, McpBoxOf(button).height} : kMcpLightBar;
        const int x = children[element]->x + bar.x + bar.width / 2;
        const int y = children[element]->y + bar.y + bar.height / 2;
        const int record = gauge_->ClickPoint(x, y);
        ASSERT_GE(record, 0) << "no click area at " << x << "," << y;
        EXPECT_TRUE(SameBox(gMcpMouseAreas[record], McpBoxOf(button))) << "record " << record + 1;
    }
    gauge_->Kill();
}

// The mouse list is the layout's mouse rows, each once, in the layout's order
// (the order the host hit-tests in): a help row becomes a help-only Parent,
// any other row a Child with the cursor its role gives. The rows after them
// are drawn only.
TEST_F(DescriptionTest, MouseListIsTheLayoutsMouseRowsInOrder) {
    int row = 0;
    for (int i = 1; i < kMcpMouseAreaCount - 2; ++i) {
        const MouseArea& area = gMcpMouseAreas[i];
        if (area.kind == kMouseEndParent) continue;
        SCOPED_TRACE("record " + std::to_string(i + 1));
        ASSERT_LT(row, kMcpMouseRowCount) << "more boxes than mouse rows";
        const McpControl& control = kMcpLayout[row++];
        EXPECT_TRUE(SameBox(area, control.box)) << control.name << " " << Describe(control.box);
        EXPECT_EQ(area.kind, control.role == kRoleHelp ? kMouseParent : kMouseChild) << control.name;
        switch (control.role) {
            case kRoleHelp: EXPECT_EQ(area.cursor, kCursorNone) << control.name; break;
            case kRoleIncrease: EXPECT_EQ(area.cursor, kCursorUpArrow) << control.name; break;
            case kRoleDecrease: EXPECT_EQ(area.cursor, kCursorDownArrow) << control.name; break;
            case kRoleButton:
            case kRolePress: EXPECT_EQ(area.cursor, kCursorHand) << control.name; break;
            default: ADD_FAILURE() << control.name << " is drawn only, yet a mouse row";
        }
    }
    EXPECT_EQ(row, kMcpMouseRowCount) << "mouse rows with no record";
    for (int i = kMcpMouseRowCount; i < kMcpControlCount; ++i) {
        const McpRole role = kMcpLayout[i].role;
        EXPECT_TRUE(role == kRoleWindow || role == kRoleLight || role == kRolePicture) << kMcpLayout[i].name;
    }
}

// Each help box's tooltip and each click area's action: the host event it
// has the host send (by the host's own name for that number) or the handler
// it calls, once per click or repeated while held.
struct ActionRow {
    McpControlId control;
    int help;
    uint32_t flags;
    uint32_t event;
    MouseHandler handler;
};

constexpr uint32_t kOnce = 0x20000000, kHeld = 0x20200000;
// clang-format off
const ActionRow kExpectedActions[] = {
    {kMcpHdgWindowHelp,     42031, 0,     0,                           nullptr},
    {kMcpHeadingIncrease,   0,     kHeld, kEventHeadingIncrease,       nullptr},
    {kMcpHeadingDecrease,   0,     kHeld, kEventHeadingDecrease,       nullptr},
    {kMcpAltWindowHelp,     42032, 0,     0,                           nullptr},
    {kMcpAltitudeIncrease,  0,     kHeld, kEventAltitudeIncrease,      nullptr},
    {kMcpAltitudeDecrease,  0,     kHeld, kEventAltitudeDecrease,      nullptr},
    {kMcpCrsWindowHelp,     42030, 0,     0,                           nullptr},
    {kMcpCourseIncrease,    0,     kHeld, kEventCourseIncrease,        nullptr},
    {kMcpCourseDecrease,    0,     kHeld, kEventCourseDecrease,        nullptr},
    {kMcpSpeedWindowHelp,   42039, 0,     0,                           nullptr},
    {kMcpSpeedIncrease,     0,     kHeld, 0,                           OnSpeedKnobIncrease},
    {kMcpSpeedDecrease,     0,     kHeld, 0,                           OnSpeedKnobDecrease},
    {kMcpChangeover,        0,     kOnce, 0,                           OnSpeedChangeover},
    {kMcpVertSpdWindowHelp, 42049, 0,     0,                           nullptr},
    {kMcpVerticalSpeedUp,   0,     kHeld, kEventVerticalSpeedIncrease, nullptr},
    {kMcpVerticalSpeedDown, 0,     kHeld, kEventVerticalSpeedDecrease, nullptr},
    {kMcpCmd,               0,     kOnce, 0,                           OnCmdButton},
    {kMcpDisengage,         0,     kOnce, 0,                           OnDisengageBar},
    {kMcpHdgHold,           0,     kOnce, kEventHdgHold,               nullptr},
    {kMcpAltHold,           0,     kOnce, kEventAltHold,               nullptr},
    {kMcpSpd,               0,     kOnce, 0,                           OnSpdButton},
    {kMcpMch,               0,     kOnce, 0,                           OnMchButton},
    {kMcpVs,                0,     kOnce, kEventVs,                    nullptr},
    {kMcpNav,               0,     kOnce, kEventNav,                   nullptr},
    {kMcpBc,                0,     kOnce, kEventBc,                    nullptr},
    {kMcpAutothrottle,      0,     kOnce, kEventAutothrottleArm,       nullptr},
    {kMcpToga,              0,     kOnce, kEventToga,                  nullptr},
    {kMcpYawDamperHelp,     42029, 0,     0,                           nullptr},
    {kMcpYawDamperPress,    0,     kOnce, kEventYawDamper,             nullptr},
    {kMcpLvl,               0,     kOnce, kEventLvl,                   nullptr},
    {kMcpAtt,               0,     kOnce, kEventAtt,                   nullptr},
    {kMcpApp,               0,     kOnce, kEventApp,                   nullptr},
    {kMcpLoc,               0,     kOnce, kEventLoc,                   nullptr},
    {kMcpMapModeMap,        0,     kOnce, 0,                           OnMapModeArea<1>},
    {kMcpMapModeVor,        0,     kOnce, 0,                           OnMapModeArea<0>},
    {kMcpMapModePln,        0,     kOnce, 0,                           OnMapModeArea<2>},
    {kMcpRteButton,         0,     kOnce, 0,                           OnOverlayButton<0x01>},
    {kMcpIntButton,         0,     kOnce, 0,                           OnOverlayButton<0x02>},
    {kMcpVorButton,         0,     kOnce, 0,                           OnOverlayButton<0x04>},
    {kMcpNdbButton,         0,     kOnce, 0,                           OnOverlayButton<0x08>},
    {kMcpAptButton,         0,     kOnce, 0,                           OnOverlayButton<0x10>},
    {kMcpRangeIncrease,     0,     kOnce, 0,                           OnRangeKnobIncrease},
    {kMcpRangeDecrease,     0,     kOnce, 0,                           OnRangeKnobDecrease},
};
// clang-format on
static_assert(std::size(kExpectedActions) == kMcpMouseRowCount);

TEST_F(DescriptionTest, EveryMouseRecordHasItsAction) {
    for (const ActionRow& want : kExpectedActions) {
        SCOPED_TRACE(kMcpLayout[want.control].name);
        const int record = RecordOf(want.control);
        ASSERT_GE(record, 0) << "no record";
        const MouseArea& got = gMcpMouseAreas[record];
        EXPECT_EQ(got.help_id, want.help);
        EXPECT_EQ(got.mouse_flags, want.flags);
        EXPECT_EQ(got.event_id, want.event);
        EXPECT_EQ(got.handler, want.handler);
        EXPECT_EQ(got.extra, 0u);
        if (got.event_id != 0) {
            EXPECT_TRUE(panel::IsHostEvent(got.event_id)) << std::hex << got.event_id;
        }
    }
}

// The shape every list has: an outer Parent for the whole gauge, help-only
// Parents each closed at once, Children with exactly one action, the outer
// EndParent, EndOfList.
TEST_F(DescriptionTest, MouseListHasTheShapeTheHostExpects) {
    const MouseArea* areas = gMcpMouseAreas;
    ASSERT_EQ(areas[51].kind, kMouseEndOfList);
    for (int i = 0; i < 51; ++i) EXPECT_NE(areas[i].kind, kMouseEndOfList) << "record " << i + 1;
    EXPECT_EQ(areas[0].kind, kMouseParent);
    EXPECT_EQ(areas[50].kind, kMouseEndParent);
    int children = 0, help_only = 0;
    for (int i = 1; i < 50; ++i) {
        const MouseArea& area = areas[i];
        SCOPED_TRACE("record " + std::to_string(i + 1));
        if (area.kind == kMouseParent) {
            ++help_only;
            EXPECT_NE(area.help_id, 0);
            EXPECT_GT(area.width, 0);
            EXPECT_EQ(areas[i + 1].kind, kMouseEndParent) << "closed at once";
        } else if (area.kind == kMouseEndParent) {
            EXPECT_EQ(areas[i - 1].kind, kMouseParent);
            EXPECT_EQ((std::vector<int>{area.x, area.y, area.width, area.height, area.help_id}),
                      (std::vector<int>{0, 0, 0, 0, 0}));
        } else {
            ASSERT_EQ(area.kind, kMouseChild);
            ++children;
            EXPECT_EQ(area.help_id, 0);
            EXPECT_EQ((area.event_id != 0) + (area.handler != nullptr), 1) << "exactly one action";
            EXPECT_GE(area.event_id == 0 ? 0x10000u : area.event_id, 0x10000u);
            EXPECT_TRUE(area.mouse_flags == kOnce || area.mouse_flags == kHeld);
            EXPECT_TRUE(area.cursor == 1 || area.cursor == 2 || area.cursor == 5);
        }
        EXPECT_EQ(area.extra, 0u);
        if (area.kind != kMouseChild) {
            EXPECT_EQ(area.cursor, -1);
            EXPECT_EQ(area.mouse_flags, 0u);
            EXPECT_EQ(area.event_id, 0u);
            EXPECT_EQ(area.handler, nullptr);
        }
    }
    EXPECT_EQ(children, 37);
    EXPECT_EQ(help_only, 6);
    for (int i : {0, 50, 51}) {
        EXPECT_EQ((std::vector<int>{areas[i].x, areas[i].y, areas[i].width, areas[i].height}),
                  (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(areas[i].cursor, -1);
        EXPECT_EQ(areas[i].help_id, 0);
        EXPECT_EQ(areas[i].mouse_flags, 0u);
        EXPECT_EQ(areas[i].event_id, 0u);
        EXPECT_EQ(areas[i].handler, nullptr);
        EXPECT_EQ(areas[i].extra, 0u);
    }
}

// Every row has a name of its own (lower case, digits and '_', as the browser
// tests read it) and a box on the face.
TEST_F(DescriptionTest, EveryLayoutRowIsNamedAndLiesOnTheFace) {
    std::set<std::string> names;
    for (const McpControl& row : kMcpLayout) {
        const std::string name = row.name;
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos) << name;
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        const McpBox& b = row.box;
        EXPECT_TRUE(b.width > 0 && b.height > 0 && b.x >= 0 && b.y >= 0 && b.x + b.width <= kMcpFaceWidth &&
                    b.y + b.height <= kMcpFaceHeight)
            << name << " " << Describe(b);
    }
}

// No two mouse rows, help boxes included, share a pixel, except the speed
// knob's left half and the changeover knob above it.
TEST_F(DescriptionTest, OnlyTheSpeedKnobAndTheChangeoverKnobOverlap) {
    struct Overlap {
        std::string first, second;
        int x0, x1, y0, y1;  // inclusive pixel ranges
    };
    std::vector<Overlap> overlaps;
    for (int i = 0; i < kMcpMouseRowCount; ++i)
        for (int j = i + 1; j < kMcpMouseRowCount; ++j) {
            const McpBox& a = kMcpLayout[i].box;
            const McpBox& b = kMcpLayout[j].box;
            int x0 = std::max(a.x, b.x), x1 = std::min(a.x + a.width, b.x + b.width) - 1;
            int y0 = std::max(a.y, b.y), y1 = std::min(a.y + a.height, b.y + b.height) - 1;
            if (x0 <= x1 && y0 <= y1) overlaps.push_back({kMcpLayout[i].name, kMcpLayout[j].name, x0, x1, y0, y1});
        }
    std::string pairs;
    for (const Overlap& o : overlaps) pairs += " " + o.first + "/" + o.second;
    ASSERT_EQ(overlaps.size(), 1u) << pairs;
    const Overlap& o = overlaps[0];
    EXPECT_EQ(o.first, kMcpLayout[kMcpSpeedDecrease].name);
    EXPECT_EQ(o.second, kMcpLayout[kMcpChangeover].name);
    EXPECT_EQ((std::vector<int>{o.x0, o.x1, o.y0, o.y1}), (std::vector<int>{178, 188, 55, 58}));
    // The knob comes first in the list, so it takes the shared strip.
    gauge_->Install();
    EXPECT_EQ(gauge_->ClickPoint(183, 56), RecordOf(kMcpSpeedDecrease));
    EXPECT_EQ(gauge_->ClickPoint(183, 50), RecordOf(kMcpChangeover));
    gauge_->Kill();
}

// Clicking every Child in the middle of its box reaches that Child and does
// what its action says: the host sends an event record's event; a handler
// record's handler runs (its effect is checked with the handler).
TEST_F(DescriptionTest, EveryChildTakesClicksInItsBox) {
    gauge_->Install();
    for (int i = 0; i < 52; ++i) {
        const MouseArea& area = gMcpMouseAreas[i];
        if (area.kind != kMouseChild) continue;
        SCOPED_TRACE("record " + std::to_string(i + 1));
        host_.events.clear();
        EXPECT_EQ(gauge_->ClickPoint(area.x + area.width / 2, area.y + area.height / 2), i);
        if (area.event_id != 0) {
            EXPECT_EQ(Events(), std::vector<uint32_t>{area.event_id});
        }
    }
    // The Y/D button's upper half only shows help; clicks there reach nothing.
    EXPECT_EQ(gauge_->ClickPoint(570, 20), -1);
    gauge_->Kill();
}

TEST_F(DescriptionTest, InstallHandsTheHostTheFaceSizeAndTheList) {
    gauge_->Install();
    const ServiceCall* install_areas = nullptr;
    for (const ServiceCall& call : host_.calls)
        if (call.name == "InstallMouseAreas") install_areas = &call;
    ASSERT_NE(install_areas, nullptr);
    EXPECT_EQ(install_areas->first, gMcpMouseAreas);
    EXPECT_EQ(install_areas->second, &gGaugeHeader);
    EXPECT_EQ(install_areas->size.width, kMcpFaceWidth);
    EXPECT_EQ(install_areas->size.height, kMcpFaceHeight);
    gauge_->Kill();
}

}  // namespace
