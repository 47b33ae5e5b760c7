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

// The last route found: a gauge's calls come in runs (every element of an
// Update, then its Generate and Plot), and a host calling into a gauge makes
// that gauge's route the last found, so most are answered here. Forgotten
// whenever a route is made or removed, and the version of the routes moved on.
const GaugeHeader* gLastHeader = nullptr;
ServiceHost* gLastHost = nullptr;
uint64_t gRoutesVersion = 1;

void RoutesChanged() {
    gLastHeader = nullptr;
    gLastHost = nullptr;
    ++gRoutesVersion;
}

// Whether header has a route of its own, and if so, its host.
bool FindRoute(const GaugeHeader* header, ServiceHost** host) {
    const RouteMap& routes = Routes();
    const auto route = routes.find(header);
    if (route == routes.end()) return false;
    *host = route->second;
    return true;
}

ServiceHost* SearchHostOf(const GaugeHeader* header) {
    ServiceHost* host = nullptr;
    if (!FindRoute(header, &host)) return gDefault;
    gLastHeader = header;
    gLastHost = host;
    return host;
}

// Calls method on the host of the gauge header names, with args. The search
// is apart, so that a call the last route found answers makes no other call
// and keeps no frame.
template <auto method, typename... Args>
[[gnu::noinline]] void CallSearchedHost(const GaugeHeader* header, Args... args) {
    if (ServiceHost* host = SearchHostOf(header)) (host->*method)(args...);
}

template <auto method, typename... Args>
void CallHost(const GaugeHeader* header, Args... args) {
    if (header != gLastHeader || header == nullptr) return CallSearchedHost<method>(header, args...);
    if (gLastHost != nullptr) (gLastHost->*method)(args...);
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
    RoutesChanged();
}

void DetachGauge(const GaugeHeader* header) {
    Routes().erase(header);
    RoutesChanged();
}

void SetDefaultServiceHost(ServiceHost* host) { gDefault = host; }

void ForgetServiceHost(ServiceHost* host) {
    if (gDefault == host) gDefault = nullptr;
    std::erase_if(Routes(), [host](const auto& route) { return route.second == host; });
    RoutesChanged();
}

void RouteSoundPlay(void* /*context*/, const void* samples, uint32_t bytes) {
    if (gCalling != nullptr) gCalling->SoundPlayed(samples, bytes);
}

CallingScope::CallingScope(ServiceHost* host) : previous_(gCalling) { gCalling = host; }

namespace {

// Apart, so that a scope whose memo still holds makes no call.
[[gnu::noinline]] void RefreshRoute(const GaugeHeader* gauge, RouteMemo* memo) {
    memo->found = FindRoute(gauge, &memo->host);
    memo->routes_version = gRoutesVersion;
}

}  // namespace

CallingScope::CallingScope(ServiceHost* host, const GaugeHeader* gauge, RouteMemo* memo) : previous_(gCalling) {
    gCalling = host;
    if (memo->routes_version != gRoutesVersion) [[unlikely]]
        RefreshRoute(gauge, memo);
    if (memo->found) {
        gLastHeader = gauge;
        gLastHost = memo->host;
    }
}
CallingScope::~CallingScope() { gCalling = previous_; }

}  // namespace panel
