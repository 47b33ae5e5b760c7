// Resource generator of the mode control panel: the 594 x 96 panel face, its
// legend overlay, the A/T arm switch, the annunciator light images and the
// pictures of the two navigation display knobs.
//
// Every control is drawn at its row of the panel's layout (mcp/layout.h),
// the table the gauge's element and mouse-area lists are built from, so the
// artwork sits exactly under the lights, windows and click boxes of the
// gauge. The remaining positions, in face pixels, are lettering and
// decoration. Black (0, 0, 0) is the colour the host leaves
// undrawn, so the face uses it only inside the readout windows and the small
// images only around what they show. Pure white is reserved for the legends
// and lines of the face: the overlay is made of exactly those pixels.
#include <cmath>
#include <numbers>
#include <string>

#include "mcp/layout.h"
#include "mcp/resources/small_font.h"
#include "tools/resgen/generator_main.h"

namespace {

constexpr int kFaceWidth = kMcpFaceWidth;
constexpr int kFaceHeight = kMcpFaceHeight;

// Panel colours. None is pure black or pure white (see the file comment).
constexpr Rgb kPanel{82, 88, 96};
constexpr Rgb kPanelLight{116, 122, 131};
constexpr Rgb kPanelDark{54, 58, 64};
constexpr Rgb kEngraving{66, 71, 78};
constexpr Rgb kBezel{18, 19, 21};
constexpr Rgb kButtonEdge{30, 32, 35};
constexpr Rgb kCap{64, 68, 74};
constexpr Rgb kCapLight{104, 109, 116};
constexpr Rgb kCapDark{40, 42, 46};
constexpr Rgb kBarFrame{26, 27, 29};
constexpr Rgb kUnlitBar{86, 84, 70};
constexpr Rgb kTick{184, 188, 194};
constexpr Rgb kKnobPointer{236, 236, 228};
constexpr Rgb kLeverChrome{206, 208, 212};
constexpr Rgb kLeverShade{128, 130, 136};
constexpr Rgb kLitYellow{255, 255, 0};
constexpr Rgb kArmedOrange{255, 128, 0};

// The light bar inside a 26 x 26 button square, where the light images draw.
constexpr int kBarX = kMcpLightBar.x, kBarY = kMcpLightBar.y;
constexpr int kBarWidth = kMcpLightBar.width, kBarHeight = kMcpLightBar.height;
constexpr int kButtonSize = 26;  // the side of a light square and of a light image

// ---------------------------------------------------------------- shading --

// Lighting level 0 (dark) .. count - 1 (light) of a point of a round part lit
// from the upper left; dx, dy are relative to the centre, radius the part's.
int ShadeLevel(double dx, double dy, double radius, int count) {
    double light = -(dx + dy) / (radius * std::numbers::sqrt2);  // -1 .. 1
    int level = static_cast<int>(std::lround((light + 1.0) / 2.0 * (count - 1)));
    return level < 0 ? 0 : (level >= count ? count - 1 : level);
}

Rgb Shade(double dx, double dy, double radius, const Rgb* shades, int count) {
    return shades[ShadeLevel(dx, dy, radius, count)];
}

template <typename Paint>
void ForDisc(double cx, double cy, double radius, Paint paint) {
    for (int y = static_cast<int>(std::floor(cy - radius)); y <= static_cast<int>(std::ceil(cy + radius)); ++y)
        for (int x = static_cast<int>(std::floor(cx - radius)); x <= static_cast<int>(std::ceil(cx + radius)); ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double distance = std::sqrt(dx * dx + dy * dy);
            if (distance <= radius) paint(x, y, dx, dy, distance);
        }
}

// Distance of point p from the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    double vx = bx - ax, vy = by - ay;
    double t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy);
    t = std::fmax(0.0, std::fmin(1.0, t));
    double ex = ax + t * vx - px, ey = ay + t * vy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// ------------------------------------------------------------------ parts --

constexpr Rgb kKnurlShades[] = {{14, 14, 16}, {22, 23, 25}, {32, 33, 36}, {44, 45, 49},
                                {58, 60, 64}, {74, 76, 81}, {92, 94, 99}};
constexpr Rgb kCapShades[] = {{24, 25, 27}, {34, 35, 38}, {46, 47, 51}, {60, 62, 66}, {80, 82, 87}};
constexpr Rgb kSkirtShades[] = {{40, 42, 46}, {52, 55, 60}, {66, 69, 75}, {84, 88, 94}};
constexpr Rgb kRingShades[] = {{62, 65, 70}, {80, 84, 90}, {100, 104, 111}, {124, 128, 135}, {146, 150, 157}};

// A round control knob with a knurled rim, as the heading, altitude, speed
// and course knobs are: a drop shadow, the ridged rim, a groove, a domed cap
// with a highlight at its upper left.
void KnurledKnob(Canvas& canvas, double cx, double cy, double radius) {
    ForDisc(cx + 0.8, cy + 1.0, radius + 0.3,
            [&](int x, int y, double, double, double) { canvas.Set(x, y, kPanelDark); });
    constexpr int kRidges = 32;
    const double cap = radius - 2.6;
    ForDisc(cx, cy, radius, [&](int x, int y, double dx, double dy, double distance) {
        if (distance > radius - 2.0) {
            double angle = std::atan2(dy, dx) + std::numbers::pi;
            bool ridge = static_cast<int>(angle / (2 * std::numbers::pi) * kRidges) % 2 == 0;
            canvas.Set(x, y, kKnurlShades[ShadeLevel(dx, dy, radius, 6) + (ridge ? 1 : 0)]);
        } else if (distance > cap) {
            canvas.Set(x, y, kKnurlShades[0]);
        } else {
            double hx = dx + cap * 0.4, hy = dy + cap * 0.4;
            bool highlight = hx * hx + hy * hy < cap * cap * 0.1;
            canvas.Set(x, y, highlight ? kCapShades[4] : Shade(dx, dy, cap, kCapShades, 4));
        }
    });
}

// A push-button square: its edge, a bevelled cap, the legend (one or two
// lines) in its upper part and the unlit light bar in its lower part.
void PushButton(Canvas& canvas, const McpBox& square, const char* line1, const char* line2) {
    const int x = square.x, y = square.y;
    canvas.FillRect(x, y, kButtonSize, kButtonSize, kButtonEdge);
    canvas.FillRect(x + 1, y + 1, kButtonSize - 2, kButtonSize - 2, kCap);
    canvas.FillRect(x + 1, y + 1, kButtonSize - 2, 1, kCapLight);
    canvas.FillRect(x + 1, y + 1, 1, kButtonSize - 2, kCapLight);
    canvas.FillRect(x + 1, y + kButtonSize - 2, kButtonSize - 2, 1, kCapDark);
    canvas.FillRect(x + kButtonSize - 2, y + 2, 1, kButtonSize - 3, kCapDark);
    const int cx = x + kButtonSize / 2;
    if (line2 == nullptr) {
        SmallTextCentred(canvas, cx, y + 6, line1, kWhite);
    } else {
        SmallTextCentred(canvas, cx, y + 3, line1, kWhite);
        SmallTextCentred(canvas, cx, y + 10, line2, kWhite);
    }
    canvas.FrameRect(x + kBarX - 1, y + kBarY - 1, kBarWidth + 2, kBarHeight + 2, kBarFrame);
    canvas.FillRect(x + kBarX, y + kBarY, kBarWidth, kBarHeight, kUnlitBar);
}

// A readout window: the black interior exactly on the text box, a dark bezel
// around it, set into the panel (shadow above and left, highlight below and
// right), and its legend centred above.
void ReadoutWindow(Canvas& canvas, const McpBox& box) {
    const int x = box.x, y = box.y, w = box.width, h = box.height;
    canvas.FillRect(x - 3, y - 3, w + 6, 1, kPanelDark);
    canvas.FillRect(x - 3, y - 3, 1, h + 6, kPanelDark);
    canvas.FillRect(x - 2, y + h + 2, w + 5, 1, kPanelLight);
    canvas.FillRect(x + w + 2, y - 2, 1, h + 5, kPanelLight);
    canvas.FrameRect(x - 2, y - 2, w + 4, h + 4, kBezel, 2);
    canvas.FillRect(x, y, w, h, kBlack);
}

// The base of a rotary selector on the face: a recess for the knob and a
// light tick towards each position's legend.
void SelectorBase(Canvas& canvas, double cx, double cy, const double* angles, int count) {
    ForDisc(cx, cy, 12.5, [&](int x, int y, double dx, double dy, double) {
        canvas.Set(x, y, Shade(-dx, -dy, 12.5, kSkirtShades, 4));
    });
    for (int i = 0; i < count; ++i) {
        double s = std::sin(angles[i]), c = -std::cos(angles[i]);
        for (double r = 13.6; r <= 15.0; r += 0.25)
            canvas.Set(static_cast<int>(std::floor(cx + r * s)), static_cast<int>(std::floor(cy + r * c)), kTick);
    }
}

// --------------------------------------------------------- the ND section --

// A legend around a selector knob: its text and the centre it is drawn on.
struct KnobLegend {
    const char* text;
    double cx, cy;
};

constexpr McpBox kMapKnob = kMcpLayout[kMcpMapModeKnob].box;  // element position and image size
constexpr McpBox kRangeKnob = kMcpLayout[kMcpRangeKnob].box;
constexpr double kMapKnobX = kMapKnob.x, kMapKnobY = kMapKnob.y;
constexpr double kRangeKnobX = kRangeKnob.x, kRangeKnobY = kRangeKnob.y;
constexpr int kKnobImageWidth = kMapKnob.width, kKnobImageHeight = kMapKnob.height;
static_assert(kRangeKnob.width == kKnobImageWidth && kRangeKnob.height == kKnobImageHeight, "one knob image size");
constexpr double kKnobCentreX = 13.5, kKnobCentreY = 13.0;  // inside the image

// Map mode positions VOR, MAP, PLN, the order of the knob images.
static const KnobLegend kMapModeLegends[] = {
    {"VOR", 8.5, 47.0},
    {"MAP", 29.5, 29.0},
    {"PLN", 49.0, 47.0},
};
static_assert(std::size(kMapModeLegends) == 3);

// Range positions 10 to 640 nautical miles, the order of the knob images.
static const KnobLegend kRangeLegends[] = {
    {"10", 63.0, 47.5},  {"20", 65.5, 37.0},   {"40", 72.5, 30.5},   {"80", 82.5, 28.5},
    {"160", 93.5, 30.5}, {"320", 101.0, 37.0}, {"640", 103.5, 47.5},
};
static_assert(std::size(kRangeLegends) == 7);

// Angle (clockwise from straight up, radians) from a knob's centre on the
// face to the centre of one of its legends.
double LegendAngle(const KnobLegend& legend, double knob_x, double knob_y) {
    double dx = legend.cx - (knob_x + kKnobCentreX), dy = legend.cy - (knob_y + kKnobCentreY);
    return std::atan2(dx, -dy);
}

void KnobLegends(Canvas& canvas, const KnobLegend* legends, int count, double knob_x, double knob_y) {
    double angles[8];
    for (int i = 0; i < count; ++i) {
        angles[i] = LegendAngle(legends[i], knob_x, knob_y);
        const std::string text = legends[i].text;
        SmallText(canvas, static_cast<int>(std::lround(legends[i].cx - SmallTextWidth(text) / 2.0)),
                  static_cast<int>(std::lround(legends[i].cy - kSmallFontHeight / 2.0)), text, kWhite);
    }
    SelectorBase(canvas, knob_x + kKnobCentreX, knob_y + kKnobCentreY, angles, count);
}

// One ND overlay button: legend above, a bevelled key with the light bar in it.
static const char* const kOverlayLegends[] = {"RTE", "INT", "VOR", "NDB", "APT"};
static_assert(std::size(kOverlayLegends) == 5);

void OverlayButton(Canvas& canvas, int index) {
    const McpBox& square = McpBoxOf(McpControlId(kMcpRteLight + index));  // the light
    const McpBox& key = McpBoxOf(McpControlId(kMcpRteButton + index));    // the key, its mouse area
    const int square_x = square.x, square_y = square.y;
    const int x = key.x, y = key.y, w = key.width, h = key.height;
    canvas.FillRect(x - 1, y - 1, w + 2, h + 2, kPanelDark);
    canvas.FillRect(x, y, w, h, kButtonEdge);
    canvas.FillRect(x + 1, y + 1, w - 2, h - 2, kCap);
    canvas.FillRect(x + 1, y + 1, w - 2, 1, kCapLight);
    canvas.FillRect(x + 1, y + 1, 1, h - 2, kCapLight);
    canvas.FillRect(x + 1, y + h - 2, w - 2, 1, kCapDark);
    canvas.FillRect(x + w - 2, y + 2, 1, h - 3, kCapDark);
    canvas.FrameRect(square_x + kBarX - 1, square_y + kBarY - 1, kBarWidth + 2, kBarHeight + 2, kBarFrame);
    canvas.FillRect(square_x + kBarX, square_y + kBarY, kBarWidth, kBarHeight, kUnlitBar);
    SmallTextCentred(canvas, square_x + kButtonSize / 2, square_y + 7, kOverlayLegends[index], kWhite);
}

// The centre of a knob split into a left and a right half: where the halves
// meet, half-way down.
double KnobCentreX(McpControlId right_half) { return McpBoxOf(right_half).x; }
double KnobCentreY(McpControlId right_half) { return McpBoxOf(right_half).y + McpBoxOf(right_half).height / 2.0; }

void DrawNdSection(Canvas& canvas) {
    canvas.Text(8, 9, "CRS", kWhite);
    ReadoutWindow(canvas, McpBoxOf(kMcpCrsWindow));
    KnurledKnob(canvas, KnobCentreX(kMcpCourseIncrease), KnobCentreY(kMcpCourseIncrease), 10.0);
    KnobLegends(canvas, kMapModeLegends, 3, kMapKnobX, kMapKnobY);
    KnobLegends(canvas, kRangeLegends, 7, kRangeKnobX, kRangeKnobY);
    for (int i = 0; i < 5; ++i) OverlayButton(canvas, i);
}

// --------------------------------------------------- the autopilot section --

// The push-buttons of the autopilot panel: the layout row of each 26 x 26
// square (where its light element draws) and its legend.
struct ButtonArt {
    McpControlId square;
    const char* line1;
    const char* line2;  // nullptr for a one-line legend
};

static const ButtonArt kButtons[] = {
    {kMcpToga, "TOGA", nullptr}, {kMcpSpd, "SPD", nullptr},       {kMcpNav, "NAV", nullptr},
    {kMcpBc, "BC", nullptr},     {kMcpMch, "MCH", nullptr},       {kMcpHdgHold, "HDG", "HOLD"},
    {kMcpVs, "V/S", nullptr},    {kMcpAltHold, "ALT", "HOLD"},    {kMcpAtt, "ATT", nullptr},
    {kMcpLoc, "LOC", nullptr},   {kMcpApp, "APP", nullptr},       {kMcpCmd, "CMD", nullptr},
    {kMcpLvl, "LVL", nullptr},   {kMcpYawDamper, "Y/D", nullptr},
};
static_assert(std::size(kButtons) == 14);

// The readout windows: the text box of each StringElement and the legend above.
struct WindowArt {
    McpControlId box;
    const char* legend;
};

static const WindowArt kWindows[] = {
    {kMcpSpeedWindow, "IAS/MACH"},
    {kMcpHdgWindow, "HEADING"},
    {kMcpVertSpdWindow, "VERT SPD"},
    {kMcpAltWindow, "ALTITUDE"},
};
static_assert(std::size(kWindows) == 4);

// The A/T arm switch: legends at the top and bottom of its box, a pivot nut
// in the middle that the lever images draw from.
constexpr int kSwitchX = kMcpLayout[kMcpAutothrottle].box.x, kSwitchY = kMcpLayout[kMcpAutothrottle].box.y;
constexpr double kPivotX = 5.5, kPivotY = 12.5;  // inside the switch box

void AutothrottleSwitchBase(Canvas& canvas) {
    const double cx = kSwitchX + kPivotX, cy = kSwitchY + kPivotY;
    canvas.FillRect(kSwitchX + 1, kSwitchY + 6, 9, 13, kPanelDark);
    canvas.FillRect(kSwitchX + 2, kSwitchY + 7, 7, 11, kEngraving);
    ForDisc(cx, cy, 3.2, [&](int x, int y, double dx, double dy, double) {
        canvas.Set(x, y, Shade(dx, dy, 3.2, kKnurlShades + 1, 4));
    });
    SmallTextCentred(canvas, kSwitchX + 6, kSwitchY, "A/T", kWhite);
    SmallTextCentred(canvas, kSwitchX + 6, kSwitchY + 20, "OFF", kWhite);
}

// The heading knob: the SEL knob inside the bank limit ring, with the ring's
// legends around it.
void HeadingKnob(Canvas& canvas) {
    const int mx = static_cast<int>(KnobCentreX(kMcpHeadingIncrease));
    const int my = static_cast<int>(KnobCentreY(kMcpHeadingIncrease));
    const double cx = mx, cy = my;
    ForDisc(cx + 0.8, cy + 1.0, 11.3, [&](int x, int y, double, double, double) { canvas.Set(x, y, kPanelDark); });
    ForDisc(cx, cy, 11.0,
            [&](int x, int y, double dx, double dy, double) { canvas.Set(x, y, Shade(dx, dy, 11.0, kRingShades, 5)); });
    // the bank limit ring's index mark, set to AUTO
    canvas.Line(mx - 9, my + 8, mx - 7, my + 6, kTick);
    KnurledKnob(canvas, cx, cy, 8.0);
    SmallTextCentred(canvas, mx + 1, my - 2, "SEL", kWhite);
    SmallTextCentred(canvas, mx - 17, my + 11, "AUTO", kWhite);
    SmallTextCentred(canvas, mx - 17, my - 9, "5", kWhite);
    SmallTextCentred(canvas, mx + 18, my - 9, "25", kWhite);
    SmallTextCentred(canvas, mx + 18, my + 11, "BANK", kWhite);
}

// The vertical speed thumbwheel in its slot, the two halves' boxes together:
// DN above, UP below.
void VerticalSpeedWheel(Canvas& canvas) {
    const McpBox& down = McpBoxOf(kMcpVerticalSpeedDown);
    const McpBox& up = McpBoxOf(kMcpVerticalSpeedUp);
    const int x = down.x, y = down.y, w = down.width, h = up.y + up.height - down.y;
    canvas.FillRect(x - 1, y, 1, h, kPanelDark);
    canvas.FillRect(x, y + h, w, 1, kPanelLight);
    canvas.FillRect(x + w, y, 1, h + 1, kPanelLight);
    canvas.FillRect(x, y, w, h, kBezel);
    constexpr Rgb kWheelShades[] = {{22, 23, 25}, {36, 37, 40}, {52, 54, 58}, {70, 72, 77}, {90, 92, 98}};
    const double middle = y + h / 2.0, half = h / 2.0 - 1.5;
    for (int row = y + 2; row < y + h - 2; ++row) {
        double t = (row + 0.5 - middle) / half;
        double brightness = std::sqrt(std::fmax(0.0, 1.0 - t * t));
        int level = static_cast<int>(std::lround(brightness * 4));
        if ((row - y) % 3 == 0) level = level > 1 ? level - 2 : 0;
        canvas.FillRect(x + 3, row, w - 6, 1, kWheelShades[level]);
    }
    SmallTextCentred(canvas, x + 8, y - 5, "DN", kWhite);
    SmallTextCentred(canvas, x + 8, y + h + 2, "UP", kWhite);
}

// The small IAS/MACH changeover knob at the speed knob's upper left, in the
// middle of its box.
void ChangeoverKnob(Canvas& canvas) {
    const McpBox& box = McpBoxOf(kMcpChangeover);
    const int mx = box.x + box.width / 2, my = box.y + box.height / 2;
    const double cx = mx, cy = my;
    ForDisc(cx + 0.6, cy + 0.8, 5.6, [&](int x, int y, double, double, double) { canvas.Set(x, y, kPanelDark); });
    ForDisc(cx, cy, 5.0,
            [&](int x, int y, double dx, double dy, double) { canvas.Set(x, y, Shade(dx, dy, 5.0, kCapShades, 5)); });
    canvas.Line(mx - 3, my + 3, mx + 3, my - 3, kTick);
}

// A/P ENGAGE over the CMD, LVL and Y/D buttons, with a bracket line.
void EngageLegend(Canvas& canvas) {
    const std::string legend = "A/P ENGAGE";
    const int width = Canvas::TextWidth(legend);
    const McpBox& cmd = McpBoxOf(kMcpCmd);
    const McpBox& yaw_damper = McpBoxOf(kMcpYawDamper);
    const int left = cmd.x, right = yaw_damper.x + yaw_damper.width - 1, cx = (left + right + 1) / 2;
    canvas.Text(cx - width / 2, 2, legend, kWhite);
    canvas.FillRect(left + 1, 5, cx - width / 2 - left - 3, 1, kWhite);
    canvas.FillRect(cx - width / 2 + width + 2, 5, right - (cx - width / 2 + width + 2), 1, kWhite);
    canvas.FillRect(left + 1, 5, 1, 5, kWhite);
    canvas.FillRect(right - 1, 5, 1, 5, kWhite);
}

// The DISENGAGE bar in its slot.
void DisengageBar(Canvas& canvas) {
    const McpBox& bar = McpBoxOf(kMcpDisengage);
    const int x = bar.x, y = bar.y, w = bar.width, h = bar.height;
    canvas.FillRect(x - 2, y - 2, w + 4, h + 4, kBezel);
    canvas.FillRect(x, y, w, h, kCap);
    canvas.FillRect(x, y, w, 1, kCapLight);
    canvas.FillRect(x, y, 1, h, kCapLight);
    canvas.FillRect(x, y + h - 1, w, 1, kCapDark);
    canvas.FillRect(x + w - 1, y, 1, h, kCapDark);
    canvas.TextCentred(x + w / 2 + 1, y + 3, "DISENGAGE", kWhite);
    SmallTextCentred(canvas, x + w / 2, y - 8, "A/P", kWhite);
}

void DrawAutopilotSection(Canvas& canvas) {
    for (const WindowArt& window : kWindows) {
        const McpBox& box = McpBoxOf(window.box);
        ReadoutWindow(canvas, box);
        canvas.TextCentred(box.x + box.width / 2, box.y - 10, window.legend, kWhite);
    }
    for (const ButtonArt& button : kButtons) PushButton(canvas, McpBoxOf(button.square), button.line1, button.line2);
    AutothrottleSwitchBase(canvas);
    KnurledKnob(canvas, KnobCentreX(kMcpSpeedIncrease), KnobCentreY(kMcpSpeedIncrease), 10.0);
    ChangeoverKnob(canvas);
    HeadingKnob(canvas);
    VerticalSpeedWheel(canvas);
    KnurledKnob(canvas, KnobCentreX(kMcpAltitudeIncrease), KnobCentreY(kMcpAltitudeIncrease), 10.0);
    EngageLegend(canvas);
    DisengageBar(canvas);
}

// --------------------------------------------------------------- the face --

Canvas DrawFace() {
    Canvas face(kFaceWidth, kFaceHeight);
    face.Fill(kPanel);
    face.FillRect(0, 0, kFaceWidth, 1, kPanelLight);
    face.FillRect(0, 0, 1, kFaceHeight, kPanelLight);
    face.FillRect(0, kFaceHeight - 1, kFaceWidth, 1, kPanelDark);
    face.FillRect(kFaceWidth - 1, 0, 1, kFaceHeight, kPanelDark);
    DrawNdSection(face);
    DrawAutopilotSection(face);
    face.FillRect(133, 0, 2, kFaceHeight, kWhite);  // divides the ND and autopilot sections
    return face;
}

// The legend overlay: every pure-white pixel of the face, on black.
Canvas LegendOverlay(const Canvas& face) {
    Canvas overlay(face.width(), face.height());
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            if (face.Get(x, y) == kWhite) overlay.Set(x, y, kWhite);
    return overlay;
}

// ------------------------------------------------------------ small images --

// A light image: the bar at x 4-21, y 17-21 of the 26 x 26 square, the rest
// black so that the button drawn on the face shows around it.
Canvas LightBar(Rgb colour) {
    Canvas light(kButtonSize, kButtonSize);
    light.FillRect(kBarX, kBarY, kBarWidth, kBarHeight, colour);
    return light;
}

// A selector knob turned to angle (clockwise from up): a round skirt, and a
// bar-shaped grip with a light index line that points at the legend.
Canvas SelectorKnob(double angle) {
    Canvas knob(kKnobImageWidth, kKnobImageHeight);
    const double cx = kKnobCentreX, cy = kKnobCentreY;
    const double ux = std::sin(angle), uy = -std::cos(angle);
    ForDisc(cx, cy, 10.0,
            [&](int x, int y, double dx, double dy, double) { knob.Set(x, y, Shade(dx, dy, 10.0, kCapShades, 5)); });
    constexpr Rgb kGripShades[] = {{30, 31, 34}, {44, 46, 50}, {60, 62, 67}, {78, 80, 86}, {98, 100, 106}};
    const double back = 8.0, front = 11.5;
    for (int y = 0; y < kKnobImageHeight; ++y)
        for (int x = 0; x < kKnobImageWidth; ++x) {
            double px = x + 0.5, py = y + 0.5;
            double distance = SegmentDistance(px, py, cx - back * ux, cy - back * uy, cx + front * ux, cy + front * uy);
            if (distance <= 3.0) {
                Rgb shade = Shade(px - cx, py - cy, 11.0, kGripShades, 5);
                knob.Set(x, y, distance > 2.2 ? kGripShades[0] : shade);
            }
        }
    for (int y = 0; y < kKnobImageHeight; ++y)
        for (int x = 0; x < kKnobImageWidth; ++x)
            if (SegmentDistance(x + 0.5, y + 0.5, cx + 1.5 * ux, cy + 1.5 * uy, cx + front * ux, cy + front * uy) <=
                0.7)
                knob.Set(x, y, kKnobPointer);
    return knob;
}

// The A/T arm lever: a chrome shaft from the pivot to a ball, up (towards
// A/T) or down (towards OFF).
Canvas AutothrottleLever(int width, bool up) {
    Canvas lever(width, 25);
    const double tip_y = up ? kPivotY - 5.0 : kPivotY + 5.0;
    const double top = std::fmin(kPivotY, tip_y), bottom = std::fmax(kPivotY, tip_y);
    constexpr Rgb kShaft[] = {{96, 98, 104}, {150, 152, 158}, {196, 198, 204}};
    for (int y = static_cast<int>(top); y <= static_cast<int>(bottom); ++y) {
        lever.Set(4, y, kShaft[2]);
        lever.Set(5, y, kShaft[1]);
        lever.Set(6, y, kShaft[0]);
    }
    ForDisc(kPivotX, tip_y, 2.4, [&](int x, int y, double dx, double dy, double) {
        lever.Set(x, y, dx + dy < -1.2 ? kLeverChrome : (dx + dy < 1.0 ? Rgb{170, 172, 178} : kLeverShade));
    });
    return lever;
}

void McpSet(ResourceSet& set) {
    const Canvas face = DrawFace();
    set.AddBitmap(1000, face);
    set.AddBitmap(1500, LegendOverlay(face));

    set.AddBitmap(2000, AutothrottleLever(10, true));
    set.AddBitmap(2003, AutothrottleLever(11, false));
    set.AddBitmap(2010, LightBar(kLitYellow));
    set.AddBitmap(2013, Canvas(kButtonSize, kButtonSize));  // draws nothing: the unlit bar shows
    set.AddBitmap(2016, LightBar(kArmedOrange));
    for (uint32_t i = 0; i < std::size(kRangeLegends); ++i)
        set.AddBitmap(2100 + 3 * i, SelectorKnob(LegendAngle(kRangeLegends[i], kRangeKnobX, kRangeKnobY)));
    for (uint32_t i = 0; i < std::size(kMapModeLegends); ++i)
        set.AddBitmap(2200 + 3 * i, SelectorKnob(LegendAngle(kMapModeLegends[i], kMapKnobX, kMapKnobY)));
}

}  // namespace

int main(int argc, char** argv) { return RunResourceGenerator(argc, argv, McpSet); }
