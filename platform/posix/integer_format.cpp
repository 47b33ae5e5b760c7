// Direct formatting of "%d", "%X", "%0Nd" and "%0NX"; snprintf for the rest.
#include "platform/posix/integer_format.h"

#include <stdio.h>
#include <string.h>

namespace {

constexpr int kMaxWidth = 99;             // wider widths are left to snprintf
constexpr size_t kMaxDigits = 10;         // 4294967295: ten decimal digits, eight hexadecimal
constexpr size_t kMaxLength = kMaxWidth;  // the longest text: the widest width
static_assert(kMaxLength >= 1 + kMaxDigits, "a sign and ten digits fit as well");
const char kHexDigits[] = "0123456789ABCDEF";

struct Conversion {
    bool hexadecimal;
    int width;  // minimum characters, reached with zeros after any sign
};

// Recognises "%" ["0" [width]] ("d" | "X") and nothing else: no other flag,
// no precision, no text before or after. Zeros before the width are more
// zero flags, which change nothing, so reading them as part of the width
// gives the same text.
bool ParseConversion(const char* format, Conversion* conversion) {
    if (format[0] != '%') return false;
    const char* at = format + 1;
    int width = 0;
    if (*at == '0') {
        for (++at; *at >= '0' && *at <= '9'; ++at) {
            width = width * 10 + (*at - '0');
            if (width > kMaxWidth) return false;
        }
    }
    if ((*at != 'd' && *at != 'X') || at[1] != '\0') return false;
    conversion->hexadecimal = *at == 'X';
    conversion->width = width;
    return true;
}

// Characters in the text of magnitude: decimal or hexadecimal digits, at least one.
size_t DigitCount(uint32_t magnitude, bool hexadecimal) {
    static const uint32_t kPowersOfTen[] = {10u,      100u,      1000u,      10000u,     100000u,
                                            1000000u, 10000000u, 100000000u, 1000000000u};
    static_assert(sizeof kPowersOfTen / sizeof kPowersOfTen[0] == kMaxDigits - 1, "one limit per extra digit");
    size_t count = 1;
    if (hexadecimal) {
        for (uint32_t rest = magnitude >> 4; rest != 0; rest >>= 4) ++count;
    } else {
        while (count < kMaxDigits && magnitude >= kPowersOfTen[count - 1]) ++count;
    }
    return count;
}

// Writes the length characters of a formatted number at text, last first:
// the digits of magnitude, zeros before them, and a '-' first when negative.
// length is at least the sign and the digits.
void WriteNumber(char* text, size_t length, uint32_t magnitude, bool negative, bool hexadecimal) {
    char* cursor = text + length;
    if (hexadecimal) {
        do {
            *--cursor = kHexDigits[magnitude & 0xFu];
            magnitude >>= 4;
        } while (magnitude != 0);
    } else {
        do {
            *--cursor = static_cast<char>('0' + magnitude % 10u);
            magnitude /= 10u;
        } while (magnitude != 0);
    }
    char* const first_digit_place = text + (negative ? 1 : 0);
    while (cursor > first_digit_place) *--cursor = '0';
    if (negative) text[0] = '-';
}

}  // namespace

int FormatInteger(char* out, size_t size, const char* format, int32_t value) {
    Conversion conversion;
    if (!ParseConversion(format, &conversion)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        return snprintf(out, size, format, value);
#pragma GCC diagnostic pop
    }

    // %X shows the value's 32 bits as an unsigned number; %d shows the
    // magnitude after a '-', negated in unsigned arithmetic so that INT32_MIN
    // comes out whole.
    uint32_t magnitude = static_cast<uint32_t>(value);
    const bool negative = !conversion.hexadecimal && value < 0;
    if (negative) magnitude = 0u - magnitude;
    const size_t least = (negative ? 1 : 0) + DigitCount(magnitude, conversion.hexadecimal);
    const size_t width = static_cast<size_t>(conversion.width);
    const size_t length = width > least ? width : least;
    if (size == 0) return static_cast<int>(length);

    if (length < size) {
        WriteNumber(out, length, magnitude, negative, conversion.hexadecimal);
        out[length] = '\0';
    } else {
        // Cut: the whole text is made aside and its start kept.
        char text[kMaxLength];
        WriteNumber(text, length, magnitude, negative, conversion.hexadecimal);
        memcpy(out, text, size - 1);
        out[size - 1] = '\0';
    }
    return static_cast<int>(length);
}
