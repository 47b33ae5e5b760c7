// The check of a module's exports against its own memory.
#include "host/loading/module_check.h"

#include <stddef.h>
#include <string.h>

#include "frame/gauge_interface.h"
#include "host/loading/element_tree.h"
#include "platform/posix/resource_table.h"

namespace panel {

namespace {

// What the host does with a place in the module.
enum class Use {
    kRead,
    kWrite,
    kCall
};

// A linear scan that returns the first region with begin <= address < end, or null when no region
// holds the address.
const ImageRegion* RegionOf(const ModuleImage& image, uintptr_t address) {
    for (const ImageRegion& region : image.regions)
        if (address >= region.begin && address < region.end) return &region;
    return nullptr;
}

template <typename Function>
uintptr_t CodeAddress(Function function) {
    // Turns a function pointer into an integer, so Routine can compare it with region bounds.
    return reinterpret_cast<uintptr_t>(function);
}

// The records that end the lists of a description.
bool IsListEnd(const ElementHeader* child) { return child == nullptr; }
// List picks among these overloads by its Record type. A list ends at a null child pointer, at a
// failure record whose key and action are both 0, or at a highlight whose three fields are all 0.
bool IsListEnd(const FailureRecord& record) { return record.key == 0 && record.action == 0; }
bool IsListEnd(const HighlightList& h) { return h.selection_id == 0 && h.first_char == 0 && h.last_char == 0; }

// Checks place after place, keeping the first problem as "<what> <why>".
class Check {
public:
    explicit Check(const ModuleImage& image) : image_(image) {}

    const std::string& problem() const { return problem_; }

    // Returns false every time, so a caller can write return Fail(...) or chain it after ||. Later
    // problems are dropped, so the message names the first place that failed.
    bool Fail(const std::string& what) {
        if (problem_.empty()) problem_ = what;
        return false;
    }

    // Why size bytes at address, aligned to alignment, cannot serve for use;
    // null when they can.
    const char* Unfit(uintptr_t address, size_t size, size_t alignment, Use use) const {
        const ImageRegion* region = RegionOf(image_, address);
        // A call target only has to lie in an executable region. Size and alignment are not asked
        // of it.
        if (use == Use::kCall)
            return region != nullptr && region->executable ? nullptr : "lies outside the module's code";
        // The region is checked first, then alignment, then room. A record must fit inside one
        // region: 16 bytes starting 8 bytes before a region's end fail with "reaches outside the
        // module" even when another region follows directly.
        if (region == nullptr || !region->readable) return "lies outside the module";
        if (address % alignment != 0) return "is misaligned";
        if (region->end - address < size) return "reaches outside the module";
        if (use == Use::kWrite && !region->writable) return "lies in read-only memory";
        return nullptr;
    }

    bool Place(const std::string& what, uintptr_t address, size_t size, size_t alignment, Use use) {
        const char* unfit = Unfit(address, size, alignment, use);
        // True when the place fits. Otherwise the reason is joined to what, as in "child 3 is
        // misaligned", and Fail records it and returns false.
        return unfit == nullptr || Fail(what + " " + unfit);
    }

    template <typename Record>
    bool Whole(const std::string& what, const Record* record, Use use) {
        // Checks the full sizeof(Record) bytes at record, with alignof(Record) as the alignment.
        return Place(what, reinterpret_cast<uintptr_t>(record), sizeof(Record), alignof(Record), use);
    }

    // An export the file declares `declared` bytes long, read or written as
    // one `Record`.
    template <typename Record>
    bool Export(const char* name, const void* address, size_t declared, const char* record_name, Use use) {
        const std::string quoted = std::string("\"") + name + "\"";
        // A declared size can only reject an export. kUnknownSize skips this test, and a size of
        // at least sizeof(Record) still goes on to the memory check. A declared size of 1 reads
        // "... is 1 byte long".
        if (declared != kUnknownSize && declared < sizeof(Record))
            return Fail(quoted + " is " + std::to_string(declared) + (declared == 1 ? " byte" : " bytes") + " long; " +
                        record_name + " takes " + std::to_string(sizeof(Record)));
        return Whole(quoted, static_cast<const Record*>(address), use);
    }

    // A routine the host calls, at address; a null one passes unless it is required.
    bool Routine(const std::string& what, uintptr_t address, bool required) {
        // A null address passes for an optional routine and fails for a required one. Any other
        // address must lie in executable memory.
        if (address == 0) return !required || Fail(what + " is missing");
        return Place(what, address, 1, 1, Use::kCall);
    }

    // A NUL-terminated string the host reads.
    bool Text(const std::string& what, const char* text) {
        const auto address = reinterpret_cast<uintptr_t>(text);
        const ImageRegion* region = RegionOf(image_, address);
        if (region == nullptr || !region->readable) return Fail(what + " lies outside the module");
        // The NUL is searched for only up to the end of the region that holds the start. A string
        // that runs on into the next region fails even if that region is readable.
        if (memchr(text, '\0', region->end - address) == nullptr) return Fail(what + " does not end inside the module");
        return true;
    }

    // A list of records whose end (IsListEnd) must come within its first
    // `limit` records. *length: the records before the end.
    template <typename Record>
    bool List(const std::string& what, const Record* list, size_t limit, size_t* length) {
        const auto first = reinterpret_cast<uintptr_t>(list);
        for (size_t i = 0; i < limit; ++i) {
            // Each record is checked before it is read, so the scan never reads a record that lies
            // outside the module.
            const uintptr_t address = first + i * sizeof(Record);
            if (const char* unfit = Unfit(address, sizeof(Record), alignof(Record), Use::kRead))
                return Fail(what + (i == 0 ? std::string(" ") + unfit : std::string(" has no end inside the module")));
            const auto* record = reinterpret_cast<const Record*>(address);
            // *length is written only on success and counts the records before the end; [a, b,
            // end] gives 2.
            if (IsListEnd(*record)) {
                *length = i;
                return true;
            }
        }
        // Reached when all `limit` records are readable and none is the end. With limit 64 the
        // message reads "... within its first 64 entries".
        return Fail(what + " has no end within its first " + std::to_string(limit) + " entries");
    }

private:
    const ModuleImage& image_;
    std::string problem_;
};

bool CheckHeader(Check& check, const GaugeHeader* header) {
    // The header is checked whole before its name pointer is read, and that pointer before its
    // text. Short-circuiting || keeps this order.
    if (!check.Whole("the gauge header", header, Use::kRead) || !check.Text("the gauge header's name", header->name))
        return false;
    const GaugeRoutines& routines = header->routines;
    const struct {
        const char* name;
        uintptr_t address;
    } kRoutines[] = {
        {"Query", CodeAddress(routines.query)},
        {"Install", CodeAddress(routines.install)},
        {"Initialize", CodeAddress(routines.initialize)},
        {"Update", CodeAddress(routines.update)},
        {"Generate", CodeAddress(routines.generate)},
        {"Draw", CodeAddress(routines.draw)},
        {"Kill", CodeAddress(routines.kill)},
    };
    // All seven routines are required, so a null one fails with "... routine is missing".
    for (const auto& routine : kRoutines)
        if (!check.Routine(std::string("the gauge header's ") + routine.name + " routine", routine.address, true))
            return false;
    if (header->element_list == nullptr) return check.Fail("the gauge header has no root element");
    // The check covers only the first pointer of element_list, which is as far as the host reads
    // it.
    if (!check.Whole("the gauge header's element list", header->element_list, Use::kRead)) return false;
    // The list itself can be valid while its first entry is null, so the root is tested again
    // after the list check.
    if (header->element_list[0] == nullptr) return check.Fail("the gauge header has no root element");
    return true;
}

// One element record: whole and writable for its kind (the host writes its
// working fields), pointing back to the header, its lists ending in bounds.
bool CheckElement(Check& check, const std::string& what, const ElementHeader* element, const GaugeHeader* header) {
    // The element is checked first as a bare ElementHeader so that gauge, failures and kind can be
    // read. Each kind is checked again below as its larger record before its own fields are read.
    if (!check.Whole(what, element, Use::kWrite)) return false;
    if (element->gauge != header) return check.Fail(what + " does not point back to the gauge header");
    size_t length = 0;
    // The failure list is optional. length is only scratch here and is not used afterwards.
    if (element->failures != nullptr &&
        !check.List(what + "'s failure list", element->failures, kMaxFailureRecords, &length))
        return false;
    switch (element->kind) {
        case kStaticElement: return true;
        case kIconElement: {
            const auto* icon = reinterpret_cast<const IconElement*>(element);
            if (!check.Whole(what, icon, Use::kWrite) ||
                !check.Routine(what + "'s callback", CodeAddress(icon->callback), false))
                return false;
            // image_count must lie from 0 to 256. A count of -1 or 257 fails, and the message
            // shows the claimed count.
            if (icon->image_count < 0 || icon->image_count > kMaxImagesPerElement)
                return check.Fail(what + " claims " + std::to_string(icon->image_count) + " images (0 to " +
                                  std::to_string(kMaxImagesPerElement) + ")");
            return true;
        }
        case kStringElement: {
            const auto* string = reinterpret_cast<const StringElement*>(element);
            if (!check.Whole(what, string, Use::kWrite) ||
                !check.Routine(what + "'s callback", CodeAddress(string->callback), false))
                return false;
            if (string->font_face != nullptr && !check.Text(what + "'s font face", string->font_face)) return false;
            // The highlight list is optional, and a null list passes. Its length goes into the
            // same scratch variable as the failure list's.
            return string->highlights == nullptr ||
                   check.List(what + "'s highlight list", string->highlights, kMaxHighlightRecords, &length);
        }
        // Any kind other than static, icon or string fails here, and the message gives the numeric
        // kind.
        default: return check.Fail(what + " has kind " + std::to_string(element->kind) + ", which is no element kind");
    }
}

bool CheckDescription(Check& check, const GaugeHeader* header) {
    // This reads element_list[0] without checking it, so CheckHeader must pass first, as
    // ExportsProblem arranges.
    const ElementHeader* root = header->element_list[0];
    if (!CheckElement(check, "the root element", root, header)) return false;
    size_t children = 0;
    // The limit is kMaxChildren + 1 so that a list of exactly 1024 children, whose end is the
    // 1025th record, still passes. ChildCount stops at 1024.
    if (root->children != nullptr &&
        !check.List("the root element's child list", root->children, kMaxChildren + 1, &children))
        return false;
    // Children are named by their index in the list, matching the child_index that ForEachElement
    // passes.
    for (size_t i = 0; i < children; ++i) {
        const std::string what = "child " + std::to_string(i);
        const ElementHeader* child = root->children[i];
        if (!CheckElement(check, what, child, header)) return false;
        // Only the root has children; a child's list is never read, but it
        // must still point into the module.
        if (child->children != nullptr && !check.Whole(what + "'s child list", child->children, Use::kRead))
            return false;
    }
    return true;
}

}  // namespace

void SplitRegionAt(ModuleImage* image, uintptr_t address) {
    for (size_t i = 0; i < image->regions.size(); ++i) {
        ImageRegion tail = image->regions[i];
        // An address at a region's begin or end is already a boundary, so it is skipped rather
        // than leaving an empty region. For example, [0x1000, 0x3000) split at 0x2000 becomes
        // [0x1000, 0x2000) and [0x2000, 0x3000), both with the same permissions.
        if (address <= tail.begin || address >= tail.end) continue;
        image->regions[i].end = address;
        tail.begin = address;
        // tail was copied before end was changed, so it keeps the original end. Inserting right
        // after i keeps the regions in order. Only the first region that holds the address is
        // split.
        image->regions.insert(image->regions.begin() + static_cast<ptrdiff_t>(i) + 1, tail);
        return;
    }
}

std::string ExportsProblem(const ModuleExports& exports, const ModuleImage& image) {
    // Missing exports are reported before any memory check, and these messages bypass Check.
    if (exports.linkage == nullptr) return "no \"Linkage\" export";
    if (exports.import_table == nullptr) return "no \"ImportTable\" export";
    Check check(image);
    // The host reads Linkage and writes its services into ImportTable.
    if (!check.Export<ModuleLinkage>("Linkage", exports.linkage, exports.linkage_size, "a linkage record",
                                     Use::kRead) ||
        !check.Export<ModuleImportTable>("ImportTable", exports.import_table, exports.import_table_size,
                                         "an import table", Use::kWrite))
        return check.problem();
    // These casts are read only after Export has proved each record whole and in the module.
    const auto* linkage = static_cast<const ModuleLinkage*>(exports.linkage);
    const auto* import_table = static_cast<const ModuleImportTable*>(exports.import_table);
    if (linkage->module_id != kLinkageModuleId) return "\"Linkage\" does not carry module id 0x13";
    if (linkage->gauges[0] == nullptr) return "\"Linkage\" names no gauge header";
    if (import_table->entries[0].id != kImportPanelServicesId)
        return "\"ImportTable\" has no entry 0x0F for the panel services";
    // The optional init and deinit routines come first. A second gauge header is checked only as a
    // whole record. CheckHeader runs before CheckDescription because CheckDescription reads
    // element_list[0] without checking it.
    if (!check.Routine("\"Linkage\"'s init routine", CodeAddress(linkage->module_init), false) ||
        !check.Routine("\"Linkage\"'s deinit routine", CodeAddress(linkage->module_deinit), false) ||
        (linkage->gauges[1] != nullptr &&
         !check.Whole("\"Linkage\"'s second gauge header", linkage->gauges[1], Use::kRead)) ||
        !CheckHeader(check, linkage->gauges[0]) || !CheckDescription(check, linkage->gauges[0]))
        return check.problem();
    // An empty string means the module can be bound.
    return {};
}

std::string ResourceTableProblem(const void* table, size_t size, const ModuleImage& image) {
    Check check(image);
    if (!check.Export<ResourceTable>(kModuleResourcesSymbol, table, size, "a resource table", Use::kRead))
        return check.problem();
    const auto* resources = static_cast<const ResourceTable*>(table);
    const std::string name = "\"" kModuleResourcesSymbol "\"";
    // The count is capped at 65536 before it is multiplied below. A count of 65537 fails with
    // "claims 65537 resources (at most 65536)".
    if (resources->count > kMaxResourceEntries)
        return name + " claims " + std::to_string(resources->count) + " resources (at most " +
               std::to_string(kMaxResourceEntries) + ")";
    // An empty table passes without its entries pointer being looked at.
    if (resources->count == 0) return {};
    // The whole entry array is checked as one block, so every entry lies in a single readable
    // region before the loop reads it.
    if (!check.Place(name + "'s entry list", reinterpret_cast<uintptr_t>(resources->entries),
                     resources->count * sizeof(ResourceEntry), alignof(ResourceEntry), Use::kRead))
        return check.problem();
    for (uint32_t i = 0; i < resources->count; ++i) {
        const ResourceEntry& entry = resources->entries[i];
        // Messages name a resource by its id, not by its position in the table.
        const std::string what = "resource " + std::to_string(entry.id);
        if (!check.Text(what + "'s type", entry.type) ||
            (entry.size > 0 &&
             !check.Place(what + "'s data", reinterpret_cast<uintptr_t>(entry.data), entry.size, 1, Use::kRead)))
            return check.problem();
    }
    return {};
}

}  // namespace panel
