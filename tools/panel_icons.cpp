// Draws the page's home-screen icons at build time:
//
//   panel_icons DIR
//
// writes DIR/icon-180.png, icon-192.png and icon-512.png: a selector knob
// over a lit annunciator bar on the panel's grey, drawn afresh at each size
// so that every edge is sharp. Everything that matters lies inside the
// middle 80 % circle, so that a launcher may cut the icon to any shape.
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "tools/resgen/canvas.h"
#include "web/session/png_encode.h"

namespace panel::web {

namespace {

constexpr int kIconSizes[] = {180, 192, 512};  // pixels a side
constexpr double kDesignSize = 64.0;           // the drawing below is laid out on a 64-unit square

constexpr Rgb kFace{43, 46, 51};
constexpr Rgb kBezel{20, 21, 23};
constexpr Rgb kLit{255, 213, 74};
constexpr Rgb kKnob{26, 27, 29};
constexpr Rgb kKnobRim{92, 96, 104};
constexpr Rgb kPointer{236, 236, 236};

RgbaImage DrawIcon(int size) {
    Canvas canvas(size, size);
    const double u = size / kDesignSize;
    auto at = [u](double units) { return static_cast<int>(std::lround(units * u)); };
    canvas.Fill(kFace);
    // The annunciator bar, lit, in its dark bezel.
    canvas.FillRect(at(14), at(42), at(36), at(11), kBezel);
    canvas.FillRect(at(16), at(44), at(32), at(7), kLit);
    // The knob, its rim and the pointer towards the upper right.
    canvas.Disc(32 * u, 24 * u, 14 * u, kKnobRim);
    canvas.Disc(32 * u, 24 * u, 11.5 * u, kKnob);
    canvas.Line(at(32), at(24), at(32 + 7.5), at(24 - 7.5), kPointer, std::max(1, at(2.5)));

    RgbaImage image;
    image.width = size;
    image.height = size;
    image.pixels.reserve(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Rgb colour = canvas.Get(x, y);
            image.pixels.insert(image.pixels.end(), {colour.r, colour.g, colour.b, 255});
        }
    }
    return image;
}

int Main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: panel_icons DIR\n", stderr);
        return 2;
    }
    for (int size : kIconSizes) {
        const std::string path = std::string(argv[1]) + "/icon-" + std::to_string(size) + ".png";
        const std::string png = EncodePng(DrawIcon(size));
        std::ofstream out(path, std::ios::binary);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
        if (png.empty() || !out) {
            fprintf(stderr, "panel_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace
}  // namespace panel::web

int main(int argc, char** argv) { return panel::web::Main(argc, argv); }
