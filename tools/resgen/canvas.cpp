// Drawing operations of the resource generator.
#include "tools/resgen/canvas.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "font/pixel_font.h"

namespace {

// Throws invalid_argument naming the character when the font has no glyph for it, so one
// unsupported character stops the whole drawing instead of leaving a gap; the generator driver
// catches it and exits with status 1.
const uint8_t* FindGlyph(char c) {
    const uint8_t* rows = PixelFontGlyph(c);
    if (rows == nullptr) throw std::invalid_argument(std::string("no glyph for character '") + c + "'");
    return rows;
}

}  // namespace

// Palette entry 0 is black and every pixel starts at index 0, so a new canvas is all black, which
// Blit treats as transparent.
Canvas::Canvas(int width, int height)
    : width_(width), height_(height), palette_{kBlack}, pixels_(static_cast<size_t>(width * height), 0) {}

uint8_t Canvas::Index(Rgb colour) {
    // Linear search, so a colour keeps the index of its first use. A 256th colour is still added;
    // only the 257th throws length_error.
    auto found = std::find(palette_.begin(), palette_.end(), colour);
    if (found != palette_.end()) return static_cast<uint8_t>(found - palette_.begin());
    if (palette_.size() == 256) throw std::length_error("more than 256 colours in one bitmap");
    palette_.push_back(colour);
    return static_cast<uint8_t>(palette_.size() - 1);
}

void Canvas::Set(int x, int y, Rgb colour) {
    // Clipping comes before Index, so drawing off the canvas never adds a palette entry and never
    // throws for a full palette.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y * width_ + x)] = Index(colour);
}

// Neither this nor GetIndex checks bounds: x and y must lie inside the picture.
Rgb Canvas::Get(int x, int y) const { return palette_[GetIndex(x, y)]; }

void Canvas::Fill(Rgb colour) { FillRect(0, 0, width_, height_, colour); }

void Canvas::FillRect(int x, int y, int w, int h, Rgb colour) {
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column) Set(column, row, colour);
}

// Four strips inside the rectangle, with the corners painted twice; for w = 10, h = 6 and
// thickness 2 they are rows y and y+1, rows y+4 and y+5, columns x and x+1, and columns x+8 and
// x+9.
void Canvas::FrameRect(int x, int y, int w, int h, Rgb colour, int thickness) {
    FillRect(x, y, w, thickness, colour);
    FillRect(x, y + h - thickness, w, thickness, colour);
    FillRect(x, y, thickness, h, colour);
    FillRect(x + w - thickness, y, thickness, h, colour);
}

// Bresenham stepping in any direction with one combined error term, stamping a thickness-sized
// square at each point; from (0,0) to (3,1) it visits (0,0), (1,0), (2,1) and (3,1).
void Canvas::Line(int x0, int y0, int x1, int y1, Rgb colour, int thickness) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    // Offset that centres the square: thickness 3 gives 1, covering -1 to +1; an even thickness 4
    // also gives 1, so the extra pixel falls to the right and below.
    const int before = (thickness - 1) / 2;
    for (;;) {
        FillRect(x0 - before, y0 - before, thickness, thickness, colour);
        if (x0 == x1 && y0 == y1) break;
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

void Canvas::Disc(double cx, double cy, double radius, Rgb colour) {
    for (int y = static_cast<int>(std::floor(cy - radius)); y <= static_cast<int>(std::ceil(cy + radius)); ++y)
        for (int x = static_cast<int>(std::floor(cx - radius)); x <= static_cast<int>(std::ceil(cx + radius)); ++x) {
            // Each pixel is tested at its centre; for centre (2,2) and radius 1 the pixels with x
            // and y in 1..2 pass at 0.5 squared distance, while (3,2) fails at 2.5.
            double ddx = x + 0.5 - cx, ddy = y + 0.5 - cy;
            if (ddx * ddx + ddy * ddy <= radius * radius) Set(x, y, colour);
        }
}

void Canvas::Ring(double cx, double cy, double radius, double thickness, Rgb colour) {
    double inner = radius - thickness;
    for (int y = static_cast<int>(std::floor(cy - radius)); y <= static_cast<int>(std::ceil(cy + radius)); ++y)
        for (int x = static_cast<int>(std::floor(cx - radius)); x <= static_cast<int>(std::ceil(cx + radius)); ++x) {
            double ddx = x + 0.5 - cx, ddy = y + 0.5 - cy;
            double distance = ddx * ddx + ddy * ddy;
            // The outer edge is inclusive and the inner edge exclusive, so a pixel centre exactly
            // at radius - thickness stays unpainted.
            if (distance <= radius * radius && distance > inner * inner) Set(x, y, colour);
        }
}

void Canvas::GradientRect(int x, int y, int w, int h, Rgb top, Rgb bottom) {
    for (int row = 0; row < h; ++row) {
        // t runs from 0 on the first row to 1 on the last, and a single row gets top; red from 0
        // to 255 over 3 rows gives lround(127.5) = 128 in the middle. Each distinct row colour
        // takes a palette entry, so a tall gradient can use up the 256.
        double t = h > 1 ? static_cast<double>(row) / (h - 1) : 0.0;
        // a and b promote to int, so b - a may be negative for a darkening gradient.
        auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
        FillRect(x, y + row, w, 1, Rgb{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)});
    }
}

int Canvas::TextWidth(const std::string& text, int scale) { return PixelFontTextWidth(text.size(), scale); }

int Canvas::Text(int x, int y, const std::string& text, Rgb colour, int scale) {
    int pen = x;
    for (char c : text) {
        const uint8_t* rows = FindGlyph(c);
        for (int row = 0; row < kPixelFontHeight; ++row)
            for (int column = 0; column < kPixelFontWidth; ++column)
                if (rows[row] & (0x10 >> column)) FillRect(pen + column * scale, y + row * scale, scale, scale, colour);
        pen += kPixelFontAdvance * scale;
    }
    // Returns the font's width for the text's length, not the distance the pen moved.
    return TextWidth(text, scale);
}

void Canvas::TextCentred(int cx, int y, const std::string& text, Rgb colour, int scale) {
    // Integer halving: text of odd width sits half a pixel left of cx.
    Text(cx - TextWidth(text, scale) / 2, y, text, colour, scale);
}

void Canvas::Blit(const Canvas& source, int x, int y) {
    for (int row = 0; row < source.height(); ++row)
        for (int column = 0; column < source.width(); ++column) {
            Rgb colour = source.Get(column, row);
            // Black is skipped as transparent; copied colours get indices in this canvas's palette
            // by first use here, not in the source's order.
            if (!(colour == kBlack)) Set(x + column, y + row, colour);
        }
}
