// The readout font: a seven-segment liquid-crystal face of our own, drawn as
// segment shapes at the output resolution, so that it stays crisp at every
// scale. Digits, '-', ' ', '.', ':' and the letters a seven-segment display
// can show; any other character is a blank cell.
#pragma once

#include <stdint.h>

#include <string_view>

#include "host/picture/framebuffer.h"

namespace panel {

struct LcdTextStyle {
    uint32_t colour;            // 0x00RRGGBB
    uint32_t highlight_colour;  // for the characters whose bit is set in highlight_mask
    uint64_t highlight_mask;    // bit i: character i (characters past 63 are never highlighted)
};

// Width of text in box-height units: the font's size follows the box height.
double LcdTextWidth(std::string_view text, int32_t box_height);

// Draws text centred horizontally and vertically in box (panel pixels) on a
// framebuffer drawn at scale, touching only pixels inside box and clip
// (framebuffer pixels).
void DrawLcdText(Framebuffer& target, int32_t scale, const Rect& box, const Rect& clip, std::string_view text,
                 const LcdTextStyle& style);

}  // namespace panel
