// A gauge module forged for the tests of loading: a small sound gauge that,
// built with FORGED_DAMAGE naming one of the damages below, shows that one
// fault of a wrong or damaged file. A host must refuse each damaged build,
// naming its file, and go on running its other gauges.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <array>
#include <memory>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "frame/gauge_interface.h"
#include "host/loading/element_tree.h"
#include "platform/posix/resource_table.h"

// The damages; the build defines FORGED_DAMAGE as one of them.
#define INTACT 0               // none: the module loads and runs
#define NO_EXPORTS 1           // exports nothing a host looks for
#define WRONG_MODULE_ID 2      // Linkage carries 0x12
#define JUNK_HEADER 3          // Linkage's header pointer points at no memory
#define MISALIGNED_HEADER 4    // ... one byte into the real header
#define SHORT_LINKAGE 5        // "Linkage" is a 1-byte symbol
#define SHORT_IMPORT_TABLE 6   // "ImportTable" is a 1-byte symbol
#define FOREIGN_ROUTINE 7      // the Query routine is another module's code
#define STRAY_NAME 8           // the header's name is on the heap
#define READ_ONLY_ELEMENT 9    // the root element is const, which the host writes
#define UNKNOWN_KIND 10        // child 1 has kind 7
#define ABSURD_IMAGE_COUNT 11  // child 0 claims 2^30 images
#define ENDLESS_CHILDREN 12    // the child list runs past what any host reads
#define ABSURD_RESOURCES 13    // ModuleResources claims 2^30 entries

#if !defined(FORGED_DAMAGE)
#error "FORGED_DAMAGE names the damage to build"
#endif

#if FORGED_DAMAGE != NO_EXPORTS
extern "C" {
#if FORGED_DAMAGE == SHORT_LINKAGE
extern GAUGE_EXPORT unsigned char Linkage;
#else
extern GAUGE_EXPORT ModuleLinkage Linkage;
#endif
#if FORGED_DAMAGE == SHORT_IMPORT_TABLE
extern GAUGE_EXPORT unsigned char ImportTable;
#else
extern GAUGE_EXPORT ModuleImportTable ImportTable;
#endif
}

namespace {

constexpr bool Damaged(int damage) { return FORGED_DAMAGE == damage; }

extern GaugeHeader gHeader;
ElementHeader* Root();

const PanelServices* Services() {
#if FORGED_DAMAGE == SHORT_IMPORT_TABLE
    return nullptr;  // never bound
#else
    return ImportTable.entries[0].services;
#endif
}
void Query() { Services()->QueryElements(Root()); }
void Install(uintptr_t handle) { Services()->InstallElements(Root(), handle); }
void Initialize() { Services()->InitializeElements(Root()); }
void Update() { Services()->UpdateElements(Root()); }
void Generate(uint32_t phase) { Services()->GenerateElements(Root(), phase); }
void Draw() { Services()->PlotElements(Root()); }
void Kill() { Services()->KillElements(Root()); }

double Lamp(const SourceVariable* source) { return source->value; }
double Readout(double value, StringElement* element) {
    snprintf(element->text, element->text_capacity, "%d", static_cast<int>(value));
    return value;
}

const FailureRecord kFailures[] = {{kFailureKeyElectrical, kFailureActionNotDrawn}, {0, 0}};

IconElement gLamp = {{kIconElement, 2000, 5, 5, &gHeader, nullptr, kFailures, kImageTransparent, 0, {}, nullptr},
                     {300, 0, 0.0},
                     Lamp,
                     Damaged(ABSURD_IMAGE_COUNT) ? 1 << 30 : 2,
                     0};
StringElement gReadout = {
    {Damaged(UNKNOWN_KIND) ? 7 : kStringElement, -1, 20, 5, &gHeader, nullptr, nullptr, kImageErase, 0, {}, nullptr},
    {{301, 0, 0.0}, {0, 0, 0.0}, {0, 0, 0.0}},
    Readout,
    nullptr,
    0,
    30,
    16,
    0xFFFFFF,
    0x000000,
    0x00FFFF,
    "Quartz",
    400,
    1,
    kDrawTextCentredSingleLine,
    3,
    nullptr};

ElementHeader* const kChildren[] = {&gLamp.header, &gReadout.header, nullptr};
// One more child than a host reads, and no end.
constexpr std::array<ElementHeader*, panel::kMaxChildren + 1> kEndlessChildren = [] {
    std::array<ElementHeader*, panel::kMaxChildren + 1> children{};
    for (ElementHeader*& child : children) child = &gLamp.header;
    return children;
}();

#if FORGED_DAMAGE == READ_ONLY_ELEMENT
const
#endif
    StaticElement gRoot = {{kStaticElement,
                            kBackgroundResourceId,
                            0,
                            0,
                            &gHeader,
                            Damaged(ENDLESS_CHILDREN) ? kEndlessChildren.data() : kChildren,
                            nullptr,
                            0,
                            0,
                            {},
                            nullptr}};

ElementHeader* Root() { return const_cast<ElementHeader*>(&gRoot.header); }
ElementHeader* const kElementList[] = {const_cast<ElementHeader*>(&gRoot.header), nullptr};

const char* Name() {
    if (!Damaged(STRAY_NAME)) return "Forged";
    static const std::unique_ptr<char[]> stray(new char[7]{'F', 'o', 'r', 'g', 'e', 'd', '\0'});  // freed on unload
    return stray.get();
}

// Code of another module, mapped and runnable: the C library's abort on
// Linux; on Windows the system's ExitProcess, through the import table (the
// C library's abort is reached through a stub inside this DLL).
void (*ForeignCode())() {
#if defined(_WIN32)
    return reinterpret_cast<void (*)()>(&ExitProcess);
#else
    return abort;
#endif
}

void (*QueryRoutine())() { return Damaged(FOREIGN_ROUTINE) ? ForeignCode() : Query; }

GaugeHeader gHeader = {kGaugeHeaderVersion,
                       Name(),
                       kElementList,
                       {QueryRoutine(), Install, Initialize, Update, Generate, Draw, Kill},
                       20,
                       0,
                       nullptr};

[[maybe_unused]] GaugeHeader* HeaderPointer() {  // unused when Linkage is 1 byte
    if (Damaged(JUNK_HEADER)) return reinterpret_cast<GaugeHeader*>(uintptr_t{0x1000});
    if (Damaged(MISALIGNED_HEADER)) return reinterpret_cast<GaugeHeader*>(reinterpret_cast<uintptr_t>(&gHeader) + 1);
    return &gHeader;
}

const ResourceEntry kNoResource[1] = {{0, "NONE", nullptr, 0}};

}  // namespace

extern "C" {
#if FORGED_DAMAGE == SHORT_LINKAGE
GAUGE_EXPORT unsigned char Linkage = kLinkageModuleId;
#else
GAUGE_EXPORT ModuleLinkage Linkage = {Damaged(WRONG_MODULE_ID) ? 0x12u : uint32_t{kLinkageModuleId},
                                      nullptr,
                                      nullptr,
                                      {0, 0, 0},
                                      {HeaderPointer(), nullptr}};
#endif
#if FORGED_DAMAGE == SHORT_IMPORT_TABLE
GAUGE_EXPORT unsigned char ImportTable = kImportPanelServicesId;
#else
GAUGE_EXPORT ModuleImportTable ImportTable = {{{kImportPanelServicesId, nullptr}, {0, nullptr}}};
#endif
}
extern "C" GAUGE_EXPORT const ResourceTable ModuleResources = {Damaged(ABSURD_RESOURCES) ? 1u << 30 : 0u, kNoResource};

#else
extern "C" GAUGE_EXPORT int NothingAHostLooksFor() { return 0; }
#endif
