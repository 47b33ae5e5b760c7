// Differential fuzzing of the direct integer formatter: for any format that
// takes one int, any value and any buffer size, its bytes and return value
// must be snprintf's. Both write into heap blocks one byte longer than the
// size they are given: that byte must stay as it was, and AddressSanitizer
// catches any write further on. The seam's fixed-buffer formatting, which
// has a direct path of its own, must keep snprintf's text cut to its buffer
// and count it, writing nothing past the buffer.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <memory>

#include "platform/posix/integer_format.h"
#include "platform/text_format.h"

namespace {

constexpr size_t kMaxFormatLength = 24;
constexpr size_t kMaxSize = 40;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when format is plain text with "%%" and at most one conversion
// "%" [flags "0-+ "] [width of at most 3 digits] ["." precision of at most
// 2 digits] ("d" | "i" | "u" | "o" | "x" | "X"): a format snprintf takes
// safely with a single int argument.
bool TakesOneInt(const char* format) {
    int conversions = 0;
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') continue;
        ++at;
        if (*at == '%') continue;
        while (*at != '\0' && strchr("0-+ ", *at) != nullptr) ++at;
        for (int digits = 0; IsDigit(*at); ++at)
            if (++digits > 3) return false;
        if (*at == '.') {
            ++at;
            for (int digits = 0; IsDigit(*at); ++at)
                if (++digits > 2) return false;
        }
        if (*at == '\0' || strchr("diuoxX", *at) == nullptr || ++conversions > 1) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Bytes 0-3: the value; byte 4: the buffer size; the rest: the format.
    if (size < 5 || size - 5 > kMaxFormatLength) return 0;
    int32_t value;
    memcpy(&value, data, sizeof value);
    size_t buffer_size = data[4] % (kMaxSize + 1);
    char format[kMaxFormatLength + 1] = {};
    memcpy(format, data + 5, size - 5);
    if (strlen(format) != size - 5 || !TakesOneInt(format)) return 0;

    // One more byte than asked for, to see that neither writes it.
    auto expected = std::make_unique<char[]>(buffer_size + 1);
    auto actual = std::make_unique<char[]>(buffer_size + 1);
    memset(expected.get(), 0x5A, buffer_size + 1);
    memset(actual.get(), 0x5A, buffer_size + 1);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int expected_length = snprintf(expected.get(), buffer_size, format, value);
#pragma GCC diagnostic pop
    int actual_length = FormatInteger(actual.get(), buffer_size, format, value);
    if (actual_length != expected_length || memcmp(expected.get(), actual.get(), buffer_size + 1) != 0)
        __builtin_trap();

    char seam_expected[kFormatBufferSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (snprintf(seam_expected, sizeof seam_expected, format, value) < 0) seam_expected[0] = '\0';
#pragma GCC diagnostic pop
    const size_t kept = strlen(seam_expected);
    auto seam_actual = std::make_unique<char[]>(kFormatBufferSize);  // exactly the seam's buffer
    if (PlatformFormatInteger(seam_actual.get(), format, value) != static_cast<int32_t>(kept) ||
        memcmp(seam_expected, seam_actual.get(), kept + 1) != 0)
        __builtin_trap();
    return 0;
}
