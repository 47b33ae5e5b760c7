// Slot value reading rules and bounded slot writes.
#include "frame/slot_text.h"

#include "platform/text_format.h"

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Cursor over a slot's text that yields NUL past the tenth byte. Every rule
// reads forward one character at a time and stops at the first character it
// does not take, and none takes a NUL, so no rule reads past the text's NUL.
struct SlotReader {
    const PassDataSlot& slot;
    size_t at;
    char Peek(size_t ahead = 0) const { return at + ahead < kSlotSize ? slot.text[at + ahead] : '\0'; }
    void SkipSpaceAndSign(bool* negative) {
        while (IsSpace(Peek())) ++at;
        *negative = Peek() == '-';
        if (Peek() == '+' || Peek() == '-') ++at;
    }
};

}  // namespace

int32_t ReadSlotDecimal(const PassDataSlot& slot, size_t position) {
    SlotReader reader{slot, position};
    bool negative = false;
    reader.SkipSpaceAndSign(&negative);
    uint32_t magnitude = 0;  // unsigned so that overflow wraps instead of being undefined
    for (uint32_t digit; (digit = static_cast<unsigned char>(reader.Peek()) - uint32_t{'0'}) <= 9u; ++reader.at)
        magnitude = magnitude * 10u + digit;
    if (negative) magnitude = 0u - magnitude;
    return static_cast<int32_t>(magnitude);
}

bool ReadSlotHexadecimal(const PassDataSlot& slot, size_t position, uint32_t* value) {
    SlotReader reader{slot, position};
    bool negative = false;
    reader.SkipSpaceAndSign(&negative);
    // The 'x' is looked at only after a '0', so the text has not ended before it.
    if (reader.Peek() == '0' && (reader.Peek(1) == 'x' || reader.Peek(1) == 'X')) reader.at += 2;
    uint32_t number = 0;
    bool found = false;
    for (int digit; (digit = HexDigitValue(reader.Peek())) >= 0; ++reader.at) {
        number = (number << 4) | static_cast<uint32_t>(digit);
        found = true;
    }
    if (!found) return false;
    *value = negative ? 0u - number : number;
    return true;
}

bool WriteSlotValue(PassDataSlot& slot, size_t position, const char* format, int32_t value) {
    if (position >= kSlotSize) return false;
    char digits[kFormatBufferSize];
    int32_t length = PlatformFormatInteger(digits, format, value);
    if (length < 0) length = 0;
    size_t room = kSlotSize - position;
    size_t count = static_cast<size_t>(length) < room ? static_cast<size_t>(length) : room;
    for (size_t i = 0; i < count; ++i) slot.text[position + i] = digits[i];
    if (count < room) {
        slot.text[position + count] = '\0';
        return count == static_cast<size_t>(length);
    }
    return false;
}
