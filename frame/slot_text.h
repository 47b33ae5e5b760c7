// Reading and writing the value characters of a 10-byte pass-data slot.
// Every function here stays inside the slot's ten bytes: a slot whose ten
// bytes hold no NUL simply ends at the tenth byte.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/block_map.h"

struct PassDataSlot {
    char text[kSlotSize];
};

// Decimal rule: skip leading white space, one optional '+' or '-', then the
// decimal digits up to the first non-digit. 0 when there is no digit. The
// result wraps like a signed 32-bit number.
int32_t ReadSlotDecimal(const PassDataSlot& slot, size_t position);

// A hexadecimal digit's value (0 to 15, either case), or -1 for any other
// character.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hexadecimal rule: skip leading white space, one optional sign, one optional
// "0x"/"0X", then hexadecimal digits of either case. Returns false (and leaves
// *value alone) when no digit was found.
bool ReadSlotHexadecimal(const PassDataSlot& slot, size_t position, uint32_t* value);

// Formats value with format (one integer conversion, e.g. "%03d") and writes
// the characters at position followed by one NUL. Characters that would pass
// the tenth byte are dropped, and so is the NUL when the characters fill the
// slot (reading stops at the tenth byte anyway). Bytes after the NUL are left
// untouched. Returns true when the whole text and its NUL fitted.
bool WriteSlotValue(PassDataSlot& slot, size_t position, const char* format, int32_t value);
