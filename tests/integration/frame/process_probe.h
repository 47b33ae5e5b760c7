// What this process holds: open descriptors, shared-memory mappings, heap
// bytes and threads, for checking that nothing is left behind.
#pragma once

#include <stddef.h>

#include <string>

size_t OpenDescriptorCount();
size_t SharedMemoryMappingCount();
// Bytes allocated and not freed: from the sanitizer's allocator in a
// sanitizer build, else from malloc's (every arena, mmapped blocks included).
size_t HeapBytesInUse();
size_t ThreadCount();
// A block name no other test process uses.
std::string UniqueBlockName(const char* stem);
// Whether the shm object of a block name exists at all.
bool BlockObjectExists(const std::string& name);
