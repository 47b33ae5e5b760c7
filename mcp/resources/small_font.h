// A compact proportional legend font, five pixels tall, for the small
// lettering of the panel (button legends, knob positions) that the built-in
// 5 x 7 font of the Canvas is too large for.
#pragma once

#include <string>

#include "tools/resgen/canvas.h"

constexpr int kSmallFontHeight = 5;

// Width in pixels of text in the small font, one blank column between glyphs.
int SmallTextWidth(const std::string& text);

// Draws text with its top-left corner at (x, y); returns the width drawn.
// Throws std::invalid_argument for a character the font lacks.
int SmallText(Canvas& canvas, int x, int y, const std::string& text, Rgb colour);

// Text centred horizontally on cx (the left edge is cx - width / 2).
void SmallTextCentred(Canvas& canvas, int cx, int y, const std::string& text, Rgb colour);
