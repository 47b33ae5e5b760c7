// The four modules' aliases, and gauge names for messages.
#include "host/commands/gauge_names.h"

namespace panel {

namespace {

// Pairs a short alias with the full module name it stands for; both lookups below walk this table
// in order.
struct Alias {
    const char* alias;
    const char* name;
};

const Alias kAliases[] = {
    {"MCP", "TLX-M410-MCP-v3s"},
    {"NDSW", "TLX-M410-NDSW-2K-v1s"},
    {"ENSW", "TLX-M410-ENSW-2K-v1s"},
    {"FDSW", "TLX-M410-FDSW-2K-v1s"},
};

}  // namespace

// A name that is no alias comes back unchanged, so full names and paths pass through. For example,
// "NDSW" gives "TLX-M410-NDSW-2K-v1s" and "Other" gives "Other", a view into the caller's own
// argument.
std::string_view GaugeNameForAlias(std::string_view name) {
    for (const Alias& alias : kAliases)
        if (name == alias.alias) return alias.name;
    return name;
}

std::string_view GaugeAlias(std::string_view name) {
    for (const Alias& alias : kAliases)
        if (name == alias.name) return alias.alias;
    return {};
}

std::string GaugeNameList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += ", ";
        list += name;
        // Each name is matched against the full names, not the aliases, so a name already given as
        // "MCP" gets no suffix.
        for (const Alias& alias : kAliases)
            if (name == alias.name) list += std::string(" (") + alias.alias + ")";
    }
    return list.empty() ? "none" : list;
}

}  // namespace panel
