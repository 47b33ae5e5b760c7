// Outside access to the pass-data blocks.
#include "host/blocks.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shared_memory.h"

namespace {

int FlockRetry(int fd, int operation) {
    int result;
    do result = flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

bool Unlinked(int fd) {
    struct stat info;
    return fstat(fd, &info) != 0 || info.st_nlink == 0;
}

// The size of the shm object behind a block this process holds open (through
// a second description that takes no lock, so closing it changes nothing).
size_t HeldBlockSize(const char* name) {
    const std::string object = std::string("/") + name;
    int fd = shm_open(object.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return 0;
    struct stat info;
    size_t size = fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
    close(fd);
    return size;
}

}  // namespace

bool PeekBlock(const char* name, std::vector<uint8_t>* bytes) {
    const std::string object = std::string("/") + name;
    for (int attempt = 0; attempt < 64; ++attempt) {
        int fd = shm_open(object.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (fd < 0) return false;
        if (FlockRetry(fd, LOCK_EX | LOCK_NB) == 0) {
            // No one holds the object: it is what a holder that died left
            // behind, and the block no longer exists. Unlink it as its last
            // releaser would have.
            if (!Unlinked(fd)) shm_unlink(object.c_str());
            close(fd);
            return false;
        }
        // Held by others: share the lock (waiting while an opener sets it up).
        if (errno != EWOULDBLOCK || FlockRetry(fd, LOCK_SH) != 0) {
            close(fd);
            return false;
        }
        if (Unlinked(fd)) {  // its last holder let it go meanwhile; look again
            close(fd);
            continue;
        }
        bool found = false;
        struct stat info;
        if (fstat(fd, &info) == 0 && info.st_size > 0) {
            const size_t size = static_cast<size_t>(info.st_size);
            void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
            if (view != MAP_FAILED) {
                const auto* begin = static_cast<const uint8_t*>(view);
                bytes->assign(begin, begin + size);
                munmap(view, size);
                found = true;
            }
        }
        // Release as every holder does: the last one out unlinks the name.
        if (FlockRetry(fd, LOCK_EX | LOCK_NB) == 0 && !Unlinked(fd)) shm_unlink(object.c_str());
        close(fd);
        return found;
    }
    return false;
}

bool WriteBlock(const KnownBlock& block, uint32_t offset, const uint8_t* bytes, size_t count, std::string* error) {
    PlatformHandle handle =
        PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, block.size, block.name);
    if (handle == nullptr) {
        *error = std::string("cannot open the block ") + block.name;
        return false;
    }
    auto* view = static_cast<uint8_t*>(PlatformMapViewOfFile(handle, kFileMapAllAccess, 0, 0, 0));
    if (view == nullptr) {
        PlatformCloseHandle(handle);
        *error = std::string("cannot map the block ") + block.name;
        return false;
    }
    // Another party may have created the block smaller than its known size;
    // never write past its end.
    const size_t size = HeldBlockSize(block.name);
    const bool fits = offset <= size && count <= size - offset;
    if (fits) memcpy(view + offset, bytes, count);
    PlatformUnmapViewOfFile(view);
    PlatformCloseHandle(handle);
    if (!fits) *error = std::string("the text does not fit the block ") + block.name;
    return fits;
}
