// The recording, failure-injecting platform backend for unit tests. Every
// platform call is appended to the call log with its arguments; any call can
// be made to fail, or to return a given code, for its next N invocations, and
// the Nth call from now can be made to fail whatever it is (fault loops).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace fake {

struct Call {
    std::string name;            // the platform call, e.g. "CreateFileMappingA"
    std::vector<uint64_t> args;  // integer and pointer arguments, in order
    std::string text;            // a string argument (a name), if any
};

// The calls made since the last Reset, in order.
const std::vector<Call>& Calls();
// The names only, in order: handy for sequence checks.
std::vector<std::string> CallNames();
// Forgets calls and pending failures, and releases every fake block and handle
// (closing a handle from before a Reset stops the test).
void Reset();

// The next `times` calls of `name` fail with the call's failure value.
void FailNext(const std::string& name, int times = 1);
// The next `times` calls of `name` return `code` (for calls with a result code).
void ReturnNext(const std::string& name, int64_t code, int times = 1);

// The `number`th platform call from now (1: the next one), whichever it is,
// fails with the call's failure value. Replaces an earlier FailCall.
void FailCall(int number);
// The call that FailCall made fail, or null while it has not been reached.
// Valid until the next call is recorded.
const Call* FailedCall();

// Used by the fake backends: records the call and says whether it must fail,
// and with which code when one was given.
bool RecordCall(const std::string& name, std::vector<uint64_t> args, std::string text = {},
                int64_t* forced_code = nullptr);

// Fake shared memory: the bytes of the block of that name, or null when none exists.
unsigned char* BlockBytes(const std::string& name, size_t* size = nullptr);
// Number of blocks that exist (any holder left).
size_t BlockCount();
// Number of block handles given out and not closed, and of views mapped and
// not unmapped: the fake's books, which a module that leaks nothing leaves at 0.
size_t HandleCount();
size_t ViewCount();

inline uint64_t Arg(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

}  // namespace fake
