// Block operations against the fake platform: the exact platform calls, with
// and without a view, and the failures of either platform step.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "frame/pass_data.h"
#include "platform/fake/fake_platform.h"
#include "platform/shared_memory.h"

namespace {

// Each test starts from an empty fake and ends with the module's block closed, because
// gPassDataBlock is global and would otherwise carry a handle or view into the next test.
class PassDataTest : public testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
    // The close must come before the reset: once the fake is reset it no longer knows the module's
    // handle, and closing such a handle stops the test (see the last test of this file).
    void TearDown() override {
        ClosePassDataBlock();
        fake::Reset();
    }
    // The slot is zeroed first and strncpy pads with NULs, so a shorter text is followed by zero
    // bytes. A text of ten or more characters fills the slot and leaves no NUL.
    static PassDataSlot Slot(const char* text) {
        PassDataSlot slot{};
        strncpy(slot.text, text, kSlotSize);
        return slot;
    }
    // Gives "<no block>" when the fake holds no block of that name, so the comparison fails with a
    // readable value instead of reading through a null pointer.
    static std::string Bytes(const char* block, size_t offset, size_t length) {
        unsigned char* bytes = fake::BlockBytes(block);
        return bytes ? std::string(reinterpret_cast<char*>(bytes) + offset, length) : std::string("<no block>");
    }
};

TEST_F(PassDataTest, OpenPassesTheArgumentsOfANamedPageFileBlock) {
    OpenPassDataBlock("NDPassData", 60);
    const auto& calls = fake::Calls();
    ASSERT_EQ(fake::CallNames(), (std::vector<std::string>{"CreateFileMappingA", "MapViewOfFile"}));
    // The arguments follow CreateFileMappingA's order: no file handle (page-file backed), no
    // attributes, the protection value, the size split into a high word of 0 and a low word of 60,
    // and the name recorded apart as text.
    EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{fake::Arg(kPlatformInvalidHandle), 0, 4, 0, 60}));
    EXPECT_EQ(calls[0].text, "NDPassData");
    // The map must use the handle the block just stored. 0xF001F is the value the code names
    // kFileMapAllAccess (see the OpenFileMappingA test), and an offset and length of zero map the
    // whole block.
    EXPECT_EQ(calls[1].args, (std::vector<uint64_t>{fake::Arg(gPassDataBlock.handle), 0xF001F, 0, 0, 0}));
    ASSERT_NE(gPassDataBlock.view, nullptr);

    size_t size = 0;
    // A freshly created block is all zero bytes, at the size passed to Open.
    unsigned char* bytes = fake::BlockBytes("NDPassData", &size);
    ASSERT_EQ(size, 60u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 60), std::string(60, '\0'));
}

TEST_F(PassDataTest, PublishAndReadBackMoveExactlyTenBytes) {
    OpenPassDataBlock("NDPassData", 60);
    PublishSlot(30, Slot("Range=320"));
    // Bytes 28 to 41 show that the publish wrote exactly bytes 30 to 39: the two bytes before it
    // and the two after it stay zero, and the tenth byte is the slot's own NUL padding.
    EXPECT_EQ(Bytes("NDPassData", 28, 14), std::string("\0\0Range=320\0\0\0", 14));

    // The party writes all ten bytes with no NUL, and the read back must replace all ten bytes of
    // copy.
    memcpy(fake::BlockBytes("NDPassData") + 30, "Range=0801", 10);  // another party, no NUL
    PassDataSlot copy = Slot("Range=320");
    ASSERT_TRUE(ReadBackSlot(30, copy));
    EXPECT_EQ(std::string(copy.text, 10), "Range=0801");
}

// Nothing was opened. Publish and read back must make no platform call, and a failed read must
// leave the caller's copy as it was.
TEST_F(PassDataTest, WithoutAViewNothingIsPublishedOrRead) {
    PassDataSlot copy = Slot("MapMode=2");
    PublishSlot(10, copy);
    EXPECT_FALSE(ReadBackSlot(10, copy));
    EXPECT_EQ(std::string(copy.text), "MapMode=2");
    EXPECT_TRUE(fake::Calls().empty());
}

// With no handle there is nothing to map, publish, read or close, so the only call on record stays
// the failed create.
TEST_F(PassDataTest, FailedCreateLeavesNothingToPublishOrRelease) {
    fake::FailNext("CreateFileMappingA");
    OpenPassDataBlock("NDPassData", 60);
    EXPECT_EQ(fake::CallNames(), std::vector<std::string>{"CreateFileMappingA"});  // no map attempt
    EXPECT_EQ(gPassDataBlock.handle, nullptr);
    EXPECT_EQ(gPassDataBlock.view, nullptr);

    PassDataSlot copy = Slot("Range=320");
    PublishSlot(30, copy);
    EXPECT_FALSE(ReadBackSlot(30, copy));
    ClosePassDataBlock();
    EXPECT_EQ(fake::CallNames(), std::vector<std::string>{"CreateFileMappingA"});
}

// The handle stays held with no view. Publish and read skip the block, which stays zero, and Close
// still has to release the handle.
TEST_F(PassDataTest, FailedMapKeepsTheHandleUntilClose) {
    fake::FailNext("MapViewOfFile");
    OpenPassDataBlock("NDPassData", 60);
    PlatformHandle handle = gPassDataBlock.handle;
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(gPassDataBlock.view, nullptr);

    PassDataSlot copy = Slot("Range=320");
    PublishSlot(30, copy);
    EXPECT_EQ(Bytes("NDPassData", 30, 10), std::string(10, '\0'));
    EXPECT_FALSE(ReadBackSlot(30, copy));

    ClosePassDataBlock();
    ASSERT_EQ(fake::CallNames(),
              (std::vector<std::string>{"CreateFileMappingA", "MapViewOfFile", "CloseHandle"}));  // no unmap
    EXPECT_EQ(fake::Calls().back().args, std::vector<uint64_t>{fake::Arg(handle)});
    EXPECT_EQ(gPassDataBlock.handle, nullptr);
    EXPECT_EQ(fake::BlockCount(), 0u);
}

TEST_F(PassDataTest, CloseReleasesViewThenHandleAndHoldsNeither) {
    OpenPassDataBlock("ENGPassData", 20);
    void* view = gPassDataBlock.view;
    PlatformHandle handle = gPassDataBlock.handle;
    ClosePassDataBlock();
    const auto& calls = fake::Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].name, "UnmapViewOfFile");
    EXPECT_EQ(calls[2].args, std::vector<uint64_t>{fake::Arg(view)});
    EXPECT_EQ(calls[3].name, "CloseHandle");
    EXPECT_EQ(calls[3].args, std::vector<uint64_t>{fake::Arg(handle)});
    EXPECT_EQ(gPassDataBlock.handle, nullptr);
    EXPECT_EQ(gPassDataBlock.view, nullptr);
    EXPECT_EQ(fake::BlockCount(), 0u);

    // Close nulls both fields, so it can be called again safely and makes no further calls.
    ClosePassDataBlock();  // a second close releases nothing more
    EXPECT_EQ(fake::Calls().size(), 4u);
}

// The fake's blocks behave as named shared memory: every holder, handle or
// view, keeps the block, and it goes with the last of them.
TEST_F(PassDataTest, FakeBlockLivesUntilItsLastViewAndHandleAreReleased) {
    PlatformHandle first = PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, 4, 0, 60, "NDPassData");
    // A second create of the same name opens the existing block: the block keeps the creator's 60
    // bytes and ignores the 20 passed here.
    PlatformHandle second = PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, 4, 0, 20, "NDPassData");
    void* first_view = PlatformMapViewOfFile(first, 0xF001F, 0, 0, 0);
    void* second_view = PlatformMapViewOfFile(second, 0xF001F, 0, 0, 0);
    ASSERT_NE(first_view, nullptr);
    ASSERT_NE(second_view, nullptr);
    size_t size = 0;
    ASSERT_NE(fake::BlockBytes("NDPassData", &size), nullptr);
    EXPECT_EQ(size, 60u) << "the creator's size";

    // Closing both handles does not free the block, because the views still hold it.
    EXPECT_EQ(PlatformCloseHandle(first), 1);
    EXPECT_EQ(PlatformCloseHandle(second), 1);
    EXPECT_EQ(PlatformUnmapViewOfFile(first_view), 1);
    EXPECT_EQ(fake::BlockCount(), 1u) << "the second view still holds the block";
    EXPECT_EQ(PlatformUnmapViewOfFile(second_view), 1);
    EXPECT_EQ(fake::BlockCount(), 0u);
    EXPECT_EQ(PlatformUnmapViewOfFile(second_view), 0) << "a view is released once";
}

// An outside reader's open finds only a block someone holds, creates none,
// and holds the block like any other holder.
TEST_F(PassDataTest, FakeOpenOfAnExistingBlockFindsOnlyAHeldOne) {
    // With no holder the open returns null and creates nothing, yet the call is still recorded.
    EXPECT_EQ(PlatformOpenFileMappingA(kFileMapAllAccess, 0, "NDPassData"), nullptr);
    EXPECT_EQ(fake::BlockCount(), 0u) << "nothing created";
    ASSERT_EQ(fake::Calls().size(), 1u);
    EXPECT_EQ(fake::Calls()[0].name, "OpenFileMappingA");
    EXPECT_EQ(fake::Calls()[0].args, (std::vector<uint64_t>{0xF001F, 0}));
    EXPECT_EQ(fake::Calls()[0].text, "NDPassData");

    PlatformHandle creator = PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, 4, 0, 60, "NDPassData");
    PlatformHandle reader = PlatformOpenFileMappingA(kFileMapAllAccess, 0, "NDPassData");
    ASSERT_NE(reader, nullptr);
    // The reader gets its own handle, but its view maps the very bytes the creator's block holds.
    EXPECT_NE(reader, creator);
    void* view = PlatformMapViewOfFile(reader, kFileMapAllAccess, 0, 0, 0);
    EXPECT_EQ(view, fake::BlockBytes("NDPassData"));
    EXPECT_EQ(PlatformCloseHandle(creator), 1);
    EXPECT_EQ(fake::BlockCount(), 1u) << "the reader holds it";
    EXPECT_EQ(PlatformUnmapViewOfFile(view), 1);
    EXPECT_EQ(PlatformCloseHandle(reader), 1);
    EXPECT_EQ(fake::BlockCount(), 0u);

    // An injected failure makes the open fail even though a holder exists. The creator is closed
    // afterwards so the block does not outlive the test.
    fake::FailNext("OpenFileMappingA");
    creator = PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, 4, 0, 60, "NDPassData");
    EXPECT_EQ(PlatformOpenFileMappingA(kFileMapAllAccess, 0, "NDPassData"), nullptr) << "an injected failure";
    PlatformCloseHandle(creator);
}

// Closing what is not an open handle is a fault in the code under test: the
// fake stops the test at once and says so.
TEST(FakeSharedMemoryDeathTest, ClosingWhatIsNotAnOpenHandleStopsTheTest) {
    // Each row builds a value the fake must not accept as an open handle. The death message has to
    // name CloseHandle and say the value is not an open handle.
    const struct {
        const char* what;
        PlatformHandle (*make)();
    } rows[] = {
        {"null", [] { return PlatformHandle{}; }},
        {"an address that was never a handle",
         [] {
             static int never_a_handle;
             return static_cast<PlatformHandle>(&never_a_handle);
         }},
        {"a handle closed already",
         [] {
             PlatformHandle handle = PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, 4, 0, 20, "PassData");
             PlatformCloseHandle(handle);
             return handle;
         }},
        {"a view",
         [] {
             PlatformHandle handle = PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, 4, 0, 20, "PassData");
             return static_cast<PlatformHandle>(PlatformMapViewOfFile(handle, kFileMapAllAccess, 0, 0, 0));
         }},
        {"a handle from before a reset",
         [] {
             PlatformHandle handle = PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, 4, 0, 20, "PassData");
             // The reset empties the fake's books, so the handle it returned a moment ago is
             // unknown from then on.
             fake::Reset();
             return handle;
         }},
    };
    for (const auto& row : rows) {
        // The reset gives each row empty books, since a row can leave a block held.
        fake::Reset();
        PlatformHandle handle = row.make();
        EXPECT_DEATH(PlatformCloseHandle(handle), "CloseHandle\\(.*\\): not an open handle") << row.what;
    }
    // The rows built their values in this process while the close ran in the death test's child,
    // so blocks the rows opened are still on the books here until this reset.
    fake::Reset();
}

}  // namespace
