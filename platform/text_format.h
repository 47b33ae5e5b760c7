/* Integer formatting as the modules use it ("%d", "%02X", "%03d", ...):
 * wsprintfA on Windows; elsewhere a direct formatter that gives snprintf's
 * bytes for these formats and hands any other to snprintf. */
#ifndef PLATFORM_TEXT_FORMAT_H
#define PLATFORM_TEXT_FORMAT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    kFormatBufferSize = 16
}; /* room for any 32-bit value, sign and NUL */

/* Formats one 32-bit value with a one-conversion format into out
 * (kFormatBufferSize bytes) and returns the number of characters written,
 * NUL not counted. */
int32_t PlatformFormatInteger(char* out, const char* format, int32_t value);

#ifdef __cplusplus
}
#endif

#endif
