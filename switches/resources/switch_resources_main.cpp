// Resource generator of one switch module: SELECTOR_SWITCH_TABLE names the
// module's table of differences, which says how many knob positions it draws.
#include "switches/resources/switch_bitmaps.h"
#include "tools/resgen/generator_main.h"

#include SELECTOR_SWITCH_TABLE

namespace {

void SwitchResources(ResourceSet& set) { AddSelectorSwitchResources(set, kSelectorSwitchTable.position_count); }

}  // namespace

int main(int argc, char** argv) { return RunResourceGenerator(argc, argv, SwitchResources); }
