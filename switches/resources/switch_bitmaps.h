// The bitmaps of the selector switches: the all-black background and the knob
// in each of its positions.
#pragma once

#include <stdint.h>

#include "tools/resgen/canvas.h"
#include "tools/resgen/resource_set.h"

constexpr int kBackgroundWidth = 100, kBackgroundHeight = 90;
constexpr int kKnobSize = 44;  // pixels, square

// The pointer's direction in each position, degrees clockwise from straight
// up: upper left, up, upper right.
constexpr double kKnobPointerDegrees[] = {-45.0, 0.0, 45.0};

// A rotary selector knob seen from the front, lit from the upper left: a
// fluted skirt, a domed centre and a raised bar whose white index line points
// at pointer_degrees. The corners outside the knob are black (not drawn).
Canvas DrawSelectorKnob(double pointer_degrees);

// Resources of a switch module with that many positions: background 1000,
// knobs 2000, 2003 (and 2006), and the click, WAVE 3001.
void AddSelectorSwitchResources(ResourceSet& set, uint32_t position_count);
