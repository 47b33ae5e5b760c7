/* How a Linux module carries its resources: each module exports one
 * ResourceTable named "ModuleResources", generated at build time. The module
 * instance handle and the resource handle the host passes to Install are both
 * the address of that table. */
#ifndef PLATFORM_POSIX_RESOURCE_TABLE_H
#define PLATFORM_POSIX_RESOURCE_TABLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ResourceEntry {
    uint32_t id;
    const char* type; /* "BITMAP" or "WAVE" */
    const unsigned char* data;
    uint32_t size;
} ResourceEntry;

typedef struct ResourceTable {
    uint32_t count;
    const ResourceEntry* entries;
} ResourceTable;

#define kModuleResourcesSymbol "ModuleResources"

/* The entry with this id and type (case-sensitive), or NULL. */
const ResourceEntry* FindResourceEntry(const ResourceTable* table, uint32_t id, const char* type);

#ifdef __cplusplus
}
#endif

#endif
