// Fuzzes the panel file reader: any bytes give a layout within the limits or
// a "line N: ..." reason.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

#include "host/commands/panel_file.h"

using namespace panel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PanelLayout layout;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A parse that succeeds must hold one to kMaxPanelGauges gauges. Each gauge is named and has
    // an origin inside the panel limit.
    if (ParsePanel(text, "/modules", "/panels", &layout, &error)) {
        if (layout.gauges.empty() || layout.gauges.size() > kMaxPanelGauges) __builtin_trap();
        for (const PanelGaugeEntry& gauge : layout.gauges)
            if (gauge.name.empty() || gauge.x < 0 || gauge.y < 0 || gauge.x >= kMaxPanelSide ||
                gauge.y >= kMaxPanelSide)
                __builtin_trap();
        // A side may be 0 or equal kMaxPanelSide, while a gauge origin must be below
        // kMaxPanelSide.
        if (layout.width < 0 || layout.width > kMaxPanelSide || layout.height < 0 || layout.height > kMaxPanelSide)
            __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
