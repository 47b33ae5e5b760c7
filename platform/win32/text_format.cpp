// Integer formatting on Windows: wsprintfA. It writes at most 1024
// characters and knows no buffer size, so it formats into a buffer of that
// size and the text is cut to kFormatBufferSize bytes, NUL included, as
// snprintf would cut it.
#include <windows.h>

#include <string.h>

#include "platform/text_format.h"

namespace {

constexpr int kWsprintfMaxChars = 1024;  // wsprintfA's own output limit, NUL not counted

}  // namespace

int32_t PlatformFormatInteger(char* out, const char* format, int32_t value) {
    char text[kWsprintfMaxChars + 1];
    int length = wsprintfA(text, format, value);
    if (length < 0) length = 0;
    if (length > kFormatBufferSize - 1) length = kFormatBufferSize - 1;
    memcpy(out, text, static_cast<size_t>(length));
    out[length] = '\0';
    return length;
}
