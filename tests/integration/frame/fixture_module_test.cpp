// The fixture gauge built as a real module and loaded by the test host:
// two separately loaded copies share one block as two DLLs would, and
// Install/Kill cycles hold nothing afterwards.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "host/loading/test_host.h"
#include "platform/shared_memory.h"
#include "tests/integration/frame/process_probe.h"

namespace {

using namespace panel;

class FixtureModuleTest : public testing::Test {
protected:
    void SetUp() override {
        block_name_ = UniqueBlockName("FixtureTest");
        setenv("FIXTURE_BLOCK_NAME", block_name_.c_str(), 1);
    }
    std::unique_ptr<LoadedGauge> Load() {
        auto gauge = host_.Load(TestHost::ModulePath("TestFixtureGauge"), /*private_copy=*/true);
        EXPECT_NE(gauge, nullptr) << host_.error();
        return gauge;
    }
    // The block's first slot as another party sees it, or "<none>".
    std::string ReadSlot() {
        PlatformHandle handle =
            PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, 20, block_name_.c_str());
        auto* view = static_cast<char*>(PlatformMapViewOfFile(handle, kFileMapAllAccess, 0, 0, 0));
        std::string text = view ? std::string(view, 10) : "<none>";
        PlatformUnmapViewOfFile(view);
        PlatformCloseHandle(handle);
        return text;
    }

    std::string block_name_;
    TestHost host_;
};

TEST_F(FixtureModuleTest, TwoCopiesShareOneBlockWithTheirOwnState) {
    auto first = Load();
    auto second = Load();
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->header(), second->header());  // separate globals

    first->Install();
    second->Install();
    EXPECT_EQ(host_.calls[1].size.width, 100);  // the background loaded from the module's resources
    EXPECT_EQ(host_.calls[1].size.height, 40);

    first->ClickArea(1);
    first->ClickArea(1);  // first writes Count=2 into the shared slot
    EXPECT_EQ(ReadSlot(), std::string("Count=2\0\0\0", 10));
    second->Update();  // second reads the shared slot back as its own value
    host_.variables[201] = 0;
    second->Update();
    EXPECT_EQ(second->Text(1), "2");

    first->Kill();
    EXPECT_EQ(ReadSlot(), std::string("Count=2\0\0\0", 10));  // kept while second holds it
    second->Kill();
    EXPECT_FALSE(BlockObjectExists(block_name_));
}

TEST_F(FixtureModuleTest, EventAreaIsSentByTheHostAndClicksHitInListOrder) {
    auto gauge = Load();
    ASSERT_TRUE(gauge);
    gauge->Install();
    EXPECT_EQ(gauge->ClickPoint(55, 25), 2);
    ASSERT_EQ(host_.events.size(), 1u);
    EXPECT_EQ(host_.events[0].id, 0x10001u);
    EXPECT_EQ(host_.events[0].value, 0u);
    EXPECT_EQ(gauge->ClickPoint(0, 0), -1);    // the outer Parent takes no click
    EXPECT_EQ(gauge->ClickPoint(30, 25), -1);  // half-open boxes: x 10..29
    gauge->Kill();
}

TEST_F(FixtureModuleTest, ManyInstallKillCyclesLeaveNoDescriptorOrMapping) {
    auto gauge = Load();
    ASSERT_TRUE(gauge);
    size_t descriptors = OpenDescriptorCount();
    size_t mappings = SharedMemoryMappingCount();
    for (int i = 0; i < 10000; ++i) {
        gauge->Install();
        gauge->Update();
        gauge->Kill();
        if (i % 1000 == 0) host_.calls.clear();
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(SharedMemoryMappingCount(), mappings);
    EXPECT_FALSE(BlockObjectExists(block_name_));
}

}  // namespace
