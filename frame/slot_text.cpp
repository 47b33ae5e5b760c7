// Slot value reading rules and bounded slot writes.
#include "frame/slot_text.h"

#include "platform/text_format.h"

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Every byte's value as a hexadecimal digit of either case, kNotHexadecimal
// for any other byte: one look-up per character.
constexpr uint8_t kNotHexadecimal = 0xFF;
struct HexadecimalDigits {
    uint8_t value[256];
};
constexpr HexadecimalDigits MakeHexadecimalDigits() {
    HexadecimalDigits digits{};
    for (uint8_t& value : digits.value) value = kNotHexadecimal;
    for (uint8_t d = 0; d < 10; ++d) digits.value['0' + d] = d;
    for (uint8_t d = 0; d < 6; ++d) digits.value['a' + d] = digits.value['A' + d] = static_cast<uint8_t>(10 + d);
    return digits;
}
constexpr HexadecimalDigits kHexadecimalDigits = MakeHexadecimalDigits();

uint8_t HexDigitValue(char c) { return kHexadecimalDigits.value[static_cast<unsigned char>(c)]; }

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
    for (uint8_t digit; (digit = HexDigitValue(reader.Peek())) != kNotHexadecimal; ++reader.at) {
        number = (number << 4) | digit;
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
