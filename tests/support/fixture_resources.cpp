// Resource generator of the frame's test gauge: a 100 × 40 background and a
// two-image light.
#include "tools/resgen/generator_main.h"

namespace {

void FixtureSet(ResourceSet& set) {
    Canvas background(100, 40);
    background.FillRect(0, 0, 100, 40, Rgb{40, 44, 48});
    background.FrameRect(0, 0, 100, 40, Rgb{90, 96, 102});
    background.Text(6, 4, "TEST", kWhite);
    set.AddBitmap(1000, background);

    Canvas lit(20, 10);
    lit.FillRect(2, 2, 16, 6, Rgb{255, 255, 0});
    set.AddBitmap(2000, lit);
    set.AddBitmap(2003, Canvas(20, 10));  // dark: all black, draws nothing
}

}  // namespace

int main(int argc, char** argv) { return RunResourceGenerator(argc, argv, FixtureSet); }
