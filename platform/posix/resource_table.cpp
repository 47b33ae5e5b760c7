// Look-up in a module's embedded resource table.
#include "platform/posix/resource_table.h"

#include <string.h>

// Scans the entries in order and returns the first one whose id and type text both match, so a
// later duplicate is never returned.
const ResourceEntry* FindResourceEntry(const ResourceTable* table, uint32_t id, const char* type) {
    // A null table or type gives null before any entry is read.
    if (table == nullptr || type == nullptr) return nullptr;
    for (uint32_t i = 0; i < table->count; ++i) {
        const ResourceEntry& entry = table->entries[i];
        if (entry.id == id && strcmp(entry.type, type) == 0) return &entry;
    }
    return nullptr;
}
