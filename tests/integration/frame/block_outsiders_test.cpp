// What a party outside the protocol can put at a block's name, or do to a
// block that is held, and what an opener gets then: anything but a regular
// file of this user with mode 0600 is refused with the reason and left as it
// is; a block smaller than asked for is refused and a larger one mapped no
// further than asked; a guard held on and on is waited for only so long; and
// a block cut short under its views costs their holder the block, not its
// life, while any other SIGBUS ends the process as before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/block_status.h"
#include "platform/posix/mapping_size.h"
#include "platform/shared_memory.h"
#include "tests/integration/frame/block_handles.h"
#include "tests/integration/frame/process_probe.h"

namespace {

constexpr off_t kHugeBlock = 64 << 20;  // 64 MiB
constexpr uid_t kOtherUser = 65534;     // nobody

std::string PathOf(const std::string& name) { return "/dev/shm/" + name; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A regular file at the name, made as another party would, bypassing the
// protocol; -1 on failure.
int MakeFile(const std::string& name, off_t size, mode_t mode) {
    int fd = open(PathOf(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    if (fchmod(fd, mode) != 0 || ftruncate(fd, size) != 0 || (size >= 4 && pwrite(fd, "MARK", 4, 0) != 4)) {
        close(fd);
        return -1;
    }
    return fd;
}

// A block made and held by another party that follows the protocol (a
// shared flock), of its own size.
int HoldBlockOfSize(const std::string& name, off_t size) {
    int fd = MakeFile(name, size, 0600);
    if (fd >= 0 && flock(fd, LOCK_SH) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void CutShort(const std::string& name) {
    int fd = open(PathOf(name).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 0), 0);
    close(fd);
}

// The length of the mapping that starts at address, from /proc/self/maps.
size_t MappedLength(const void* address) {
    FILE* maps = fopen("/proc/self/maps", "r");
    if (maps == nullptr) return 0;
    char line[512];
    size_t length = 0;
    while (length == 0 && fgets(line, sizeof line, maps) != nullptr) {
        unsigned long start = 0, end = 0;
        if (sscanf(line, "%lx-%lx", &start, &end) == 2 && start == reinterpret_cast<uintptr_t>(address))
            length = end - start;
    }
    fclose(maps);
    return length;
}

// ---- Something other than a block of this user at the name ----

struct Stranger {
    const char* what;
    // Puts the thing at path; false when this machine or user cannot.
    std::function<bool(const std::string& path)> make;
    const char* refusal;  // part of the reason an opener is given
};

bool MakeRegular(const std::string& path, mode_t mode, uid_t owner) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    const bool made = fchmod(fd, mode) == 0 && ftruncate(fd, 60) == 0 && pwrite(fd, "MARK", 4, 0) == 4 &&
                      (owner == geteuid() || fchown(fd, owner, owner) == 0);
    close(fd);
    if (!made) unlink(path.c_str());
    return made;
}

bool MakeSocket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool made = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);  // the socket file stays
    return made;
}

// clang-format off
const Stranger kStrangers[] = {
    {"FIFO",          [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; },                  "is a FIFO, not a regular file"},
    {"Directory",     [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; },                   "is a directory, not a regular file"},
    {"LinkToABlock",  [](const std::string& p) { return MakeRegular(p + "-target", 0600, geteuid()) &&
                                                        symlink((p + "-target").c_str(), p.c_str()) == 0; }, "is a symbolic link, not a regular file"},
    {"Socket",        [](const std::string& p) { return MakeSocket(p); },                                 "is a socket, not a regular file"},
    {"ReadableByAll", [](const std::string& p) { return MakeRegular(p, 0644, geteuid()); },               "has mode 0644, which lets other users in"},
    {"WritableByAll", [](const std::string& p) { return MakeRegular(p, 0666, geteuid()); },               "has mode 0666, which lets other users in"},
    {"OpenToGroup",   [](const std::string& p) { return MakeRegular(p, 0660, geteuid()); },               "has mode 0660, which lets other users in"},
    {"AnotherUsers",  [](const std::string& p) { return MakeRegular(p, 0600, kOtherUser); },              "belongs to user 65534, not to this user"},
};
// clang-format on

void PrintTo(const Stranger& row, std::ostream* out) { *out << row.what; }

class StrangerAtTheName : public testing::TestWithParam<Stranger> {};

TEST_P(StrangerAtTheName, IsRefusedWithTheReasonByEveryOpenerAndLeftAsItIs) {
    const Stranger& stranger = GetParam();
    const std::string name = UniqueBlockName("GaugeTest");
    const std::string path = PathOf(name);
    if (!stranger.make(path)) GTEST_SKIP() << "cannot make " << stranger.what << " here (" << strerror(errno) << ")";
    struct stat before;
    ASSERT_EQ(lstat(path.c_str(), &before), 0);

    EXPECT_EQ(OpenBlock(name, 60).handle, nullptr) << "creating opener";
    EXPECT_TRUE(Contains(BlockRefusal(), path + " " + stranger.refusal)) << BlockRefusal();
    EXPECT_EQ(PlatformOpenFileMappingA(kFileMapAllAccess, 0, name.c_str()), nullptr) << "finding opener";
    EXPECT_TRUE(Contains(BlockRefusal(), stranger.refusal)) << BlockRefusal();

    struct stat after;
    ASSERT_EQ(lstat(path.c_str(), &after), 0) << "it is still there";
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    if (S_ISREG(after.st_mode)) {
        char mark[4] = {};
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_TRUE(fd >= 0 && pread(fd, mark, 4, 0) == 4 && memcmp(mark, "MARK", 4) == 0) << "its bytes untouched";
        if (fd >= 0) close(fd);
    }
    if (S_ISDIR(after.st_mode)) rmdir(path.c_str());
    unlink(path.c_str());
    unlink((path + "-target").c_str());
}

INSTANTIATE_TEST_SUITE_P(BlockOutsiders, StrangerAtTheName, testing::ValuesIn(kStrangers),
                         [](const testing::TestParamInfo<Stranger>& row) { return std::string(row.param.what); });

// ---- A block of another size ----

TEST(BlockOutsiders, ABlockSmallerThanAskedForIsRefusedAndLeftToItsHolder) {
    const std::string name = UniqueBlockName("GaugeTest");
    const int holder = HoldBlockOfSize(name, 4);
    ASSERT_GE(holder, 0);

    EXPECT_EQ(OpenBlock(name, 60).handle, nullptr);
    EXPECT_TRUE(Contains(BlockRefusal(), "is 4 bytes, smaller than the 60 bytes of the block")) << BlockRefusal();
    PlatformHandle found = PlatformOpenFileMappingA(kFileMapAllAccess, 0, name.c_str());
    ASSERT_NE(found, nullptr) << "a held block is found";
    EXPECT_EQ(PlatformMapViewOfFile(found, kFileMapAllAccess, 0, 0, 60), nullptr);
    EXPECT_TRUE(Contains(BlockRefusal(), "is 4 bytes, smaller than the 60 bytes asked for")) << BlockRefusal();
    PlatformCloseHandle(found);

    struct stat info;
    ASSERT_EQ(fstat(holder, &info), 0);
    EXPECT_EQ(info.st_size, 4) << "the holder's block keeps its size";
    EXPECT_TRUE(BlockObjectExists(name)) << "and its name";
    close(holder);
    unlink(PathOf(name).c_str());
}

TEST(BlockOutsiders, AReasonIsToldOnlyToTheThreadWhoseCallWasRefused) {
    const std::string name = UniqueBlockName("GaugeTest");
    const int holder = HoldBlockOfSize(name, 4);
    ASSERT_GE(holder, 0);
    const std::string good = UniqueBlockName("GaugeTest");
    Block block = OpenBlock(good, 60);
    ASSERT_NE(block.view, nullptr);
    ASSERT_EQ(BlockRefusal(), "");

    std::string other_thread;
    std::thread([&] {
        EXPECT_EQ(OpenBlock(name, 60).handle, nullptr);
        other_thread = BlockRefusal();
    }).join();
    EXPECT_TRUE(Contains(other_thread, "is 4 bytes, smaller than the 60 bytes")) << other_thread;
    EXPECT_EQ(BlockRefusal(), "") << "this thread's last call refused nothing";

    CloseBlock(block);
    close(holder);
    unlink(PathOf(name).c_str());
}

TEST(BlockOutsiders, ALargerBlockIsMappedNoFurtherThanAskedFor) {
    const std::string name = UniqueBlockName("GaugeTest");
    const int holder = HoldBlockOfSize(name, kHugeBlock);
    ASSERT_GE(holder, 0);

    Block block = OpenBlock(name, 60);
    ASSERT_NE(block.view, nullptr);
    EXPECT_EQ(PosixMappingSize(block.handle), 60u);
    EXPECT_EQ(MappedLength(block.view), static_cast<size_t>(sysconf(_SC_PAGESIZE))) << "one page, not 64 MiB";
    memcpy(block.view + 4, "NDMode=1", 9);
    char seen[9] = {};
    EXPECT_EQ(pread(holder, seen, 9, 4), 9);
    EXPECT_STREQ(seen, "NDMode=1") << "the holder sees the write";
    CloseBlock(block);

    struct stat info;
    ASSERT_EQ(fstat(holder, &info), 0);
    EXPECT_EQ(info.st_size, kHugeBlock);
    close(holder);
    unlink(PathOf(name).c_str());
}

// ---- A lock that is never let go ----

// A lock that another party takes on a block and keeps: each is held for
// microseconds by a party that keeps to the protocol.
struct KeptLock {
    const char* what;
    bool (*take)(int fd);
    bool (*let_go)(int fd);
    const char* refusal;
};

bool SetGuard(int fd, short type) {
    struct flock guard = {};
    guard.l_type = type;
    guard.l_whence = SEEK_SET;
    guard.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &guard) == 0;
}

// clang-format off
const KeptLock kKeptLocks[] = {
    {"Guard",     [](int fd) { return SetGuard(fd, F_WRLCK); },          [](int fd) { return SetGuard(fd, F_UNLCK); }, "another process has held the guard of "},
    {"Exclusive", [](int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }, [](int fd) { return flock(fd, LOCK_UN) == 0; }, "another process has held "},
};
// clang-format on

void PrintTo(const KeptLock& row, std::ostream* out) { *out << row.what; }

class LockKeptOnAndOn : public testing::TestWithParam<KeptLock> {};

TEST_P(LockKeptOnAndOn, IsWaitedForOnlySoLongAndTheBlockTakenOnceItGoes) {
    const KeptLock& lock = GetParam();
    const std::string name = UniqueBlockName("GaugeTest");
    const int party = MakeFile(name, 60, 0600);
    ASSERT_GE(party, 0);
    ASSERT_TRUE(lock.take(party));

    // Waited for as long as this process set: a reader that must not stall
    // (the live panel looks at the blocks every cycle) sets a short wait,
    // which also keeps this test from waiting the gauges' 2 s twice a row.
    PosixSetGuardWait(20);
    EXPECT_EQ(OpenBlock(name, 60).handle, nullptr);
    const std::string creator_told = BlockRefusal();
    EXPECT_EQ(PlatformOpenFileMappingA(kFileMapAllAccess, 0, name.c_str()), nullptr);
    const std::string reader_told = BlockRefusal();
    PosixSetGuardWait(2000);
    for (const std::string& refusal : {creator_told, reader_told})
        EXPECT_TRUE(Contains(refusal, lock.refusal + PathOf(name)) && Contains(refusal, " for 20 ms")) << refusal;

    ASSERT_TRUE(lock.let_go(party));
    Block block = OpenBlock(name, 60);
    EXPECT_NE(block.view, nullptr) << "taken once the lock is let go";
    CloseBlock(block);
    close(party);
    unlink(PathOf(name).c_str());
}

INSTANTIATE_TEST_SUITE_P(BlockOutsiders, LockKeptOnAndOn, testing::ValuesIn(kKeptLocks),
                         [](const testing::TestParamInfo<KeptLock>& row) { return std::string(row.param.what); });

// ---- A block cut short under its views ----

TEST(BlockOutsiders, ABlockCutShortUnderItsViewsLeavesThemZeroPagesOfTheirOwn) {
    const std::string name = UniqueBlockName("GaugeTest");
    const std::string other_name = UniqueBlockName("GaugeTest");
    Block first = OpenBlock(name, 60);
    Block second = OpenBlock(name, 60);  // a second handle and view of the same block
    Block other = OpenBlock(other_name, 20);
    ASSERT_NE(first.view, nullptr);
    ASSERT_NE(second.view, nullptr);
    ASSERT_NE(other.view, nullptr);
    memcpy(first.view, "NDMode=1", 9);
    memcpy(other.view, "ENMode=2", 9);

    CutShort(name);
    EXPECT_EQ(first.view[0], 0) << "read as zero, where the holder died of SIGBUS before";
    memcpy(first.view + 30, "Range=320", 10);
    EXPECT_STREQ(reinterpret_cast<char*>(first.view + 30), "Range=320") << "its own memory now";
    EXPECT_EQ(second.view[30], 0) << "each view has its own zero pages";
    EXPECT_TRUE(PosixViewBroken(first.view));
    EXPECT_TRUE(PosixViewBroken(second.view));
    EXPECT_TRUE(PosixBlockBroken(name.c_str()));
    EXPECT_FALSE(PosixViewBroken(other.view));
    EXPECT_FALSE(PosixBlockBroken(other_name.c_str()));
    EXPECT_STREQ(reinterpret_cast<char*>(other.view), "ENMode=2") << "another block is untouched";

    CloseBlock(first);
    CloseBlock(second);
    EXPECT_FALSE(PosixBlockBroken(name.c_str())) << "nothing broken is held any more";
    EXPECT_FALSE(BlockObjectExists(name)) << "the last holder let the cut object go";
    Block again = OpenBlock(name, 60);
    ASSERT_NE(again.view, nullptr) << "the next opener gets a whole block";
    EXPECT_EQ(PosixMappingSize(again.handle), 60u);
    EXPECT_FALSE(PosixViewBroken(again.view));
    EXPECT_EQ(again.view[59], 0);
    CloseBlock(again);
    CloseBlock(other);
}

TEST(BlockOutsiders, EveryViewGivenOutIsRepairedAlsoWhenNoMoreCanBeWatched) {
    const std::string name = UniqueBlockName("GaugeTest");
    Block block = OpenBlock(name, 60);
    ASSERT_NE(block.view, nullptr);
    std::vector<unsigned char*> views;
    unsigned char* view = nullptr;
    while (views.size() < 1000 &&
           (view = static_cast<unsigned char*>(PlatformMapViewOfFile(block.handle, kFileMapAllAccess, 0, 0, 0))))
        views.push_back(view);
    ASSERT_LT(views.size(), 1000u);
    EXPECT_TRUE(Contains(BlockRefusal(), "too many views")) << BlockRefusal();

    CutShort(name);
    for (unsigned char* given : views) {
        EXPECT_EQ(given[0], 0);
        EXPECT_TRUE(PosixViewBroken(given));
    }
    for (unsigned char* given : views) PlatformUnmapViewOfFile(given);
    CloseBlock(block);
    Block again = OpenBlock(name, 60);
    EXPECT_NE(again.view, nullptr) << "room again once the views are gone";
    CloseBlock(again);
}

// ---- Any other SIGBUS ----

// Runs child in a forked process; its wait status.
template <typename Fn>
int StatusOfChild(Fn child) {
    pid_t pid = fork();
    if (pid == 0) _exit(child());
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A file mapped directly, not as a block, and cut short: touching it faults.
unsigned char* CutMapping(const std::string& name) {
    int fd = MakeFile(name, 4096, 0600);
    if (fd < 0) return nullptr;
    void* mapped = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const bool cut = ftruncate(fd, 0) == 0;
    close(fd);
    unlink(PathOf(name).c_str());
    return mapped != MAP_FAILED && cut ? static_cast<unsigned char*>(mapped) : nullptr;
}

bool DefaultBusAction() {
    struct sigaction current;
    return sigaction(SIGBUS, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_DFL;
}

// Where this process had no SIGBUS handler of its own (a sanitizer has one),
// the signal ends it; else that handler took the signal and ended it.
void ExpectEndedBySigbus(int status, bool default_action) {
    if (default_action)
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) << "status " << status;
    else
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

constexpr int kPreviousHandlerExit = 42;
void PreviousHandler(int) { _exit(kPreviousHandlerExit); }

TEST(BlockOutsiders, AnyOtherSigbusStillEndsTheProcessOrReachesTheHandlerBefore) {
    const bool default_action = DefaultBusAction();
    // A fault in a mapping that is not a block's view.
    ExpectEndedBySigbus(StatusOfChild([] {
                            Block block = OpenBlock(UniqueBlockName("GaugeTest"), 60);  // the handler is in place
                            volatile unsigned char* mapping = CutMapping(UniqueBlockName("GaugeTest"));
                            if (block.view == nullptr || mapping == nullptr) return 2;
                            return mapping[0] == 0 ? 0 : 3;
                        }),
                        default_action);
    // A SIGBUS sent, not a fault.
    ExpectEndedBySigbus(StatusOfChild([] {
                            Block block = OpenBlock(UniqueBlockName("GaugeTest"), 60);
                            if (block.view == nullptr) return 2;
                            raise(SIGBUS);
                            return 0;
                        }),
                        default_action);
    // The program's own handler, there before the first block: a block's
    // fault never reaches it, any other does.
    const int status = StatusOfChild([] {
        signal(SIGBUS, PreviousHandler);
        const std::string name = UniqueBlockName("GaugeTest");
        Block block = OpenBlock(name, 60);
        volatile unsigned char* mapping = CutMapping(UniqueBlockName("GaugeTest"));
        if (block.view == nullptr || mapping == nullptr) return 2;
        int fd = open(PathOf(name).c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || ftruncate(fd, 0) != 0) return 3;
        if (block.view[0] != 0) return 4;
        return mapping[0] == 0 ? 0 : 5;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kPreviousHandlerExit) << "status " << status;
}

}  // namespace
