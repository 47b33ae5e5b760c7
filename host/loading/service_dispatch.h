// The one PanelServices table every host in this program hands its modules,
// and the routing of each service call to the host that owns the gauge.
//
// PanelServices carries no context, so a call is routed by the gauge it names
// (the root element's GaugeHeader, or the header argument). TriggerEvent names
// no gauge: it goes to the host that is calling into a module at that moment
// (CallingScope), or else to the default host. So does a module's report of
// a sound it started (RouteSoundPlay), which goes nowhere outside a call.
#pragma once

#include "frame/gauge_interface.h"

namespace panel {

class ServiceHost {
public:
    virtual ~ServiceHost() = default;
    virtual void QueryElements(ElementHeader* root) = 0;
    virtual void InstallElements(ElementHeader* root, uintptr_t resource_handle) = 0;
    virtual void InitializeElements(ElementHeader* root) = 0;
    virtual void UpdateElements(ElementHeader* root) = 0;
    virtual void GenerateElements(ElementHeader* root, uint32_t phase) = 0;
    virtual void PlotElements(ElementHeader* root) = 0;
    virtual void KillElements(ElementHeader* root) = 0;
    virtual void InstallMouseAreas(MouseArea* areas, GaugeHeader* gauge, const PixelSize* background_size) = 0;
    virtual void RegisterMouseAreas(MouseArea* areas, GaugeHeader* gauge) = 0;
    virtual void UnregisterMouseAreas(MouseArea* areas, GaugeHeader* gauge) = 0;
    virtual void TriggerEvent(uint32_t event_id, uint32_t value) = 0;
    // The module being called started a sound buffer holding these samples.
    virtual void SoundPlayed(const void* /*samples*/, uint32_t /*bytes*/) {}
};

// The shared table.
const PanelServices* SharedPanelServices();

// Writes the shared table into the module's ImportTable and routes calls about
// its gauge to host. The caller has checked the module first (ModuleLibrary::
// Open, LinkedModuleProblem).
void AttachGauge(ModuleLinkage* linkage, ModuleImportTable* import_table, ServiceHost* host);
void DetachGauge(const GaugeHeader* header);

// The host that takes calls no gauge can be found for (the last one set).
void SetDefaultServiceHost(ServiceHost* host);
// Drops every route to host, and host as the default; for its destructor.
void ForgetServiceHost(ServiceHost* host);

// The play hook (platform/sound_hook.h) a host registers with every module
// it loads that plays sound: hands the report to the host calling into a
// module (context unused).
void RouteSoundPlay(void* context, const void* samples, uint32_t bytes);

// While alive, TriggerEvent goes to host: set around every call into a module.
class CallingScope {
public:
    explicit CallingScope(ServiceHost* host);
    ~CallingScope();
    CallingScope(const CallingScope&) = delete;
    CallingScope& operator=(const CallingScope&) = delete;

private:
    ServiceHost* previous_;
};

}  // namespace panel
