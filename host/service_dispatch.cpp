// Routing of the shared PanelServices table.
#include "host/service_dispatch.h"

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

// The last route found: a gauge's calls come in runs (every element of an
// Update, then its Generate and Plot), so most are answered here. Forgotten
// whenever a route is made or removed.
const GaugeHeader* gLastHeader = nullptr;
ServiceHost* gLastHost = nullptr;

void ForgetLastRoute() {
    gLastHeader = nullptr;
    gLastHost = nullptr;
}

ServiceHost* HostOf(const GaugeHeader* header) {
    if (header == gLastHeader && header != nullptr) return gLastHost;
    const RouteMap& routes = Routes();
    const auto route = routes.find(header);
    if (route == routes.end()) return gDefault;
    gLastHeader = header;
    gLastHost = route->second;
    return gLastHost;
}

ServiceHost* HostOfRoot(const ElementHeader* root) { return HostOf(root != nullptr ? root->gauge : nullptr); }

void QueryElements(ElementHeader* root) {
    if (ServiceHost* host = HostOfRoot(root)) host->QueryElements(root);
}
void InstallElements(ElementHeader* root, uintptr_t resource_handle) {
    if (ServiceHost* host = HostOfRoot(root)) host->InstallElements(root, resource_handle);
}
void InitializeElements(ElementHeader* root) {
    if (ServiceHost* host = HostOfRoot(root)) host->InitializeElements(root);
}
void UpdateElements(ElementHeader* root) {
    if (ServiceHost* host = HostOfRoot(root)) host->UpdateElements(root);
}
void GenerateElements(ElementHeader* root, uint32_t phase) {
    if (ServiceHost* host = HostOfRoot(root)) host->GenerateElements(root, phase);
}
void PlotElements(ElementHeader* root) {
    if (ServiceHost* host = HostOfRoot(root)) host->PlotElements(root);
}
void KillElements(ElementHeader* root) {
    if (ServiceHost* host = HostOfRoot(root)) host->KillElements(root);
}
void InstallMouseAreas(MouseArea* areas, GaugeHeader* gauge, const PixelSize* size) {
    if (ServiceHost* host = HostOf(gauge)) host->InstallMouseAreas(areas, gauge, size);
}
void RegisterMouseAreas(MouseArea* areas, GaugeHeader* gauge) {
    if (ServiceHost* host = HostOf(gauge)) host->RegisterMouseAreas(areas, gauge);
}
void UnregisterMouseAreas(MouseArea* areas, GaugeHeader* gauge) {
    if (ServiceHost* host = HostOf(gauge)) host->UnregisterMouseAreas(areas, gauge);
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
    ForgetLastRoute();
}

void DetachGauge(const GaugeHeader* header) {
    Routes().erase(header);
    ForgetLastRoute();
}

void SetDefaultServiceHost(ServiceHost* host) { gDefault = host; }

void ForgetServiceHost(ServiceHost* host) {
    if (gDefault == host) gDefault = nullptr;
    std::erase_if(Routes(), [host](const auto& route) { return route.second == host; });
    ForgetLastRoute();
}

void RouteSoundPlay(void* /*context*/, const void* samples, uint32_t bytes) {
    if (gCalling != nullptr) gCalling->SoundPlayed(samples, bytes);
}

CallingScope::CallingScope(ServiceHost* host) : previous_(gCalling) { gCalling = host; }
CallingScope::~CallingScope() { gCalling = previous_; }

}  // namespace panel
