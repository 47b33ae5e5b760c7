// Module loading as every platform does it: the file check, the private copy
// that lets one module be loaded twice with separate globals, and the check of
// module code linked into the program.
#include "host/loading/module_library.h"

#include <filesystem>

namespace panel {

bool ModuleLibrary::PrepareFile(const std::string& path, bool private_copy, std::string* file, std::string* error) {
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::status(path, failed);
    if (!std::filesystem::exists(status)) {
        *error = "no such file";
        return false;
    }
    // Loading opens the file and waits on it: a FIFO or a device at the
    // path would hold the host for ever.
    if (!std::filesystem::is_regular_file(status)) {
        *error = "not a regular file";
        return false;
    }
    *file = path;
    if (!private_copy) return true;
    static int copies = 0;
    const std::filesystem::path copy =
        std::filesystem::temp_directory_path(failed) /
        ("gauge-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(++copies) + kModuleFileSuffix);
    if (!failed) std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, failed);
    if (failed) {
        *error = "cannot copy: " + failed.message();
        return false;
    }
    copy_path_ = *file = copy.string();
    return true;
}

void ModuleLibrary::RemoveCopy() {
    if (copy_path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(copy_path_, ignored);
    copy_path_.clear();
}

std::string LinkedModuleProblem(const ModuleLinkage* linkage, const ModuleImportTable* import_table) {
    ModuleImage image;
    if (linkage != nullptr && !ImageOf(linkage, &image)) return "\"Linkage\" lies in no loaded module";
    return ExportsProblem({linkage, kUnknownSize, import_table, kUnknownSize}, image);
}

}  // namespace panel
