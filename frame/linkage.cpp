// The module's two exports and its module-level handle.
#include "frame/gauge_module.h"

namespace {

ModuleInstance gModuleInstance = nullptr;

// Module init and deinit: one routine, nothing to do.
void ModuleInitDeinit() {}

}  // namespace

extern "C" {
GAUGE_EXPORT ModuleLinkage Linkage = {
    kLinkageModuleId, ModuleInitDeinit, ModuleInitDeinit, {0, 0, 0}, {&gGaugeHeader, nullptr}};
GAUGE_EXPORT ModuleImportTable ImportTable = {{{kImportPanelServicesId, nullptr}, {0, nullptr}}};
}

ModuleInstance ModuleInstanceHandle() { return gModuleInstance; }

int32_t ModuleEntry(ModuleInstance instance, uint32_t /*reason*/) {
    gModuleInstance = instance;
    return 1;
}
