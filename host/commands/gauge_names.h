// The names a gauge goes by in scenario scripts, case files and panel files:
// its module's name, or the short alias of one of the four modules here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace panel {

// The panel's name for an alias (MCP, NDSW, ENSW, FDSW), or the name itself.
std::string_view GaugeNameForAlias(std::string_view name);
// The alias of a panel's gauge name ("MCP" for its MCP), or "" when it has none.
std::string_view GaugeAlias(std::string_view name);
// The names for a message, each with its alias where it has one:
// "TLX-M410-MCP-v3s (MCP), Other"; "none" for no names.
std::string GaugeNameList(const std::vector<std::string>& names);

}  // namespace panel
