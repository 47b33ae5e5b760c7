// A caption printed on the panel itself, under the gauges.
#pragma once

#include <stdint.h>

#include <string>

namespace panel {

struct PanelLabel {
    int32_t x = 0;  // its top-left corner, panel pixels
    int32_t y = 0;
    std::string text;
};

}  // namespace panel
