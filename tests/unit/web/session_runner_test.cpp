// The session thread: snapshots change exactly when something visible
// changes, viewers are woken, holds end with their page, Stop closes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "tests/unit/web/fake_panel_fixture.h"
#include "web/session/fake_session.h"
#include "web/session/session_runner.h"

namespace panel::web {
namespace {

class RunnerTest : public FakePanelTest {
protected:
    void WaitCycles(uint64_t count) {
        const uint64_t start = runner_->cycles();
        while (runner_->cycles() < start + count) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    static uint8_t Red(const RgbaImage& image, int32_t x, int32_t y) {
        return image.pixels[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4];
    }
};

TEST_F(RunnerTest, VersionMovesOnlyWithVisibleChanges) {
    WaitCycles(3);
    auto before = runner_->Latest();
    WaitCycles(5);  // cycles with nothing held change nothing a viewer sees
    EXPECT_EQ(runner_->Latest()->version, before->version);

    ASSERT_EQ(runner_->SetVariable(2, 1.0), ActionResult::kDone);
    auto lit = runner_->Latest();
    EXPECT_EQ(lit->version, before->version + 1);
    EXPECT_EQ(lit->frame_version, lit->version);
    EXPECT_EQ(Red(*lit->frames.at(1), 0, 0), 255);

    ASSERT_EQ(runner_->SetVariable(1, 7.0), ActionResult::kDone);  // not drawn: the frame stays
    auto counted = runner_->Latest();
    EXPECT_EQ(counted->version, lit->version + 1);
    EXPECT_EQ(counted->frame_version, lit->frame_version);
    EXPECT_EQ(counted->frames.at(1), lit->frames.at(1));

    EXPECT_EQ(runner_->SetVariable(99, 1.0), ActionResult::kUnknownVariable);
    EXPECT_EQ(runner_->Latest()->version, counted->version);
}

TEST_F(RunnerTest, WaitNewerWakesOnAChangeFromAnotherThread) {
    const uint64_t version = runner_->Latest()->version;
    std::thread clicker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        runner_->Click(1, 0, 0);
    });
    auto next = runner_->WaitNewer(version, std::chrono::seconds(10));
    clicker.join();
    EXPECT_GT(next->version, version);
    EXPECT_EQ(next->blocks[0].bytes[5], '1');
}

TEST_F(RunnerTest, RetainedScaleFramesFollowTheScaleOneFrame) {
    runner_->RetainScale(2);
    auto dark = runner_->Latest();
    ASSERT_TRUE(dark->frames.count(2));
    EXPECT_EQ(dark->frames.at(2)->width, 120);
    EXPECT_EQ(Red(*dark->frames.at(2), 19, 19), 0);
    runner_->SetVariable(2, 1.0);
    auto lit = runner_->Latest();
    ASSERT_TRUE(lit->frames.count(2));
    EXPECT_EQ(Red(*lit->frames.at(2), 19, 19), 255);
    EXPECT_EQ(Red(*lit->frames.at(2), 20, 20), 0);
    runner_->ReleaseScale(2);
    runner_->SetVariable(2, 0.0);
    EXPECT_FALSE(runner_->Latest()->frames.count(2));
    // A one-off frame at a scale nobody retains is still drawn on request.
    auto png = runner_->FramePng(4);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->substr(1, 3), "PNG");
}

TEST_F(RunnerTest, AGoneClientReleasesOnlyItsOwnHold) {
    ASSERT_EQ(runner_->Press(0, 1, 1, "a"), ActionResult::kDone);
    runner_->ClientGone("b");
    WaitCycles(FakeSession::kRepeatDelayCycles + 2);
    const double repeating = runner_->Latest()->variables[0].value;
    EXPECT_GE(repeating, 3.0);
    runner_->ClientGone("a");
    const double stopped = runner_->Latest()->variables[0].value;
    WaitCycles(FakeSession::kRepeatDelayCycles + 2);
    EXPECT_EQ(runner_->Latest()->variables[0].value, stopped);
}

// A runner at the fake's quick rhythm whose hold limit is measured on a
// clock the test moves.
class HeldPressTest : public RunnerTest {
protected:
    void SetUp() override {
        auto session = std::make_unique<FakeSession>();
        fake_ = session.get();
        runner_ = std::make_unique<SessionRunner>(std::move(session), [this] {
            return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clock_ms_.load()));
        });
        runner_->Start();
    }
    void MoveClockTo(std::chrono::milliseconds at) { clock_ms_ = at.count(); }
    // Whether the knob still turns: variable 1 moves over a few cycles.
    bool Turning() {
        const double before = runner_->Latest()->variables[0].value;
        WaitCycles(4);
        return runner_->Latest()->variables[0].value != before;
    }
    std::atomic<int64_t> clock_ms_{1000};
};

TEST_F(HeldPressTest, APressIsLetGoOnceHeldForTheLimit) {
    ASSERT_EQ(runner_->Press(0, 1, 1, "a"), ActionResult::kDone);
    WaitCycles(FakeSession::kRepeatDelayCycles + 1);
    EXPECT_TRUE(Turning());
    MoveClockTo(std::chrono::milliseconds(1000) + kMaxHeldPress - std::chrono::milliseconds(1));
    EXPECT_TRUE(Turning()) << "held just under the limit";
    MoveClockTo(std::chrono::milliseconds(1000) + kMaxHeldPress);
    WaitCycles(2);  // one cycle at least that read the clock after it moved
    EXPECT_FALSE(Turning()) << "held for the limit";

    // A press again holds for the limit again, from its own moment.
    ASSERT_EQ(runner_->Press(0, 1, 1, "a"), ActionResult::kDone);
    WaitCycles(FakeSession::kRepeatDelayCycles + 1);
    MoveClockTo(std::chrono::milliseconds(1000) + 2 * kMaxHeldPress - std::chrono::milliseconds(1));
    EXPECT_TRUE(Turning());
    MoveClockTo(std::chrono::milliseconds(1000) + 2 * kMaxHeldPress);
    WaitCycles(2);
    EXPECT_FALSE(Turning());
}

TEST_F(RunnerTest, APressWithoutAClientIsRefused) {
    EXPECT_EQ(runner_->Press(0, 1, 1, ""), ActionResult::kInvalid);
    WaitCycles(FakeSession::kRepeatDelayCycles + 2);
    EXPECT_EQ(runner_->Latest()->variables[0].value, 0.0);
}

TEST_F(RunnerTest, ClickActsOnceAndCommandsOutsideTheGaugeAreRefused) {
    ASSERT_EQ(runner_->Click(0, 0, 0), ActionResult::kDone);
    WaitCycles(FakeSession::kRepeatDelayCycles + 2);
    EXPECT_EQ(runner_->Latest()->variables[0].value, 1.0);
    EXPECT_EQ(runner_->Press(0, 40, 0, ""), ActionResult::kInvalid);
    EXPECT_EQ(runner_->Click(2, 0, 0), ActionResult::kInvalid);
}

TEST_F(RunnerTest, KeepsTheNewestEventsOnly) {
    for (size_t i = 0; i < kKeptEvents + 20; ++i) runner_->Click(1, 0, 0);
    auto latest = runner_->Latest();
    ASSERT_EQ(latest->events->size(), kKeptEvents);
    EXPECT_EQ(latest->events->front().number, 21u);
    EXPECT_EQ(latest->events->back().number, kKeptEvents + 20);
}

// A runner whose own rhythm never comes round during a test: every cycle
// it runs is one that a command woke.
class WokenRunnerTest : public testing::Test {
protected:
    void SetUp() override {
        auto session = std::make_unique<FakeSession>();
        session->cycle_ms = 3.6e6;
        fake_ = session.get();
        runner_ = std::make_unique<SessionRunner>(std::move(session));
        runner_->Start();
    }
    FakeSession* fake_ = nullptr;
    std::unique_ptr<SessionRunner> runner_;
};

TEST_F(WokenRunnerTest, InputThatActsOnThePanelIsDrawnByACycleAtOnce) {
    const struct {
        const char* what;
        std::function<void(SessionRunner&)> command;
        uint64_t cycles;  // that follow it at once
    } rows[] = {
        {"press", [](SessionRunner& r) { r.Press(0, 1, 1, "a"); }, 1},
        {"the holder's release", [](SessionRunner& r) { r.Release("a"); }, 1},
        {"click", [](SessionRunner& r) { r.Click(1, 0, 0); }, 1},
        {"variable", [](SessionRunner& r) { r.SetVariable(2, 1.0); }, 1},
        {"unknown variable", [](SessionRunner& r) { r.SetVariable(99, 1.0); }, 0},
        {"controls",
         [](SessionRunner& r) {
             r.ChangeControls({0.5, {}, {}});
         },
         1},
        {"retained scale", [](SessionRunner& r) { r.RetainScale(2); }, 0},
        {"released scale", [](SessionRunner& r) { r.ReleaseScale(2); }, 0},
        {"press, then its page goes",
         [](SessionRunner& r) {
             r.Press(0, 1, 1, "b");
             r.ClientGone("b");
         },
         2},
        {"a page that held nothing goes", [](SessionRunner& r) { r.ClientGone("c"); }, 0},
        {"a refused click", [](SessionRunner& r) { r.Click(0, 40, 0); }, 0},
    };
    for (const auto& row : rows) {
        const uint64_t before = runner_->cycles();
        row.command(*runner_);
        EXPECT_EQ(runner_->cycles() - before, row.cycles) << row.what;
    }
}

TEST_F(WokenRunnerTest, TheSnapshotAfterAClickShowsWhatTheCycleDrew) {
    // The fake repeats a held knob from its third cycle on: two presses of
    // the increase half, each followed by its own cycle.
    ASSERT_EQ(runner_->Press(0, 1, 1, "a"), ActionResult::kDone);
    EXPECT_EQ(fake_->calls.back(), "cycle");
    ASSERT_EQ(runner_->SetVariable(2, 1.0), ActionResult::kDone);
    const auto lit = runner_->Latest();
    EXPECT_EQ(lit->frame_version, lit->version);
    EXPECT_EQ(*lit->frames.at(1), fake_->Render(1));
    EXPECT_EQ(lit->cycles, runner_->cycles());
}

// Snapshots at the scales viewers retain, against the fake's own drawing,
// through changes of one part of the frame, of another, and of all of it;
// frames are drawn again only once no snapshot that is still held has them.
TEST_F(WokenRunnerTest, FramesAreTheWholeDrawingAtEveryScaleAndHeldOnesNeverChange) {
    runner_->RetainScale(2);
    runner_->RetainScale(3);
    struct Held {
        std::shared_ptr<const Snapshot> snapshot;
        std::map<int32_t, RgbaImage> pixels;  // copied when it was taken
    };
    std::vector<Held> held;
    const std::function<void()> changes[] = {
        [&] { runner_->SetVariable(2, 1.0); },
        [&] {
            runner_->ChangeControls({{}, {}, true});
        },
        [&] {
            runner_->ChangeControls({0.5, {}, {}});
        },
        [&] { runner_->SetVariable(1, 3.0); },  // not drawn
        [&] {
            runner_->ChangeControls({{}, true, {}});
        },
        [&] {
            runner_->ChangeControls({{}, false, false});
        },
        [&] { runner_->SetVariable(2, 0.0); },
    };
    for (size_t step = 0; step <= std::size(changes); ++step) {
        const auto latest = runner_->Latest();
        for (int32_t scale : {1, 2, 3}) {
            ASSERT_TRUE(latest->frames.count(scale)) << "step " << step << " scale " << scale;
            EXPECT_EQ(*latest->frames.at(scale), fake_->Render(scale)) << "step " << step << " scale " << scale;
        }
        if (step % 2 == 0) {  // as a slow viewer would; the frames of the others are free to be drawn again
            held.push_back({latest, {}});
            for (const auto& [scale, frame] : latest->frames) held.back().pixels[scale] = *frame;
        }
        if (step < std::size(changes)) changes[step]();
    }
    // Snapshots a viewer still holds keep their pixels while later ones are made.
    for (size_t step = 0; step < held.size(); ++step)
        for (const auto& [scale, frame] : held[step].snapshot->frames)
            EXPECT_EQ(*frame, held[step].pixels.at(scale)) << "step " << step << " scale " << scale;
}

TEST(RunnerStop, ANeverStartedRunnerStillClosesItsSession) {
    auto session = std::make_unique<FakeSession>();
    FakeSession* fake = session.get();
    {
        SessionRunner runner(std::move(session));
        EXPECT_EQ(runner.Click(0, 0, 0), ActionResult::kStopped);
        runner.Stop();
        EXPECT_TRUE(fake->closed);
        EXPECT_TRUE(runner.stopped());
    }
}

}  // namespace
}  // namespace panel::web
