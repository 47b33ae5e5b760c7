// Resource generator of the mode control panel: draws every bitmap the gauge
// names, at the size and with the background the gauge description needs.
#include "tools/resgen/generator_main.h"

namespace {

constexpr Rgb kPanel{84, 90, 98};
constexpr Rgb kLitYellow{255, 255, 0};
constexpr Rgb kArmedOrange{255, 128, 0};

// A light image: the bar at x 4-21, y 17-21 of the 26 x 26 square, the rest
// black so that the button drawn on the face shows around it.
Canvas LightBar(Rgb colour) {
    Canvas light(26, 26);
    light.FillRect(4, 17, 18, 5, colour);
    return light;
}

void McpSet(ResourceSet& set) {
    Canvas face(594, 96);
    face.Fill(kPanel);
    face.FillRect(133, 0, 2, 96, kWhite);
    set.AddBitmap(1000, face);

    Canvas overlay(594, 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 594; ++x)
            if (face.Get(x, y) == kWhite) overlay.Set(x, y, kWhite);
    set.AddBitmap(1500, overlay);

    set.AddBitmap(2000, Canvas(10, 25));
    set.AddBitmap(2003, Canvas(11, 25));
    set.AddBitmap(2010, LightBar(kLitYellow));
    set.AddBitmap(2013, Canvas(26, 26));
    set.AddBitmap(2016, LightBar(kArmedOrange));
    for (uint32_t i = 0; i < 7; ++i) set.AddBitmap(2100 + 3 * i, Canvas(27, 26));
    for (uint32_t i = 0; i < 3; ++i) set.AddBitmap(2200 + 3 * i, Canvas(27, 26));
}

}  // namespace

int main(int argc, char** argv) { return RunResourceGenerator(argc, argv, McpSet); }
