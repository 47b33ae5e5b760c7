// POSIX named blocks with the semantics of Windows file mappings: one block
// per name for every opener in any process, zero-filled when created, gone
// with its last holder, also when a holder was killed, and found without
// being created by an opener that wants only an existing block.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/posix/block_status.h"
#include "platform/posix/mapping_size.h"
#include "platform/shared_memory.h"
#include "tests/integration/frame/block_handles.h"
#include "tests/integration/frame/process_probe.h"

namespace {

bool AllZero(const unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

// Runs child in a forked process and returns its exit status (0 = success).
template <typename Fn>
int InChild(Fn child) {
    pid_t pid = fork();
    if (pid == 0) _exit(child());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

void KillNow(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Forks a child that runs take() (true when it took what it should) and then
// waits to be killed. Returns the child's pid once take() is done, or -1.
template <typename Fn>
pid_t StartHolder(Fn take) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        char done = take() ? 1 : 0;
        if (write(ready[1], &done, 1) != 1) _exit(1);
        for (;;) pause();
    }
    char done = 0;
    const bool took = read(ready[0], &done, 1) == 1 && done == 1;
    close(ready[0]);
    close(ready[1]);
    if (took) return pid;
    KillNow(pid);
    return -1;
}

// A holder of the block that wrote into it and was killed without releasing it.
bool HolderKilledWithoutReleasing(const std::string& name) {
    pid_t holder = StartHolder([&] {
        Block child = OpenBlock(name, 60);
        if (child.view == nullptr) return false;
        memcpy(child.view, "NDMode=1", 9);
        return true;
    });
    if (holder < 0) return false;
    KillNow(holder);
    return true;
}

TEST(SharedMemory, RejectsBadNamesAndArguments) {
    const char* bad_names[] = {"", "a/b", "/NDPassData", ".", ".."};
    for (const char* name : bad_names)
        EXPECT_EQ(PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, 60, name), nullptr)
            << '"' << name << '"';
    EXPECT_EQ(PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, 60, nullptr), nullptr);
    EXPECT_EQ(PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, 60,
                                         std::string(300, 'x').c_str()),
              nullptr);
    EXPECT_EQ(PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, 0, "Zero"), nullptr);
    EXPECT_EQ(PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 1, 0, "Huge"), nullptr);
    EXPECT_EQ(PlatformMapViewOfFile(nullptr, kFileMapAllAccess, 0, 0, 0), nullptr);
    EXPECT_EQ(PlatformUnmapViewOfFile(reinterpret_cast<void*>(0x1000)), 0);

    std::string name = UniqueBlockName("GaugeTest");
    Block held = OpenBlock(name, 20);
    for (const char* bad_name : bad_names)
        EXPECT_EQ(PlatformOpenFileMappingA(kFileMapAllAccess, 0, bad_name), nullptr) << '"' << bad_name << '"';
    EXPECT_EQ(PlatformOpenFileMappingA(kFileMapAllAccess, 0, nullptr), nullptr);
    EXPECT_EQ(PlatformOpenFileMappingA(kFileMapAllAccess, 1, name.c_str()), nullptr) << "inheritable";
    EXPECT_EQ(PlatformOpenFileMappingA(4, 0, name.c_str()), nullptr) << "read-only access";
    CloseBlock(held);
}

TEST(SharedMemory, NewBlockIsZeroFilledPrivateToItsOwnerAndGoneAfterRelease) {
    std::string name = UniqueBlockName("GaugeTest");
    Block block = OpenBlock(name, 60);
    ASSERT_NE(block.view, nullptr);
    EXPECT_TRUE(AllZero(block.view, 60));
    struct stat info;
    ASSERT_EQ(stat(("/dev/shm/" + name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 60);
    CloseBlock(block);
    EXPECT_FALSE(BlockObjectExists(name));
}

TEST(SharedMemory, SecondOpenerSharesTheBlockAndMapsOnlyTheSizeItAskedFor) {
    std::string name = UniqueBlockName("GaugeTest");
    Block first = OpenBlock(name, 60);
    Block second = OpenBlock(name, 20);
    ASSERT_NE(second.view, nullptr);
    EXPECT_EQ(PosixMappingSize(second.handle), 20u) << "the 60-byte block is mapped no further than asked";
    memcpy(second.view, "NDMode=1", 9);
    EXPECT_STREQ(reinterpret_cast<char*>(first.view), "NDMode=1");

    CloseBlock(first);  // the second holder keeps the block and its contents
    EXPECT_STREQ(reinterpret_cast<char*>(second.view), "NDMode=1");
    Block third = OpenBlock(name, 60);
    EXPECT_STREQ(reinterpret_cast<char*>(third.view), "NDMode=1");
    // A block smaller than an opener's size is refused, and left as it is.
    EXPECT_EQ(OpenBlock(name, 61).handle, nullptr);
    EXPECT_NE(BlockRefusal().find("60 bytes, smaller than the 61 bytes"), std::string::npos) << BlockRefusal();
    EXPECT_STREQ(reinterpret_cast<char*>(third.view), "NDMode=1");
    CloseBlock(second);
    CloseBlock(third);
    EXPECT_FALSE(BlockObjectExists(name));
}

TEST(SharedMemory, ViewOutlivesItsHandle) {
    std::string name = UniqueBlockName("GaugeTest");
    Block block = OpenBlock(name, 20);
    memcpy(block.view, "ENMode=2", 9);
    PlatformCloseHandle(block.handle);
    block.handle = nullptr;
    Block other = OpenBlock(name, 20);
    EXPECT_STREQ(reinterpret_cast<char*>(other.view), "ENMode=2");
    CloseBlock(other);
    EXPECT_TRUE(BlockObjectExists(name));  // the first view still holds it
    CloseBlock(block);
    EXPECT_FALSE(BlockObjectExists(name));
}

TEST(SharedMemory, AnotherProcessSeesTheSlotAndWritesOneBack) {
    std::string name = UniqueBlockName("GaugeTest");
    Block block = OpenBlock(name, 60);
    memcpy(block.view + 10, "MapMode=2", 10);
    int status = InChild([&] {
        Block child = OpenBlock(name, 60);
        if (child.view == nullptr) return 1;
        if (memcmp(child.view + 10, "MapMode=2", 10) != 0) return 2;
        memcpy(child.view, "NDMode=0", 9);
        CloseBlock(child);
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(reinterpret_cast<char*>(block.view), "NDMode=0");
    CloseBlock(block);
}

TEST(SharedMemory, LastReleaseAnywhereMakesTheNextOpenerStartFromZero) {
    std::string name = UniqueBlockName("GaugeTest");
    Block block = OpenBlock(name, 60);
    memcpy(block.view, "NDMode=1", 9);
    // A child opens, writes and releases while this process still holds it...
    ASSERT_EQ(InChild([&] {
                  Block child = OpenBlock(name, 60);
                  memcpy(child.view + 10, "MapMode=1", 10);
                  CloseBlock(child);
                  return 0;
              }),
              0);
    EXPECT_EQ(memcmp(block.view + 10, "MapMode=1", 10), 0);
    CloseBlock(block);
    // ...then nobody holds it: a new opener, in another process, gets zeros.
    EXPECT_EQ(InChild([&] {
                  Block child = OpenBlock(name, 60);
                  bool zero = child.view != nullptr && AllZero(child.view, 60);
                  CloseBlock(child);
                  return zero ? 0 : 1;
              }),
              0);
}

TEST(SharedMemory, HolderKilledWithoutReleasingLeavesNothingBehind) {
    std::string name = UniqueBlockName("GaugeTest");
    ASSERT_TRUE(HolderKilledWithoutReleasing(name));

    Block block = OpenBlock(name, 60);
    ASSERT_NE(block.view, nullptr);
    EXPECT_TRUE(AllZero(block.view, 60));
    CloseBlock(block);
    EXPECT_FALSE(BlockObjectExists(name));
}

TEST(SharedMemory, OpenerOfAnExistingBlockFindsOnlyAHeldOneAndCreatesNothing) {
    std::string name = UniqueBlockName("GaugeTest");
    Block absent = OpenExistingBlock(name);
    EXPECT_EQ(absent.handle, nullptr);
    EXPECT_FALSE(BlockObjectExists(name)) << "nothing created";

    Block creator = OpenBlock(name, 60);
    memcpy(creator.view + 30, "Range=320", 10);
    Block reader = OpenExistingBlock(name);
    ASSERT_NE(reader.view, nullptr);
    EXPECT_EQ(PosixMappingSize(reader.handle), 60u);
    EXPECT_STREQ(reinterpret_cast<char*>(reader.view + 30), "Range=320");
    memcpy(reader.view, "NDMode=0", 9);
    EXPECT_STREQ(reinterpret_cast<char*>(creator.view), "NDMode=0");

    CloseBlock(creator);  // the reader is a holder like any other
    EXPECT_TRUE(BlockObjectExists(name));
    CloseBlock(reader);
    EXPECT_FALSE(BlockObjectExists(name));
    EXPECT_EQ(OpenExistingBlock(name).handle, nullptr);
}

TEST(SharedMemory, OpenerOfAnExistingBlockRemovesWhatAKilledHolderLeft) {
    std::string name = UniqueBlockName("GaugeTest");
    ASSERT_TRUE(HolderKilledWithoutReleasing(name));
    ASSERT_TRUE(BlockObjectExists(name)) << "the killed holder released nothing";

    EXPECT_EQ(OpenExistingBlock(name).handle, nullptr) << "no one holds the block";
    EXPECT_FALSE(BlockObjectExists(name));
}

// A party can be killed in the middle of a step that found it alone with the
// block: a release about to unlink it, or an opener about to start afresh
// from what a dead holder left. An opener that waited for that party must
// not take the old bytes for a live block's.
TEST(SharedMemory, OpenerThatWaitedOnAPartyKilledMidStepStartsFromZero) {
    std::string name = UniqueBlockName("GaugeTest");
    // Old bytes in a block no one holds, then the guard and the exclusive
    // lock, as the protocol takes them.
    pid_t party = StartHolder([&] {
        int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT, 0600);
        struct flock guard = {};
        guard.l_type = F_WRLCK;
        guard.l_whence = SEEK_SET;
        guard.l_len = 1;
        return fd >= 0 && ftruncate(fd, 60) == 0 && pwrite(fd, "NDMode=1", 9, 0) == 9 &&
               fcntl(fd, F_OFD_SETLKW, &guard) == 0 && flock(fd, LOCK_EX) == 0;
    });
    ASSERT_GT(party, 0);

    int result[2];
    ASSERT_EQ(pipe(result), 0);
    pid_t opener = fork();
    if (opener == 0) {
        Block block = OpenBlock(name, 60);
        char outcome = block.view == nullptr ? 'n' : AllZero(block.view, 60) ? 'z' : 'o';
        CloseBlock(block);
        _exit(write(result[1], &outcome, 1) == 1 ? 0 : 1);
    }
    struct pollfd waiting = {result[0], POLLIN, 0};
    EXPECT_EQ(poll(&waiting, 1, 300), 0) << "the opener went ahead while the party held the block";
    KillNow(party);

    char outcome = 0;
    ASSERT_EQ(read(result[0], &outcome, 1), 1);
    EXPECT_EQ(outcome, 'z') << (outcome == 'o' ? "the opener got the old bytes" : "the opener got no block");
    waitpid(opener, nullptr, 0);
    EXPECT_FALSE(BlockObjectExists(name));
    close(result[0]);
    close(result[1]);
}

TEST(SharedMemory, ManyOpenCloseCyclesLeaveNoDescriptorOrMapping) {
    std::string name = UniqueBlockName("GaugeTest");
    size_t descriptors = OpenDescriptorCount();
    size_t mappings = SharedMemoryMappingCount();
    for (int i = 0; i < 10000; ++i) {
        Block block = OpenBlock(name, 60);
        ASSERT_NE(block.view, nullptr) << "cycle " << i;
        CloseBlock(block);
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(SharedMemoryMappingCount(), mappings);
    EXPECT_FALSE(BlockObjectExists(name));
}

}  // namespace
