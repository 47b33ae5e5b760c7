// Counts heap allocations made through operator new in a benchmark program,
// so that a benchmark can report allocations per iteration. Linking
// allocation_counter.cpp replaces the program's global operator new/delete.
#pragma once

#include <stddef.h>

// Allocations made so far by this program.
size_t HeapAllocationCount();

// Whether counting works in this build: makes one allocation the compiler
// cannot elide and checks that it was counted.
bool AllocationCountingWorks();
