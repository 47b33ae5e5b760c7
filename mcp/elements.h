// The mode control panel's element tree: the face bitmap as root and its 28
// children in evaluation and drawing order.
#pragma once

#include "frame/gauge_interface.h"

constexpr int kMcpChildCount = 28;

// Null-terminated; holds the root only.
extern ElementHeader* const kMcpElementList[2];
