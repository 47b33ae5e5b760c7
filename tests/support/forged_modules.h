// The gauge modules forged from forged_gauge.cpp (built into <build>/forged),
// and what a host says of each.
#pragma once

#include <string>
#include <vector>

#include "frame/gauge_interface.h"
#include "platform/posix/resource_table.h"

struct ForgedModule {
    const char* damage;   // the module is forged_<damage>.so or .dll
    std::string problem;  // what the host says of it; "" for the undamaged one
    bool on_windows;      // false: only Linux tells (its exports carry sizes; ModuleResources is its own)
};

inline std::vector<ForgedModule> ForgedModules() {
    return {
        {"intact", "", true},
        {"no_exports", "no \"Linkage\" export", true},
        {"wrong_module_id", "\"Linkage\" does not carry module id 0x13", true},
        {"junk_header", "the gauge header lies outside the module", true},
        {"misaligned_header", "the gauge header is misaligned", true},
        {"short_linkage", "\"Linkage\" is 1 byte long; a linkage record takes " + std::to_string(sizeof(ModuleLinkage)),
         false},
        {"short_import_table",
         "\"ImportTable\" is 1 byte long; an import table takes " + std::to_string(sizeof(ModuleImportTable)), false},
        {"foreign_routine", "the gauge header's Query routine lies outside the module's code", true},
        {"stray_name", "the gauge header's name lies outside the module", true},
        {"read_only_element", "the root element lies in read-only memory", true},
        {"unknown_kind", "child 1 has kind 7, which is no element kind", true},
        {"absurd_image_count", "child 0 claims 1073741824 images (0 to 256)", true},
        {"endless_children", "the root element's child list has no end within its first 1025 entries", true},
        {"absurd_resources", "\"" kModuleResourcesSymbol "\" claims 1073741824 resources (at most 65536)", false},
    };
}
