// The five readout windows' callbacks. Each writes its window's text into the
// buffer the host gave the element and returns the value shown.
//
// A text is written whole or not at all: when the text and its NUL do not fit
// in element->text_capacity bytes, the window gets an empty text. A cut
// number would read as a different value ("100" for a heading of 1000), a
// blank window cannot be misread. The host gives every window room for any
// text these callbacks make (at least kReadoutTextRoom bytes).
#pragma once

#include <stddef.h>

#include "frame/gauge_interface.h"

// Bytes that hold the longest text a readout makes (a prefix character, a
// formatted 32-bit number and the NUL), with room to spare.
constexpr size_t kReadoutTextRoom = 17;

// HDG: rounded half away from zero, "%03d". Returns value.
double HeadingReadout(double value, StringElement* element);
// ALT: rounded half away from zero, "%05d". Returns value.
double AltitudeReadout(double value, StringElement* element);
// IAS/MCH. IAS mode: value truncated, "%03d"; returns value. Mach mode: the
// element's second variable m, "." then trunc(m * 101) with "%02d"; returns m.
double SpeedReadout(double value, StringElement* element);
// VERT SPD: a sign character (' ' or '-') and four digits, except below -999
// where the signed number itself is written with "%04d". Returns value.
double VerticalSpeedReadout(double value, StringElement* element);
// CRS: truncated, "%03d". Returns value.
double CourseReadout(double value, StringElement* element);
