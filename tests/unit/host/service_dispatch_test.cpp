// Routing of the shared service table: a call about a gauge reaches the host
// that attached it, a call about any other gauge the default host, and
// TriggerEvent the host calling into a module at that moment.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/loading/service_dispatch.h"

namespace panel {
namespace {

// A host that notes which calls reached it.
class NotingHost : public ServiceHost {
public:
    // Calls in arrival order, each as "Call GaugeName" or "Event ID", so tests compare whole
    // sequences.
    std::vector<std::string> calls;

    void QueryElements(ElementHeader* root) override { Note("Query", root); }
    void InstallElements(ElementHeader* root, uintptr_t) override { Note("Install", root); }
    void InitializeElements(ElementHeader* root) override { Note("Initialize", root); }
    void UpdateElements(ElementHeader* root) override { Note("Update", root); }
    void GenerateElements(ElementHeader* root, uint32_t) override { Note("Generate", root); }
    void PlotElements(ElementHeader* root) override { Note("Plot", root); }
    void KillElements(ElementHeader* root) override { Note("Kill", root); }
    void InstallMouseAreas(MouseArea*, GaugeHeader* gauge, const PixelSize*) override { Note("InstallAreas", gauge); }
    void RegisterMouseAreas(MouseArea*, GaugeHeader* gauge) override { Note("RegisterAreas", gauge); }
    void UnregisterMouseAreas(MouseArea*, GaugeHeader* gauge) override { Note("UnregisterAreas", gauge); }
    // An event names no gauge, so it is noted by its id alone.
    void TriggerEvent(uint32_t event_id, uint32_t) override { calls.push_back("Event " + std::to_string(event_id)); }

private:
    // Element calls reach the gauge through the root's back-pointer. A null root, a null gauge or
    // a nameless gauge are all noted as "-".
    void Note(const char* call, const ElementHeader* root) { Note(call, root != nullptr ? root->gauge : nullptr); }
    void Note(const char* call, const GaugeHeader* gauge) {
        calls.push_back(std::string(call) + " " + (gauge != nullptr && gauge->name != nullptr ? gauge->name : "-"));
    }
};

// A gauge with nothing but what binding needs.
struct BareGauge {
    // Sets up only what AttachGauge and the calls read. The header's element list leads to root,
    // root points back at the header, the linkage lists the header as its first gauge, and the
    // first import entry carries the panel-services id.
    explicit BareGauge(const char* name) {
        header.version = kGaugeHeaderVersion;
        header.name = name;
        header.element_list = element_list;
        root.gauge = &header;
        linkage.module_id = kLinkageModuleId;
        linkage.gauges[0] = &header;
        import_table.entries[0].id = kImportPanelServicesId;
    }
    GaugeHeader header{};
    ElementHeader root{};
    // The element list ends at the first null.
    ElementHeader* element_list[2] = {&root, nullptr};
    ModuleLinkage linkage{};
    ModuleImportTable import_table{};
};

// Every call of the table that names a gauge, about gauge.
void CallEveryService(BareGauge& gauge) {
    // The table pointer is read from the gauge's import entry. For the stray gauge, which is never
    // attached, a test sets that pointer by hand.
    const PanelServices* services = gauge.import_table.entries[0].services;
    ASSERT_NE(services, nullptr);
    // The order here fixes the order EveryServiceAbout must list.
    services->QueryElements(&gauge.root);
    services->InstallElements(&gauge.root, 0);
    services->InitializeElements(&gauge.root);
    services->UpdateElements(&gauge.root);
    services->GenerateElements(&gauge.root, 1);
    services->PlotElements(&gauge.root);
    services->KillElements(&gauge.root);
    // Mouse-area calls name the gauge directly. The areas and size are null because NotingHost
    // never reads them.
    services->InstallMouseAreas(nullptr, &gauge.header, nullptr);
    services->RegisterMouseAreas(nullptr, &gauge.header);
    services->UnregisterMouseAreas(nullptr, &gauge.header);
}

// The log one host should hold after CallEveryService about the named gauge: ten entries in the
// same order.
std::vector<std::string> EveryServiceAbout(const std::string& name) {
    std::vector<std::string> calls;
    for (const char* call : {"Query", "Install", "Initialize", "Update", "Generate", "Plot", "Kill", "InstallAreas",
                             "RegisterAreas", "UnregisterAreas"})
        calls.push_back(std::string(call) + " " + name);
    return calls;
}

class ServiceDispatchTest : public testing::Test {
protected:
    // Routes and hosts live in shared dispatch state, so every gauge is detached and both hosts
    // are forgotten to keep one test from steering the next. This includes the stray gauge, which
    // was never attached.
    void TearDown() override {
        for (BareGauge* gauge : {&a_, &b_, &stray_}) DetachGauge(&gauge->header);
        ForgetServiceHost(&first_);
        ForgetServiceHost(&second_);
    }

    NotingHost first_;
    NotingHost second_;
    BareGauge a_{"A"};
    BareGauge b_{"B"};
    BareGauge stray_{"Stray"};  // attached to no host
};

// first_ is also the default host, yet B's calls must reach only second_, because the gauge named
// picks the host.
TEST_F(ServiceDispatchTest, EachCallReachesTheHostOfTheGaugeItNames) {
    SetDefaultServiceHost(&first_);
    AttachGauge(&a_.linkage, &a_.import_table, &first_);
    AttachGauge(&b_.linkage, &b_.import_table, &second_);
    CallEveryService(b_);
    CallEveryService(a_);
    EXPECT_EQ(first_.calls, EveryServiceAbout("A"));
    EXPECT_EQ(second_.calls, EveryServiceAbout("B"));
}

TEST_F(ServiceDispatchTest, AGaugeNoHostAttachedGoesToTheDefaultHost) {
    AttachGauge(&a_.linkage, &a_.import_table, &first_);
    SetDefaultServiceHost(&second_);
    // Every gauge calls through the same shared table, and routing goes by the gauge each call
    // names.
    stray_.import_table.entries[0].services = SharedPanelServices();
    CallEveryService(stray_);
    EXPECT_EQ(second_.calls, EveryServiceAbout("Stray"));
    EXPECT_TRUE(first_.calls.empty());

    second_.calls.clear();
    // Once detached, A has no route, so its calls fall to the default host rather than to first_.
    DetachGauge(&a_.header);
    CallEveryService(a_);
    EXPECT_EQ(second_.calls, EveryServiceAbout("A")) << "detached: the default host takes it";
    EXPECT_TRUE(first_.calls.empty());
}

TEST_F(ServiceDispatchTest, AttachingAgainMovesTheGaugeToTheNewHost) {
    // With no default host, a misrouted call is lost instead of landing somewhere that could hide
    // it.
    SetDefaultServiceHost(nullptr);
    AttachGauge(&a_.linkage, &a_.import_table, &first_);
    // Attaching again replaces the earlier route: first_ must get nothing afterwards.
    AttachGauge(&a_.linkage, &a_.import_table, &second_);
    CallEveryService(a_);
    EXPECT_TRUE(first_.calls.empty());
    EXPECT_EQ(second_.calls, EveryServiceAbout("A"));
}

TEST_F(ServiceDispatchTest, AForgottenHostGetsNoMoreCallsAndOthersKeepTheirs) {
    SetDefaultServiceHost(&first_);
    AttachGauge(&a_.linkage, &a_.import_table, &first_);
    AttachGauge(&b_.linkage, &b_.import_table, &second_);
    // Forgetting first_ removes both its route for A and its place as default host. B's route to
    // second_ stays.
    ForgetServiceHost(&first_);
    CallEveryService(a_);  // no route and no default host: nobody
    CallEveryService(b_);
    EXPECT_TRUE(first_.calls.empty());
    EXPECT_EQ(second_.calls, EveryServiceAbout("B"));
}

// Each change of routes reaches a gauge whose calls were just routed, both
// outside any call into a module and while a host calls into it.
TEST_F(ServiceDispatchTest, ARouteJustUsedFollowsEveryChangeOfRoutes) {
    // A local host serves as the default, so every step has a known place for A's calls when A has
    // no route.
    NotingHost fallback;
    SetDefaultServiceHost(&fallback);
    struct Step {
        const char* change;
        std::function<void()> make;
        NotingHost* reached;  // by A's calls
    };
    // clang-format off
    const Step steps[] = {
        {"attached",          [&] { AttachGauge(&a_.linkage, &a_.import_table, &first_); },  &first_},
        {"attached again",    [&] { AttachGauge(&a_.linkage, &a_.import_table, &second_); }, &second_},
        {"detached",          [&] { DetachGauge(&a_.header); },                              &fallback},
        {"attached to first", [&] { AttachGauge(&a_.linkage, &a_.import_table, &first_); },  &first_},
        {"its host forgotten", [&] { ForgetServiceHost(&first_); },                         &fallback},
    };
    // clang-format on
    for (const Step& step : steps) {
        // Each step changes the routes, then A's ten calls are made once outside any calling scope
        // and once inside one for first_. The host listed for the step must get all ten and the
        // other two hosts none.
        SCOPED_TRACE(step.change);
        step.make();
        // A's import entry is pointed at the shared table after every change, so its calls always
        // reach the dispatcher whatever the change did to the entry.
        a_.import_table.entries[0].services = SharedPanelServices();
        for (bool called_into : {false, true}) {
            // The logs are cleared per pass, so each pass is judged alone.
            for (NotingHost* host : {&first_, &second_, &fallback}) host->calls.clear();
            if (called_into) {
                // Even while first_ is calling into a module, A's calls follow A's route. After
                // "attached again", for instance, they still go to second_.
                CallingScope scope(&first_);
                CallEveryService(a_);
            } else {
                CallEveryService(a_);
            }
            EXPECT_EQ(step.reached->calls, EveryServiceAbout("A")) << (called_into ? "called into" : "not called into");
            for (NotingHost* host : {&first_, &second_, &fallback})
                EXPECT_TRUE(host == step.reached || host->calls.empty());
        }
    }
    // fallback is a local, so it is forgotten before it goes out of scope and no default points at
    // it afterwards.
    ForgetServiceHost(&fallback);
}

// While a host calls into one gauge, a call naming another gauge goes to that
// gauge's host, and the calls about the one called into still find theirs.
TEST_F(ServiceDispatchTest, ACallAboutAnotherGaugeLeavesTheGaugeCalledInto) {
    SetDefaultServiceHost(nullptr);
    AttachGauge(&a_.linkage, &a_.import_table, &first_);
    AttachGauge(&b_.linkage, &b_.import_table, &second_);
    for (int call = 0; call < 2; ++call) {
        // A fresh scope per round shows that opening and closing it leaves routing unchanged for
        // the next round.
        CallingScope scope(&first_);
        CallEveryService(b_);
        CallEveryService(a_);
    }
    std::vector<std::string> a_twice, b_twice;
    for (int call = 0; call < 2; ++call) {
        for (const std::string& about : EveryServiceAbout("A")) a_twice.push_back(about);
        for (const std::string& about : EveryServiceAbout("B")) b_twice.push_back(about);
    }
    // first_ is the calling host, yet it gets only A's calls for both rounds, and B's calls still
    // reach second_.
    EXPECT_EQ(first_.calls, a_twice);
    EXPECT_EQ(second_.calls, b_twice);
}

// TriggerEvent names no gauge. It goes to the host of the innermost open CallingScope, and with
// none open to the default host. Events 1 and 5 reach the default first_, 2 and 4 reach the outer
// second_, and 3 the inner first_. Closing the inner scope hands calls back to second_.
TEST_F(ServiceDispatchTest, TriggerEventGoesToTheCallingHostElseTheDefault) {
    SetDefaultServiceHost(&first_);
    AttachGauge(&a_.linkage, &a_.import_table, &first_);
    const PanelServices* services = SharedPanelServices();
    services->TriggerEvent(1, 0);
    {
        CallingScope outer(&second_);
        services->TriggerEvent(2, 0);
        {
            CallingScope inner(&first_);
            services->TriggerEvent(3, 0);
        }
        services->TriggerEvent(4, 0);
    }
    services->TriggerEvent(5, 0);
    EXPECT_EQ(first_.calls, (std::vector<std::string>{"Event 1", "Event 3", "Event 5"}));
    EXPECT_EQ(second_.calls, (std::vector<std::string>{"Event 2", "Event 4"}));
}

}  // namespace
}  // namespace panel
