// The one definition of the module's state, constant-initialised at load.
#include "mcp/state.h"

constinit McpState gMcp = kMcpStateAtLoad;
