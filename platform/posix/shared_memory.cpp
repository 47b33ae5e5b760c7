// Named shared memory on Linux with the semantics of Windows file mappings.
//
// Block "N" is the POSIX shm object "/N", mode 0600. Every holder (a handle or
// a view) keeps a shared flock on the object through one open file
// description per handle. The protocol, which outside processes follow too:
//   open:    shm_open(O_CREAT). Try flock(LOCK_EX|LOCK_NB). If granted, no one
//            else holds the object: if it has been unlinked meanwhile
//            (st_nlink == 0) start again; otherwise truncate it to 0 and to the
//            requested size (all zero bytes) and convert to LOCK_SH. If not
//            granted, take LOCK_SH (waiting while an opener initialises) and
//            start again if the object was unlinked meanwhile.
//   release: when this process's last handle or view of the description goes,
//            try flock(LOCK_EX|LOCK_NB); if granted, no one else holds it:
//            shm_unlink the name. Then close.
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

#include "platform/shared_memory.h"

namespace {

constexpr size_t kMaxBlockName = 240;  // NAME_MAX less the leading '/'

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

std::mutex gLock;          // guards gViews; the modules are single-threaded, hosts may not be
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

// Opens the object and takes the shared lock per the protocol; -1 on failure.
int OpenLocked(const char* object_name, size_t size, size_t* actual_size) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        int fd = shm_open(object_name, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        bool ok = false;
        if (FlockRetry(fd, LOCK_EX | LOCK_NB) == 0) {
            if (Unlinked(fd)) { close(fd); continue; }
            ok = ftruncate(fd, 0) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0 &&
                 FlockRetry(fd, LOCK_SH) == 0;
        } else if (errno == EWOULDBLOCK && FlockRetry(fd, LOCK_SH) == 0) {
            if (Unlinked(fd)) { close(fd); continue; }
            ok = true;
        }
        struct stat info;
        if (ok && fstat(fd, &info) == 0 && info.st_size > 0) {
            *actual_size = static_cast<size_t>(info.st_size);
            return fd;
        }
        close(fd);
        return -1;
    }
    return -1;
}

void Release(Mapping* mapping) {
    if (--mapping->references > 0) return;
    if (FlockRetry(mapping->fd, LOCK_EX | LOCK_NB) == 0 && !Unlinked(mapping->fd))
        shm_unlink(mapping->object_name);
    close(mapping->fd);
    delete mapping;
}

}  // namespace

PlatformHandle PlatformCreateFileMappingA(PlatformHandle file, void* security_attributes, uint32_t protect,
                                          uint32_t size_high, uint32_t size_low, const char* name) {
    // Only what the modules ask for is supported: no file behind the block,
    // default security, read/write pages and a size below 4 GiB.
    if (file != kPlatformInvalidHandle || security_attributes != nullptr || protect != kPageReadWrite ||
        size_high != 0 || size_low == 0 || !ValidBlockName(name))
        return nullptr;
    Mapping* mapping = new (std::nothrow) Mapping{};
    if (mapping == nullptr) return nullptr;
    mapping->object_name[0] = '/';
    strcpy(mapping->object_name + 1, name);
    mapping->fd = OpenLocked(mapping->object_name, size_low, &mapping->size);
    if (mapping->fd < 0) {
        delete mapping;
        return nullptr;
    }
    mapping->references = 1;
    return mapping;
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
    std::lock_guard<std::mutex> guard(gLock);
    for (View** link = &gViews; *link != nullptr; link = &(*link)->next) {
        View* view = *link;
        if (view->address != address) continue;
        *link = view->next;
        munmap(view->address, view->length);
        Release(view->mapping);
        delete view;
        return 1;
    }
    return 0;
}

int32_t PlatformCloseHandle(PlatformHandle handle) {
    if (handle == nullptr || handle == kPlatformInvalidHandle) return 0;
    std::lock_guard<std::mutex> guard(gLock);
    Release(static_cast<Mapping*>(handle));
    return 1;
}
