// In-memory resource table of a switch module for unit tests.
#include "tests/unit/switches/switch_test_resources.h"

#include "switches/resources/switch_bitmaps.h"

// Generates the resources first, then builds the table that points into them.
SwitchTestResources::SwitchTestResources(uint32_t position_count) {
    AddSelectorSwitchResources(set_, position_count);
    Rebuild();
}

// Replaces the bytes of an existing WAVE with this id, or appends a new one. Either way the table
// is rebuilt, since its entries hold pointers into the resources.
void SwitchTestResources::SetWave(uint32_t id, std::vector<uint8_t> bytes) {
    for (GeneratedResource& resource : set_.resources)
        if (resource.id == id && resource.type == "WAVE") {
            resource.bytes = std::move(bytes);
            Rebuild();
            return;
        }
    set_.AddWave(id, std::move(bytes));
    Rebuild();
}

const std::vector<uint8_t>* SwitchTestResources::Bytes(uint32_t id, const char* type) const {
    for (const GeneratedResource& resource : set_.resources)
        if (resource.id == id && resource.type == type) return &resource.bytes;
    return nullptr;
}

// Each entry borrows the id, the type's c_str() and the bytes' data() from set_. Any change to
// set_ can leave those pointers stale, so the entries and the table over them are rebuilt after
// every change.
void SwitchTestResources::Rebuild() {
    entries_.clear();
    for (const GeneratedResource& resource : set_.resources)
        entries_.push_back(
            {resource.id, resource.type.c_str(), resource.bytes.data(), static_cast<uint32_t>(resource.bytes.size())});
    table_ = {static_cast<uint32_t>(entries_.size()), entries_.data()};
}
