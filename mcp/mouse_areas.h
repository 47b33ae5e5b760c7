// The mode control panel's mouse-area list.
#pragma once

#include "frame/gauge_interface.h"

constexpr int kMcpMouseAreaCount = 52;  // records, the EndOfList included

// Writable because the host's services take the list as writable records;
// the module never changes it. Declared without its length so that the
// definition's own rows give it, and a row too few or too many fails to build.
extern MouseArea gMcpMouseAreas[];
