// The click as it really comes out: a switch module played through OpenAL
// Soft's wave-file output (no sound hardware involved), in a child process so
// that the device is opened under this test's configuration and closed when
// the module is unloaded. The player keeps its pauses on the output's clock
// and says where on that clock each click was played, which is where it must
// lie in the file: no timing here depends on how busy the machine is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <math.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/loading/test_host.h"

extern char** environ;

namespace {

using namespace panel;

struct Capture {
    int rate = 0;
    int channels = 0;
    std::vector<float> loudness;  // per frame: the largest absolute sample of its channels
};

uint32_t Read32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}
uint16_t Read16(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Reads OpenAL Soft's wave output: 32-bit float or 16-bit integer samples.
bool ReadCapture(const std::string& path, Capture* capture) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    int bits = 0;
    bool is_float = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = Read32(bytes, at + 4);
        const size_t body = at + 8;
        if (memcmp(bytes.data() + at, "fmt ", 4) == 0 && body + 16 <= bytes.size()) {
            uint16_t tag = Read16(bytes, body);
            capture->channels = Read16(bytes, body + 2);
            capture->rate = static_cast<int>(Read32(bytes, body + 4));
            bits = Read16(bytes, body + 14);
            if (tag == 0xFFFE && body + 26 <= bytes.size()) tag = Read16(bytes, body + 24);  // extensible: sub-format
            is_float = tag == 3;
        } else if (memcmp(bytes.data() + at, "data", 4) == 0) {
            if (capture->channels == 0 || (!(bits == 32 && is_float) && bits != 16)) return false;
            const size_t frame = static_cast<size_t>(capture->channels) * (bits / 8);
            const size_t end = bytes.size();  // the whole rest, whatever the size field says
            for (size_t f = body; f + frame <= end; f += frame) {
                float loudest = 0.0f;
                for (int c = 0; c < capture->channels; ++c) {
                    float sample;
                    if (bits == 32) {
                        memcpy(&sample, bytes.data() + f + 4 * c, 4);
                    } else {
                        sample = static_cast<int16_t>(Read16(bytes, f + 2 * c)) / 32768.0f;
                    }
                    loudest = fmaxf(loudest, fabsf(sample));
                }
                capture->loudness.push_back(loudest);
            }
            return true;
        }
        at = body + size + (size & 1u);
    }
    return false;
}

struct Burst {
    double start_ms;
    double length_ms;
    float peak;
    double decay;  // loudness of its first 10 ms over that of 50 to 60 ms in
};

constexpr float kQuiet = 1e-4f;  // -80 dB: below it the file is silent

// Stretches of sound: samples above the threshold, apart by more than 30 ms of quiet.
std::vector<Burst> Bursts(const Capture& capture, float threshold) {
    std::vector<Burst> bursts;
    const size_t gap = static_cast<size_t>(capture.rate * 30 / 1000);
    size_t first = 0, last = 0;
    float peak = 0.0f;
    bool open = false;
    auto mean = [&](size_t from_ms, size_t to_ms) {
        double sum = 0.0;
        const size_t from = first + capture.rate * from_ms / 1000, to = first + capture.rate * to_ms / 1000;
        for (size_t i = from; i < to && i < capture.loudness.size(); ++i) sum += capture.loudness[i];
        return sum / static_cast<double>(to - from);
    };
    auto close = [&] {
        bursts.push_back({static_cast<double>(first) * 1000.0 / capture.rate,
                          static_cast<double>(last + 1 - first) * 1000.0 / capture.rate, peak,
                          mean(0, 10) / mean(50, 60)});
    };
    for (size_t i = 0; i < capture.loudness.size(); ++i) {
        if (capture.loudness[i] <= threshold) continue;
        if (open && i - last > gap) {
            close();
            open = false;
        }
        if (!open) {
            first = i;
            peak = 0.0f;
            open = true;
        }
        last = i;
        peak = fmaxf(peak, capture.loudness[i]);
    }
    if (open) close();
    return bursts;
}

// Where on the output's clock the player clicked: a click's sound starts
// with the first mix after the click, so between these two.
struct Clicked {
    double before_ms;
    double after_ms;
};

// How far a burst's detected start may lie from where it was played: the
// resampler's reach and a quiet first sample or two.
constexpr double kStartSlackMs = 5.0;

class ClickSoundTest : public testing::Test {
protected:
    // Runs the player on a module with wave output into out_name; true when it exited with 0.
    bool Play(const char* gauge_name, int area, int clicks, int pause_ms, const std::string& out_name) {
        output_ = std::string(SWITCH_TEST_OUTPUT_DIR) + "/" + out_name;
        const std::string config = output_ + ".conf", said = output_ + ".clicks";
        std::remove(output_.c_str());
        std::ofstream(config) << "[general]\ndrivers=wave\n[wave]\nfile=" << output_ << "\n";
        setenv("ALSOFT_CONF", config.c_str(), 1);
        const std::string module = TestHost::ModulePath(gauge_name);
        const std::string area_text = std::to_string(area), clicks_text = std::to_string(clicks),
                          pause_text = std::to_string(pause_ms);
        char* args[] = {const_cast<char*>(SWITCH_CLICK_PLAYER), const_cast<char*>(module.c_str()),
                        const_cast<char*>(area_text.c_str()),   const_cast<char*>(clicks_text.c_str()),
                        const_cast<char*>(pause_text.c_str()),  nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t child;
        const int spawned = posix_spawn(&child, SWITCH_CLICK_PLAYER, &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return false;
        int status = 0;
        if (waitpid(child, &status, 0) != child) return false;
        std::ifstream lines(said);
        clicked_.clear();
        for (std::string word; lines >> word && word == "click";) {
            long long before = 0, after = 0;
            lines >> before >> after;
            clicked_.push_back({static_cast<double>(before) / 1e6, static_cast<double>(after) / 1e6});
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Each burst is a whole click, lying where its click was played: neither
    // early nor held back.
    void ExpectClicksWherePlayed(const std::vector<Burst>& bursts) {
        ASSERT_EQ(clicked_.size(), bursts.size());
        for (size_t i = 0; i < bursts.size(); ++i) {
            SCOPED_TRACE("click " + std::to_string(i + 1));
            EXPECT_GT(bursts[i].peak, 0.2f) << "clearly audible";
            EXPECT_LT(bursts[i].peak, 1.0f) << "not clipped";
            EXPECT_GT(bursts[i].length_ms, 60.0);
            EXPECT_LT(bursts[i].length_ms, 78.0);
            EXPECT_GT(bursts[i].decay, 10.0) << "a click dies away";
            EXPECT_GE(bursts[i].start_ms, clicked_[i].before_ms - kStartSlackMs) << "not before the click";
            EXPECT_LE(bursts[i].start_ms, clicked_[i].after_ms + kStartSlackMs) << "not held back";
        }
    }

    std::string output_;
    std::vector<Clicked> clicked_;
};

TEST_F(ClickSoundTest, OneClickOnTheNdSwitchWritesOneClickOfAbout70Ms) {
    ASSERT_TRUE(Play("TLX-M410-NDSW-2K-v1s", 2, 1, 400, "nd-click.wav"));
    Capture capture;
    ASSERT_TRUE(ReadCapture(output_, &capture)) << output_;
    ASSERT_GT(capture.rate, 0);
    EXPECT_GE(capture.loudness.size(), static_cast<size_t>(capture.rate * 4 / 10))
        << "the file runs on after the click";

    std::vector<Burst> bursts = Bursts(capture, kQuiet);
    ASSERT_EQ(bursts.size(), 1u);
    ExpectClicksWherePlayed(bursts);
}

TEST_F(ClickSoundTest, TwoClicksOnTheEngSwitchWriteTwoClicksThePauseApart) {
    ASSERT_TRUE(Play("TLX-M410-ENSW-2K-v1s", 3, 2, 350, "eng-clicks.wav"));
    Capture capture;
    ASSERT_TRUE(ReadCapture(output_, &capture)) << output_;
    std::vector<Burst> bursts = Bursts(capture, kQuiet);
    ASSERT_EQ(bursts.size(), 2u);
    ExpectClicksWherePlayed(bursts);
    EXPECT_GE(bursts[1].start_ms - bursts[0].start_ms, 350.0 - 2 * kStartSlackMs)
        << "the second click comes after the pause";
    EXPECT_NEAR(bursts[1].peak, bursts[0].peak, 0.05f) << "the same sound again";
}

}  // namespace
