// Loads gauge modules into the recording test host, prints each gauge's
// description, runs its seven routines once and clicks each of its mouse
// areas, printing what every routine and click asked of the host.
//
//   gauge_probe [MODULE.so | GAUGE-NAME | MCP | NDSW | ENSW | FDSW]...
//                                             (default: every module built)
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/commands/commands.h"
#include "common/printable.h"
#include "host/loading/test_host.h"

namespace panel {

namespace {

// Maps an element kind to the short word used in the description; any kind other than the three
// known ones prints as "?".
const char* KindName(int32_t kind) {
    switch (kind) {
        case kStaticElement: return "static";
        case kStringElement: return "string";
        case kIconElement: return "icon";
        default: return "?";
    }
}

// Prints the host calls recorded from index from to the end, one per line. For four call names it
// also shows the record field that carries meaning for that call: the resource handle, the phase,
// the background size or the event id.
void PrintCalls(TestHost& host, size_t from) {
    for (size_t i = from; i < host.calls.size(); ++i) {
        const ServiceCall& call = host.calls[i];
        printf("    %s", call.name.c_str());
        if (call.name == "InstallElements")
            printf(" (resource handle %#llx)", static_cast<unsigned long long>(call.value));
        if (call.name == "GenerateElements") printf(" (phase %llu)", static_cast<unsigned long long>(call.value));
        if (call.name == "InstallMouseAreas") printf(" (background %d x %d)", call.size.width, call.size.height);
        if (call.name == "TriggerEvent")
            printf(" (event 0x%llX, value 0)", static_cast<unsigned long long>(call.value));
        printf("\n");
    }
}

// Prints the gauge header, then the root element, then each child numbered from 0. A child with a
// failures list is marked as tied to the electrics.
void Describe(const LoadedGauge& gauge) {
    const GaugeHeader* header = gauge.header();
    printf("gauge \"%s\": header version %d, default width %d mm\n", Printable(header->name).c_str(), header->version,
           header->default_width_mm);
    const ElementHeader* root = gauge.root();
    printf("  root: %s element, resource %d at (%d, %d), flags %#x\n", KindName(root->kind), root->resource_id, root->x,
           root->y, root->image_flags);
    int index = 0;
    for (const ElementHeader* child : gauge.children()) {
        printf("  child %2d: %-6s resource %5d at (%3d, %3d), flags %#x%s\n", index++, KindName(child->kind),
               child->resource_id, child->x, child->y, child->image_flags,
               child->failures != nullptr ? ", fails with the electrics" : "");
    }
}

// Loads one module and exercises it in a fixed order: the description, the six routines in the
// steps table, a click followed by Update on each child mouse area, then Kill. Before each step it
// notes host.calls.size(), so each heading lists only the calls made by that step. Returns 1 when
// loading fails and 0 otherwise.
int Probe(TestHost& host, const std::string& path) {
    std::unique_ptr<LoadedGauge> gauge = host.Load(path);
    if (!gauge) {
        fprintf(stderr, "gauge_probe: %s\n", Printable(host.error()).c_str());
        return 1;
    }
    Describe(*gauge);
    struct Step {
        const char* name;
        void (*run)(LoadedGauge&);
    };
    // The table order is the order the routines run in, and Generate is always given phase 1.
    const Step steps[] = {
        {"Query", [](LoadedGauge& g) { g.Query(); }},           {"Install", [](LoadedGauge& g) { g.Install(); }},
        {"Initialize", [](LoadedGauge& g) { g.Initialize(); }}, {"Update", [](LoadedGauge& g) { g.Update(); }},
        {"Generate", [](LoadedGauge& g) { g.Generate(1); }},    {"Draw", [](LoadedGauge& g) { g.Draw(); }},
    };
    for (const Step& step : steps) {
        size_t from = host.calls.size();
        step.run(*gauge);
        printf("  %s:\n", step.name);
        PrintCalls(host, from);
    }
    // The area list ends at the first kMouseEndOfList entry, and a null list means the gauge has
    // no areas. Only kMouseChild areas are clicked. i is the area's index in the whole list,
    // skipped entries included, and the same index is passed to ClickArea.
    const MouseArea* areas = gauge->mouse_areas();
    for (size_t i = 0; areas != nullptr && areas[i].kind != kMouseEndOfList; ++i) {
        if (areas[i].kind != kMouseChild) continue;
        size_t from = host.calls.size();
        gauge->ClickArea(i);
        gauge->Update();
        printf("  click area %zu (%d, %d, %d x %d) then Update:\n", i, areas[i].x, areas[i].y, areas[i].width,
               areas[i].height);
        PrintCalls(host, from);
    }
    size_t from = host.calls.size();
    gauge->Kill();
    printf("  Kill:\n");
    PrintCalls(host, from);
    return 0;
}

// The modules built, by path, in order.
std::vector<std::string> BuiltModules() {
    std::vector<std::string> modules;
    // If the folder cannot be read, the error goes into failed instead of throwing, and the result
    // is an empty list. Sorting by full path gives the same order on every run.
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(GAUGE_MODULE_DIR, failed))
        if (entry.path().extension() == ".so") modules.push_back(entry.path().string());
    std::sort(modules.begin(), modules.end());
    return modules;
}

// An argument containing a slash is taken as a module path as given. Any other argument is
// resolved through GaugeNameForAlias and then TestHost::ModulePath. An unknown name ends the
// program with status 2 and lists the names of the built modules.
int Main(int argc, char** argv) {
    // A probe's clicks need no sound: a switch's click goes nowhere (and,
    // without a sound output, makes no ALSA or OpenAL errors) unless asked.
    if (getenv("ALSOFT_DRIVERS") == nullptr && getenv("ALSOFT_CONF") == nullptr) setenv("ALSOFT_DRIVERS", "null", 1);
    std::vector<std::string> modules;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name.find('/') != std::string::npos) {
            modules.push_back(name);
            continue;
        }
        const std::string path = TestHost::ModulePath(std::string(GaugeNameForAlias(name)));
        if (!std::filesystem::exists(path)) {
            std::vector<std::string> names;
            for (const std::string& built : BuiltModules()) names.push_back(std::filesystem::path(built).stem());
            fprintf(stderr, "gauge_probe: no module %s in %s; the modules are: %s\n", Printable(name).c_str(),
                    GAUGE_MODULE_DIR, GaugeNameList(names).c_str());
            return 2;
        }
        modules.push_back(path);
    }
    // With no arguments at all, every built module is probed; an argument list that resolves to no
    // modules is reported as an error below.
    if (argc == 1) modules = BuiltModules();
    if (modules.empty()) {
        fprintf(stderr, "gauge_probe: no modules found in %s\n", GAUGE_MODULE_DIR);
        return 1;
    }
    // One TestHost serves every module, so host.calls keeps growing from one module to the next,
    // and each of Probe's from indices keeps a listing to its own module. The statuses are ORed
    // together, so the exit status is 1 if any module failed to load.
    TestHost host;
    int status = 0;
    for (const std::string& path : modules) status |= Probe(host, path);
    return status;
}

}  // namespace
}  // namespace panel

int main(int argc, char** argv) { return panel::Main(argc, argv); }
