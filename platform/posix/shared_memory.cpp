// Named shared memory on Linux with the semantics of Windows file mappings.
//
// Block "N" is the file /dev/shm/N (the POSIX shm object "/N"), mode 0600.
// Every holder (a handle or a view) keeps a shared flock on the object through
// one open file description per handle; the steps that decide whether a
// holder is alone (opening and releasing) run under a guard, an exclusive
// open-file-description lock on byte 0. Outside processes follow the same
// protocol: docs/pass-data-blocks.md gives it step by step, and the functions
// below are its steps (OpenLocked, ReleaseDescriptor). A guard held for longer
// than kGuardWaitMs is taken for an attack: the block is refused rather than
// waited for. A view whose object another party cuts short is repaired with
// zero pages (view_faults.h) instead of ending its holder with SIGBUS.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>

#include "platform/posix/block_status.h"
#include "platform/posix/mapping_size.h"
#include "platform/posix/view_faults.h"
#include "platform/shared_memory.h"

namespace {

constexpr char kBlockFolder[] = "/dev/shm";
constexpr mode_t kBlockMode = 0600;
constexpr size_t kMaxBlockName = 240;   // NAME_MAX less the leading '/' of the shm name
constexpr int kMaxOpenAttempts = 64;    // restarts after losing a race with a releaser
constexpr long kGuardWaitMs = 2000;     // longest wait for another party's guard, unless set otherwise
constexpr long kGuardPollMaxUs = 2000;  // longest pause between two tries for the guard

struct Mapping {
    int fd;
    size_t size;     // the bytes a view may map: the size asked for at creation, else the object's
    int references;  // the handle plus every view made from it
    char name[kMaxBlockName + 1];
};

struct View {
    void* address;
    size_t length;
    Mapping* mapping;
    View* next;
};

// How long a step waits for another party's guard or exclusive lock: the
// modules keep the default; a reader that must not stall sets less.
std::atomic<long> gGuardWaitMs{kGuardWaitMs};

std::mutex gLock;  // guards gViews and the reference counts; the modules are single-threaded, hosts may not be
View* gViews = nullptr;

// Why the last call refused a block, and the thread that made that call (see
// PosixBlockRefusal). Not thread-local storage: every module carries a copy of
// this backend, and the loader allocates a module's thread-local storage anew
// at each load, in each thread that touches it.
struct Refusal {
    std::mutex lock;
    bool made = false;  // whether thread is set
    pthread_t thread;
    char text[256];
};
Refusal gRefusal;

// A call of this thread begins: it has refused nothing yet.
void ForgetRefusal() {
    std::lock_guard<std::mutex> guard(gRefusal.lock);
    gRefusal.made = true;
    gRefusal.thread = pthread_self();
    gRefusal.text[0] = '\0';
}

void Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Refuse(const char* format, ...) {
    char text[sizeof gRefusal.text];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::lock_guard<std::mutex> guard(gRefusal.lock);
    gRefusal.made = true;
    gRefusal.thread = pthread_self();
    memcpy(gRefusal.text, text, sizeof text);
}

bool ValidBlockName(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    size_t length = strnlen(name, kMaxBlockName + 1);
    if (length > kMaxBlockName) return false;
    return strchr(name, '/') == nullptr && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

const char* FileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a regular file";
}

// Refuses (true) what stands at the name when it is not a block this user
// may take: a regular file of this user with no permission for others.
bool RefuseUnlessBlock(const char* name, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) {
        Refuse("%s/%s is %s, not a regular file", kBlockFolder, name, FileKind(info.st_mode));
        return true;
    }
    if (info.st_uid != geteuid()) {
        Refuse("%s/%s belongs to user %u, not to this user (%u)", kBlockFolder, name,
               static_cast<unsigned>(info.st_uid), static_cast<unsigned>(geteuid()));
        return true;
    }
    if ((info.st_mode & 077) != 0) {
        Refuse("%s/%s has mode %04o, which lets other users in (%04o expected)", kBlockFolder, name,
               static_cast<unsigned>(info.st_mode & 07777), static_cast<unsigned>(kBlockMode));
        return true;
    }
    return false;
}

// Opens what stands at the name in the block folder, creating a block when
// create is set and nothing does, without following a link or waiting on a
// FIFO; -1 when there is nothing (and create is not set), on failure, and
// when it is not a block this user may take (with the refusal).
int OpenObject(int folder, const char* name, bool create) {
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
    const int fd = openat(folder, name, flags, kBlockMode);
    struct stat info;
    if (fd < 0) {
        // Say what is there when it is what made the open fail (a link, a
        // directory, another user's file, a socket).
        const int open_error = errno;
        if (open_error != ENOENT && fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            !RefuseUnlessBlock(name, info))
            Refuse("%s/%s cannot be opened for reading and writing (%s)", kBlockFolder, name, strerror(open_error));
        return -1;
    }
    if (fstat(fd, &info) != 0 || RefuseUnlessBlock(name, info)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool Unlinked(int fd) {
    struct stat info;
    return fstat(fd, &info) != 0 || info.st_nlink == 0;
}

// Unlinks the name when it still stands for the object open at fd: never
// another object that took the name meanwhile.
void UnlinkIfNamed(int folder, const char* name, int fd) {
    struct stat opened, named;
    if (fstat(fd, &opened) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        unlinkat(folder, name, 0);
}

int FlockRetry(int fd, int operation) {
    int result;
    do result = flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

struct flock GuardRange(short type) {
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    return range;
}

long MillisecondsSince(const struct timespec& start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// A wait for a lock that another party holds for a step of the protocol,
// which takes it microseconds: one that keeps it longer than kGuardWaitMs is
// not following the protocol, and is not waited for.
struct LockWait {
    struct timespec start;
    long pause_us = 20;
    const long limit_ms = gGuardWaitMs.load(std::memory_order_relaxed);

    LockWait() { clock_gettime(CLOCK_MONOTONIC, &start); }
    // Pauses before the next try (from 20 us, doubling, up to
    // kGuardPollMaxUs); false, without a pause, once the wait is too long.
    bool Pause() {
        if (MillisecondsSince(start) >= limit_ms) return false;
        const struct timespec pause = {0, pause_us * 1000};
        nanosleep(&pause, nullptr);
        pause_us = pause_us * 2 < kGuardPollMaxUs ? pause_us * 2 : kGuardPollMaxUs;
        return true;
    }
};

// Takes the guard on byte 0 of the object, waiting for another party's for
// at most kGuardWaitMs.
bool TakeGuard(int fd, const char* name) {
    struct flock range = GuardRange(F_WRLCK);
    LockWait wait;
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &range) == 0) return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
        if (!wait.Pause()) {
            Refuse("another process has held the guard of %s/%s for %ld ms", kBlockFolder, name, wait.limit_ms);
            return false;
        }
    }
}

bool DropGuard(int fd) {
    struct flock range = GuardRange(F_UNLCK);
    return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

int OpenFolder() { return open(kBlockFolder, O_PATH | O_DIRECTORY | O_CLOEXEC); }

// The release step of the protocol for a descriptor holding LOCK_SH (or
// none), then close.
void ReleaseDescriptor(int folder, const char* name, int fd) {
    if (TakeGuard(fd, name) && FlockRetry(fd, LOCK_EX | LOCK_NB) == 0) UnlinkIfNamed(folder, name, fd);
    close(fd);
}

enum class ObjectLock {
    kAlone,            // LOCK_EX: no one else holds the object
    kBeside,           // LOCK_SH beside the object's other holders
    kHeldExclusively,  // nothing: another party holds LOCK_EX
    kFailed
};

// Takes the object's flock, under the guard. The holders of a block hold
// LOCK_SH; LOCK_EX is held under the guard only, so another party's LOCK_EX
// seen here is one that died in the middle of a step, for the moment between
// the kernel's dropping its guard and its flock (or a party outside the
// protocol, on and on). Taking LOCK_SH first and then trying to convert it to
// LOCK_EX tells apart "no one else" and "others" even when such a party's
// LOCK_EX goes between the tries.
ObjectLock LockObject(int fd) {
    if (FlockRetry(fd, LOCK_SH | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? ObjectLock::kHeldExclusively : ObjectLock::kFailed;
    if (FlockRetry(fd, LOCK_EX | LOCK_NB) == 0) return ObjectLock::kAlone;
    if (errno != EWOULDBLOCK) return ObjectLock::kFailed;
    // flock converts a lock by dropping it first: take LOCK_SH again.
    if (FlockRetry(fd, LOCK_SH | LOCK_NB) == 0) return ObjectLock::kBeside;
    return errno == EWOULDBLOCK ? ObjectLock::kHeldExclusively : ObjectLock::kFailed;
}

enum class OpenMode {
    kCreate,
    kExisting
};

// Opens the object and takes the shared lock per the protocol. Returns the
// descriptor and the bytes a view may map, or -1 (also when mode is kExisting
// and no one holds the block).
int OpenLocked(int folder, const char* name, OpenMode mode, size_t size, size_t* view_size) {
    LockWait exclusive_wait;  // see below
    for (int attempt = 0; attempt < kMaxOpenAttempts;) {
        int fd = OpenObject(folder, name, mode == OpenMode::kCreate);
        if (fd < 0) return -1;
        if (!TakeGuard(fd, name)) {
            close(fd);
            return -1;
        }
        if (Unlinked(fd)) {  // its last holder let it go before we took the guard
            close(fd);
            ++attempt;
            continue;
        }
        const ObjectLock lock = LockObject(fd);
        if (lock == ObjectLock::kHeldExclusively) {
            close(fd);
            if (exclusive_wait.Pause()) continue;
            Refuse("another process has held %s/%s exclusively for %ld ms", kBlockFolder, name,
                   exclusive_wait.limit_ms);
            return -1;
        }
        bool ok = lock == ObjectLock::kBeside;
        if (lock == ObjectLock::kAlone) {
            if (mode == OpenMode::kExisting) {
                // No one holds it: what is left is a dead holder's, and the
                // block is gone. Unlink it as its last releaser would have.
                UnlinkIfNamed(folder, name, fd);
                close(fd);
                return -1;
            }
            ok = ftruncate(fd, 0) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0 && FlockRetry(fd, LOCK_SH) == 0;
        }
        struct stat info;
        if (!ok || fstat(fd, &info) != 0) {
            close(fd);
            return -1;
        }
        const size_t object_size = static_cast<size_t>(info.st_size);
        if (mode == OpenMode::kCreate && object_size < size) {
            // Another party made it, or cut it, smaller: a view of the size
            // asked for would reach past its end.
            Refuse("%s/%s is %zu bytes, smaller than the %zu bytes of the block", kBlockFolder, name, object_size,
                   size);
            ReleaseDescriptor(folder, name, fd);
            return -1;
        }
        if (!DropGuard(fd)) {
            close(fd);
            return -1;
        }
        *view_size = mode == OpenMode::kCreate ? size : object_size;
        return fd;
    }
    return -1;
}

// The release step of the protocol, for a mapping no handle or view uses any more.
void ReleaseLocked(Mapping* mapping) {
    const int folder = OpenFolder();
    if (folder >= 0) {
        ReleaseDescriptor(folder, mapping->name, mapping->fd);
        close(folder);
    } else {
        close(mapping->fd);
    }
    delete mapping;
}

// Drops one reference (under gLock); returns the mapping when it was the last.
Mapping* DropReference(Mapping* mapping) { return --mapping->references > 0 ? nullptr : mapping; }

PlatformHandle NewMapping(const char* name, OpenMode mode, size_t size) {
    Mapping* mapping = new (std::nothrow) Mapping{};
    if (mapping == nullptr) return nullptr;
    strcpy(mapping->name, name);
    const int folder = OpenFolder();
    mapping->fd = folder < 0 ? -1 : OpenLocked(folder, name, mode, size, &mapping->size);
    if (folder >= 0) close(folder);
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
    ForgetRefusal();
    // Only what the modules ask for is supported: no file behind the block,
    // default security, read/write pages and a size below 4 GiB.
    if (file != kPlatformInvalidHandle || security_attributes != nullptr || protect != kPageReadWrite ||
        size_high != 0 || size_low == 0 || !ValidBlockName(name))
        return nullptr;
    return NewMapping(name, OpenMode::kCreate, size_low);
}

PlatformHandle PlatformOpenFileMappingA(uint32_t desired_access, int32_t inherit_handle, const char* name) {
    ForgetRefusal();
    if (desired_access != kFileMapAllAccess || inherit_handle != 0 || !ValidBlockName(name)) return nullptr;
    return NewMapping(name, OpenMode::kExisting, 0);
}

void* PlatformMapViewOfFile(PlatformHandle handle, uint32_t desired_access, uint32_t offset_high, uint32_t offset_low,
                            size_t bytes) {
    ForgetRefusal();
    if (handle == nullptr || handle == kPlatformInvalidHandle || desired_access != kFileMapAllAccess ||
        offset_high != 0 || offset_low != 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(gLock);
    Mapping* mapping = static_cast<Mapping*>(handle);
    size_t length = bytes == 0 ? mapping->size : bytes;
    if (length == 0 || length > mapping->size) {
        Refuse("%s/%s is %zu bytes, smaller than the %zu bytes asked for", kBlockFolder, mapping->name, mapping->size,
               length);
        return nullptr;
    }
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, mapping->fd, 0);
    if (address == MAP_FAILED) return nullptr;
    View* view = new (std::nothrow) View{address, length, mapping, gViews};
    if (view == nullptr || !WatchView(address, length, mapping->name)) {
        if (view != nullptr) Refuse("this process holds too many views of blocks to watch one more");
        delete view;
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
        ForgetView(view->address);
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

void PosixSetGuardWait(long milliseconds) {
    gGuardWaitMs.store(milliseconds > 0 ? milliseconds : 0, std::memory_order_relaxed);
}

void PosixBlockRefusal(char* text, size_t text_size) {
    if (text == nullptr || text_size == 0) return;
    std::lock_guard<std::mutex> guard(gRefusal.lock);
    const bool own = gRefusal.made && pthread_equal(gRefusal.thread, pthread_self());
    snprintf(text, text_size, "%s", own ? gRefusal.text : "");
}

int32_t PosixBlockBroken(const char* name) { return name != nullptr && NamedViewLost(name) ? 1 : 0; }

int32_t PosixViewBroken(const void* view) { return ViewLost(view) ? 1 : 0; }
