// A set of resources for one module, as the generator produces it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/resgen/bitmap_writer.h"
#include "tools/resgen/canvas.h"

struct GeneratedResource {
    uint32_t id;
    std::string type;  // "BITMAP" or "WAVE"
    std::string file;  // file name inside the output folder
    std::vector<uint8_t> bytes;
};

struct ResourceSet {
    std::vector<GeneratedResource> resources;

    void AddBitmap(uint32_t id, const Canvas& canvas) {
        resources.push_back({id, "BITMAP", std::to_string(id) + ".bmp", EncodeBitmap(canvas)});
    }
    void AddWave(uint32_t id, std::vector<uint8_t> bytes) {
        resources.push_back({id, "WAVE", std::to_string(id) + ".wav", std::move(bytes)});
    }
};
