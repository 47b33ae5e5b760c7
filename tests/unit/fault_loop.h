// Fault loops over the fake platform: a sequence of gauge routines is run
// with its first platform call failing, then again with its second failing,
// and so on, until a run makes fewer calls than the number of the one meant
// to fail. That last run met no failure: the sequence has then been run once
// with each of its calls failing.
//
// The books after a failing run: a release the platform refused (a failed
// UnmapViewOfFile or CloseHandle) leaves its view or handle, and the block
// behind it, with the platform; the module has let go of it and must hold
// nothing else.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/shared_memory.h"

namespace fault_loop {

// Runs beyond this many mean the sequence never stops calling the platform.
constexpr int kMaxRuns = 1000;

struct Outcome {
    std::vector<std::string> failed;        // the call failed in each run, in run order
    std::vector<std::string> complete_run;  // the calls of the run that met no failure
};

// For n = 1, 2, ...: start() (which resets the fake and the module to a
// freshly loaded one), then run() with platform call n failing; when the
// failure was met, check(the failed call). Stops after the first run that did
// not reach its call n.
template <typename Start, typename Run, typename Check>
Outcome FailEachCallInTurn(Start start, Run run, Check check) {
    Outcome outcome;
    for (int n = 1; n <= kMaxRuns; ++n) {
        start();
        fake::FailCall(n);
        run();
        const fake::Call* failed = fake::FailedCall();
        if (failed == nullptr) {
            outcome.complete_run = fake::CallNames();
            return outcome;
        }
        const fake::Call failed_call = *failed;
        outcome.failed.push_back(failed_call.name);
        SCOPED_TRACE("platform call " + std::to_string(n) + " (" + failed_call.name + ") failed");
        check(failed_call);
    }
    ADD_FAILURE() << "the sequence still called the platform after " << kMaxRuns << " runs";
    return outcome;
}

inline bool RefusedUnmap(const fake::Call& failed) { return failed.name == "UnmapViewOfFile"; }
inline bool RefusedClose(const fake::Call& failed) { return failed.name == "CloseHandle"; }

// The fake's books hold what the failed call refused to release, and nothing more.
inline void ExpectOnlyTheRefusedHeld(const fake::Call& failed) {
    EXPECT_EQ(fake::ViewCount(), RefusedUnmap(failed) ? 1u : 0u) << "views";
    EXPECT_EQ(fake::HandleCount(), RefusedClose(failed) ? 1u : 0u) << "handles";
    EXPECT_EQ(fake::BlockCount(), RefusedUnmap(failed) || RefusedClose(failed) ? 1u : 0u) << "blocks";
}

// Releases what the failed call refused, as the platform does when the
// process ends.
inline void ReleaseTheRefused(const fake::Call& failed) {
    if (RefusedUnmap(failed)) {
        EXPECT_NE(PlatformUnmapViewOfFile(reinterpret_cast<const void*>(failed.args.at(0))), 0);
    }
    if (RefusedClose(failed)) {
        EXPECT_NE(PlatformCloseHandle(reinterpret_cast<PlatformHandle>(failed.args.at(0))), 0);
    }
}

inline void ExpectNothingHeld() {
    EXPECT_EQ(fake::ViewCount(), 0u) << "views";
    EXPECT_EQ(fake::HandleCount(), 0u) << "handles";
    EXPECT_EQ(fake::BlockCount(), 0u) << "blocks";
}

}  // namespace fault_loop
