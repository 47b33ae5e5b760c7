// Call log and failure injection shared by every fake backend.
#include "platform/fake/fake_platform.h"

#include <map>

namespace fake {

namespace {

struct Pending {
    int times = 0;
    bool has_code = false;
    int64_t code = 0;
};

std::vector<Call> gCalls;
std::map<std::string, Pending> gPending;

// FailCall: calls still to go before the one that fails (0: none armed), and
// the index in gCalls of the call that failed (-1: not reached).
int gCallsBeforeFailure = 0;
long gFailedCallIndex = -1;

}  // namespace

void ResetBlocks();  // fake_shared_memory.cpp

const std::vector<Call>& Calls() { return gCalls; }

std::vector<std::string> CallNames() {
    std::vector<std::string> names;
    for (const Call& call : gCalls) names.push_back(call.name);
    return names;
}

void Reset() {
    gCalls.clear();
    gPending.clear();
    gCallsBeforeFailure = 0;
    gFailedCallIndex = -1;
    ResetBlocks();
}

void FailNext(const std::string& name, int times) { gPending[name] = Pending{times, false, 0}; }

void ReturnNext(const std::string& name, int64_t code, int times) { gPending[name] = Pending{times, true, code}; }

void FailCall(int number) {
    gCallsBeforeFailure = number;
    gFailedCallIndex = -1;
}

const Call* FailedCall() { return gFailedCallIndex >= 0 ? &gCalls[static_cast<size_t>(gFailedCallIndex)] : nullptr; }

bool RecordCall(const std::string& name, std::vector<uint64_t> args, std::string text, int64_t* forced_code) {
    gCalls.push_back(Call{name, std::move(args), std::move(text)});
    if (gCallsBeforeFailure > 0 && --gCallsBeforeFailure == 0) {
        gFailedCallIndex = static_cast<long>(gCalls.size()) - 1;
        if (forced_code != nullptr) *forced_code = 0;  // the call's own failure value
        return true;
    }
    auto found = gPending.find(name);
    if (found == gPending.end() || found->second.times <= 0) return false;
    --found->second.times;
    if (forced_code != nullptr) *forced_code = found->second.code;
    return true;
}

}  // namespace fake
