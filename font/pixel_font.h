// The 5 × 7 pixel font of the panel's legends (drawn into bitmaps by the
// resource generator) and of the labels the panel host draws on the panel:
// upper-case letters (lower case maps to them), digits, / - + . : & and space.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr int kPixelFontWidth = 5;  // pixels of a glyph
constexpr int kPixelFontHeight = 7;
constexpr int kPixelFontAdvance = 6;  // pixels from one character to the next

// The glyph's seven rows (bit 4 is the leftmost column), or null when the
// font has no such character.
const uint8_t* PixelFontGlyph(char c);

// Width in pixels of a line of that many characters at that scale.
int PixelFontTextWidth(size_t characters, int scale = 1);
