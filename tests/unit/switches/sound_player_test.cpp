// The click sound player against the fake sound and resource backends: the
// calls of each kind of play with their arguments, the cache, and what each
// failure leaves for the next play.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "frame/gauge_module.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_sound.h"
#include "platform/sound_hook.h"
#include "switches/sound_player.h"
#include "tests/unit/switches/switch_test_resources.h"

namespace {

using Names = std::vector<std::string>;

// The sound id that every switch click plays. It is also the resource id that FindResourceA
// receives. Other tests make further ids by setting bits above the low 16 onto it, and those ids
// still name this same resource.
constexpr uint32_t kClick = 3001;
// The click resource holds 1578 bytes. Its samples start at byte 44 and run for 1534 bytes (44 +
// 1534 = 1578), so they reach the resource's last byte. Its format block starts at byte 20.
constexpr uint32_t kClickBytes = 1578, kDataOffset = 44, kDataBytes = 1534, kFormatOffset = 20;

// The calls that make a buffer for an id the player does not hold yet, in order: open the
// resource, create the buffer, then Lock and Unlock to copy the samples in. The tests compare
// whole name lists, so the order here is part of what they check.
const Names kMakeBuffer = {"FindResourceA",     "LoadResource", "LockResource", "SizeofResource",
                           "CreateSoundBuffer", "Lock",         "Unlock"};
// Every play that starts a buffer makes these two calls: it rewinds to position 0, then plays. A
// play of an already cached buffer makes only these two.
const Names kStart = {"SetCurrentPosition", "Play"};

// Joins the name lists in the order given, so an expected sequence reads as its phases. For
// example, Concat({kMakeBuffer, kStart}) gives 7 + 2 = 9 names.
Names Concat(std::initializer_list<Names> parts) {
    Names all;
    for (const Names& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class SoundPlayerTest : public testing::Test {
protected:
    // Each test starts with an empty call log, no sound objects, and the player at its load-time
    // value: no device and an empty cache. ModuleEntry hands over the resource instance, and the
    // first play's FindResourceA is checked against it.
    void SetUp() override {
        fake::Reset();
        fake::ResetSound();
        gSoundPlayer = kSoundPlayerAtLoad;
        ModuleEntry(resources_.instance(), 1);
    }
    // Restores the same state after each test, so a device or cached buffer cannot carry over into
    // the next test.
    void TearDown() override {
        fake::Reset();
        fake::ResetSound();
        gSoundPlayer = kSoundPlayerAtLoad;
    }

    // The sound and resource calls made by one play, by name. Failures the
    // test injected beforehand stay pending for it.
    Names Play(uint32_t sound_id) {
        // Records the log length before the play. Play and LastPlay then slice out only this
        // play's calls. Any FailNext or ReturnNext armed beforehand is used up by the calls made
        // here.
        mark_ = fake::Calls().size();
        PlaySoundResource(sound_id);
        const Names names = fake::CallNames();
        return Names(names.begin() + static_cast<std::ptrdiff_t>(mark_), names.end());
    }
    // The calls of the last Play.
    std::vector<fake::Call> LastPlay() const {
        // Covers every call from mark_ to the end of the log. It reflects the most recent Play
        // only as long as nothing else has been logged since.
        return std::vector<fake::Call>(fake::Calls().begin() + static_cast<std::ptrdiff_t>(mark_), fake::Calls().end());
    }
    // Expects exactly one call of that name in the last play. When there is none, it returns an
    // empty Call so the caller's checks fail instead of reading past the end. When there are
    // several, it returns the first.
    fake::Call OnlyCall(const std::string& name) const {
        std::vector<fake::Call> found;
        for (const fake::Call& call : LastPlay())
            if (call.name == name) found.push_back(call);
        EXPECT_EQ(found.size(), 1u) << name << " calls in the last play";
        return found.empty() ? fake::Call{} : found[0];
    }
    // The buffer the last Play call started.
    SoundBuffer PlayedBuffer() const {
        // Keeps the buffer of the last Play call. After a loss and a replay, that is the replay's
        // buffer. It stays nullptr if the play never reached Play.
        SoundBuffer played = nullptr;
        for (const fake::Call& call : LastPlay())
            if (call.name == "Play") played = reinterpret_cast<SoundBuffer>(call.args[0]);
        return played;
    }
    // Points into the resource bytes that resources_ holds. That is why CreateSoundBuffer's format
    // argument can be compared to an address inside it.
    const uint8_t* Click() const { return resources_.Bytes(kClick, "WAVE")->data(); }
    // Bytes 44 to 1578 of the resource: what a filled buffer must hold.
    std::vector<uint8_t> ClickSamples() const {
        return std::vector<uint8_t>(Click() + kDataOffset, Click() + kDataOffset + kDataBytes);
    }

    // Built as for a three-position switch. Among its resources is the WAVE resource with id 3001.
    SwitchTestResources resources_{3};
    size_t mark_ = 0;
};

TEST_F(SoundPlayerTest, FirstPlayMakesTheDeviceAndOneCachedBufferFromResource3001) {
    // Guards the constants above: if the resource's size changed, the offsets and lengths would no
    // longer describe it.
    ASSERT_EQ(resources_.Bytes(kClick, "WAVE")->size(), kClickBytes);
    // The first play sets up the device, with its cooperative level tied to the foreground window.
    // Only then does it make the buffer and start it.
    EXPECT_EQ(Play(kClick),
              Concat({{"DirectSoundCreate", "GetForegroundWindow", "SetCooperativeLevel"}, kMakeBuffer, kStart}));

    const fake::Call& create = OnlyCall("DirectSoundCreate");
    EXPECT_EQ(create.args[0], 0u) << "the default device";
    EXPECT_EQ(create.args[2], 0u) << "no aggregation";
    ASSERT_EQ(fake::SoundDeviceCount(), 1);

    const fake::Call& level = OnlyCall("SetCooperativeLevel");
    // The level is set on the very device the player stored, not on some other object.
    EXPECT_EQ(level.args[0], fake::Arg(gSoundPlayer.device));
    EXPECT_EQ(level.args[1], fake::Arg(fake::ForegroundWindow()));
    EXPECT_EQ(level.args[2], 1u) << "DSSCL_NORMAL";

    const fake::Call& find = OnlyCall("FindResourceA");
    EXPECT_EQ(find.args[0], fake::Arg(resources_.instance()));
    EXPECT_EQ(find.args[1], kClick);
    EXPECT_EQ(find.text, "WAVE");

    // device, description, its size, flags, bytes, reserved, format, &buffer, outer
    const fake::Call& create_buffer = OnlyCall("CreateSoundBuffer");
    ASSERT_EQ(create_buffer.args.size(), 9u);
    EXPECT_EQ(create_buffer.args[0], fake::Arg(gSoundPlayer.device));
    EXPECT_EQ(create_buffer.args[2], sizeof(SoundBufferDescription));
    EXPECT_EQ(create_buffer.args[3], 0x100E2u);
    // The buffer is sized to the 1534 sample bytes, not to the whole 1578-byte resource, so the
    // header never plays.
    EXPECT_EQ(create_buffer.args[4], kDataBytes);
    EXPECT_EQ(create_buffer.args[5], 0u);
    EXPECT_EQ(create_buffer.args[6], fake::Arg(Click() + kFormatOffset)) << "the format in place in the resource";
    EXPECT_EQ(create_buffer.args[8], 0u) << "no aggregation";

    ASSERT_EQ(fake::SoundBuffers().size(), 1u);
    SoundBuffer buffer = fake::SoundBuffers()[0];
    fake::FakeSoundBuffer* made = fake::SoundBufferOf(buffer);
    // After Unlock the fake buffer holds exactly the samples. Its format is a copy of
    // kWaveFormatBasicBytes bytes starting at byte 20.
    EXPECT_EQ(made->bytes, ClickSamples());
    EXPECT_EQ(made->format,
              std::vector<uint8_t>(Click() + kFormatOffset, Click() + kFormatOffset + kWaveFormatBasicBytes));

    const fake::Call& lock = OnlyCall("Lock");
    EXPECT_EQ(lock.args[0], fake::Arg(buffer));
    // One lock from offset 0 covers all 1534 bytes. Unlock therefore gets a single region back,
    // with zeros for the second region.
    EXPECT_EQ(lock.args[1], 0u);
    EXPECT_EQ(lock.args[2], kDataBytes);
    EXPECT_EQ(lock.args[7], 0u) << "lock flags";
    const fake::Call& unlock = OnlyCall("Unlock");
    EXPECT_EQ(unlock.args, (std::vector<uint64_t>{fake::Arg(buffer), fake::Arg(made->bytes.data()), kDataBytes, 0, 0}));

    const fake::Call& rewind = OnlyCall("SetCurrentPosition");
    EXPECT_EQ(rewind.args, (std::vector<uint64_t>{fake::Arg(buffer), 0}));
    const fake::Call& play = OnlyCall("Play");
    EXPECT_EQ(play.args, (std::vector<uint64_t>{fake::Arg(buffer), 0, 0, 0})) << "once, not looping";
    EXPECT_EQ(made->plays, 1);

    // The cache entry is keyed by the full sound id, not only the resource id.
    ASSERT_EQ(gSoundPlayer.cache.count, 1u);
    EXPECT_EQ(gSoundPlayer.cache.entries[0].sound_id, kClick);
    EXPECT_EQ(gSoundPlayer.cache.entries[0].buffer, buffer);
}

TEST_F(SoundPlayerTest, LaterPlaysRewindAndStartTheCachedBufferOnly) {
    Play(kClick);
    SoundBuffer buffer = fake::SoundBuffers().at(0);
    for (int play = 0; play < 3; ++play) {
        EXPECT_EQ(Play(kClick), kStart) << "no resource access and no new buffer";
        EXPECT_EQ(PlayedBuffer(), buffer);
        // The first call of each later play sets the position to 0, so every click starts from its
        // beginning. The fake's play count reaches 1 + 3 = 4.
        EXPECT_EQ(LastPlay()[0].args, (std::vector<uint64_t>{fake::Arg(buffer), 0}));
    }
    EXPECT_EQ(fake::SoundBuffers().size(), 1u);
    EXPECT_EQ(fake::SoundBufferOf(buffer)->plays, 4);
}

// The host's hook hears of each play that started, with the bytes of the
// buffer that plays: a Play that failed is no play, and a lost buffer is
// heard once, with its samples back, when it starts again.
TEST_F(SoundPlayerTest, PlayHookHearsEveryStartedPlayWithTheSamplesPlayed) {
    struct Heard {
        std::vector<std::vector<uint8_t>> plays;
    } heard;
    // The lambda captures nothing, so it converts to the hook's plain function type. It reaches
    // the record through the context pointer.
    PlatformSetSoundPlayHook(
        [](void* context, const void* samples, uint32_t bytes) {
            const auto* begin = static_cast<const uint8_t*>(samples);
            static_cast<Heard*>(context)->plays.emplace_back(begin, begin + bytes);
        },
        &heard);
    // Clears the record, runs one play, and returns only what the hook heard during that play.
    const auto after = [&](auto&& play) {
        heard.plays.clear();
        play();
        return heard.plays;
    };
    const std::vector<std::vector<uint8_t>> one_click = {ClickSamples()};
    EXPECT_EQ(after([&] { Play(kClick); }), one_click) << "the first play";
    EXPECT_EQ(after([&] { Play(kClick); }), one_click) << "a cached buffer";
    EXPECT_TRUE(after([&] {
                    fake::FailNext("Play");
                    Play(kClick);
                }).empty())
        << "a Play that failed";
    EXPECT_EQ(after([&] {
                  // Zeroing the fake's bytes stands for lost buffer memory. The player must refill
                  // the buffer before the replay. The hook then hears the refilled samples, once,
                  // and not the zeros.
                  fake::FakeSoundBuffer* buffer = fake::SoundBufferOf(fake::SoundBuffers().at(0));
                  std::fill(buffer->bytes.begin(), buffer->bytes.end(), uint8_t{0});
                  fake::ReturnNext("Play", kSoundErrBufferLost);
                  Play(kClick);
              }),
              one_click)
        << "a lost buffer, heard once it plays again";
    EXPECT_TRUE(after([&] { Play(4242); }).empty()) << "no such resource: nothing plays";

    // Passing nullptr as the hook removes it, whatever the context.
    PlatformSetSoundPlayHook(nullptr, &heard);
    EXPECT_TRUE(after([&] { Play(kClick); }).empty()) << "the hook removed";
}

TEST_F(SoundPlayerTest, FailedDeviceIsNeverTriedAgainAndNothingElseIsCalled) {
    fake::FailNext("DirectSoundCreate");
    // After the device fails, no later play makes any call. This holds for the same id, for an id
    // with other high bits, and for an unrelated id. The player keeps no device and makes no
    // buffers until gSoundPlayer is reset.
    EXPECT_EQ(Play(kClick), Names{"DirectSoundCreate"});
    for (uint32_t id : {kClick, kClick, 0x10000u | kClick, 42u}) EXPECT_EQ(Play(id), Names{}) << "sound id " << id;
    EXPECT_EQ(gSoundPlayer.device, nullptr);
    EXPECT_TRUE(fake::SoundBuffers().empty());
}

TEST_F(SoundPlayerTest, FailedCooperativeLevelSilencesOnlyTheFirstClick) {
    fake::FailNext("SetCooperativeLevel");
    // This play ends at the failed level, after three calls. The device stays stored, so the next
    // play skips device setup and goes straight to making the buffer.
    EXPECT_EQ(Play(kClick), (Names{"DirectSoundCreate", "GetForegroundWindow", "SetCooperativeLevel"}));
    EXPECT_TRUE(fake::SoundBuffers().empty());
    EXPECT_NE(gSoundPlayer.device, nullptr) << "the device is kept";

    EXPECT_EQ(Play(kClick), Concat({kMakeBuffer, kStart})) << "no second device, no second level";
    EXPECT_EQ(fake::SoundBuffers().size(), 1u);
    EXPECT_EQ(fake::SoundBufferOf(fake::SoundBuffers()[0])->plays, 1);
}

TEST_F(SoundPlayerTest, LostBufferIsRestoredRefilledFromTheResourceAndPlayedAgain) {
    Play(kClick);
    SoundBuffer buffer = fake::SoundBuffers().at(0);
    fake::FakeSoundBuffer* fake_buffer = fake::SoundBufferOf(buffer);
    std::fill(fake_buffer->bytes.begin(), fake_buffer->bytes.end(), uint8_t{0});  // the memory was lost

    fake::ReturnNext("Play", kSoundErrBufferLost);
    // The lost Play triggers a Restore and a reopening of the resource. A second Restore comes
    // just before the Lock that copies the samples back. Then the buffer is rewound and played
    // again.
    EXPECT_EQ(Play(kClick),
              (Names{"SetCurrentPosition", "Play", "Restore", "FindResourceA", "LoadResource", "LockResource",
                     "SizeofResource", "Restore", "Lock", "Unlock", "SetCurrentPosition", "Play"}));
    EXPECT_EQ(OnlyCall("FindResourceA").args[1], kClick);
    EXPECT_EQ(fake_buffer->bytes, ClickSamples()) << "the samples are back";
    EXPECT_EQ(PlayedBuffer(), buffer);
    // The fake counts two plays: the first play and the replay. It does not count the Play that
    // reported the loss.
    EXPECT_EQ(fake_buffer->plays, 2);
    EXPECT_EQ(fake::SoundBuffers().size(), 1u) << "the same buffer, no new one";
}

TEST_F(SoundPlayerTest, SecondLossInOnePlayEndsItAndTheNextPlayStartsTheSameBuffer) {
    Play(kClick);
    SoundBuffer buffer = fake::SoundBuffers().at(0);
    // With a count of 2, both Play attempts of this play report the loss. The player recovers only
    // once per play.
    fake::ReturnNext("Play", kSoundErrBufferLost, 2);
    Names names = Play(kClick);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Play"), 2);
    EXPECT_EQ(names.back(), "Play") << "no second recovery";

    // The buffer stays cached. Both injected results are used up, so the next play is a plain
    // rewind and start.
    EXPECT_EQ(Play(kClick), kStart);
    EXPECT_EQ(PlayedBuffer(), buffer);
}

// A failure during a play of a cached buffer: the click is silent, the entry
// stays, and the next play starts the same buffer again.
struct PlayFailure {
    const char* name;
    // Arms the fakes for the play that follows; the instantiation gives it as a lambda that
    // captures nothing.
    void (*inject)();
    // The names the failing play is expected to make, in order.
    Names calls;
};

// Lets gtest print a row by its name in failure messages.
void PrintTo(const PlayFailure& failure, std::ostream* out) { *out << failure.name; }

class PlayFailureTest : public SoundPlayerTest, public testing::WithParamInterface<PlayFailure> {};

TEST_P(PlayFailureTest, EndsThePlayAndKeepsTheEntry) {
    // This first play creates the device and caches kClick's buffer, so the play under test starts
    // from a cached entry.
    Play(kClick);
    SoundBuffer buffer = fake::SoundBuffers().at(0);
    GetParam().inject();
    EXPECT_EQ(Play(kClick), GetParam().calls);
    EXPECT_EQ(gSoundPlayer.cache.count, 1u);
    EXPECT_EQ(Play(kClick), kStart);
    EXPECT_EQ(PlayedBuffer(), buffer);
    EXPECT_FALSE(fake::SoundBufferOf(buffer)->released);
}

// The opening of every loss path: rewind, a Play that reports the loss, then Restore.
const Names kLostThenRestore = {"SetCurrentPosition", "Play", "Restore"};
const Names kOpenResource = {"FindResourceA", "LoadResource", "LockResource", "SizeofResource"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Failures, PlayFailureTest,
    testing::Values(
        PlayFailure{"PlayFails", [] { fake::ReturnNext("Play", kSoundErrGeneric); }, kStart},
        PlayFailure{"RestoreFails",
                    [] {
                        // With Restore refused, the play stops right after it, before the resource
                        // is touched.
                        fake::ReturnNext("Play", kSoundErrBufferLost);
                                                           // clang-format on
                                                           fake::FailNext("Restore");
                                                       },
                                                       kLostThenRestore},
                                           PlayFailure{"ResourceMissingAtRefill",
                                                       [] {
                                                           // During the refill, a missing resource ends the
                                                           // play after FindResourceA. The entry is still kept.
                                                           fake::ReturnNext("Play", kSoundErrBufferLost);
                                                           fake::FailNext("FindResourceA");
                                                       },
                                                       Concat({kLostThenRestore, {"FindResourceA"}})},
                                           PlayFailure{"LockFailsAtRefill",
                                                       [] {
                                                           fake::ReturnNext("Play", kSoundErrBufferLost);
                                                           // This sequence shows the second Restore coming
                                                           // before Lock, even on the refill path.
                                                           fake::FailNext("Lock");
                                                       },
                                                       Concat({kLostThenRestore, kOpenResource, {"Restore", "Lock"}})},
                                           // Within a play, any nonzero result of Restore is a failure.
                                           PlayFailure{"RestoreGivesAPositiveCode",
                                                       [] {
                                                           fake::ReturnNext("Play", kSoundErrBufferLost);
                                                           // A Restore result of 1 ends the play.
                                                           // RecoverSoundBuffer, tested below, instead accepts
                                                           // a positive Restore during the refill.
                                                           fake::ReturnNext("Restore", 1);
                                                       },
                                                       kLostThenRestore}),
                          [](const testing::TestParamInfo<PlayFailure>& row) { return std::string(row.param.name); });

// A failure while a new buffer is made: no buffer is kept, nothing is cached,
// and the next play of the id tries again from the start.
struct MakeFailure {
    // The call made to fail while the new buffer is built.
    const char* call;
    Names calls;
    // True only when the failure comes after CreateSoundBuffer. Then the buffer that already
    // exists must be released.
    bool buffer_released;
};

void PrintTo(const MakeFailure& failure, std::ostream* out) { *out << failure.call << " fails"; }

class MakeFailureTest : public SoundPlayerTest, public testing::WithParamInterface<MakeFailure> {};

TEST_P(MakeFailureTest, CachesNothingAndTheNextPlayTriesAgain) {
    // This first play leaves the device set up and kClick cached, so the next play's calls begin
    // at the resource.
    Play(kClick);  // the device
    fake::FailNext(GetParam().call);
    // 0x20000 | 3001 is a new id that uses the same resource, so its buffer is made during this
    // play.
    EXPECT_EQ(Play(0x20000u | kClick), GetParam().calls) << "a new id: its buffer is made now";
    EXPECT_EQ(gSoundPlayer.cache.count, 1u);
    const size_t made = fake::SoundBuffers().size();
    // Lock is the only failing call that comes after the buffer exists. It is therefore the only
    // case with a second buffer, and that buffer must be released.
    if (GetParam().buffer_released) {
        ASSERT_EQ(made, 2u);
        EXPECT_TRUE(fake::SoundBufferOf(fake::SoundBuffers()[1])->released);
    } else {
        EXPECT_EQ(made, 1u);
    }

    // The retry builds the buffer from the start and caches it next to kClick.
    EXPECT_EQ(Play(0x20000u | kClick), Concat({kMakeBuffer, kStart}));
    EXPECT_EQ(gSoundPlayer.cache.count, 2u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Failures, MakeFailureTest,
    testing::Values(MakeFailure{"FindResourceA", {"FindResourceA"}, false},
                    MakeFailure{"LoadResource", {"FindResourceA", "LoadResource"}, false},
                    MakeFailure{"LockResource", {"FindResourceA", "LoadResource", "LockResource"}, false},
                    MakeFailure{"SizeofResource", kOpenResource, false},
                    MakeFailure{"CreateSoundBuffer", Concat({kOpenResource, {"CreateSoundBuffer"}}), false},
                    MakeFailure{"Lock", Concat({kOpenResource, {"CreateSoundBuffer", "Lock", "Release"}}), true}),
    [](const testing::TestParamInfo<MakeFailure>& row) { return std::string(row.param.call); });
// clang-format on

// Result codes at the first play: DirectSoundCreate and SetCooperativeLevel
// fail on any nonzero result; CreateSoundBuffer and Lock only on a negative
// one, so a positive (success) code makes, fills, caches and plays the buffer.
struct FirstPlayCode {
    const char* name;
    const char* call;
    SoundResult code;
    Names calls;
    // Whether the injected code still leaves a filled, cached buffer that was played once.
    bool buffer_made;
};

void PrintTo(const FirstPlayCode& row, std::ostream* out) { *out << row.name; }

class FirstPlayCodeTest : public SoundPlayerTest, public testing::WithParamInterface<FirstPlayCode> {};

TEST_P(FirstPlayCodeTest, CountsAsFailureOnlyWhereTheRuleSays) {
    const FirstPlayCode& row = GetParam();
    // Replaces that one call's result code; the call otherwise goes ahead as the fake normally
    // would.
    fake::ReturnNext(row.call, row.code);
    EXPECT_EQ(Play(kClick), row.calls);
    if (row.buffer_made) {
        ASSERT_EQ(gSoundPlayer.cache.count, 1u);
        fake::FakeSoundBuffer* made = fake::SoundBufferOf(gSoundPlayer.cache.entries[0].buffer);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->bytes, ClickSamples());
        EXPECT_EQ(made->plays, 1);
    } else {
        EXPECT_EQ(gSoundPlayer.cache.count, 0u);
        EXPECT_EQ(fake::SoundBuffers().size(), 0u);
    }
}

constexpr SoundResult kPositiveSuccess = 0x0878000A;  // a DirectSound success code (not an error)
// The device phase of a first play, which precedes kMakeBuffer.
const Names kFirstPlayDevice = {"DirectSoundCreate", "GetForegroundWindow", "SetCooperativeLevel"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Codes, FirstPlayCodeTest,
    testing::Values(FirstPlayCode{"DeviceGivesPositive", "DirectSoundCreate", 1, {"DirectSoundCreate"}, false},
                    FirstPlayCode{"LevelGivesPositive", "SetCooperativeLevel", 1, kFirstPlayDevice, false},
                    FirstPlayCode{"CreateBufferGivesPositive", "CreateSoundBuffer", kPositiveSuccess,
                                  Concat({kFirstPlayDevice, kMakeBuffer, kStart}), true},
                    FirstPlayCode{"LockGivesPositive", "Lock", 1, Concat({kFirstPlayDevice, kMakeBuffer, kStart}),
                                  true}),
    [](const testing::TestParamInfo<FirstPlayCode>& row) { return std::string(row.param.name); });
// clang-format on

TEST_F(SoundPlayerTest, RefillCountsOnlyANegativeRestoreAsFailure) {
    Play(kClick);
    SoundBuffer buffer = fake::SoundBuffers().at(0);
    fake::FakeSoundBuffer* fake_buffer = fake::SoundBufferOf(buffer);
    // Zeroed so the check below can see that recovery copied the samples back.
    std::fill(fake_buffer->bytes.begin(), fake_buffer->bytes.end(), uint8_t{0});

    // When RecoverSoundBuffer is called directly, a Restore result of 1 still lets the refill go
    // ahead. Only the negative generic error makes it report failure.
    fake::ReturnNext("Restore", 1);
    EXPECT_TRUE(RecoverSoundBuffer(buffer, kClick));
    EXPECT_EQ(fake_buffer->bytes, ClickSamples());

    fake::ReturnNext("Restore", kSoundErrGeneric);
    EXPECT_FALSE(RecoverSoundBuffer(buffer, kClick));
}

TEST_F(SoundPlayerTest, IdsThatDifferAboveTheirLow16BitsGetBuffersOfTheSameResource) {
    // 0x10000 | 3001 = 68537. It differs from kClick only above the low 16 bits.
    const uint32_t other = 0x10000u | kClick;
    Play(kClick);
    EXPECT_EQ(Play(other), Concat({kMakeBuffer, kStart}));
    // Only the low 16 bits, 3001, reach FindResourceA.
    EXPECT_EQ(OnlyCall("FindResourceA").args[1], kClick) << "resource id is the low 16 bits";
    ASSERT_EQ(fake::SoundBuffers().size(), 2u);
    SoundBuffer first = fake::SoundBuffers()[0], second = fake::SoundBuffers()[1];
    EXPECT_EQ(fake::SoundBufferOf(second)->bytes, ClickSamples());

    // Each of the two ids keeps and replays its own buffer, even though both hold the same
    // resource's samples.
    EXPECT_EQ(Play(kClick), kStart);
    EXPECT_EQ(PlayedBuffer(), first);
    EXPECT_EQ(Play(other), kStart);
    EXPECT_EQ(PlayedBuffer(), second);
    EXPECT_EQ(gSoundPlayer.cache.count, 2u);
}

TEST_F(SoundPlayerTest, IdsBeyondAFullCachePlayThroughOneBufferOutsideIt) {
    // n goes into the upper 16 bits, so each n is a separate id of resource 3001. id(0) is kClick
    // itself.
    auto id = [](uint32_t n) { return (n << 16) | kClick; };
    for (uint32_t n = 0; n < kSoundCacheEntries; ++n) Play(id(n));
    ASSERT_EQ(gSoundPlayer.cache.count, kSoundCacheEntries);
    const std::vector<SoundBuffer> cached = fake::SoundBuffers();

    // A fifth id is made, played and held outside the cache.
    EXPECT_EQ(Play(id(4)), Concat({kMakeBuffer, kStart}));
    // The full cache's four buffers plus the fifth id's buffer make five.
    ASSERT_EQ(fake::SoundBuffers().size(), 5u);
    SoundBuffer fifth = fake::SoundBuffers()[4];
    EXPECT_EQ(PlayedBuffer(), fifth);
    EXPECT_EQ(gSoundPlayer.cache.count, kSoundCacheEntries);
    EXPECT_EQ(Play(id(4)), kStart) << "played again without a new buffer";
    EXPECT_EQ(PlayedBuffer(), fifth);

    // A sixth id takes its place; the fifth's buffer is given up once the new one exists.
    EXPECT_EQ(Play(id(5)), Concat({kMakeBuffer, {"Release"}, kStart}));
    ASSERT_EQ(fake::SoundBuffers().size(), 6u);
    EXPECT_EQ(OnlyCall("Release").args[0], fake::Arg(fifth));
    EXPECT_TRUE(fake::SoundBufferOf(fifth)->released);
    EXPECT_EQ(PlayedBuffer(), fake::SoundBuffers()[5]);

    // The cached ids are untouched.
    for (uint32_t n = 0; n < kSoundCacheEntries; ++n) {
        EXPECT_EQ(Play(id(n)), kStart);
        EXPECT_EQ(PlayedBuffer(), cached[n]);
        EXPECT_FALSE(fake::SoundBufferOf(cached[n])->released);
    }
    EXPECT_EQ(gSoundPlayer.cache.count, kSoundCacheEntries);
}

TEST_F(SoundPlayerTest, OverflowBufferThatCannotBeMadeLeavesTheHeldOneInPlace) {
    // The loop runs to kSoundCacheEntries inclusive. It fills the cache and then leaves one more
    // id held outside it.
    for (uint32_t n = 0; n <= kSoundCacheEntries; ++n) Play((n << 16) | kClick);
    SoundBuffer held = fake::SoundBuffers().back();
    fake::FailNext("CreateSoundBuffer");
    // A new id whose CreateSoundBuffer fails.
    Play((9u << 16) | kClick);
    EXPECT_FALSE(fake::SoundBufferOf(held)->released);
    // The id held outside the cache still plays with only a rewind and a start.
    EXPECT_EQ(Play((kSoundCacheEntries << 16) | kClick), kStart);
    EXPECT_EQ(PlayedBuffer(), held);
}

TEST_F(SoundPlayerTest, SamplesSplitAcrossTwoLockedRegionsAreCopiedInOrder) {
    // The next Lock returns two regions, the first 1000 bytes long. The player copies 1000 bytes,
    // then the other 1534 - 1000 = 534, and hands both regions back to Unlock.
    fake::SplitNextLock(1000);
    Play(kClick);
    fake::FakeSoundBuffer* made = fake::SoundBufferOf(fake::SoundBuffers().at(0));
    EXPECT_EQ(made->bytes, ClickSamples());
    EXPECT_EQ(OnlyCall("Unlock").args,
              (std::vector<uint64_t>{fake::Arg(fake::SoundBuffers()[0]), fake::Arg(made->bytes.data()), 1000,
                                     fake::Arg(made->bytes.data() + 1000), 534}));
}

TEST_F(SoundPlayerTest, WriteBufferDataRefusesMissingBufferDataOrSize) {
    Play(kClick);
    SoundBuffer buffer = fake::SoundBuffers().at(0);
    const uint8_t samples[4] = {1, 2, 3, 4};
    // Clears only the call log. The sound fakes are not reset, so the buffer made above is still
    // valid.
    fake::Reset();  // the log only: the buffer stays
    // A null buffer, null data and zero size are each refused before any Lock.
    EXPECT_FALSE(WriteBufferData(nullptr, samples, 4));
    EXPECT_FALSE(WriteBufferData(buffer, nullptr, 4));
    EXPECT_FALSE(WriteBufferData(buffer, samples, 0));
    EXPECT_TRUE(fake::CallNames().empty()) << "nothing is locked";
    EXPECT_TRUE(WriteBufferData(buffer, samples, 4));
    EXPECT_EQ(fake::CallNames(), (Names{"Lock", "Unlock"}));
}

// The resource's own size bounds the reading: an image whose RIFF size claims
// more than the resource holds makes no buffer (and, under the address
// sanitizer, no read past the resource's last byte).
TEST_F(SoundPlayerTest, ResourceShorterThanItsRiffSizeMakesNoBuffer) {
    const std::vector<uint8_t>& click = *resources_.Bytes(kClick, "WAVE");
    // Cuts the resource to 1000 bytes while its header still claims the full size.
    resources_.SetWave(kClick, std::vector<uint8_t>(click.begin(), click.begin() + 1000));
    // The play stops after SizeofResource, and no buffer is created.
    EXPECT_EQ(Play(kClick), (Names{"DirectSoundCreate", "GetForegroundWindow", "SetCooperativeLevel", "FindResourceA",
                                   "LoadResource", "LockResource", "SizeofResource"}));
    EXPECT_TRUE(fake::SoundBuffers().empty());
    EXPECT_EQ(gSoundPlayer.cache.count, 0u);
}

TEST_F(SoundPlayerTest, MissingResourceIsTriedAgainAtTheNextPlay) {
    // A missing resource is not remembered as missing. The second play looks it up again, without
    // repeating the device setup.
    EXPECT_EQ(Play(4242), (Names{"DirectSoundCreate", "GetForegroundWindow", "SetCooperativeLevel", "FindResourceA"}));
    EXPECT_EQ(Play(4242), Names{"FindResourceA"});
    EXPECT_EQ(gSoundPlayer.cache.count, 0u);
}

}  // namespace
