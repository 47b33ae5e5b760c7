// The passdata tool against a real block that this test holds, as the panel
// would: what it shows, what it writes, and what it refuses.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/wait.h>

#include <string>

#include "platform/shared_memory.h"

namespace {

// What one run of passdata gave: its exit status, or -1 when it could not be started or did not
// exit normally, and everything it printed, stdout and stderr together.
struct Outcome {
    int status;
    std::string output;
};

// Runs passdata with arguments (already quoted for the shell); stdout and stderr.
Outcome Passdata(const std::string& arguments) {
    // The shell's 2>&1 sends error messages into the same pipe, so refusals appear in output too;
    // arguments are pasted in unchanged, so quotes such as 'Map Mode' are removed by the shell
    // before passdata sees them.
    FILE* pipe = popen((std::string(PASSDATA_PROGRAM) + " " + arguments + " 2>&1").c_str(), "r");
    Outcome run{-1, {}};
    if (pipe == nullptr) return run;
    char chunk[256];
    // Reads until fread returns 0 at the end of output; only then does pclose wait for the tool
    // and return its wait status.
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.output.append(chunk, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class PassdataTest : public testing::Test {
protected:
    // Creates and maps the 60-byte block NDPassData, which the tool finds by name and which stays
    // alive while this test holds it. Slot 0 (bytes 0 to 9) gets NDMode=1 and two zero bytes, so
    // that slot's bytes are set exactly.
    void SetUp() override {
        handle_ = PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, 60, "NDPassData");
        ASSERT_NE(handle_, nullptr);
        view_ = static_cast<char*>(PlatformMapViewOfFile(handle_, kFileMapAllAccess, 0, 0, 0));
        ASSERT_NE(view_, nullptr);
        memcpy(view_, "NDMode=1\0\0", 10);
    }
    void TearDown() override {
        // The null checks let the show test call TearDown early and clear the members, so the
        // fixture's own TearDown then does nothing.
        if (view_ != nullptr) PlatformUnmapViewOfFile(view_);
        if (handle_ != nullptr) PlatformCloseHandle(handle_);
    }
    PlatformHandle handle_ = nullptr;
    char* view_ = nullptr;
};

TEST_F(PassdataTest, WritesOneWholeSlotIntoTheHeldBlock) {
    // Slot 30 is first filled with ten non-zero bytes, so the check below can show that the
    // shorter text's unused tenth byte is set to zero.
    memcpy(view_ + 30, "Range=3201", 10);
    Outcome run = Passdata("write NDPassData 30 Range=080");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "NDPassData, slot 30: Range=080\n") << "what the slot reads now";
    EXPECT_EQ(std::string(view_ + 30, 10), std::string("Range=080\0", 10));  // the rest zero-filled
    // A write to slot 30 leaves slot 0 as it was.
    EXPECT_EQ(std::string(view_, 10), std::string("NDMode=1\0\0", 10));

    run = Passdata("write NDPassData 10 'Map Mode'");  // the text taken literally, spaces and all
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "NDPassData, slot 10: Map Mode\n");
    EXPECT_EQ(std::string(view_ + 10, 10), std::string("Map Mode\0\0", 10));
}

TEST_F(PassdataTest, WriteToABlockNoGaugeHoldsSaysItIsGoneAgain) {
    // This test does not hold ENGPassData, so the block the tool writes is gone again when the
    // tool exits; the tool still exits with 0 and says why.
    const Outcome run = Passdata("write ENGPassData 0 ENMode=2");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              "ENGPassData, slot 0: ENMode=2 written, but no gauge holds the block, so it is gone again (write while "
              "the panel runs)\n");
}

TEST_F(PassdataTest, ShowsEverySlotOfEveryBlockThatExists) {
    // Seven bytes: Item=, the control byte 0x01 and a zero that ends the text. show must print the
    // control byte escaped as \x01.
    memcpy(view_ + 20, "Item=\x01\0", 7);
    Outcome run = Passdata("show");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("NDPassData (60 bytes)\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("    0  NDMode=1\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("   10  (empty)\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("   20  Item=\\x01\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ENGPassData: no block\n"), std::string::npos) << run.output;

    // Releases the held block. The members are cleared so the fixture's TearDown does not unmap or
    // close them again. With no arguments the tool must then report NDPassData as absent.
    TearDown();
    view_ = nullptr;
    handle_ = nullptr;
    run = Passdata("");
    EXPECT_NE(run.output.find("NDPassData: no block\n"), std::string::npos) << run.output;
}

TEST_F(PassdataTest, RefusesWhatAWriteCannotDoAndTouchesNothing) {
    const char* refused[] = {
        "write NDPassData 51 x",         // 10 bytes past the block's end
        "write Elsewhere 0 x",           // no such block
        "write PassData 0 FDMode=1234",  // 11 bytes of text
        "write NDPassData",              // no offset
        "frobnicate",
    };
    for (const char* arguments : refused) {
        Outcome run = Passdata(arguments);
        // Every refusal exits with status 2 and prints an explanation.
        EXPECT_EQ(run.status, 2) << arguments << ": " << run.output;
        EXPECT_FALSE(run.output.empty()) << arguments;
    }
    // After all five refusals the held block is byte for byte as SetUp left it: NDMode=1 and then
    // 52 zero bytes.
    EXPECT_EQ(std::string(view_, 60), std::string("NDMode=1") + std::string(52, '\0'));
}

}  // namespace
