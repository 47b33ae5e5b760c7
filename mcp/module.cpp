// The mode control panel gauge "TLX-M410-MCP-v3s": its header and what the
// shared frame needs to install it, update it and serve "NDPassData".
#include "frame/gauge_module.h"
#include "mcp/elements.h"
#include "mcp/mouse_areas.h"
#include "mcp/nd_controls.h"

namespace {

constexpr int32_t kDefaultWidthMm = 140;

}  // namespace

constinit GaugeHeader gGaugeHeader = {
    kGaugeHeaderVersion, "TLX-M410-MCP-v3s", kMcpElementList, FRAME_GAUGE_ROUTINES, kDefaultWidthMm, 0, nullptr};

const GaugeModule kGaugeModule = {&gGaugeHeader, gMcpMouseAreas, kNdBlock.name,
                                  kNdBlock.size, kNdOwnedSlots,  kNdOwnedSlotCount};
