// Writes a generated resource set, its manifest and its resource script.
#include "tools/resgen/generator_main.h"

#include <stdio.h>
#include <string.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Truncates any existing file; the result is the stream state after the write, so a failed open
// also returns false.
bool WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

}  // namespace

int RunResourceGenerator(int argc, char** argv, void (*make_set)(ResourceSet& set)) {
    // Exit status is 2 for wrong usage, 1 when building the set or writing fails, and 0 on
    // success.
    if (argc != 3 || strcmp(argv[1], "--out") != 0) {
        fprintf(stderr, "usage: %s --out DIR\n", argc > 0 ? argv[0] : "resgen");
        return 2;
    }
    const std::filesystem::path dir(argv[2]);
    ResourceSet set;
    try {
        make_set(set);
    } catch (const std::exception& error) {
        fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    std::error_code failed;
    // A failure here is not reported by itself; it shows when the first file cannot be written.
    std::filesystem::create_directories(dir, failed);
    std::string manifest, script;
    for (const GeneratedResource& resource : set.resources) {
        if (!WriteFile(dir / resource.file, resource.bytes.data(), resource.bytes.size())) {
            fprintf(stderr, "%s: cannot write %s\n", argv[0], (dir / resource.file).c_str());
            return 1;
        }
        // Manifest and script lines follow the order of set.resources, and both files are written
        // only after every resource file succeeded.
        manifest += std::to_string(resource.id) + " " + resource.type + " " + resource.file + "\n";
        script += std::to_string(resource.id) + " " + resource.type + " \"" + resource.file + "\"\n";
    }
    if (!WriteFile(dir / "manifest.txt", manifest.data(), manifest.size()) ||
        !WriteFile(dir / "resources.rc", script.data(), script.size())) {
        fprintf(stderr, "%s: cannot write the manifest in %s\n", argv[0], dir.c_str());
        return 1;
    }
    return 0;
}
