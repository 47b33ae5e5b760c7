// A pass-data slot's text as the hosts and tools show it to a person.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/block_map.h"

// Room for the shown text of any slot: every byte as \xHH, then a NUL.
constexpr size_t kShownSlotTextSize = 4 * kSlotSize + 1;

// Writes into text the slot as a viewer reads it: the bytes up to the first
// NUL, at most kSlotSize of them and none of the bytes from `available` on
// (a slot cut short by the end of its block), printable ASCII as is and
// every other byte, the backslash too, as \xHH. Returns the text's length.
size_t ShowSlotText(const uint8_t* slot, size_t available, char (&text)[kShownSlotTextSize]);
