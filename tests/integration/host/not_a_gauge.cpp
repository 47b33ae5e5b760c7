// Shared objects that a panel may name but that no host can run: built with
// WRONG_MODULE_ID it exports what a gauge module exports, with the wrong
// module id in Linkage; without, it exports nothing a host looks for.
#include "frame/gauge_interface.h"
#include "platform/posix/resource_table.h"

#ifdef WRONG_MODULE_ID
namespace {
GaugeHeader gHeader = {kGaugeHeaderVersion, "NotAGauge", nullptr, {}, 10, 0, nullptr};
}
extern "C" {
GAUGE_EXPORT ModuleLinkage Linkage = {0x12, nullptr, nullptr, {0, 0, 0}, {&gHeader, nullptr}};
GAUGE_EXPORT ModuleImportTable ImportTable = {{{kImportPanelServicesId, nullptr}, {0, nullptr}}};
}
extern "C" GAUGE_EXPORT const ResourceTable ModuleResources = {0, nullptr};
#else
extern "C" GAUGE_EXPORT int NothingAHostLooksFor() { return 0; }
#endif
