// The blocks' locking protocol under load: eight processes open (creating,
// or only finding an existing block), write and release the pass-data blocks
// at random through the platform calls, for a bounded time, while one of them
// is killed with SIGKILL now and then and started again.
//
// Each life of a block (from the zero bytes it starts with to the release of
// its last holder) gets a token: the first holder to find word 0 of the block
// zero puts a new token there, and every holder writes only that token into
// the other words. The holders keep, in memory shared with this process, the
// token of each block they hold, and this process clears the entries of the
// one it kills once the last of its locks is gone (see WaitForTheDeadLocks).
// Checked all the time:
//   - a holder's view is the object the block's name stands for, linked and
//     of the map's size: no block is ever split into two objects;
//   - a block whose word 0 is zero holds zero bytes only, and a held block
//     holds only its own life's token: no opener sees a half-made block or
//     bytes of an earlier life;
//   - a block found with a token is held by another process that knows that
//     token (or was busy with the block meanwhile): a life ends with its last
//     holder, also when that holder was killed;
// and at the end, when no process holds a block any more, none is found, and
// a last release leaves no object in /dev/shm.
//
// It uses the blocks' own names, so it runs only where no one else holds
// them: in a private mount namespace with its own /dev/shm, as the tests are
// run (see README).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <new>
#include <random>
#include <string>

#include "frame/block_map.h"
#include "platform/posix/block_status.h"
#include "platform/posix/mapping_size.h"
#include "platform/shared_memory.h"
#include "tests/integration/frame/block_handles.h"

namespace {

constexpr int kWorkers = 8;
constexpr double kDefaultSeconds = 2.0;  // BLOCK_STRESS_SECONDS sets another run time
constexpr int kKillEveryMsMin = 20;      // a worker is killed every 20 to 80 ms
constexpr int kKillEveryMsMax = 80;
constexpr int kPauseUsMax = 100;    // a worker's pause between steps
constexpr uint32_t kTakeOneIn = 8;  // see Worker::Run
constexpr uint32_t kReleaseOf = 3, kReleaseIn = 4;
constexpr uint32_t kPending = 0xFFFFFFFFu;  // registry state: opening, the token not known yet
constexpr uint32_t kTokenMask = 0x7FFFFFFFu;

static_assert(std::atomic<uint32_t>::is_always_lock_free, "the registry is shared between processes");

// What the processes share, in an anonymous shared mapping made before the forks.
struct Shared {
    std::atomic<uint32_t> next_token{1};
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    char failure[600] = {};
    // Per worker and block: 0, kPending, or the token of the life it holds;
    // and a counter bumped at every change of that state.
    std::atomic<uint32_t> state[kWorkers][kPassDataBlockCount] = {};
    std::atomic<uint32_t> changes[kWorkers][kPassDataBlockCount] = {};
};

Shared* gShared = nullptr;

void Fail(int worker, const PassDataBlockInfo& block, const std::string& what, unsigned long detail = 0) {
    if (!gShared->failed.exchange(true))
        snprintf(gShared->failure, sizeof gShared->failure, "worker %d, %s: %s (%lu)", worker, block.name, what.c_str(),
                 detail);
    gShared->stop = true;
}

uint32_t NewToken() {
    uint32_t token;
    do token = gShared->next_token.fetch_add(1) & kTokenMask;
    while (token == 0);
    return token;
}

std::atomic_ref<uint32_t> Word(uint8_t* view, size_t index) {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(view + 4 * index));
}

// The inode of the object mapped at view and whether it was unlinked, from /proc/self/maps.
bool MappedObject(const void* view, unsigned long* inode, bool* deleted) {
    FILE* maps = fopen("/proc/self/maps", "r");
    if (maps == nullptr) return false;
    char line[512];
    bool found = false;
    while (!found && fgets(line, sizeof line, maps) != nullptr) {
        unsigned long start = 0;
        int path_at = 0;
        if (sscanf(line, "%lx-%*x %*s %*x %*x:%*x %lu %n", &start, inode, &path_at) < 2) continue;
        if (start != reinterpret_cast<uintptr_t>(view)) continue;
        *deleted = strstr(line + path_at, "(deleted)") != nullptr;
        found = true;
    }
    fclose(maps);
    return found;
}

// A worker's hold on one block.
struct Held {
    PlatformHandle handle = nullptr;
    uint8_t* view = nullptr;
    uint32_t token = 0;
};

class Worker {
public:
    explicit Worker(int index) : index_(index), random_(static_cast<unsigned>(getpid()) * 2654435761u ^ Now()) {}

    void Run() {
        while (!gShared->stop) {
            // A block is taken at one visit in kTakeOneIn and let go at
            // kReleaseOf of kReleaseIn: each worker holds a block about a
            // seventh of the time, so that a block is often held by several
            // workers, often by one, and often by none (a life ends).
            const uint32_t b = Pick(kPassDataBlockCount);
            if (held_[b].view == nullptr) {
                if (Pick(kTakeOneIn) == 0) Acquire(b);
            } else {
                CheckHeld(b);
                const size_t words = kPassDataBlocks[b].size / 4;
                Word(held_[b].view, 1 + index_ % (words - 1)).store(held_[b].token, std::memory_order_release);
                if (Pick(kReleaseIn) < kReleaseOf) Release(b);
            }
            const struct timespec pause = {0, static_cast<long>(Pick(kPauseUsMax)) * 1000};
            nanosleep(&pause, nullptr);
        }
        for (uint32_t b = 0; b < kPassDataBlockCount; ++b)
            if (held_[b].view != nullptr) Release(b);
    }

private:
    static unsigned Now() { return static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()); }
    uint32_t Pick(uint32_t count) { return static_cast<uint32_t>(random_() % count); }

    void SetState(uint32_t b, uint32_t state) {
        gShared->state[index_][b].store(state);
        gShared->changes[index_][b].fetch_add(1);
    }

    // The view is the object the block's name stands for, of the map's size.
    bool SameObject(uint32_t b, const uint8_t* view) {
        const PassDataBlockInfo& block = kPassDataBlocks[b];
        unsigned long inode = 0;
        bool deleted = false;
        if (!MappedObject(view, &inode, &deleted)) {
            Fail(index_, block, "the view is not in /proc/self/maps");
            return false;
        }
        if (deleted) {
            Fail(index_, block, "a holder's object was unlinked (its inode)", inode);
            return false;
        }
        struct stat named;
        if (stat((std::string("/dev/shm/") + block.name).c_str(), &named) != 0) {
            Fail(index_, block, "a held block's name is gone (the holder's inode)", inode);
            return false;
        }
        if (named.st_ino != inode) {
            Fail(index_, block, "the block's name stands for another object (its inode)", named.st_ino);
            return false;
        }
        if (named.st_size != static_cast<off_t>(block.size)) {
            Fail(index_, block, "the block has another size", static_cast<unsigned long>(named.st_size));
            return false;
        }
        return true;
    }

    // Every word after word 0 is zero or the token.
    bool OnlyToken(uint32_t b, uint8_t* view, uint32_t token) {
        const size_t words = kPassDataBlocks[b].size / 4;
        for (size_t w = 1; w < words; ++w) {
            const uint32_t value = Word(view, w).load(std::memory_order_acquire);
            if (value != 0 && value != token) {
                Fail(index_, kPassDataBlocks[b], "bytes of another life of the block", value);
                return false;
            }
        }
        return true;
    }

    // Someone other than this worker holds the life `token` of block b, or
    // was busy with block b since `before` was taken.
    bool Vouched(uint32_t b, uint32_t token, const uint32_t (&before)[kWorkers]) {
        for (int j = 0; j < kWorkers; ++j) {
            if (j == index_) continue;
            const uint32_t state = gShared->state[j][b].load();
            if (state == token || state == kPending || gShared->changes[j][b].load() != before[j]) return true;
        }
        return false;
    }

    void Acquire(uint32_t b) {
        const PassDataBlockInfo& block = kPassDataBlocks[b];
        SetState(b, kPending);
        uint32_t before[kWorkers];
        for (int j = 0; j < kWorkers; ++j) before[j] = gShared->changes[j][b].load();

        const bool create = Pick(4) != 0;
        PlatformHandle handle = create ? PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0,
                                                                    block.size, block.name)
                                       : PlatformOpenFileMappingA(kFileMapAllAccess, 0, block.name);
        // Only finding no block is no failure; nothing here is refused.
        if (handle == nullptr) {
            const std::string refusal = BlockRefusal();
            if (create || !refusal.empty()) Fail(index_, block, "the block could not be opened: " + refusal);
            SetState(b, 0);
            return;
        }
        auto* view = static_cast<uint8_t*>(PlatformMapViewOfFile(handle, kFileMapAllAccess, 0, 0, 0));
        if (view == nullptr || PosixMappingSize(handle) != block.size) {
            Fail(index_, block, "no view of the block's size: " + BlockRefusal(), PosixMappingSize(handle));
            if (view != nullptr) PlatformUnmapViewOfFile(view);
            PlatformCloseHandle(handle);
            SetState(b, 0);
            return;
        }
        held_[b] = {handle, view, 0};
        if (!SameObject(b, view)) return;

        // The other words first, then word 0: a writer puts the token in
        // word 0 before it writes anything else.
        const size_t words = block.size / 4;
        bool other_words_zero = true;
        for (size_t w = 1; w < words; ++w)
            if (Word(view, w).load(std::memory_order_acquire) != 0) other_words_zero = false;
        uint32_t token = Word(view, 0).load(std::memory_order_acquire);
        if (token == 0) {
            if (!other_words_zero) return Fail(index_, block, "a new life of the block with bytes in it");
            uint32_t expected = 0;
            const uint32_t mine = NewToken();
            token = Word(view, 0).compare_exchange_strong(expected, mine) ? mine : expected;
        } else {
            if (!Vouched(b, token, before)) return Fail(index_, block, "the block outlived its last holder", token);
            if (!OnlyToken(b, view, token)) return;
        }
        held_[b].token = token;
        SetState(b, token);
    }

    void CheckHeld(uint32_t b) {
        const Held& held = held_[b];
        if (!SameObject(b, held.view)) return;
        const uint32_t token = Word(held.view, 0).load(std::memory_order_acquire);
        if (token != held.token) return Fail(index_, kPassDataBlocks[b], "word 0 changed under a holder", token);
        OnlyToken(b, held.view, token);
    }

    // In either order, as the handle and the view are held independently.
    void Release(uint32_t b) {
        Held& held = held_[b];
        if (Pick(2) == 0) {
            PlatformUnmapViewOfFile(held.view);
            PlatformCloseHandle(held.handle);
        } else {
            PlatformCloseHandle(held.handle);
            PlatformUnmapViewOfFile(held.view);
        }
        held = {};
        SetState(b, 0);
    }

    int index_;
    std::minstd_rand random_;
    Held held_[kPassDataBlockCount];
};

pid_t StartWorker(int index) {
    pid_t pid = fork();
    if (pid == 0) {
        Worker(index).Run();
        _exit(0);
    }
    return pid;
}

bool ObjectExists(const char* name) {
    struct stat info;
    return stat((std::string("/dev/shm/") + name).c_str(), &info) == 0;
}

// Whether /proc/locks shows a block lock (flock) on an object in /dev/shm
// that the process victim took, or that a dead process took: outside the
// machine's own pid namespace a dead holder shows pid 0.
bool DeadLocksShown(pid_t victim, dev_t shm) {
    FILE* locks = fopen("/proc/locks", "r");
    if (locks == nullptr) return false;
    char line[256];
    bool shown = false;
    while (!shown && fgets(line, sizeof line, locks) != nullptr) {
        int pid = 0;
        unsigned major_number = 0, minor_number = 0;
        // "12: FLOCK  ADVISORY  READ 4242 00:2f:3 0 EOF"; waiting requests
        // ("12: -> FLOCK ...") hold nothing.
        if (sscanf(line, "%*d: FLOCK %*s %*s %d %x:%x:", &pid, &major_number, &minor_number) != 3) continue;
        shown = makedev(major_number, minor_number) == shm && (pid == victim || pid == 0);
    }
    fclose(locks);
    return shown;
}

// A killed worker's locks can outlive waitpid: a process that reads its
// /proc/PID/smaps or maps (ps, top, a monitor) holds its address space, and
// with it its views, until the read ends, and one that looks at its
// /proc/PID/fd links (lsof) holds a descriptor. The views and descriptors hold
// the open file descriptions that carry its block locks, so until they go its
// blocks are still held, and an opener rightly joins one. Waits, after
// waitpid, until /proc/locks shows none of its locks (read once per kill, and
// again only while they linger, as reading it keeps every lock on the
// machine waiting). Counts the times it had to wait; false when they are still
// there after 10 s.
bool WaitForTheDeadLocks(pid_t victim, int* waits) {
    constexpr int kPollUs = 1000, kPolls = 10000;  // 10 s
    struct stat shm;
    if (stat("/dev/shm", &shm) != 0) return false;
    // The kernel shows /proc/locks a page per read and goes on at the next
    // read by the count of lines shown, so a lock dropped meanwhile above a
    // line hides that line from the read: with the workers locking all the
    // time, a read can miss the victim's lock. That takes a drop at the right
    // moment, so three reads a millisecond apart that all miss it are taken
    // for its end.
    constexpr int kClearReads = 3;
    int clear = 0, reads = 0;
    while (clear < kClearReads && reads < kPolls) {
        clear = DeadLocksShown(victim, shm.st_dev) ? 0 : clear + 1;
        ++reads;
        if (clear < kClearReads) usleep(kPollUs);
    }
    if (reads > kClearReads) ++*waits;
    return clear == kClearReads;
}

// Why this run must not touch the blocks, or empty when it may.
std::string ReasonToSkip() {
    char ours[64] = {}, machines[64] = {};
    if (readlink("/proc/self/ns/mnt", ours, sizeof ours - 1) > 0 &&
        readlink("/proc/1/ns/mnt", machines, sizeof machines - 1) > 0 && strcmp(ours, machines) == 0)
        return "this runs in the machine's own mount namespace, whose /dev/shm a panel may use";
    for (const PassDataBlockInfo& block : kPassDataBlocks) {
        PlatformHandle held = PlatformOpenFileMappingA(kFileMapAllAccess, 0, block.name);
        if (held != nullptr) {
            PlatformCloseHandle(held);
            return std::string(block.name) + " is held by another process (a running panel?)";
        }
    }
    return {};
}

TEST(BlockProtocolStress, EightProcessesWithKillsNeverSplitLeakOrReviveABlock) {
    const std::string skip = ReasonToSkip();
    if (!skip.empty()) GTEST_SKIP() << skip << "; run the tests in a private mount namespace (README)";

    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    gShared = new (memory) Shared();

    const char* seconds_text = getenv("BLOCK_STRESS_SECONDS");
    const double seconds = seconds_text != nullptr ? atof(seconds_text) : kDefaultSeconds;
    std::minstd_rand random(static_cast<unsigned>(getpid()));

    pid_t workers[kWorkers];
    for (int i = 0; i < kWorkers; ++i) {
        workers[i] = StartWorker(i);
        ASSERT_GT(workers[i], 0);
    }
    int kills = 0;
    int lingering = 0;  // kills after which the killed worker's locks outlived its reaping
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && !gShared->stop) {
        const int pause_ms = kKillEveryMsMin + static_cast<int>(random() % (kKillEveryMsMax - kKillEveryMsMin));
        usleep(static_cast<useconds_t>(pause_ms) * 1000);
        const int victim = static_cast<int>(random() % kWorkers);
        kill(workers[victim], SIGKILL);
        int status = 0;
        waitpid(workers[victim], &status, 0);
        if (!gShared->stop) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << "worker " << victim << " status " << status;
        }
        // Its holds end with its locks: then its place holds no life any more.
        if (!WaitForTheDeadLocks(workers[victim], &lingering)) {
            ADD_FAILURE() << "worker " << victim << " was killed, and its locks were still there 10 s later";
            gShared->stop = true;
        }
        for (uint32_t b = 0; b < kPassDataBlockCount; ++b) {
            gShared->state[victim][b].store(0);
            gShared->changes[victim][b].fetch_add(1);
        }
        ++kills;
        workers[victim] = StartWorker(victim);
        ASSERT_GT(workers[victim], 0);
    }
    gShared->stop = true;
    for (int i = 0; i < kWorkers; ++i) {
        int status = 0;
        waitpid(workers[i], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << i << " status " << status;
    }
    EXPECT_FALSE(gShared->failed) << gShared->failure;
    EXPECT_GT(kills, 0);
    RecordProperty("kills", kills);
    RecordProperty("lingering", lingering);
    RecordProperty("lives", static_cast<int>(gShared->next_token.load() - 1));

    // No process holds a block now: none is found (a killed holder's object
    // goes with that look), and a last release leaves nothing behind.
    for (const PassDataBlockInfo& block : kPassDataBlocks) {
        PlatformHandle found = PlatformOpenFileMappingA(kFileMapAllAccess, 0, block.name);
        EXPECT_EQ(found, nullptr) << block.name << " is still held";
        if (found != nullptr) PlatformCloseHandle(found);
        EXPECT_FALSE(ObjectExists(block.name)) << block.name;

        PlatformHandle handle =
            PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, block.size, block.name);
        ASSERT_NE(handle, nullptr) << block.name;
        PlatformCloseHandle(handle);
        EXPECT_FALSE(ObjectExists(block.name)) << block.name << " outlived its last release";
    }
    gShared->~Shared();
    munmap(memory, sizeof(Shared));
}

}  // namespace
