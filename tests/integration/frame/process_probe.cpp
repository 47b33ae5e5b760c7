// Descriptor, mapping and thread counts read from /proc; heap bytes from
// the allocator.
#include "tests/integration/frame/process_probe.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
#define PROBE_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PROBE_SANITIZER_HEAP 1
#endif
#endif
#ifdef PROBE_SANITIZER_HEAP
#include <sanitizer/allocator_interface.h>
#endif

size_t OpenDescriptorCount() {
    size_t count = 0;
    // The directory iterator holds its own descriptor while it walks, so the count includes it; it
    // does so on every call, so before-and-after comparisons still match.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

size_t SharedMemoryMappingCount() {
    std::ifstream maps("/proc/self/maps");
    size_t count = 0;
    // Each mapped view of a POSIX shm object is its own line, so one object mapped twice counts
    // twice.
    for (std::string line; std::getline(maps, line);)
        if (line.find("/dev/shm/") != std::string::npos) ++count;
    return count;
}

size_t HeapBytesInUse() {
#ifdef PROBE_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    // uordblks counts bytes in use in the arenas; hblkhd counts bytes in blocks malloc got
    // directly by mmap.
    return info.uordblks + info.hblkhd;
#endif
}

size_t ThreadCount() {
    std::ifstream status("/proc/self/status");
    // substr(8) keeps the tab before the number; stoul skips leading whitespace.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoul(line.substr(8));
    return 0;
}

std::string UniqueBlockName(const char* stem) {
    static int serial = 0;
    // For example, pid 4242 and stem "FixtureTest" give "FixtureTest-4242-1", then
    // "FixtureTest-4242-2".
    return std::string(stem) + "-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
}

bool BlockObjectExists(const std::string& name) {
    // Without O_CREAT this open never creates the object it checks for.
    int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}
