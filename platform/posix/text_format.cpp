// Integer formatting for Linux builds.
#include <stdio.h>

#include "platform/text_format.h"

int32_t PlatformFormatInteger(char* out, const char* format, int32_t value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int length = snprintf(out, kFormatBufferSize, format, value);
#pragma GCC diagnostic pop
    if (length < 0) {
        out[0] = '\0';
        return 0;
    }
    return length < kFormatBufferSize ? length : kFormatBufferSize - 1;
}
