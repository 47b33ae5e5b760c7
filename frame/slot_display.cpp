// The shown text of a slot.
#include "frame/slot_display.h"

size_t ShowSlotText(const uint8_t* slot, size_t available, char (&text)[kShownSlotTextSize]) {
    static const char kHexDigits[] = "0123456789ABCDEF";
    size_t length = 0;
    for (size_t i = 0; i < kSlotSize && i < available && slot[i] != 0; ++i) {
        const uint8_t byte = slot[i];
        // Each byte adds one or four characters. For example, 0xFF shows as \xFF and the backslash
        // shows as \x5C, so a shown \x always starts an escape.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text[length++] = static_cast<char>(byte);
        } else {
            text[length++] = '\\';
            text[length++] = 'x';
            text[length++] = kHexDigits[byte >> 4];
            text[length++] = kHexDigits[byte & 0xF];
        }
    }
    text[length] = '\0';
    return length;
}
