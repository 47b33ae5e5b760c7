// The mouse cursor the host shows over a point of a gauge, and its name in
// the scenario output and the web API.
#pragma once

#include <stdint.h>

#include "frame/gauge_interface.h"

namespace panel {

enum class Cursor {
    kNone,
    kUpArrow,
    kDownArrow,
    kHand
};

// A mouse area's cursor field as the host shows it: kNone for kCursorNone
// and for any value the host has no cursor for.
constexpr Cursor CursorOf(int32_t area_cursor) {
    switch (area_cursor) {
        case kCursorUpArrow: return Cursor::kUpArrow;
        case kCursorDownArrow: return Cursor::kDownArrow;
        case kCursorHand: return Cursor::kHand;
        default: return Cursor::kNone;
    }
}

// "none", "up", "down" or "hand".
constexpr const char* CursorName(Cursor cursor) {
    switch (cursor) {
        case Cursor::kUpArrow: return "up";
        case Cursor::kDownArrow: return "down";
        case Cursor::kHand: return "hand";
        case Cursor::kNone: break;
    }
    return "none";
}

}  // namespace panel
