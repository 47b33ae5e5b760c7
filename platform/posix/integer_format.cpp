// Integer formatting for Linux builds: direct formatting of "%d", "%X",
// "%0Nd" and "%0NX", snprintf for the rest, and the seam's fixed-buffer
// formatting on top of it (in this file so that it compiles into one
// function with the direct path).
#include "platform/posix/integer_format.h"

#include <stdio.h>
#include <string.h>

#include "platform/text_format.h"

namespace {

constexpr unsigned kMaxWidth = 99;        // wider widths are left to snprintf
constexpr size_t kMaxDigits = 10;         // 4294967295: ten decimal digits, eight hexadecimal
constexpr size_t kMaxLength = kMaxWidth;  // the longest text: the widest width
static_assert(kMaxLength >= 1 + kMaxDigits, "a sign and ten digits fit as well");
const char kHexDigits[] = "0123456789ABCDEF";

// "00", "01", ... "99": the two digits of n at pair[n], so that a number is
// written two digits per division.
struct DigitPairs {
    char pair[100][2];
};
constexpr DigitPairs MakeDigitPairs() {
    DigitPairs pairs{};
    for (int n = 0; n < 100; ++n) {
        pairs.pair[n][0] = static_cast<char>('0' + n / 10);
        pairs.pair[n][1] = static_cast<char>('0' + n % 10);
    }
    return pairs;
}
constexpr DigitPairs kDigitPairs = MakeDigitPairs();

// 10^n for n = 0 ... 9.
constexpr uint32_t kPowersOfTen[kMaxDigits] = {1u,      10u,      100u,      1000u,      10000u,
                                               100000u, 1000000u, 10000000u, 100000000u, 1000000000u};

// A decimal digit's value; above 9 for any other character (one unsigned
// comparison tells: anything below '0' wraps high).
unsigned DigitValue(char c) { return static_cast<unsigned char>(c) - unsigned{'0'}; }

struct Conversion {
    bool hexadecimal;
    unsigned width;  // minimum characters, reached with zeros after any sign
};

// Recognises "%" ["0" [width]] ("d" | "X") and nothing else: no other flag,
// no precision, no text before or after. Zeros before the width are more
// zero flags, which change nothing, so reading them as part of the width
// gives the same text.
[[gnu::always_inline]] inline bool ParseConversion(const char* format, Conversion* conversion) {
    if (format[0] != '%') return false;
    const char* at = format + 1;
    unsigned width = 0;
    if (*at == '0') {
        ++at;
        // Most widths have one digit: it is read before the loop for more.
        unsigned digit = DigitValue(*at);
        if (digit <= 9u) {
            width = digit;
            while ((digit = DigitValue(*++at)) <= 9u) {
                width = width * 10u + digit;
                if (width > kMaxWidth) return false;
            }
        }
    }
    if (at[0] == 'd') {
        conversion->hexadecimal = false;
    } else if (at[0] == 'X') {
        conversion->hexadecimal = true;
    } else {
        return false;
    }
    conversion->width = width;
    return at[1] == '\0';  // read only after a type character, which is not the end
}

// Characters in the text of magnitude: decimal or hexadecimal digits, at
// least one (0 is counted as 1: one bit, one digit). For `bits` significant
// bits, guess = bits * 1233 / 4096 (1233 / 4096 ~ log10 2) is one less than
// the digit count of the largest such number; such a number has guess digits
// below 10^guess and guess + 1 from there on.
size_t DigitCount(uint32_t magnitude, bool hexadecimal) {
    const uint32_t at_least_one = magnitude | 1u;
    const uint32_t bits = 32u - static_cast<uint32_t>(__builtin_clz(at_least_one));
    if (hexadecimal) return (bits + 3u) / 4u;
    const uint32_t guess = bits * 1233u >> 12;
    return guess + (at_least_one >= kPowersOfTen[guess] ? 1u : 0u);
}

// Writes the length characters of a formatted number at text: a '-' first
// when negative, then the digits of magnitude, last first. length is at
// least the sign and the digits; the places before the digits take the
// digits of magnitude's leading zeros, which are the zeros of the width.
[[gnu::always_inline]] inline void WriteNumber(char* text, size_t length, uint32_t magnitude, bool negative,
                                               bool hexadecimal) {
    if (negative) text[0] = '-';
    char* cursor = text + length;
    char* const first_digit_place = text + (negative ? 1 : 0);
    if (hexadecimal) {
        do {
            *--cursor = kHexDigits[magnitude & 0xFu];
            magnitude >>= 4;
        } while (cursor > first_digit_place);
        return;
    }
    // Two places per division down to the pairs' end; an odd count of places
    // leaves one before it, and magnitude < 10 for it.
    const size_t places = static_cast<size_t>(cursor - first_digit_place);
    char* const pairs_end = first_digit_place + places % 2;
    while (cursor != pairs_end) {
        const uint32_t rest = magnitude / 100u;
        cursor -= 2;
        memcpy(cursor, kDigitPairs.pair[magnitude - rest * 100u], 2);
        magnitude = rest;
    }
    if (pairs_end != first_digit_place) *first_digit_place = static_cast<char>('0' + magnitude);
}

// The length of the whole text of a recognised conversion of value, with
// what WriteNumber needs: the magnitude the digits show and whether a '-'
// leads. %X shows the value's 32 bits as an unsigned number; %d shows the
// magnitude after a '-', negated in unsigned arithmetic so that INT32_MIN
// comes out whole.
[[gnu::always_inline]] inline size_t Measure(Conversion conversion, int32_t value, uint32_t* magnitude,
                                             bool* negative) {
    *negative = !conversion.hexadecimal && value < 0;
    *magnitude = *negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    const size_t sign = *negative ? 1 : 0;
    // A decimal number that fits in the places the width leaves after the
    // sign fills the width: no digit count is needed (10 places or more hold
    // any 32-bit number).
    if (!conversion.hexadecimal && conversion.width > sign) {
        const size_t places = conversion.width - sign;
        if (places >= kMaxDigits || *magnitude < kPowersOfTen[places]) return conversion.width;
    }
    const size_t least = sign + DigitCount(*magnitude, conversion.hexadecimal);
    return conversion.width > least ? conversion.width : least;
}

// A text as long as size or longer: the whole text is made aside and its
// start kept, with a NUL, as snprintf cuts. Only wide widths come here.
// Returns the characters kept, size - 1.
[[gnu::noinline, gnu::cold]] int WriteCutNumber(char* out, size_t size, size_t length, uint32_t magnitude,
                                                bool negative, bool hexadecimal) {
    char text[kMaxLength];
    WriteNumber(text, length, magnitude, negative, hexadecimal);
    memcpy(out, text, size - 1);
    out[size - 1] = '\0';
    return static_cast<int>(size - 1);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
[[gnu::noinline]] int FormatWithSnprintf(char* out, size_t size, const char* format, int32_t value) {
    return snprintf(out, size, format, value);
}
#pragma GCC diagnostic pop

// The seam for a format not formatted here: snprintf's text cut to the
// buffer, and an empty text when snprintf refuses the format.
[[gnu::noinline]] int32_t SeamFormatWithSnprintf(char* out, const char* format, int32_t value) {
    const int length = FormatWithSnprintf(out, kFormatBufferSize, format, value);
    if (length < 0) {
        out[0] = '\0';
        return 0;
    }
    return length < kFormatBufferSize ? length : kFormatBufferSize - 1;
}

}  // namespace

int FormatInteger(char* out, size_t size, const char* format, int32_t value) {
    Conversion conversion;
    if (!ParseConversion(format, &conversion)) return FormatWithSnprintf(out, size, format, value);
    uint32_t magnitude;
    bool negative;
    const size_t length = Measure(conversion, value, &magnitude, &negative);
    if (length < size) {
        WriteNumber(out, length, magnitude, negative, conversion.hexadecimal);
        out[length] = '\0';
    } else if (size != 0) {
        WriteCutNumber(out, size, length, magnitude, negative, conversion.hexadecimal);
    }
    return static_cast<int>(length);
}

// The same, into the seam's fixed buffer, returning the characters kept. The
// rare paths (snprintf, a cut text) end in calls of their own, so that the
// direct path stays short.
int32_t PlatformFormatInteger(char* out, const char* format, int32_t value) {
    Conversion conversion;
    if (!ParseConversion(format, &conversion)) return SeamFormatWithSnprintf(out, format, value);
    uint32_t magnitude;
    bool negative;
    const size_t length = Measure(conversion, value, &magnitude, &negative);
    if (length >= kFormatBufferSize)
        return WriteCutNumber(out, kFormatBufferSize, length, magnitude, negative, conversion.hexadecimal);
    WriteNumber(out, length, magnitude, negative, conversion.hexadecimal);
    out[length] = '\0';
    return static_cast<int32_t>(length);
}
