// The check of a module's exports against its memory, on a module made up in
// the test: its data in one block the image maps writable, its constant
// lists in one it maps read-only, and routines pointing into a block it maps
// as code (never called). Each damage is refused with its reason; what the
// hosts accept passes.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/gauge_interface.h"
#include "host/loading/element_tree.h"
#include "host/loading/module_check.h"
#include "platform/posix/resource_table.h"

namespace panel {
namespace {

// Builds a complete sound module in memory and checks that ExportsProblem names the exact reason
// for each single damage to it, or returns an empty string for changes the hosts accept. Module
// keeps its data and its constants in two member blocks and describes them, together with gCode,
// as the regions of a ModuleImage; routine pointers are offsets into gCode and are judged only by
// which region holds them. Each Case starts from a fresh Module, asserts that it passes, applies
// one change through its lambda and compares the new problem text. Remove cuts a hole into the
// image without moving any bytes, so the reach and end-of-list rules can be tested. Resources does
// the same for ResourceTableProblem, with a whole resource table in one read-only region.
alignas(16) unsigned char gCode[64];  // stands for the module's code
// A linkage record with the right module id that lives in this program's own constants, not in any
// region of the image, so swapping it in reaches the "lies outside the module" rule and no other.
const ModuleLinkage kLinkageElsewhere = {kLinkageModuleId, nullptr, nullptr, {0, 0, 0}, {nullptr, nullptr}};

template <typename Function>
Function CodeAt(size_t offset) {
    // Offsets 0 to 8 give each routine its own address inside the one region the image marks
    // executable.
    return reinterpret_cast<Function>(reinterpret_cast<uintptr_t>(gCode) + offset);
}

template <typename Function>
Function NotCode(const void* data) {
    // Gives a routine an address in a non-executable block, which the cases use to reach the
    // "outside the module's code" messages.
    return reinterpret_cast<Function>(reinterpret_cast<uintptr_t>(data));
}

// A fixed low address the cases expect to fall in no region of the image; the test itself never
// reads through it.
const void* Junk() { return reinterpret_cast<const void*>(uintptr_t{0x1000}); }

ImageRegion Region(const void* begin, size_t size, bool writable, bool executable) {
    const auto address = reinterpret_cast<uintptr_t>(begin);
    // The end is exclusive: a block at 0x5000 of size 0x200 covers 0x5000 up to but not including
    // 0x5200.
    return {address, address + size, true, writable, executable};
}

// A sound module; a test damages one thing.
struct Module {
    // Everything here lies in the writable region 0, so marking that region read-only is enough to
    // make the import table fail.
    struct Data {
        ModuleLinkage linkage;
        ModuleImportTable import_table;
        GaugeHeader header;
        StaticElement root;
        IconElement lamp;
        StringElement readout;
    } data{};
    // Lists and strings for the read-only region; frozen_root, many_children and many_failures are
    // spares that cases swap in to reach the read-only, list-length and list-end rules.
    struct Constants {
        ElementHeader* children[3];
        ElementHeader* element_list[2];
        FailureRecord failures[2];
        HighlightList highlights[2];
        StaticElement frozen_root;
        // All kMaxChildren + 1 entries are set non-null, so this list has no end within the
        // entries a host reads until a case nulls the last one.
        ElementHeader* many_children[kMaxChildren + 1];
        // Exactly kMaxFailureRecords records, none of them zero, so the list has no end until a
        // case zeroes the last one.
        FailureRecord many_failures[kMaxFailureRecords];
        // Eight bytes leave zero padding after "Quartz" and "Sound", which lets cases cut bytes
        // just at or just past a string's end.
        char font[8];
        char name[8];
    } constants{};
    ModuleImage image;
    ModuleExports exports;

    Module() {
        // Every pointer is aimed into data, constants or gCode, so the unchanged module passes;
        // members not set here stay zero from the value-initialisation of data and constants.
        Data& d = data;
        Constants& c = constants;
        // failures[1] stays zeroed and ends the lamp's failure list.
        c.failures[0] = {kFailureKeyElectrical, kFailureActionNotDrawn};
        // highlights[1] stays zeroed and ends the list; HighlightListWithoutEnd removes exactly
        // that entry from the image.
        c.highlights[0] = {14, 0, 1};
        // Seven bytes copy the terminating zero along with the six letters.
        memcpy(c.font, "Quartz", 7);
        memcpy(c.name, "Sound", 6);
        // The root's children are c.children, whose third slot stays null and ends the list; the
        // gauge field points back to d.header, which RootNotPointingBack clears.
        d.root = {{kStaticElement, 1000, 0, 0, &d.header, c.children, nullptr, 0, 0, {}, nullptr}};
        // The lamp holds the failure list and a callback at code offset 7.
        d.lamp = {{kIconElement, 2000, 5, 5, &d.header, nullptr, c.failures, 0, 0, {}, nullptr},
                  {300, 0, 0.0},
                  CodeAt<IconCallback>(7),
                  2,
                  0};
        // The readout holds its font face and highlight list in the constants block and a callback
        // at code offset 8.
        d.readout = {{kStringElement, -1, 20, 5, &d.header, nullptr, nullptr, 0, 0, {}, nullptr},
                     {{301, 0, 0.0}, {0, 0, 0.0}, {0, 0, 0.0}},
                     CodeAt<ReadoutCallback>(8),
                     nullptr,
                     0,
                     30,
                     16,
                     0xFFFFFF,
                     0,
                     0x00FFFF,
                     c.font,
                     400,
                     1,
                     kDrawTextCentredSingleLine,
                     3,
                     c.highlights};
        // The lamp is child 0 and the readout child 1, the numbering the Elements messages use.
        c.children[0] = &d.lamp.header;
        c.children[1] = &d.readout.header;
        // element_list[1] stays null and ends the list; EmptyElementList nulls entry 0 instead.
        c.element_list[0] = &d.root.header;
        // Copied only after d.root is complete, so the copy differs from the real root only in
        // lying in the read-only block.
        c.frozen_root = d.root;
        // Every entry is the sound lamp, so the only thing that can fail is the missing end.
        for (ElementHeader*& child : c.many_children) child = &d.lamp.header;
        for (FailureRecord& record : c.many_failures) record = {kFailureKeyElectrical, kFailureActionNotDrawn};
        // Seven routines at code offsets 0 to 6; NoDrawRoutine nulls one of them and
        // UpdateRoutineInData moves one into the constants.
        d.header = {
            kGaugeHeaderVersion,
            c.name,
            c.element_list,
            {CodeAt<void (*)()>(0), CodeAt<void (*)(uintptr_t)>(1), CodeAt<void (*)()>(2), CodeAt<void (*)()>(3),
             CodeAt<void (*)(uint32_t)>(4), CodeAt<void (*)()>(5), CodeAt<void (*)()>(6)},
            20,
            0,
            nullptr};
        // gauges[1] is null, so there is one gauge header; JunkSecondHeader shows that a second
        // entry is checked too.
        d.linkage = {kLinkageModuleId, nullptr, nullptr, {0, 0, 0}, {&d.header, nullptr}};
        d.import_table = {{{kImportPanelServicesId, nullptr}, {0, nullptr}}};
        // The order data, constants, code matters: cases reach the data block as regions[0].
        image.regions = {Region(&data, sizeof data, true, false), Region(&constants, sizeof constants, false, false),
                         Region(gCode, sizeof gCode, false, true)};
        // Both sizes are exact; SizesUnknown and ExportsLargerThanTheirRecords show that
        // kUnknownSize and larger sizes pass as well.
        exports = {&d.linkage, sizeof(ModuleLinkage), &d.import_table, sizeof(ModuleImportTable)};
    }
    // Takes [at, at + size) out of the image.
    void Remove(const void* at, size_t size) {
        // Splitting at both ends first makes the range a whole number of regions. Removing 1 byte
        // at data + 8, for example, leaves [data, data + 8) and [data + 9, end of data), so only
        // that byte leaves the image.
        const auto begin = reinterpret_cast<uintptr_t>(at), end = begin + size;
        SplitRegionAt(&image, begin);
        SplitRegionAt(&image, end);
        // After the two splits no region straddles either end, so a region is dropped only if it
        // lies wholly inside the range.
        std::erase_if(image.regions, [&](const ImageRegion& r) { return r.begin >= begin && r.end <= end; });
    }
    // An empty string means the module passes.
    std::string Problem() const { return ExportsProblem(exports, image); }
};

struct Case {
    const char* name;
    std::function<void(Module&)> change;
    std::string problem;  // "" when the module still passes
};

// gtest prints a Case through this, so a failure shows the case's name rather than the bytes of
// its std::function.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ModuleCheck : public testing::TestWithParam<Case> {};

TEST_P(ModuleCheck, GivesTheProblemOfTheChange) {
    // Asserting before the change makes sure each expected problem comes from that change alone
    // and not from the starting module.
    Module module;
    ASSERT_EQ(module.Problem(), "") << "the module is sound before the change";
    GetParam().change(module);
    EXPECT_EQ(module.Problem(), GetParam().problem);
}

// Turned into text because the expected messages quote the record sizes.
const std::string kLinkageSize = std::to_string(sizeof(ModuleLinkage));
const std::string kImportTableSize = std::to_string(sizeof(ModuleImportTable));

// clang-format off
INSTANTIATE_TEST_SUITE_P(Passes, ModuleCheck, testing::Values(
    Case{"SizesUnknown", [](Module& m) { m.exports.linkage_size = m.exports.import_table_size = kUnknownSize; }, ""},
    Case{"ExportsLargerThanTheirRecords", [](Module& m) { m.exports.linkage_size = 4096; }, ""},
    Case{"NoCallbacksListsOrFont", [](Module& m) {
        // Null callbacks, failure lists, fonts and highlight lists are all optional.
        m.data.lamp.callback = nullptr; m.data.lamp.header.failures = nullptr;
        m.data.readout.callback = nullptr; m.data.readout.font_face = nullptr; m.data.readout.highlights = nullptr; }, ""},
    Case{"NoChildren", [](Module& m) { m.data.root.header.children = nullptr; }, ""},
    Case{"NoImages", [](Module& m) { m.data.lamp.image_count = 0; }, ""},
    Case{"AsManyImagesAsAHostLoads", [](Module& m) { m.data.lamp.image_count = kMaxImagesPerElement; }, ""},
    Case{"AsManyChildrenAsAHostReads", [](Module& m) {
        // With the last entry nulled, the list holds kMaxChildren children and ends on the last
        // entry a host reads.
        m.constants.many_children[kMaxChildren] = nullptr; m.data.root.header.children = m.constants.many_children; }, ""},
    Case{"FailureListEndingInItsLastReadRecord", [](Module& m) {
        // kMaxFailureRecords - 1 records, then the zero record as the end in the last place read.
        m.constants.many_failures[kMaxFailureRecords - 1] = {0, 0}; m.data.lamp.header.failures = m.constants.many_failures; }, ""},
    Case{"NameEndingWhereItsRegionEnds", [](Module& m) { m.Remove(m.constants.name + strlen(m.constants.name) + 1, 1); }, ""}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Exports, ModuleCheck, testing::Values(
    Case{"NoLinkage", [](Module& m) { m.exports.linkage = nullptr; }, "no \"Linkage\" export"},
    Case{"NoImportTable", [](Module& m) { m.exports.import_table = nullptr; }, "no \"ImportTable\" export"},
    Case{"OneByteLinkage", [](Module& m) { m.exports.linkage_size = 1; },
         "\"Linkage\" is 1 byte long; a linkage record takes " + kLinkageSize},
    Case{"ShortImportTable", [](Module& m) { m.exports.import_table_size = 8; },
         "\"ImportTable\" is 8 bytes long; an import table takes " + kImportTableSize},
    Case{"LinkageOutsideTheModule", [](Module& m) { m.exports.linkage = &kLinkageElsewhere; }, "\"Linkage\" lies outside the module"},
    Case{"LinkageReachingOutOfTheModule", [](Module& m) { m.Remove(reinterpret_cast<char*>(&m.data.linkage) + 8, 1); },
         "\"Linkage\" reaches outside the module"},
    Case{"ImportTableReadOnly", [](Module& m) { m.image.regions[0].writable = false; }, "\"ImportTable\" lies in read-only memory"},
    Case{"WrongModuleId", [](Module& m) { m.data.linkage.module_id = 0x12; }, "\"Linkage\" does not carry module id 0x13"},
    Case{"WrongImportId", [](Module& m) { m.data.import_table.entries[0].id = 0x0E; },
         "\"ImportTable\" has no entry 0x0F for the panel services"},
    Case{"InitRoutineInData", [](Module& m) { m.data.linkage.module_init = NotCode<void (*)()>(&m.data.header); },
         "\"Linkage\"'s init routine lies outside the module's code"},
    Case{"JunkSecondHeader", [](Module& m) { m.data.linkage.gauges[1] = static_cast<GaugeHeader*>(const_cast<void*>(Junk())); },
         "\"Linkage\"'s second gauge header lies outside the module"}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Header, ModuleCheck, testing::Values(
    Case{"NoHeader", [](Module& m) { m.data.linkage.gauges[0] = nullptr; }, "\"Linkage\" names no gauge header"},
    Case{"JunkHeader", [](Module& m) { m.data.linkage.gauges[0] = static_cast<GaugeHeader*>(const_cast<void*>(Junk())); },
         "the gauge header lies outside the module"},
    Case{"MisalignedHeader", [](Module& m) {
        // 4 bytes into the real header is still inside the data block, so alignment is the only
        // rule broken.
        m.data.linkage.gauges[0] = reinterpret_cast<GaugeHeader*>(reinterpret_cast<char*>(&m.data.header) + 4); },
         "the gauge header is misaligned"},
    Case{"NameOutsideTheModule", [](Module& m) { m.data.header.name = "Elsewhere"; }, "the gauge header's name lies outside the module"},
    Case{"NameWithoutItsEnd", [](Module& m) { m.Remove(m.constants.name + strlen(m.constants.name), 1); },
         "the gauge header's name does not end inside the module"},
    Case{"NoDrawRoutine", [](Module& m) { m.data.header.routines.draw = nullptr; }, "the gauge header's Draw routine is missing"},
    Case{"UpdateRoutineInData", [](Module& m) { m.data.header.routines.update = NotCode<void (*)()>(m.constants.name); },
         "the gauge header's Update routine lies outside the module's code"},
    Case{"NoElementList", [](Module& m) { m.data.header.element_list = nullptr; }, "the gauge header has no root element"},
    Case{"EmptyElementList", [](Module& m) { m.constants.element_list[0] = nullptr; }, "the gauge header has no root element"}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Elements, ModuleCheck, testing::Values(
    Case{"RootInReadOnlyMemory", [](Module& m) { m.constants.element_list[0] = &m.constants.frozen_root.header; },
         "the root element lies in read-only memory"},
    Case{"RootNotPointingBack", [](Module& m) { m.data.root.header.gauge = nullptr; },
         "the root element does not point back to the gauge header"},
    Case{"ChildListRunningOutOfTheModule", [](Module& m) {
        // The first five entries are non-null and entry 5 is cut out, so the search for a null
        // hits the hole before any end.
        m.data.root.header.children = m.constants.many_children; m.Remove(m.constants.many_children + 5, 1); },
         "the root element's child list has no end inside the module"},
    Case{"MoreChildrenThanAHostReads", [](Module& m) { m.data.root.header.children = m.constants.many_children; },
         "the root element's child list has no end within its first " + std::to_string(kMaxChildren + 1) + " entries"},
    Case{"UnknownKind", [](Module& m) { m.data.readout.header.kind = 7; }, "child 1 has kind 7, which is no element kind"},
    Case{"IconReachingOutOfTheModule", [](Module& m) { m.Remove(reinterpret_cast<char*>(&m.data.lamp) + sizeof(ElementHeader), 1); },
         "child 0 reaches outside the module"},
    Case{"ChildsOwnChildListOutside", [](Module& m) {
        // The lamp's own child list, normally null, is pointed at the junk address.
        m.data.lamp.header.children = static_cast<ElementHeader* const*>(Junk()); },
         "child 0's child list lies outside the module"},
    Case{"FailureListWithoutEnd", [](Module& m) { m.data.lamp.header.failures = m.constants.many_failures; },
         "child 0's failure list has no end within its first " + std::to_string(kMaxFailureRecords) + " entries"},
    Case{"NegativeImageCount", [](Module& m) { m.data.lamp.image_count = -1; }, "child 0 claims -1 images (0 to 256)"},
    Case{"AbsurdImageCount", [](Module& m) { m.data.lamp.image_count = kMaxImagesPerElement + 1; },
         "child 0 claims 257 images (0 to 256)"},
    Case{"IconCallbackInData", [](Module& m) { m.data.lamp.callback = NotCode<IconCallback>(&m.data.root); },
         "child 0's callback lies outside the module's code"},
    Case{"FontOutsideTheModule", [](Module& m) { m.data.readout.font_face = "Elsewhere"; },
         "child 1's font face lies outside the module"},
    Case{"HighlightListWithoutEnd", [](Module& m) { m.Remove(m.constants.highlights + 1, sizeof(HighlightList)); },
         "child 1's highlight list has no end inside the module"}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });
// clang-format on

// A Linux module's resource table, its entries and their data, all in the
// module's read-only memory.
struct Resources {
    // Both entries share these four bytes as their data.
    unsigned char bytes[4] = {1, 2, 3, 4};
    char bitmap[8] = "BITMAP";
    char wave[8] = "WAVE";
    // Types and data point into this same struct, so they lie in its one region.
    ResourceEntry entries[2] = {{1000, bitmap, bytes, 4}, {3001, wave, bytes, 4}};
    ResourceTable table = {2, entries};

    std::string Problem(size_t size = sizeof(ResourceTable)) const {
        // The whole struct forms a single read-only region; by default the table is given its
        // exact size.
        return ResourceTableProblem(&table, size, ModuleImage{{Region(this, sizeof *this, false, false)}});
    }
};

TEST(ResourceTableCheck, PassesASoundTableAndAnEmptyOne) {
    Resources resources;
    EXPECT_EQ(resources.Problem(), "");
    // kUnknownSize passes like the exact size.
    EXPECT_EQ(resources.Problem(kUnknownSize), "");
    // A count of zero passes even with a null entry list.
    resources.table = {0, nullptr};
    EXPECT_EQ(resources.Problem(), "");
}

TEST(ResourceTableCheck, RefusesEachDamage) {
    // Each case runs on a fresh Resources, so the changes never add up.
    const struct {
        const char* name;
        void (*change)(Resources&);
        size_t size;
        std::string problem;
    } kCases[] = {
        {"short", [](Resources&) {}, 4,
         "\"ModuleResources\" is 4 bytes long; a resource table takes " + std::to_string(sizeof(ResourceTable))},
        {"absurd count", [](Resources& r) { r.table.count = kMaxResourceEntries + 1; }, sizeof(ResourceTable),
         "\"ModuleResources\" claims 65537 resources (at most 65536)"},
        {"more entries than there are", [](Resources& r) { r.table.count = 3; }, sizeof(ResourceTable),
         "\"ModuleResources\"'s entry list reaches outside the module"},
        {"type elsewhere", [](Resources& r) { r.entries[1].type = "WAVE"; }, sizeof(ResourceTable),
         "resource 3001's type lies outside the module"},
        {"data past the end", [](Resources& r) { r.entries[0].size = sizeof(Resources) + 1; }, sizeof(ResourceTable),
         "resource 1000's data reaches outside the module"},
    };
    for (const auto& c : kCases) {
        Resources resources;
        c.change(resources);
        EXPECT_EQ(resources.Problem(c.size), c.problem) << c.name;
    }
}

}  // namespace
}  // namespace panel
