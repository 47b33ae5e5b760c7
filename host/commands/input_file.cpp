// Reading a file the user names.
#include "host/commands/input_file.h"

#include <filesystem>
#include <fstream>

#include "common/printable.h"

namespace panel {

bool ReadInputFile(const std::string& path, const char* what, size_t max_bytes, std::string* text, std::string* error) {
    const std::string cannot = Printable(path) + ": cannot read " + what;
    // A folder opens like a file on Linux and reads as nothing at all.
    std::error_code failed;
    if (std::filesystem::is_directory(path, failed)) {
        *error = cannot + ": it is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = cannot;
        return false;
    }
    text->clear();
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text->append(chunk, static_cast<size_t>(in.gcount()));
        if (text->size() > max_bytes) {
            *error = Printable(path) + ": " + what + " is larger than " + std::to_string(max_bytes) + " bytes";
            return false;
        }
    }
    if (in.bad()) {
        *error = cannot;
        return false;
    }
    return true;
}

}  // namespace panel
