// Fuzzes the simulator mapping reader: any bytes give rules that hold
// together (every property named once, each index within the list, each
// variable given one rule) or at least one "line N: ..." reason; and the
// rules read are used as the link uses them.
#include <stddef.h>
#include <stdint.h>

#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/simulators/sim_mapping.h"

using namespace panel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SimMapping mapping;
    std::vector<std::string> errors;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!ParseSimMapping(text, &mapping, &errors)) {
        if (errors.empty()) __builtin_trap();
        return 0;
    }
    if (!errors.empty()) __builtin_trap();
    const std::set<std::string> paths(mapping.properties.begin(), mapping.properties.end());
    if (paths.size() != mapping.properties.size()) __builtin_trap();
    for (const std::string& path : mapping.properties)
        if (path.size() < 2 || path[0] != '/') __builtin_trap();
    std::set<uint32_t> variables;
    for (const VariableRule& rule : mapping.variables) {
        if (rule.property >= mapping.properties.size() || !variables.insert(rule.variable).second) __builtin_trap();
        // A value read is finite, and so is what it reads back as.
        double value = 0.0, again = 0.0;
        if (HostValue(rule, "12.5", &value)) {
            if (!std::isfinite(value)) __builtin_trap();
            if (HostValue(rule, PropertyText(rule, value), &again) && !std::isfinite(again)) __builtin_trap();
        }
    }
    for (const EventRule& rule : mapping.events) {
        if (rule.action != EventAction::kNone && rule.property >= mapping.properties.size()) __builtin_trap();
        std::string result;
        (void)ActionResult(rule, "359.5", &result);
        (void)ActionResult(rule, "", &result);
    }
    return 0;
}
