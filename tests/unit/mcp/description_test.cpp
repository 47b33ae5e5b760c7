// The panel's static description as the host reads it: header, element tree
// and mouse-area list, checked against the panel's layout and against each
// other (a light sits on its button, the boxes stay on the face, only the
// speed knob and the changeover knob overlap).
#include <algorithm>
#include <set>

#include "mcp/autopilot_controls.h"
#include "mcp_fixture.h"

namespace {

using namespace mcp_test;

constexpr int kFaceWidth = 594;
constexpr int kFaceHeight = 96;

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

// One element as the panel's layout gives it.
struct ElementRow {
    int kind;
    int resource;
    int x, y;
    int images;  // IconElement only
    uint32_t flags;
    bool panel_power_failure;
    uint32_t variables[3];
    uint32_t special;
};

constexpr int S = kStaticElement, I = kIconElement, W = kStringElement;
// clang-format off
const ElementRow kExpectedElements[] = {
    {S, 1500,   0,  0, 0, 0x5, true,  {0, 0, 0},                                     0},  //  0 legend overlay
    {I, 2010, 502, 13, 3, 0x7, true,  {kVarCmd, 0, 0},                               0},  //  1 CMD
    {I, 2000, 147,  5, 2, 0x3, false, {kVarAutothrottleArm, 0, 0},                   0},  //  2 A/T arm switch
    {W,   -1, 271, 13, 0, 0x6, true,  {kVarSelectedHeading, 0, 0},                   2},  //  3 HDG window
    {W,   -1, 405, 13, 0, 0x6, true,  {kVarSelectedAltitude, kVarAltitudeSecond, 0}, 1},  //  4 ALT window
    {W,   -1, 182, 13, 0, 0x6, true,  {kVarSelectedAirspeed, kVarSelectedMach, 0},   0},  //  5 IAS/MCH window
    {W,   -1, 325, 13, 0, 0x6, true,  {kVarSelectedVerticalSpeed, 0, 0},             0},  //  6 VERT SPD window
    {W,   -1,  41,  4, 0, 0x6, true,  {kVarSelectedCourse, 0, 0},                    0},  //  7 CRS window
    {I, 2010, 272, 65, 3, 0x7, true,  {kVarHdgHold, 0, 0},                           0},  //  8 HDG HOLD
    {I, 2010, 416, 65, 3, 0x7, true,  {kVarAltHold, 0, 0},                           0},  //  9 ALT HOLD
    {I, 2010, 140, 65, 3, 0x7, true,  {kVarSpd, 0, 0},                               0},  // 10 SPD
    {I, 2010, 230, 65, 3, 0x7, true,  {kVarMch, 0, 0},                               0},  // 11 MCH
    {I, 2010, 369, 65, 3, 0x7, true,  {kVarVs, 0, 0},                                0},  // 12 V/S
    {I, 2010, 467, 65, 3, 0x7, true,  {kVarApp, 0, 0},                               0},  // 13 APP
    {I, 2010, 230,  2, 3, 0x7, true,  {kVarNav, 0, 0},                               0},  // 14 NAV
    {I, 2010, 230, 33, 3, 0x7, true,  {kVarBc, 0, 0},                                0},  // 15 BC
    {I, 2010, 140, 33, 3, 0x7, true,  {kVarToga, 0, 0},                              0},  // 16 TOGA
    {I, 2010, 565, 13, 3, 0x7, true,  {kVarYawDamper, 0, 0},                         0},  // 17 Y/D
    {I, 2010, 534, 13, 3, 0x7, true,  {kVarLvl, 0, 0},                               0},  // 18 LVL
    {I, 2010, 467,  2, 3, 0x7, true,  {kVarAtt, 0, 0},                               0},  // 19 ATT
    {I, 2010, 467, 33, 3, 0x7, true,  {kVarLoc, 0, 0},                               0},  // 20 LOC
    {I, 2200,  16, 36, 3, 0x3, false, {0, 0, 0},                                     0},  // 21 map mode knob
    {I, 2010,   0, 61, 2, 0x7, true,  {0, 0, 0},                                     0},  // 22 RTE
    {I, 2010,  26, 61, 2, 0x7, true,  {0, 0, 0},                                     0},  // 23 INT
    {I, 2010,  52, 61, 2, 0x7, true,  {0, 0, 0},                                     0},  // 24 VOR
    {I, 2010,  78, 61, 2, 0x7, true,  {0, 0, 0},                                     0},  // 25 NDB
    {I, 2010, 104, 61, 2, 0x7, true,  {0, 0, 0},                                     0},  // 26 APT
    {I, 2100,  69, 37, 7, 0x3, false, {0, 0, 0},                                     0},  // 27 range knob
};
// clang-format on
static_assert(std::size(kExpectedElements) == 28);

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
        EXPECT_EQ(got->x, want.x);
        EXPECT_EQ(got->y, want.y);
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
        int width, height, max_chars;
        bool course_highlight;
    };
    const Row rows[] = {{kHdgWindow, 30, 16, 3, false},
                        {kAltWindow, 50, 16, 5, false},
                        {kSpeedWindow, 30, 16, 3, false},
                        {kVertSpdWindow, 50, 16, 5, false},
                        {kCrsWindow, 30, 16, 3, true}};
    std::vector<ElementHeader*> children = gauge_->children();
    for (const Row& row : rows) {
        SCOPED_TRACE("element " + std::to_string(row.element));
        auto* window = reinterpret_cast<const StringElement*>(children[row.element]);
        EXPECT_EQ(window->box_width, row.width);
        EXPECT_EQ(window->box_height, row.height);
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

// A light and its push-button's mouse area: the light is drawn where the
// button is clicked.
TEST_F(DescriptionTest, EveryButtonLightSitsOnItsButton) {
    const std::pair<size_t, size_t> light_on_button[] = {
        {kCmd, 23},  {kAutothrottle, 32}, {kHdgHold, 25}, {kAltHold, 26}, {kSpd, 27},
        {kMch, 28},  {kVs, 29},           {kApp, 39},     {kNav, 30},     {kBc, 31},
        {kToga, 33}, {kYawDamper, 34},    {kLvl, 37},     {kAtt, 38},     {kLoc, 40}};
    std::vector<ElementHeader*> children = gauge_->children();
    for (auto [element, record] : light_on_button) {
        const MouseArea& area = gMcpMouseAreas[record - 1];
        EXPECT_EQ(children[element]->x, area.x) << "element " << element << ", record " << record;
        EXPECT_EQ(children[element]->y, area.y) << "element " << element << ", record " << record;
    }
}

// One mouse record as the panel's list gives it; handler records name the
// expected handler.
struct AreaRow {
    int kind;
    int x, y, w, h;
    int cursor;
    int help;
    uint32_t flags;
    uint32_t event;
    MouseHandler handler;
};

constexpr int P = kMouseParent, C = kMouseChild, EP = kMouseEndParent, END = kMouseEndOfList;
constexpr uint32_t kOnce = 0x20000000, kHeld = 0x20200000;
// clang-format off
const AreaRow kExpectedAreas[] = {
    {P,     0,  0,  0,  0, -1,     0,     0, 0,                           nullptr},                //  1
    {P,   262,  0, 47, 28, -1, 42031,     0, 0,                           nullptr},                //  2
    {EP,    0,  0,  0,  0, -1,     0,     0, 0,                           nullptr},                //  3
    {C,   283, 32, 20, 20,  1,     0, kHeld, kEventHeadingIncrease,       nullptr},                //  4
    {C,   263, 32, 20, 20,  2,     0, kHeld, kEventHeadingDecrease,       nullptr},                //  5
    {P,   396,  0, 65, 28, -1, 42032,     0, 0,                           nullptr},                //  6
    {EP,    0,  0,  0,  0, -1,     0,     0, 0,                           nullptr},                //  7
    {C,   428, 32, 20, 20,  1,     0, kHeld, kEventAltitudeIncrease,      nullptr},                //  8
    {C,   408, 32, 20, 20,  2,     0, kHeld, kEventAltitudeDecrease,      nullptr},                //  9
    {P,    34,  2, 44, 18, -1, 42030,     0, 0,                           nullptr},                // 10
    {EP,    0,  0,  0,  0, -1,     0,     0, 0,                           nullptr},                // 11
    {C,   116,  2, 15, 22,  1,     0, kHeld, kEventCourseIncrease,        nullptr},                // 12
    {C,   101,  2, 15, 22,  2,     0, kHeld, kEventCourseDecrease,        nullptr},                // 13
    {P,   172,  0, 48, 28, -1, 42039,     0, 0,                           nullptr},                // 14
    {EP,    0,  0,  0,  0, -1,     0,     0, 0,                           nullptr},                // 15
    {C,   198, 55, 20, 20,  1,     0, kHeld, 0,                           OnSpeedKnobIncrease},    // 16
    {C,   178, 55, 20, 20,  2,     0, kHeld, 0,                           OnSpeedKnobDecrease},    // 17
    {C,   177, 47, 12, 12,  5,     0, kOnce, 0,                           OnSpeedChangeover},      // 18
    {P,   320,  0, 59, 28, -1, 42049,     0, 0,                           nullptr},                // 19
    {EP,    0,  0,  0,  0, -1,     0,     0, 0,                           nullptr},                // 20
    {C,   341, 59, 15, 22,  1,     0, kHeld, kEventVerticalSpeedIncrease, nullptr},                // 21
    {C,   341, 37, 15, 22,  2,     0, kHeld, kEventVerticalSpeedDecrease, nullptr},                // 22
    {C,   502, 13, 26, 26,  5,     0, kOnce, 0,                           OnCmdButton},            // 23
    {C,   520, 70, 59, 13,  5,     0, kOnce, 0,                           OnDisengageBar},         // 24
    {C,   272, 65, 26, 26,  5,     0, kOnce, kEventHdgHold,               nullptr},                // 25
    {C,   416, 65, 26, 26,  5,     0, kOnce, kEventAltHold,               nullptr},                // 26
    {C,   140, 65, 26, 26,  5,     0, kOnce, 0,                           OnSpdButton},            // 27
    {C,   230, 65, 26, 26,  5,     0, kOnce, 0,                           OnMchButton},            // 28
    {C,   369, 65, 26, 26,  5,     0, kOnce, kEventVs,                    nullptr},                // 29
    {C,   230,  2, 26, 26,  5,     0, kOnce, kEventNav,                   nullptr},                // 30
    {C,   230, 33, 26, 26,  5,     0, kOnce, kEventBc,                    nullptr},                // 31
    {C,   147,  5, 11, 25,  5,     0, kOnce, kEventAutothrottleArm,       nullptr},                // 32
    {C,   140, 33, 26, 26,  5,     0, kOnce, kEventToga,                  nullptr},                // 33
    {P,   565, 13, 26, 13, -1, 42029,     0, 0,                           nullptr},                // 34
    {EP,    0,  0,  0,  0, -1,     0,     0, 0,                           nullptr},                // 35
    {C,   565, 26, 26, 13,  5,     0, kOnce, kEventYawDamper,             nullptr},                // 36
    {C,   534, 13, 26, 26,  5,     0, kOnce, kEventLvl,                   nullptr},                // 37
    {C,   467,  2, 26, 26,  5,     0, kOnce, kEventAtt,                   nullptr},                // 38
    {C,   467, 65, 26, 26,  5,     0, kOnce, kEventApp,                   nullptr},                // 39
    {C,   467, 33, 26, 26,  5,     0, kOnce, kEventLoc,                   nullptr},                // 40
    {C,    18, 21, 25, 13,  5,     0, kOnce, 0,                           OnMapModeArea<1>},       // 41
    {C,     0, 29, 18, 21,  5,     0, kOnce, 0,                           OnMapModeArea<0>},       // 42
    {C,    43, 29, 12, 21,  5,     0, kOnce, 0,                           OnMapModeArea<2>},       // 43
    {C,     1, 75, 23, 15,  5,     0, kOnce, 0,                           OnOverlayButton<0x01>},  // 44
    {C,    27, 75, 23, 15,  5,     0, kOnce, 0,                           OnOverlayButton<0x02>},  // 45
    {C,    53, 75, 23, 15,  5,     0, kOnce, 0,                           OnOverlayButton<0x04>},  // 46
    {C,    79, 75, 23, 15,  5,     0, kOnce, 0,                           OnOverlayButton<0x08>},  // 47
    {C,   105, 75, 23, 15,  5,     0, kOnce, 0,                           OnOverlayButton<0x10>},  // 48
    {C,    82, 29, 30, 21,  1,     0, kOnce, 0,                           OnRangeKnobIncrease},    // 49
    {C,    58, 29, 24, 21,  2,     0, kOnce, 0,                           OnRangeKnobDecrease},    // 50
    {EP,    0,  0,  0,  0, -1,     0,     0, 0,                           nullptr},                // 51
    {END,   0,  0,  0,  0, -1,     0,     0, 0,                           nullptr},                // 52
};
// clang-format on
static_assert(std::size(kExpectedAreas) == 52);

TEST_F(DescriptionTest, EveryMouseRecordHasItsLayoutFields) {
    for (size_t i = 0; i < 52; ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        const AreaRow& want = kExpectedAreas[i];
        const MouseArea& got = gMcpMouseAreas[i];
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ((std::vector<int>{got.x, got.y, got.width, got.height}),
                  (std::vector<int>{want.x, want.y, want.w, want.h}));
        EXPECT_EQ(got.cursor, want.cursor);
        EXPECT_EQ(got.help_id, want.help);
        EXPECT_EQ(got.mouse_flags, want.flags);
        EXPECT_EQ(got.event_id, want.event);
        EXPECT_EQ(got.handler, want.handler);
        EXPECT_EQ(got.extra, 0u);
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
        } else {
            ASSERT_EQ(area.kind, kMouseChild);
            ++children;
            EXPECT_EQ(area.help_id, 0);
            EXPECT_EQ((area.event_id != 0) + (area.handler != nullptr), 1) << "exactly one action";
            EXPECT_GE(area.event_id == 0 ? 0x10000u : area.event_id, 0x10000u);
            EXPECT_TRUE(area.mouse_flags == kOnce || area.mouse_flags == kHeld);
            EXPECT_TRUE(area.cursor == 1 || area.cursor == 2 || area.cursor == 5);
        }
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
    }
}

TEST_F(DescriptionTest, EveryBoxLiesOnTheFace) {
    for (int i = 1; i < 50; ++i) {
        const MouseArea& a = gMcpMouseAreas[i];
        if (a.kind == kMouseEndParent) continue;
        EXPECT_TRUE(a.width > 0 && a.height > 0 && a.x >= 0 && a.y >= 0 && a.x + a.width <= kFaceWidth &&
                    a.y + a.height <= kFaceHeight)
            << "record " << i + 1;
    }
}

TEST_F(DescriptionTest, OnlyTheSpeedKnobAndTheChangeoverKnobOverlap) {
    struct Overlap {
        int first, second;   // records, from 1
        int x0, x1, y0, y1;  // inclusive pixel ranges
    };
    std::vector<Overlap> overlaps;
    for (int i = 0; i < 52; ++i)
        for (int j = i + 1; j < 52; ++j) {
            const MouseArea& a = gMcpMouseAreas[i];
            const MouseArea& b = gMcpMouseAreas[j];
            if (a.kind != kMouseChild || b.kind != kMouseChild) continue;
            int x0 = std::max(a.x, b.x), x1 = std::min(a.x + a.width, b.x + b.width) - 1;
            int y0 = std::max(a.y, b.y), y1 = std::min(a.y + a.height, b.y + b.height) - 1;
            if (x0 <= x1 && y0 <= y1) overlaps.push_back({i + 1, j + 1, x0, x1, y0, y1});
        }
    ASSERT_EQ(overlaps.size(), 1u);
    const Overlap& o = overlaps[0];
    EXPECT_EQ((std::vector<int>{o.first, o.second, o.x0, o.x1, o.y0, o.y1}),
              (std::vector<int>{17, 18, 178, 188, 55, 58}));
    // The knob comes first in the list, so it takes the shared strip.
    gauge_->Install();
    EXPECT_EQ(gauge_->ClickPoint(183, 56) + 1, 17);
    EXPECT_EQ(gauge_->ClickPoint(183, 50) + 1, 18);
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
    EXPECT_EQ(install_areas->size.width, 594);
    EXPECT_EQ(install_areas->size.height, 96);
    gauge_->Kill();
}

}  // namespace
