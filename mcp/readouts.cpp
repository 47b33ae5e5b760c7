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
// and a NaN reads as 0, instead of being undefined.
int32_t Truncate(double value) {
    if (value != value) return 0;
    if (value <= -2147483649.0) return INT32_MIN;
    if (value >= 2147483648.0) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// Halves rounded away from zero: x + 0.5 above 0, x - 0.5 otherwise, truncated.
int32_t RoundHalfAway(double value) { return Truncate(value > 0.0 ? value + 0.5 : value - 0.5); }

// A readout text being made: an optional prefix character and one number.
struct ReadoutText {
    char characters[kReadoutTextRoom];
    size_t length;
};

ReadoutText Format(char prefix, const char* format, int32_t number) {
    ReadoutText text{};
    if (prefix != '\0') text.characters[text.length++] = prefix;
    text.length += static_cast<size_t>(PlatformFormatInteger(text.characters + text.length, format, number));
    return text;
}

// Writes the whole text and its NUL when they fit in the host's buffer, an
// empty text when only less fits, and nothing when there is no buffer.
void Show(StringElement* element, const ReadoutText& text) {
    if (element->text == nullptr || element->text_capacity == 0) return;
    if (text.length < element->text_capacity) {
        memcpy(element->text, text.characters, text.length);
        element->text[text.length] = '\0';
    } else {
        element->text[0] = '\0';
    }
}

}  // namespace

double HeadingReadout(double value, StringElement* element) {
    Show(element, Format('\0', "%03d", RoundHalfAway(value)));
    return value;
}

double AltitudeReadout(double value, StringElement* element) {
    Show(element, Format('\0', "%05d", RoundHalfAway(value)));
    return value;
}

double SpeedReadout(double value, StringElement* element) {
    if (gMcp.speed_display_mode != kSpeedMach) {
        Show(element, Format('\0', "%03d", Truncate(value)));
        return value;
    }
    // Mach mode shows the second variable, whatever the host handed in. The
    // scale factor is 101, not 100: Mach 0.785 shows ".79", and from Mach
    // 100/101 on the window shows three digits (".100").
    double mach = element->sources[1].value;
    Show(element, Format('.', "%02d", Truncate(mach * 101.0)));
    return mach;
}

double VerticalSpeedReadout(double value, StringElement* element) {
    int32_t feet_per_minute = Truncate(value);
    if (value < -999.0) {
        Show(element, Format('\0', "%04d", feet_per_minute));
    } else if (value < 0.0) {
        // Truncation keeps -999 <= feet_per_minute <= 0 here: the negation fits.
        Show(element, Format('-', "%04d", -feet_per_minute));
    } else {
        Show(element, Format(' ', "%04d", feet_per_minute));
    }
    return value;
}

double CourseReadout(double value, StringElement* element) {
    Show(element, Format('\0', "%03d", Truncate(value)));
    return value;
}
