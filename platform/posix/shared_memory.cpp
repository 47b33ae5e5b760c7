// Named shared memory on Linux with the semantics of Windows file mappings.
//
// Block "N" is the POSIX shm object "/N", mode 0600. Every holder (a handle or
// a view) keeps a shared flock on the object through one open file
// description per handle. The protocol, which outside processes follow too:
//   guard:   every step that decides whether a holder is alone (opening and
//            releasing) runs under an exclusive open-file-description lock
//            (fcntl F_OFD_SETLKW) on byte 0 of the object. A process that dies
//            mid-step loses the guard with its descriptors, so the next guard
//            holder sees either live holders or none, never a step half done.
//   open:    shm_open (with O_CREAT unless only an existing block is wanted);
//            take the guard; if the object has been unlinked meanwhile
//            (st_nlink == 0) start again. Try flock(LOCK_EX|LOCK_NB): if
//            granted, no one else holds the object: initialise it (truncate to
//            0 and to the requested size: all zero bytes) and convert to
//            LOCK_SH, or, when only an existing block was wanted, unlink what a
//            dead holder left behind and report no block. If not granted, take
//            LOCK_SH beside the other holders. Drop the guard.
//   release: when this process's last handle or view of the description goes,
//            take the guard and try flock(LOCK_EX|LOCK_NB); if granted, no one
//            else holds the object: shm_unlink the name. Then close.
// A holder that dies loses its locks with its descriptors, so the next opener
// finds itself alone and starts from zero bytes, as with a new block.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <new>

#include "platform/posix/mapping_size.h"
#include "platform/shared_memory.h"

namespace {

constexpr size_t kMaxBlockName = 240;  // NAME_MAX less the leading '/'
constexpr int kMaxOpenAttempts = 64;   // restarts after losing a race with a releaser

struct Mapping {
    int fd;
    size_t size;
    int references;  // the handle plus every view made from it
    char object_name[kMaxBlockName + 2];
};

struct View {
    void* address;
    size_t length;
    Mapping* mapping;
    View* next;
};

std::mutex gLock;  // guards gViews and the reference counts; the modules are single-threaded, hosts may not be
View* gViews = nullptr;

bool ValidBlockName(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    size_t length = strnlen(name, kMaxBlockName + 1);
    if (length > kMaxBlockName) return false;
    return strchr(name, '/') == nullptr && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

bool Unlinked(int fd) {
    struct stat info;
    return fstat(fd, &info) != 0 || info.st_nlink == 0;
}

int FlockRetry(int fd, int operation) {
    int result;
    do result = flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

// Takes (F_WRLCK, waiting) or drops (F_UNLCK) the guard on byte 0 of the object.
bool Guard(int fd, short type) {
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    int result;
    do result = fcntl(fd, F_OFD_SETLKW, &range);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

enum class OpenMode {
    kCreate,
    kExisting
};

// Opens the object and takes the shared lock per the protocol. Returns the
// descriptor and the object's own size, or -1 (also when mode is kExisting and
// no one holds the block).
int OpenLocked(const char* object_name, OpenMode mode, size_t size, size_t* actual_size) {
    const int flags = O_RDWR | O_CLOEXEC | (mode == OpenMode::kCreate ? O_CREAT : 0);
    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        int fd = shm_open(object_name, flags, 0600);
        if (fd < 0) return -1;
        if (!Guard(fd, F_WRLCK)) {
            close(fd);
            return -1;
        }
        if (Unlinked(fd)) {  // its last holder let it go before we took the guard
            close(fd);
            continue;
        }
        bool ok = false;
        if (FlockRetry(fd, LOCK_EX | LOCK_NB) == 0) {
            if (mode == OpenMode::kExisting) {
                // No one holds it: what is left is a dead holder's, and the
                // block is gone. Unlink it as its last releaser would have.
                shm_unlink(object_name);
                close(fd);
                return -1;
            }
            ok = ftruncate(fd, 0) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0 && FlockRetry(fd, LOCK_SH) == 0;
        } else {
            ok = errno == EWOULDBLOCK && FlockRetry(fd, LOCK_SH) == 0;
        }
        struct stat info;
        if (ok && fstat(fd, &info) == 0 && info.st_size > 0 && Guard(fd, F_UNLCK)) {
            *actual_size = static_cast<size_t>(info.st_size);
            return fd;
        }
        close(fd);
        return -1;
    }
    return -1;
}

// The release step of the protocol, for a mapping no handle or view uses any more.
void ReleaseLocked(Mapping* mapping) {
    if (Guard(mapping->fd, F_WRLCK) && FlockRetry(mapping->fd, LOCK_EX | LOCK_NB) == 0 && !Unlinked(mapping->fd))
        shm_unlink(mapping->object_name);
    close(mapping->fd);
    delete mapping;
}

// Drops one reference (under gLock); returns the mapping when it was the last.
Mapping* DropReference(Mapping* mapping) { return --mapping->references > 0 ? nullptr : mapping; }

PlatformHandle NewMapping(const char* name, OpenMode mode, size_t size) {
    Mapping* mapping = new (std::nothrow) Mapping{};
    if (mapping == nullptr) return nullptr;
    mapping->object_name[0] = '/';
    strcpy(mapping->object_name + 1, name);
    mapping->fd = OpenLocked(mapping->object_name, mode, size, &mapping->size);
    if (mapping->fd < 0) {
        delete mapping;
        return nullptr;
    }
    mapping->references = 1;
    return mapping;
}

}  // namespace

PlatformHandle PlatformCreateFileMappingA(PlatformHandle file, void* security_attributes, uint32_t protect,
                                          uint32_t size_high, uint32_t size_low, const char* name) {
    // Only what the modules ask for is supported: no file behind the block,
    // default security, read/write pages and a size below 4 GiB.
    if (file != kPlatformInvalidHandle || security_attributes != nullptr || protect != kPageReadWrite ||
        size_high != 0 || size_low == 0 || !ValidBlockName(name))
        return nullptr;
    return NewMapping(name, OpenMode::kCreate, size_low);
}

PlatformHandle PlatformOpenFileMappingA(uint32_t desired_access, int32_t inherit_handle, const char* name) {
    if (desired_access != kFileMapAllAccess || inherit_handle != 0 || !ValidBlockName(name)) return nullptr;
    return NewMapping(name, OpenMode::kExisting, 0);
}

void* PlatformMapViewOfFile(PlatformHandle handle, uint32_t desired_access, uint32_t offset_high, uint32_t offset_low,
                            size_t bytes) {
    if (handle == nullptr || handle == kPlatformInvalidHandle || desired_access != kFileMapAllAccess ||
        offset_high != 0 || offset_low != 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(gLock);
    Mapping* mapping = static_cast<Mapping*>(handle);
    size_t length = bytes == 0 ? mapping->size : bytes;
    if (length > mapping->size) return nullptr;
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, mapping->fd, 0);
    if (address == MAP_FAILED) return nullptr;
    View* view = new (std::nothrow) View{address, length, mapping, gViews};
    if (view == nullptr) {
        munmap(address, length);
        return nullptr;
    }
    gViews = view;
    ++mapping->references;
    return address;
}

int32_t PlatformUnmapViewOfFile(const void* address) {
    Mapping* last = nullptr;
    {
        std::lock_guard<std::mutex> guard(gLock);
        View** link = &gViews;
        while (*link != nullptr && (*link)->address != address) link = &(*link)->next;
        if (*link == nullptr) return 0;
        View* view = *link;
        *link = view->next;
        munmap(view->address, view->length);
        last = DropReference(view->mapping);
        delete view;
    }
    // The release step may wait for the guard: never while holding gLock.
    if (last != nullptr) ReleaseLocked(last);
    return 1;
}

int32_t PlatformCloseHandle(PlatformHandle handle) {
    if (handle == nullptr || handle == kPlatformInvalidHandle) return 0;
    Mapping* last = nullptr;
    {
        std::lock_guard<std::mutex> guard(gLock);
        last = DropReference(static_cast<Mapping*>(handle));
    }
    if (last != nullptr) ReleaseLocked(last);
    return 1;
}

size_t PosixMappingSize(PlatformHandle handle) {
    if (handle == nullptr || handle == kPlatformInvalidHandle) return 0;
    return static_cast<Mapping*>(handle)->size;
}
