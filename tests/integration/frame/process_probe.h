// What this process holds: open descriptors and shared-memory mappings, for
// checking that nothing is left behind.
#pragma once

#include <stddef.h>

#include <string>

size_t OpenDescriptorCount();
size_t SharedMemoryMappingCount();
// A block name no other test process uses.
std::string UniqueBlockName(const char* stem);
// Whether the shm object of a block name exists at all.
bool BlockObjectExists(const std::string& name);
