// Global operator new/delete that count allocations.
#include "bench/support/allocation_counter.h"

#include <stdlib.h>

#include <new>

namespace {

// Raised by each replacement operator new below, array and nothrow forms included. The deletes
// never lower it, so it only grows.
size_t gAllocations = 0;

void* Allocate(size_t size) {
    ++gAllocations;
    // A zero-byte request asks malloc for one byte, so it does not hand back a null pointer that
    // the throwing forms would turn into bad_alloc.
    return malloc(size != 0 ? size : 1);
}

// Out of line, so that the compiler does not pair a particular new with free.
[[gnu::noinline]] void Release(void* p) { free(p); }

}  // namespace

size_t HeapAllocationCount() { return gAllocations; }

bool AllocationCountingWorks() {
    size_t before = gAllocations;
    // The volatile pointer keeps this new/delete pair from being removed, so the count must rise
    // by exactly one.
    int* volatile counted = new int(0);
    delete counted;
    return gAllocations == before + 1;
}

void* operator new(size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
