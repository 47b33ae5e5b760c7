// Readout window texts, formatted through the platform's integer formatting.
#include "mcp/readouts.h"

#include <stdint.h>
#include <string.h>

#include "mcp/state.h"
#include "platform/text_format.h"

namespace {

static_assert(kReadoutTextRoom >= 1 + kFormatBufferSize, "a prefix character and a formatted number fit");

// Truncation towards zero into 32 bits. Values beyond the 32-bit range (which
// no host variable shown here reaches) stop at the nearest end of the range,
// and a NaN reads as 0, instead of being undefined. One test keeps the usual
// value apart from those (a NaN fails every comparison).
int32_t Truncate(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
    if (value != value) return 0;
    return value < 0.0 ? INT32_MIN : INT32_MAX;
}

// Halves rounded away from zero: x + 0.5 above 0, x - 0.5 otherwise, truncated.
int32_t RoundHalfAway(double value) { return Truncate(value > 0.0 ? value + 0.5 : value - 0.5); }

// A buffer smaller than kReadoutTextRoom: the text is made aside, and the
// whole text and its NUL are written when they fit, an empty text when only
// less fits. capacity is at least 1.
[[gnu::noinline]] void ShowIfWhole(char* buffer, size_t capacity, char prefix, const char* format, int32_t number) {
    const size_t prefix_length = prefix != '\0' ? 1 : 0;
    char text[kReadoutTextRoom];
    text[0] = prefix;
    const size_t length =
        prefix_length + static_cast<size_t>(PlatformFormatInteger(text + prefix_length, format, number));
    if (length < capacity) {
        memcpy(buffer, text, length + 1);
    } else {
        buffer[0] = '\0';
    }
}

// Shows an optional prefix character and one formatted number in the
// element's buffer: formatted in place when the buffer has room for any
// text, by ShowIfWhole in a smaller one, and not at all without a buffer.
void Show(StringElement* element, char prefix, const char* format, int32_t number) {
    char* const buffer = element->text;
    const size_t capacity = element->text_capacity;
    if (buffer == nullptr || capacity == 0) return;
    if (capacity < kReadoutTextRoom) {
        ShowIfWhole(buffer, capacity, prefix, format, number);
        return;
    }
    buffer[0] = prefix;  // without a prefix the number's first character takes its place
    PlatformFormatInteger(buffer + (prefix != '\0' ? 1 : 0), format, number);
}

}  // namespace

double HeadingReadout(double value, StringElement* element) {
    Show(element, '\0', "%03d", RoundHalfAway(value));
    return value;
}

double AltitudeReadout(double value, StringElement* element) {
    Show(element, '\0', "%05d", RoundHalfAway(value));
    return value;
}

double SpeedReadout(double value, StringElement* element) {
    if (gMcp.speed_display_mode != kSpeedMach) {
        Show(element, '\0', "%03d", Truncate(value));
        return value;
    }
    // Mach mode shows the second variable, whatever the host handed in. The
    // scale factor is 101, not 100: Mach 0.785 shows ".79", and from Mach
    // 100/101 on the window shows three digits (".100").
    double mach = element->sources[1].value;
    Show(element, '.', "%02d", Truncate(mach * 101.0));
    return mach;
}

double VerticalSpeedReadout(double value, StringElement* element) {
    int32_t feet_per_minute = Truncate(value);
    if (value < -999.0) {
        Show(element, '\0', "%04d", feet_per_minute);
    } else if (value < 0.0) {
        // Truncation keeps -999 <= feet_per_minute <= 0 here: the negation fits.
        Show(element, '-', "%04d", -feet_per_minute);
    } else {
        Show(element, ' ', "%04d", feet_per_minute);
    }
    return value;
}

double CourseReadout(double value, StringElement* element) {
    Show(element, '\0', "%03d", Truncate(value));
    return value;
}
