// Attacks on the pass-data blocks by another party on this machine, against
// the real host and the real modules, each bounded in time: a block cut short
// while the panel holds it, and something other than a whole block of this
// user at a block's name (a FIFO, a directory, a link, another user's file, a
// file open to others, a block held smaller or far larger than its size, a
// guard never let go) as the live panel, a scenario's dump and passdata meet
// it. Each runs in a short form; with GAUGE_SOAK=1 the cut-and-recover test
// goes on for a minute.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/block_map.h"
#include "host/panel/blocks.h"
#include "tests/integration/host/panel_process.h"
#include "tests/support/soak.h"
#include "web/session/host_session.h"

namespace panel {
namespace {

using nlohmann::json;

constexpr char kMcp[] = "TLX-M410-MCP-v3s";
constexpr char kNdSwitch[] = "TLX-M410-NDSW-2K-v1s";
constexpr char kEngSwitch[] = "TLX-M410-ENSW-2K-v1s";
constexpr char kPfdSwitch[] = "TLX-M410-FDSW-2K-v1s";
constexpr int kRangeIncreaseX = 97, kRangeIncreaseY = 39;  // the MCP's range knob, its raising half
constexpr uint32_t kRangeSlot = 30;                        // NDPassData's "Range" slot
constexpr off_t kHugeBlock = 64 << 20;                     // 64 MiB
constexpr uid_t kOtherUser = 65534;                        // nobody
constexpr auto kSoakTime = std::chrono::seconds(60);

std::string PathOf(const std::string& name) { return "/dev/shm/" + name; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void CutShort(const char* name) {
    int fd = open(PathOf(name).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(ftruncate(fd, 0), 0);
    close(fd);
}

// The live panel as a process of its own, and a client of its API.
struct LivePanel {
    PanelWebProcess process;
    std::unique_ptr<httplib::Client> client;

    // Starts it and waits until it serves; false when it does not.
    bool Start() {
        if (!process.Start(PANEL_WEB_BINARY)) return false;
        const int port = process.WaitForPort();
        if (port == 0) return false;
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_read_timeout(30, 0);
        return true;
    }

    // The NDPassData entry of its state; null when it does not answer.
    json NdBlock() {
        auto answer = client->Get("/api/state");
        if (!answer || answer->status != 200) return json();
        const json state = json::parse(answer->body);
        for (const json& block : state["blocks"])
            if (block["name"] == "NDPassData") return block;
        return json();
    }

    // A click on the mode control panel's range knob: the answer's status, or
    // -1 when there is none.
    int ClickRangeKnob() {
        const std::string click = json{{"gauge", kMcp}, {"x", kRangeIncreaseX}, {"y", kRangeIncreaseY}}.dump();
        auto answer = client->Post("/api/click", click, "application/json");
        return answer ? answer->status : -1;
    }
};

// ---- A block cut short under the panel (the host and modules in this process) ----

constexpr int kSwitchTopX = 51, kSwitchTopY = 22;  // a selector switch's top position
constexpr size_t kSwitchValuePosition = 7;         // its value's digit in the slot, after "NDMode="

// The gauges that hold each block, and what its switch publishes at the top.
struct Holders {
    const char* block;
    std::vector<const char*> gauges;
    const char* selector;
    const char* top_text;
};
// clang-format off
const Holders kHolders[] = {
    {"NDPassData",  {kMcp, kNdSwitch}, kNdSwitch,  "NDMode=0"},
    {"ENGPassData", {kEngSwitch},      kEngSwitch, "ENMode=1"},
    {"PassData",    {kPfdSwitch},      kPfdSwitch, "FDMode=1"},
};
// clang-format on

class BlockCutAttackTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);  // the switches' clicks go nowhere
        std::string error;
        session_ = web::HostSession::Open(GAUGE_DEFAULT_PANEL, GAUGE_MODULE_DIR, &error);
        ASSERT_NE(session_, nullptr) << error;
    }

    web::BlockContents Block(const std::string& name) {
        std::vector<web::BlockContents> blocks;
        session_->ReadBlocks(&blocks);
        for (web::BlockContents& block : blocks)
            if (block.name == name) return block;
        ADD_FAILURE() << "no block " << name;
        return {};
    }

    void Click(const char* gauge, int x, int y) {
        const int index = session_->host().FindGauge(gauge);
        ASSERT_GE(index, 0) << gauge;
        session_->Press(size_t(index), x, y);
        session_->Release();
        session_->Cycle();
    }

    // Every holder lets the block go (Kill), then takes it again (Install).
    void Reinstall(const std::vector<const char*>& gauges) {
        PanelHost& host = session_->host();
        for (const char* gauge : gauges) ASSERT_TRUE(host.Kill(size_t(host.FindGauge(gauge)))) << gauge;
        for (const char* gauge : gauges) ASSERT_TRUE(host.Install(size_t(host.FindGauge(gauge)))) << gauge;
        session_->Cycle();
    }

    std::unique_ptr<web::HostSession> session_;
};

TEST_F(BlockCutAttackTest, TheBlockIsBrokenAndTheGaugesGoOnUntilTheyAreInstalledAgain) {
    const auto end = std::chrono::steady_clock::now() + (SoakLongForm() ? kSoakTime : std::chrono::seconds(0));
    int rounds = 0;
    do {
        for (const Holders& holders : kHolders) {
            SCOPED_TRACE(std::string(holders.block) + ", round " + std::to_string(rounds));
            session_->Cycle();
            ASSERT_TRUE(Block(holders.block).present);
            CutShort(holders.block);
            // Each holder reads its slots back at every Update: that ended
            // the panel with SIGBUS before.
            session_->Cycle();
            session_->Cycle();
            const web::BlockContents cut = Block(holders.block);
            EXPECT_FALSE(cut.present);
            EXPECT_TRUE(Contains(cut.problem, std::string(holders.block) + " is broken")) << cut.problem;
            for (const Holders& others : kHolders) {
                if (&others == &holders) continue;
                const web::BlockContents other = Block(others.block);
                EXPECT_TRUE(other.present && other.problem.empty()) << others.block << ": " << other.problem;
            }
            // Publishing into the lost view: nothing to see, no harm.
            Click(kMcp, kRangeIncreaseX, kRangeIncreaseY);
            Click(holders.selector, kSwitchTopX, kSwitchTopY);

            Reinstall(holders.gauges);
            const web::BlockContents whole = Block(holders.block);
            EXPECT_TRUE(whole.present);
            EXPECT_EQ(whole.problem, "");
            EXPECT_EQ(whole.bytes.size(), FindPassDataBlock(holders.block)->size);
            // The switch publishes into the whole block again, for all to
            // see: its value's digit. (Its copy of the slot lost the key:
            // the zero bytes it read back from the lost view are a slot
            // text like any other party's.)
            Click(holders.selector, kSwitchTopX, kSwitchTopY);
            const web::BlockContents published = Block(holders.block);
            ASSERT_EQ(published.bytes.size(), whole.bytes.size());
            EXPECT_EQ(published.bytes[kSwitchValuePosition], holders.top_text[kSwitchValuePosition]);
        }
        ++rounds;
    } while (std::chrono::steady_clock::now() < end && !HasFailure());
    RecordProperty("rounds", rounds);
}

// ---- Something else at NDPassData, met by the real programs ----

// The test's hold on what it put at the name: a descriptor kept open (with a
// block's shared lock or the guard) until the row is done.
struct Hold {
    int fd = -1;
    ~Hold() {
        if (fd >= 0) close(fd);
    }
};

struct Intruder {
    const char* what;
    // Puts it at path; false when this machine or user cannot.
    std::function<bool(const std::string& path, Hold* hold)> place;
    const char* problem;  // part of what the host and passdata say of NDPassData; null: a whole block
    int stop_signal;      // what stops the live panel: Ctrl-C or SIGTERM
};

bool PlaceFile(const std::string& path, off_t size, mode_t mode, uid_t owner, Hold* hold) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    hold->fd = fd;
    return fchmod(fd, mode) == 0 && ftruncate(fd, size) == 0 && (owner == geteuid() || fchown(fd, owner, owner) == 0);
}

// A block that another party holds by the protocol, of its own size.
bool PlaceHeld(const std::string& path, off_t size, Hold* hold) {
    return PlaceFile(path, size, 0600, geteuid(), hold) && flock(hold->fd, LOCK_SH) == 0;
}

bool PlaceGuarded(const std::string& path, Hold* hold) {
    struct flock guard = {};
    guard.l_type = F_WRLCK;
    guard.l_whence = SEEK_SET;
    guard.l_len = 1;
    return PlaceFile(path, 60, 0600, geteuid(), hold) && fcntl(hold->fd, F_OFD_SETLK, &guard) == 0;
}

// clang-format off
const Intruder kIntruders[] = {
    {"FIFO",          [](const std::string& p, Hold*) { return mkfifo(p.c_str(), 0666) == 0; },               "is a FIFO, not a regular file",                          SIGTERM},
    {"Directory",     [](const std::string& p, Hold*) { return mkdir(p.c_str(), 0777) == 0; },                "is a directory, not a regular file",                     SIGINT},
    {"Link",          [](const std::string& p, Hold* h) { return PlaceFile(p + "-elsewhere", 60, 0600, geteuid(), h) &&
                                                                 symlink((p + "-elsewhere").c_str(), p.c_str()) == 0; }, "is a symbolic link, not a regular file", SIGTERM},
    {"AnotherUsers",  [](const std::string& p, Hold* h) { return PlaceFile(p, 60, 0666, kOtherUser, h); },    "belongs to user 65534, not to this user",                SIGINT},
    {"OpenToOthers",  [](const std::string& p, Hold* h) { return PlaceFile(p, 60, 0666, geteuid(), h); },     "has mode 0666, which lets other users in",               SIGTERM},
    {"ShortHeld",     [](const std::string& p, Hold* h) { return PlaceHeld(p, 4, h); },                       "is 4 bytes, smaller than the 60 bytes",                  SIGINT},
    {"GuardHeld",     [](const std::string& p, Hold* h) { return PlaceGuarded(p, h); },                       "another process has held the guard of /dev/shm/NDPassData", SIGTERM},
    {"HugeHeld",      [](const std::string& p, Hold* h) { return PlaceHeld(p, kHugeBlock, h); },              nullptr,                                                   SIGINT},
};
// clang-format on

void PrintTo(const Intruder& row, std::ostream* out) { *out << row.what; }

class IntruderAtTheName : public testing::TestWithParam<Intruder> {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        if (!GetParam().place(PathOf("NDPassData"), &hold_))
            GTEST_SKIP() << "cannot place " << GetParam().what << " here (" << strerror(errno) << ")";
        ASSERT_EQ(lstat(PathOf("NDPassData").c_str(), &placed_), 0);
    }

    void TearDown() override {
        if (IsSkipped()) return;
        struct stat now;
        ASSERT_EQ(lstat(PathOf("NDPassData").c_str(), &now), 0) << "what was placed is still there";
        EXPECT_EQ(now.st_ino, placed_.st_ino);
        EXPECT_EQ(now.st_mode, placed_.st_mode);
        EXPECT_EQ(now.st_size, placed_.st_size);
        if (S_ISDIR(now.st_mode)) rmdir(PathOf("NDPassData").c_str());
        unlink(PathOf("NDPassData").c_str());
        unlink(PathOf("NDPassData-elsewhere").c_str());
    }

    bool Refused() const { return GetParam().problem != nullptr; }

    Hold hold_;
    struct stat placed_ = {};
};

TEST_P(IntruderAtTheName, PassdataSaysWhatIsThereAndNeverHangs) {
    const PanelRun show = RunProgram({PASSDATA_PROGRAM, "show"}, 60);
    const PanelRun write = RunProgram({PASSDATA_PROGRAM, "write", "NDPassData", "30", "Range=080"}, 60);
    std::string shown;
    for (const std::string& line : show.lines) shown += line + "\n";
    if (Refused()) {
        EXPECT_EQ(show.status, 1);
        EXPECT_TRUE(Contains(shown, "NDPassData is refused: ") && Contains(shown, GetParam().problem)) << shown;
        EXPECT_TRUE(Contains(shown, "ENGPassData: no block\n")) << "the other blocks are looked at too";
        EXPECT_EQ(write.status, 1);
        EXPECT_TRUE(Contains(write.errors, GetParam().problem)) << write.errors;
    } else {
        EXPECT_EQ(show.status, 0) << shown;
        EXPECT_TRUE(Contains(shown, "NDPassData (60 bytes)\n")) << shown;
        EXPECT_EQ(write.status, 0) << write.errors;
        char slot[10] = {};
        EXPECT_EQ(pread(hold_.fd, slot, 10, kRangeSlot), 10);
        EXPECT_STREQ(slot, "Range=080") << "written into the held block";
    }
}

TEST_P(IntruderAtTheName, AScenarioDumpSaysWhatIsThereAndGoesOn) {
    const PanelRun run = RunPanelHost("frame\ndump\nclick " + std::string(kMcp) + " 97 39\nframe\ndump\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(run.Of("state").size(), 2u) << run.errors;
    const json blocks = run.State()["blocks"];
    if (Refused()) {
        EXPECT_TRUE(Contains(run.errors, "NDPassData is refused: ") && Contains(run.errors, GetParam().problem))
            << run.errors;
        EXPECT_FALSE(blocks.contains("NDPassData"));
    } else {
        ASSERT_TRUE(blocks.contains("NDPassData")) << run.errors;
        EXPECT_EQ(blocks["NDPassData"].get<std::string>().size(), 120u) << "60 bytes, not the object's 64 MiB";
    }
    EXPECT_TRUE(blocks.contains("ENGPassData") && blocks.contains("PassData")) << "the other blocks are whole";
}

TEST_P(IntruderAtTheName, TheLivePanelSaysWhatIsThereGoesOnAndStopsOnASignal) {
    // A stop signal as soon as the server can take one (it blocks them
    // first), before it serves: it ends, however slow its start.
    {
        PanelWebProcess early;
        ASSERT_TRUE(early.Start(PANEL_WEB_BINARY));
        for (int i = 0; i < 1000 && !early.StopSignalsBlocked(); ++i) usleep(10000);
        early.Signal(SIGTERM);
        EXPECT_EQ(early.WaitForEnd(60), 0) << early.Errors();
    }

    LivePanel web;
    ASSERT_TRUE(web.Start()) << web.process.Errors();
    const json block = web.NdBlock();
    if (Refused()) {
        EXPECT_EQ(block["present"], false) << block;
        EXPECT_TRUE(Contains(block["problem"].get<std::string>(), GetParam().problem)) << block;
    } else {
        EXPECT_EQ(block["present"], true) << block;
        EXPECT_EQ(block["problem"], "") << block;
        EXPECT_EQ(block["size"], 60) << block;
    }
    // The gauges run, with the block or without it.
    EXPECT_EQ(web.ClickRangeKnob(), 200) << web.process.Errors();
    if (!Refused()) {
        for (int i = 0; i < 500 && web.NdBlock()["slots"][3]["text"] != "Range=640"; ++i) usleep(10000);
        EXPECT_EQ(web.NdBlock()["slots"][3]["text"], "Range=640");
        EXPECT_LE(web.process.LargestMappingOf(PathOf("NDPassData")), static_cast<size_t>(sysconf(_SC_PAGESIZE)))
            << "no view of the 64 MiB";
    }
    web.process.Signal(GetParam().stop_signal);
    EXPECT_EQ(web.process.WaitForEnd(60), 0) << web.process.Errors();
    if (Refused()) {
        EXPECT_TRUE(Contains(web.process.Errors(), "panel host: NDPassData is refused: ")) << web.process.Errors();
    }
}

INSTANTIATE_TEST_SUITE_P(BlockAttackTest, IntruderAtTheName, testing::ValuesIn(kIntruders),
                         [](const testing::TestParamInfo<Intruder>& row) { return std::string(row.param.what); });

// ---- A block cut short under the live panel (the real host process) ----

TEST(BlockAttackTest, TheLivePanelReportsABlockCutShortUnderItAndGoesOn) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    LivePanel web;
    ASSERT_TRUE(web.Start()) << web.process.Errors();

    CutShort("NDPassData");
    json block;
    for (int i = 0; i < 1000 && block["present"] != false; ++i) {
        usleep(10000);
        block = web.NdBlock();
        ASSERT_FALSE(block.is_null()) << "the panel is gone: " << web.process.Errors();
    }
    EXPECT_EQ(block["present"], false) << block;
    EXPECT_TRUE(Contains(block["problem"].get<std::string>(), "NDPassData is broken")) << block;
    EXPECT_EQ(web.ClickRangeKnob(), 200) << web.process.Errors();

    const PanelRun show = RunProgram({PASSDATA_PROGRAM, "show"}, 60);
    EXPECT_EQ(show.status, 1);
    ASSERT_FALSE(show.lines.empty());
    EXPECT_EQ(show.lines[0],
              "NDPassData is refused: /dev/shm/NDPassData is 0 bytes, smaller than the 60 bytes asked for");

    web.process.Signal(SIGTERM);
    EXPECT_EQ(web.process.WaitForEnd(60), 0) << web.process.Errors();
    EXPECT_TRUE(Contains(web.process.Errors(), "panel host: NDPassData is broken")) << web.process.Errors();
    EXPECT_TRUE(Contains(web.process.Output(), "Stopped: gauges killed, blocks released."));
}

}  // namespace
}  // namespace panel
