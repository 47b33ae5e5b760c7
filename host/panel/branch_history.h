// Marks that tell the processor's branch predictors which copy of a module
// the host is about to call into.
//
// Two copies of one module are the same code at the same offsets within
// their pages. When the host calls a callback of copy A and then the same
// callback of copy B, the branches leading to each call are the same ones
// with the same outcomes, so a predictor that chooses an indirect call's
// target from the recent history of branches cannot tell the two calls apart:
// it sends each call to the copy called last, and with copies taking turns
// nearly every callback call is mispredicted (a panel of two copies of the
// mode control panel cycled four times slower than one). A few branches
// whose outcomes spell a number particular to the copy, taken just before
// each call, make the histories differ.
#pragma once

#include <stdint.h>

namespace panel {

// Runs one conditional branch per bit of mark, taken or not as the bit is,
// and a loop branch after each: the history they leave differs for every
// mark from 1 up. Does nothing else, and nothing at all for 0 or on
// processors this is not written for.
inline void MarkBranchHistory(uint32_t mark) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if (mark == 0) return;
    asm volatile(
        "1:\n\t"
        "test $1, %0\n\t"
        "jz 2f\n\t"
        "nop\n"
        "2:\n\t"
        "shr $1, %0\n\t"
        "jnz 1b"
        : "+r"(mark)
        :
        : "cc");
#else
    (void)mark;
#endif
}

}  // namespace panel
