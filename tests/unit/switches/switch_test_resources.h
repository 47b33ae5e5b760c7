// A switch module's resources as the generator makes them, held in memory as
// a ResourceTable, so that module code linked into a test finds them through
// its instance handle (fake module resources) and the test host through the
// resource handle.
#pragma once

#include <stdint.h>

#include <vector>

#include "platform/platform_types.h"
#include "platform/posix/resource_table.h"
#include "tools/resgen/resource_set.h"

class SwitchTestResources {
public:
    explicit SwitchTestResources(uint32_t position_count);
    SwitchTestResources(const SwitchTestResources&) = delete;
    SwitchTestResources& operator=(const SwitchTestResources&) = delete;

    // Replaces (or adds) the WAVE resource `id` with these exact bytes.
    void SetWave(uint32_t id, std::vector<uint8_t> bytes);

    ModuleInstance instance() { return &table_; }
    uintptr_t handle() { return reinterpret_cast<uintptr_t>(&table_); }
    // The bytes of a resource, or null.
    const std::vector<uint8_t>* Bytes(uint32_t id, const char* type) const;

private:
    void Rebuild();

    ResourceSet set_;
    std::vector<ResourceEntry> entries_;
    ResourceTable table_{};
};
