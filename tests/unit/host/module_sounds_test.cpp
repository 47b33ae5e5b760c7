// A module's WAVE resources as the host finds them, and which of them a
// played buffer holds.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "host/panel/module_sounds.h"
#include "platform/posix/resource_table.h"
#include "switches/resources/click_sound.h"

namespace panel {
namespace {

// Builds a four-entry resource table — a bitmap, the click WAVE, a second WAVE encoded from four
// samples, and a RIFF file of another form — and checks that ModuleSounds keeps only the
// WAVE-typed entries whose bytes read as WAVE, pointing at them in place. It also checks that
// SoundOfSamples matches a played buffer only when its length and every byte equal one sound's
// sample data. The constructor fills ids_, types_ and files_ through Add and builds entries_ from
// them afterwards, since a push_back can move the stored files and leave earlier data pointers
// behind.
class ModuleSoundsTest : public testing::Test {
protected:
    ModuleSoundsTest() {
        Add(1000, "BITMAP", {'B', 'M', 0, 0});
        Add(3001, "WAVE", click_);
        Add(3002, "WAVE", other_);
        Add(3003, "WAVE", {'R', 'I', 'F', 'F', 8, 0, 0, 0, 'A', 'V', 'I', ' '});  // not WAVE
        // entries_ has room for exactly four, the number of Add calls above.
        for (size_t i = 0; i < files_.size(); ++i)
            entries_[i] = {ids_[i], types_[i], files_[i].data(), static_cast<uint32_t>(files_[i].size())};
        table_ = {static_cast<uint32_t>(files_.size()), entries_};
    }
    void Add(uint32_t id, const char* type, std::vector<uint8_t> file) {
        ids_.push_back(id);
        types_.push_back(type);
        files_.push_back(std::move(file));
    }
    // The samples of a canonical 16-bit mono image (its data chunk from byte 44).
    static std::vector<uint8_t> Samples(const std::vector<uint8_t>& file) {
        return std::vector<uint8_t>(file.begin() + 44, file.end());
    }

    const std::vector<uint8_t> click_ = ClickWave();
    const std::vector<uint8_t> other_ = EncodeWave16Mono({5, -5, 5, -5}, kClickSampleRate);
    std::vector<uint32_t> ids_;
    std::vector<const char*> types_;
    std::vector<std::vector<uint8_t>> files_;
    ResourceEntry entries_[4];
    ResourceTable table_{};
};

TEST_F(ModuleSoundsTest, ListsTheWaveResourcesThatReadAsWaveWithTheirSamples) {
    const std::vector<ModuleSound> sounds = ModuleSounds(&table_);
    ASSERT_EQ(sounds.size(), 2u) << "the bitmap and the image that is no WAVE are left out";
    EXPECT_EQ(sounds[0].id, 3001u);
    EXPECT_EQ(sounds[0].file, files_[1].data()) << "the resource in place";
    EXPECT_EQ(sounds[0].file_size, click_.size());
    EXPECT_EQ(std::vector<uint8_t>(sounds[0].samples, sounds[0].samples + sounds[0].sample_bytes), Samples(click_));
    EXPECT_EQ(sounds[1].id, 3002u);
    // A null table gives no sounds.
    EXPECT_TRUE(ModuleSounds(nullptr).empty());
}

TEST_F(ModuleSoundsTest, APlayedBufferIsTheSoundWithExactlyItsSamples) {
    const std::vector<ModuleSound> sounds = ModuleSounds(&table_);
    const std::vector<uint8_t> click = Samples(click_);
    std::vector<uint8_t> changed = click;
    // Flipping the top bit of byte 100 keeps the length equal, so only the content differs.
    changed[100] ^= 0x80;
    const struct {
        const char* what;
        std::vector<uint8_t> played;
        uint32_t id;  // 0: none
    } rows[] = {
        {"the click", click, 3001},
        {"the other sound", Samples(other_), 3002},
        {"the click with one byte changed", changed, 0},
        {"the click without its last byte", std::vector<uint8_t>(click.begin(), click.end() - 1), 0},
        {"the click and one byte more",
         [&] {
             auto longer = click;
             longer.push_back(0);
             return longer;
         }(),
         0},
        {"a whole file, not its samples", click_, 0},
    };
    for (const auto& row : rows) {
        const ModuleSound* found = SoundOfSamples(sounds, row.played.data(), uint32_t(row.played.size()));
        // A null result counts as id 0, the rows' value for no match.
        EXPECT_EQ(found != nullptr ? found->id : 0u, row.id) << row.what;
    }
}

}  // namespace
}  // namespace panel
