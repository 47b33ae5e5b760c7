/* A direct formatter for the one-integer formats the modules pass, so that
 * an Update does not go through the general printf machinery. */
#ifndef PLATFORM_POSIX_INTEGER_FORMAT_H
#define PLATFORM_POSIX_INTEGER_FORMAT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Does what snprintf(out, size, format, value) does: the same bytes in out
 * (at most size - 1 characters and a NUL; nothing at all when size is 0) and
 * the same return value, the length of the whole text. format must be one
 * snprintf accepts with a single int argument. "%d", "%X", "%0Nd" and "%0NX"
 * (N a width up to 99, leading zeros allowed) with no other text are
 * formatted here; any other format is handed to snprintf. */
int FormatInteger(char* out, size_t size, const char* format, int32_t value);

#ifdef __cplusplus
}
#endif

#endif
