// Integer formatting for Linux builds: the direct formatter, which gives
// snprintf's bytes for the formats the modules pass.
#include "platform/text_format.h"

#include "platform/posix/integer_format.h"

int32_t PlatformFormatInteger(char* out, const char* format, int32_t value) {
    int length = FormatInteger(out, kFormatBufferSize, format, value);
    if (length < 0) {
        out[0] = '\0';
        return 0;
    }
    return length < kFormatBufferSize ? length : kFormatBufferSize - 1;
}
