// An 8-bit palette picture with simple drawing operations, for the resource
// generator. Palette index 0 is black; colours get palette entries in the
// order they are first used, so the output is deterministic.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

class Canvas {
public:
    Canvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    // Palette index of colour, adding it when new (at most 256 colours).
    uint8_t Index(Rgb colour);
    Rgb PaletteColour(uint8_t index) const { return palette_[index]; }
    size_t PaletteSize() const { return palette_.size(); }

    void Set(int x, int y, Rgb colour);  // ignored outside the picture
    Rgb Get(int x, int y) const;
    uint8_t GetIndex(int x, int y) const { return pixels_[static_cast<size_t>(y * width_ + x)]; }

    void Fill(Rgb colour);
    void FillRect(int x, int y, int w, int h, Rgb colour);
    void FrameRect(int x, int y, int w, int h, Rgb colour, int thickness = 1);
    void Line(int x0, int y0, int x1, int y1, Rgb colour, int thickness = 1);
    void Disc(double cx, double cy, double radius, Rgb colour);
    void Ring(double cx, double cy, double radius, double thickness, Rgb colour);
    // A vertical gradient from top colour to bottom colour inside the rectangle.
    void GradientRect(int x, int y, int w, int h, Rgb top, Rgb bottom);

    // Text in the built-in 5 × 7 font (upper-case letters, digits, / - . & and
    // space), each character 6 × scale pixels wide. Returns the width drawn.
    int Text(int x, int y, const std::string& text, Rgb colour, int scale = 1);
    static int TextWidth(const std::string& text, int scale = 1);
    // Text centred horizontally on cx.
    void TextCentred(int cx, int y, const std::string& text, Rgb colour, int scale = 1);

    // Copies every non-black pixel of another canvas to (x, y).
    void Blit(const Canvas& source, int x, int y);

private:
    int width_;
    int height_;
    std::vector<Rgb> palette_;
    std::vector<uint8_t> pixels_;
};
