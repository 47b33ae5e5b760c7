// Routing of the shared PanelServices table.
#include "host/loading/service_dispatch.h"

#include <unordered_map>

namespace panel {

namespace {

using RouteMap = std::unordered_map<const GaugeHeader*, ServiceHost*>;

// Every service call but TriggerEvent finds its host here, by the gauge it
// names. Made on first use and never destroyed, so that a host built or torn
// down during static initialisation or exit still finds it.
RouteMap& Routes() {
    static RouteMap* routes = new RouteMap();
    return *routes;
}

ServiceHost* gDefault = nullptr;
ServiceHost* gCalling = nullptr;

// Calls method on the host of the gauge header names (the default host when
// it has no route of its own), with args.
template <auto method, typename... Args>
void CallHost(const GaugeHeader* header, Args... args) {
    const RouteMap& routes = Routes();
    const auto route = routes.find(header);
    ServiceHost* host = route != routes.end() ? route->second : gDefault;
    if (host != nullptr) (host->*method)(args...);
}

const GaugeHeader* GaugeOf(const ElementHeader* root) { return root != nullptr ? root->gauge : nullptr; }

void QueryElements(ElementHeader* root) { CallHost<&ServiceHost::QueryElements>(GaugeOf(root), root); }
void InstallElements(ElementHeader* root, uintptr_t resource_handle) {
    CallHost<&ServiceHost::InstallElements>(GaugeOf(root), root, resource_handle);
}
void InitializeElements(ElementHeader* root) { CallHost<&ServiceHost::InitializeElements>(GaugeOf(root), root); }
void UpdateElements(ElementHeader* root) { CallHost<&ServiceHost::UpdateElements>(GaugeOf(root), root); }
void GenerateElements(ElementHeader* root, uint32_t phase) {
    CallHost<&ServiceHost::GenerateElements>(GaugeOf(root), root, phase);
}
void PlotElements(ElementHeader* root) { CallHost<&ServiceHost::PlotElements>(GaugeOf(root), root); }
void KillElements(ElementHeader* root) { CallHost<&ServiceHost::KillElements>(GaugeOf(root), root); }
void InstallMouseAreas(MouseArea* areas, GaugeHeader* gauge, const PixelSize* size) {
    CallHost<&ServiceHost::InstallMouseAreas>(gauge, areas, gauge, size);
}
void RegisterMouseAreas(MouseArea* areas, GaugeHeader* gauge) {
    CallHost<&ServiceHost::RegisterMouseAreas>(gauge, areas, gauge);
}
void UnregisterMouseAreas(MouseArea* areas, GaugeHeader* gauge) {
    CallHost<&ServiceHost::UnregisterMouseAreas>(gauge, areas, gauge);
}
void TriggerEvent(uint32_t event_id, uint32_t value) {
    ServiceHost* host = gCalling != nullptr ? gCalling : gDefault;
    if (host != nullptr) host->TriggerEvent(event_id, value);
}

const PanelServices kServices = {QueryElements,      InstallElements,      InitializeElements, UpdateElements,
                                 GenerateElements,   PlotElements,         KillElements,       InstallMouseAreas,
                                 RegisterMouseAreas, UnregisterMouseAreas, TriggerEvent};

}  // namespace

const PanelServices* SharedPanelServices() { return &kServices; }

void AttachGauge(ModuleLinkage* linkage, ModuleImportTable* import_table, ServiceHost* host) {
    import_table->entries[0].services = &kServices;
    Routes()[linkage->gauges[0]] = host;
}

void DetachGauge(const GaugeHeader* header) {
    Routes().erase(header);
}

void SetDefaultServiceHost(ServiceHost* host) { gDefault = host; }

void ForgetServiceHost(ServiceHost* host) {
    if (gDefault == host) gDefault = nullptr;
    std::erase_if(Routes(), [host](const auto& route) { return route.second == host; });
}

void RouteSoundPlay(void* /*context*/, const void* samples, uint32_t bytes) {
    if (gCalling != nullptr) gCalling->SoundPlayed(samples, bytes);
}

CallingScope::CallingScope(ServiceHost* host) : previous_(gCalling) { gCalling = host; }
CallingScope::~CallingScope() { gCalling = previous_; }

}  // namespace panel
