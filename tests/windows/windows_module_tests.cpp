// The module DLLs and the Win32 platform backend on the real platform (run
// under Wine): each DLL's exports, binding in the recording test host and
// install with every bitmap found through its HMODULE, the click's WAVE
// resource, forged DLLs refused before use, integer formatting through
// wsprintfA and the life of a named block, created or only opened.
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <string>

#include "host/loading/test_host.h"
#include "platform/module_resources.h"
#include "platform/shared_memory.h"
#include "platform/text_format.h"
#include "tests/support/forged_modules.h"

namespace {

using namespace panel;

struct ModuleCase {
    const char* gauge_name;
    PixelSize background;
    int32_t default_width_mm;
    bool has_click;
};

const ModuleCase kModules[] = {
    {"TLX-M410-MCP-v3s", {594, 96}, 140, false},
    {"TLX-M410-NDSW-2K-v1s", {100, 90}, 50, true},
    {"TLX-M410-ENSW-2K-v1s", {100, 90}, 50, true},
    {"TLX-M410-FDSW-2K-v1s", {100, 90}, 50, true},
};

void PrintTo(const ModuleCase& module, std::ostream* out) { *out << module.gauge_name; }

class ModuleDllTest : public testing::TestWithParam<ModuleCase> {};

TEST_P(ModuleDllTest, LoadsBindsAndRunsItsRoutinesWithItsBitmaps) {
    const ModuleCase& module = GetParam();
    TestHost host;
    std::unique_ptr<LoadedGauge> gauge = host.Load(TestHost::ModulePath(module.gauge_name));
    ASSERT_TRUE(gauge) << host.error();
    EXPECT_STREQ(gauge->header()->name, module.gauge_name);
    EXPECT_EQ(gauge->header()->version, kGaugeHeaderVersion);
    EXPECT_EQ(gauge->header()->default_width_mm, module.default_width_mm);
    EXPECT_EQ(gauge->linkage()->gauges[1], nullptr);
    EXPECT_EQ(gauge->import_table()->entries[1].id, 0u);

    gauge->Query();
    gauge->Install();
    EXPECT_TRUE(gauge->missing_bitmaps().empty()) << "first missing: " << gauge->missing_bitmaps()[0];
    EXPECT_EQ(gauge->background_size().width, module.background.width);
    EXPECT_EQ(gauge->background_size().height, module.background.height);

    // Every image of every element is an 8-bit bitmap resource, as big as
    // the host took the element's image to be.
    ElementHeader* root = gauge->root();
    std::vector<ElementHeader*> elements{root};
    for (ElementHeader* child : gauge->children()) elements.push_back(child);
    for (ElementHeader* element : elements) {
        if (element->kind == kStringElement) continue;
        int32_t count = element->kind == kIconElement ? reinterpret_cast<IconElement*>(element)->image_count : 1;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t id = element->resource_id + 3 * i;
            ModuleBitmap bitmap;
            ASSERT_TRUE(FindModuleBitmap(gauge->resource_handle(), id, &bitmap)) << "bitmap " << id;
            EXPECT_EQ(bitmap.form, BitmapForm::kInfoFirst);
            BitmapInfo info;
            ASSERT_TRUE(ReadBitmapInfo(bitmap.bytes, bitmap.length, bitmap.form, &info)) << "bitmap " << id;
            EXPECT_EQ(info.bits_per_pixel, 8u) << "bitmap " << id;
            if (i == 0) {
                EXPECT_EQ(element->image_size.width, info.width) << "bitmap " << id;
                EXPECT_EQ(element->image_size.height, info.height) << "bitmap " << id;
            }
        }
    }

    gauge->Initialize();
    gauge->Update();
    gauge->Generate(1);
    gauge->Draw();
    gauge->Kill();
}

TEST_P(ModuleDllTest, CarriesTheClickSoundOnlyInASwitch) {
    const ModuleCase& module = GetParam();
    TestHost host;
    std::unique_ptr<LoadedGauge> gauge = host.Load(TestHost::ModulePath(module.gauge_name));
    ASSERT_TRUE(gauge) << host.error();
    // The resource handle is the DLL's HMODULE.
    const ModuleInstance instance = reinterpret_cast<ModuleInstance>(gauge->resource_handle());
    ResourceInfo info = PlatformFindResourceA(instance, 3001, "WAVE");
    if (!module.has_click) {
        EXPECT_EQ(info, nullptr);
        return;
    }
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(PlatformSizeofResource(instance, info), 1578u);
    const auto* bytes = static_cast<const unsigned char*>(PlatformLockResource(PlatformLoadResource(instance, info)));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(memcmp(bytes, "RIFF", 4), 0);
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24, 1570);
    EXPECT_EQ(memcmp(bytes + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(PlatformFindResourceA(instance, 3002, "WAVE"), nullptr);
    EXPECT_EQ(PlatformFindResourceA(instance, 3001, "BITMAP"), nullptr);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AllFour, ModuleDllTest, testing::ValuesIn(kModules),
                         [](const testing::TestParamInfo<ModuleCase>& param) {
                             std::string name = param.param.gauge_name;
                             // clang-format on
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// Each forged DLL is refused, naming its file, before the host reads or calls
// anything of it; the undamaged one binds and runs. The damages only a Linux
// host can tell (PE exports carry no sizes) are left out.
TEST(ForgedDllTest, EachDamageIsRefusedWithItsFileAndTheUndamagedOneRuns) {
    const std::string folder = ProgramFolder() + "/" + FORGED_MODULE_DIR;
    for (const ForgedModule& forged : ForgedModules()) {
        if (!forged.on_windows) continue;
        const std::string path = folder + "/forged_" + forged.damage + ".dll";
        TestHost host;
        std::unique_ptr<LoadedGauge> gauge = host.Load(path);
        if (forged.problem.empty()) {
            ASSERT_TRUE(gauge) << host.error();
            gauge->Query();
            gauge->Install();
            gauge->Kill();
            EXPECT_EQ(host.CallNames(), (std::vector<std::string>{"QueryElements", "InstallElements", "KillElements"}));
            continue;
        }
        EXPECT_FALSE(gauge) << forged.damage;
        EXPECT_EQ(host.error(), path + ": " + forged.problem);
    }
}

// wsprintfA through the seam, as the readouts and slots use it.
TEST(Win32TextFormat, GivesTheZeroPaddedDecimalAndHexadecimalTexts) {
    const struct {
        const char* format;
        int32_t value;
        const char* text;
    } kRows[] = {
        {"%d", 7, "7"},
        {"%d", -2147483647 - 1, "-2147483648"},
        {"%02X", 0x1E, "1E"},
        {"%02X", 0x3, "03"},
        {"%02X", 0x1FF, "1FF"},
        {"%03d", 10, "010"},
        {"%03d", 1000, "1000"},
        {"%04d", -999, "-999"},
        {"%04d", 0, "0000"},
        {"%05d", 500, "00500"},
        {"%05d", 100000, "100000"},
        {"%02d", 79, "79"},
        {"%02d", 100, "100"},
        {"%020d", 1, "000000000000000"},  // cut to the buffer, NUL included
    };
    for (const auto& row : kRows) {
        char out[kFormatBufferSize];
        memset(out, 'x', sizeof out);
        int32_t length = PlatformFormatInteger(out, row.format, row.value);
        EXPECT_STREQ(out, row.text) << row.format << " " << row.value;
        EXPECT_EQ(length, static_cast<int32_t>(strlen(row.text)));
    }
}

// Named blocks through the seam: the properties the pass-data frame relies on.
class Win32BlockTest : public testing::Test {
protected:
    std::string Name() { return "Win32BlockTest-" + std::to_string(GetCurrentProcessId()); }
    PlatformHandle Open(uint32_t size) {
        return PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, size, Name().c_str());
    }
    static unsigned char* Map(PlatformHandle handle) {
        return static_cast<unsigned char*>(PlatformMapViewOfFile(handle, kFileMapAllAccess, 0, 0, 0));
    }
};

TEST_F(Win32BlockTest, OneZeroFilledBlockPerNameSharedByEveryOpener) {
    PlatformHandle first = Open(60);
    ASSERT_NE(first, nullptr);
    unsigned char* first_view = Map(first);
    ASSERT_NE(first_view, nullptr);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(first_view[i], 0) << i;

    PlatformHandle second = Open(20);  // the creator's size stands
    unsigned char* second_view = Map(second);
    ASSERT_NE(second_view, nullptr);
    memcpy(first_view + 50, "Range=640", 10);
    EXPECT_STREQ(reinterpret_cast<char*>(second_view + 50), "Range=640");

    // Any one holder keeps the block for the next opener.
    EXPECT_NE(PlatformUnmapViewOfFile(first_view), 0);
    EXPECT_NE(PlatformCloseHandle(first), 0);
    PlatformHandle third = Open(60);
    unsigned char* third_view = Map(third);
    ASSERT_NE(third_view, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(third_view + 50), "Range=640");

    EXPECT_NE(PlatformUnmapViewOfFile(second_view), 0);
    EXPECT_NE(PlatformCloseHandle(second), 0);
    EXPECT_NE(PlatformUnmapViewOfFile(third_view), 0);
    EXPECT_NE(PlatformCloseHandle(third), 0);

    // Released by everyone: the next opener gets a new zero-filled block.
    PlatformHandle fresh = Open(60);
    unsigned char* fresh_view = Map(fresh);
    ASSERT_NE(fresh_view, nullptr);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(fresh_view[i], 0) << i;
    PlatformUnmapViewOfFile(fresh_view);
    PlatformCloseHandle(fresh);
}

TEST_F(Win32BlockTest, OpenOfAnExistingBlockFindsOnlyAHeldOne) {
    EXPECT_EQ(PlatformOpenFileMappingA(kFileMapAllAccess, 0, Name().c_str()), nullptr) << "nothing to find";
    PlatformHandle creator = Open(60);
    unsigned char* creator_view = Map(creator);
    ASSERT_NE(creator_view, nullptr);
    memcpy(creator_view + 30, "Range=320", 10);

    PlatformHandle reader = PlatformOpenFileMappingA(kFileMapAllAccess, 0, Name().c_str());
    ASSERT_NE(reader, nullptr);
    unsigned char* reader_view = Map(reader);
    ASSERT_NE(reader_view, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(reader_view + 30), "Range=320");

    // The reader holds the block like any other holder, until it lets go.
    EXPECT_NE(PlatformUnmapViewOfFile(creator_view), 0);
    EXPECT_NE(PlatformCloseHandle(creator), 0);
    PlatformHandle second_reader = PlatformOpenFileMappingA(kFileMapAllAccess, 0, Name().c_str());
    EXPECT_NE(second_reader, nullptr);
    if (second_reader != nullptr) PlatformCloseHandle(second_reader);
    EXPECT_NE(PlatformUnmapViewOfFile(reader_view), 0);
    EXPECT_NE(PlatformCloseHandle(reader), 0);
    EXPECT_EQ(PlatformOpenFileMappingA(kFileMapAllAccess, 0, Name().c_str()), nullptr) << "gone with its holders";
}

TEST_F(Win32BlockTest, FailuresGiveNull) {
    EXPECT_EQ(PlatformMapViewOfFile(nullptr, kFileMapAllAccess, 0, 0, 0), nullptr);
    EXPECT_EQ(PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, 0, Name().c_str()),
              nullptr);  // a block without a file behind it needs a size
    EXPECT_EQ(PlatformUnmapViewOfFile(nullptr), 0);
}

}  // namespace
