// Drawing the selector switch knob: each pixel is supersampled and shaded in
// grey, so the edges are smooth and the palette stays small.
#include "switches/resources/switch_bitmaps.h"

#include <algorithm>
#include <cmath>

#include "switches/resources/click_sound.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCentre = kKnobSize / 2.0;
constexpr double kSkirtRadius = 20.5;  // outer edge of the fluted skirt
constexpr double kCapRadius = 13.5;    // the domed centre
constexpr int kFlutes = 24;            // grip flutes around the skirt
constexpr int kSupersampling = 4;      // per axis

// The raised bar, along the pointer: from its rounded tail to its tapered tip.
constexpr double kBarTail = -13.0, kBarTip = 18.5, kBarHalfWidth = 4.6, kTipHalfWidth = 2.2;
constexpr double kIndexFrom = 5.0, kIndexTo = 17.5, kIndexHalfWidth = 1.05;

// Light from the upper left, a little in front.
constexpr double kLightX = -0.55, kLightY = -0.62, kLightZ = 0.56;

double Lambert(double nx, double ny, double nz) {
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    return std::max(0.0, (nx * kLightX + ny * kLightY + nz * kLightZ) / length);
}

double BarHalfWidthAt(double u) {
    if (u <= 7.0) return kBarHalfWidth;
    return kBarHalfWidth + (kTipHalfWidth - kBarHalfWidth) * (u - 7.0) / (kBarTip - 7.0);
}

// Whether (u, v), along and across the pointer, lies on the bar.
bool OnBar(double u, double v) {
    if (u > kBarTip) return false;
    if (u < kBarTail) return (u - kBarTail) * (u - kBarTail) + v * v <= kBarHalfWidth * kBarHalfWidth;
    return std::abs(v) <= BarHalfWidthAt(u);
}

// Grey level (0 to 255) of the knob at (x, y) from the centre, or a negative
// value outside the knob.
double KnobShade(double x, double y, double pointer_radians) {
    const double r = std::sqrt(x * x + y * y);
    if (r > kSkirtRadius) return -1.0;
    // Along (u) and across (v) the pointer; up is -y.
    const double su = std::sin(pointer_radians), cu = -std::cos(pointer_radians);
    const double u = x * su + y * cu;
    const double v = x * -cu + y * su;

    if (OnBar(u, v)) {
        if (u >= kIndexFrom && u <= kIndexTo && std::abs(v) <= kIndexHalfWidth) return 236.0;  // index line
        // A flat top with bevelled sides: the side facing the light is brighter.
        const double half = u < kBarTail ? kBarHalfWidth : BarHalfWidthAt(u);
        const double edge = half - std::abs(v);
        double nx = 0.0, ny = 0.0;
        if (edge < 1.4) {  // the bevel leans away from the bar's middle
            const double side = v >= 0.0 ? 1.0 : -1.0;
            nx = side * -cu * 0.9;
            ny = side * su * 0.9;
        }
        if (u < kBarTail) {  // the rounded tail leans backwards
            nx -= su * 0.6;
            ny -= cu * 0.6;
        }
        return 58.0 + 105.0 * Lambert(nx, ny, 1.0);
    }

    // The bar's shadow falls to the lower right of it.
    const double sx = x + 1.6, sy = y + 1.8;
    const bool shadowed = OnBar(sx * su + sy * cu, sx * -cu + sy * su);

    double shade;
    if (r <= kCapRadius) {
        // A shallow dome.
        const double k = r / kCapRadius;
        const double nz = std::sqrt(1.0 - 0.55 * k * k);
        const double lit = Lambert(x / kCapRadius * 0.75, y / kCapRadius * 0.75, nz);
        shade = 22.0 + 50.0 * lit + 40.0 * std::pow(lit, 12.0);  // with a soft sheen
        if (r > kCapRadius - 1.0) shade *= 0.55;                 // the groove between centre and skirt
    } else {
        // The skirt slopes outwards; its flutes catch the light alternately.
        const double slope = (r - kCapRadius) / (kSkirtRadius - kCapRadius);
        const double angle = std::atan2(y, x);
        const double flute = std::cos(kFlutes * angle);
        const double nx = x / r * (0.35 + 0.4 * slope) - std::sin(angle) * 0.35 * flute;
        const double ny = y / r * (0.35 + 0.4 * slope) + std::cos(angle) * 0.35 * flute;
        shade = 22.0 + 70.0 * Lambert(nx, ny, 1.0);
        if (r > kSkirtRadius - 0.9) shade *= 0.7;  // the rim
    }
    if (shadowed) shade *= 0.6;
    return shade;
}

uint8_t Quantise(double grey) {
    // Steps of 3 keep a bitmap well inside its 256 palette entries; 9 is the
    // darkest knob grey, since black is the transparent colour.
    const int level = static_cast<int>(std::lround(grey / 3.0)) * 3;
    return static_cast<uint8_t>(std::clamp(level, 9, 255));
}

}  // namespace

Canvas DrawSelectorKnob(double pointer_degrees) {
    Canvas knob(kKnobSize, kKnobSize);
    const double pointer = pointer_degrees * kPi / 180.0;
    constexpr int kSubsamples = kSupersampling * kSupersampling;
    for (int py = 0; py < kKnobSize; ++py)
        for (int px = 0; px < kKnobSize; ++px) {
            double sum = 0.0;
            int covered = 0;
            for (int sy = 0; sy < kSupersampling; ++sy)
                for (int sx = 0; sx < kSupersampling; ++sx) {
                    const double x = px + (sx + 0.5) / kSupersampling - kCentre;
                    const double y = py + (sy + 0.5) / kSupersampling - kCentre;
                    const double shade = KnobShade(x, y, pointer);
                    if (shade < 0.0) continue;
                    sum += shade;
                    ++covered;
                }
            // Less than a quarter covered: outside the knob, left black.
            if (covered * 4 < kSubsamples) continue;
            // The edge blends into the dark panel behind the knob.
            const uint8_t grey = Quantise(sum / kSubsamples);
            knob.Set(px, py, Rgb{grey, grey, grey});
        }
    return knob;
}

void AddSelectorSwitchResources(ResourceSet& set, uint32_t position_count) {
    set.AddBitmap(1000, Canvas(kBackgroundWidth, kBackgroundHeight));  // all black: nothing of it is drawn
    for (uint32_t position = 0; position < position_count; ++position)
        set.AddBitmap(2000 + 3 * position, DrawSelectorKnob(kKnobPointerDegrees[position]));
    set.AddWave(3001, ClickWave());
}
