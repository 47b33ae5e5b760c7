// Descriptor and mapping counts read from /proc.
#include "tests/integration/frame/process_probe.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

size_t OpenDescriptorCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

size_t SharedMemoryMappingCount() {
    std::ifstream maps("/proc/self/maps");
    size_t count = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find("/dev/shm/") != std::string::npos) ++count;
    return count;
}

std::string UniqueBlockName(const char* stem) {
    static int serial = 0;
    return std::string(stem) + "-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
}

bool BlockObjectExists(const std::string& name) {
    int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}
