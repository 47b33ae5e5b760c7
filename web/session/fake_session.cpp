// The scripted test panel of fake_session.h.
#include "web/session/fake_session.h"

#include <string.h>

#include "web/session/panel_state.h"

namespace panel::web {

// Built once on first call and handed out by reference, so every caller shares the same bytes.
const std::string& SwitchSoundWave() {
    // A whole RIFF WAVE file: 16-bit mono PCM at 11025 samples a second, six
    // samples (0, 9000, -9000, 4000, -2000, 0), little-endian throughout.
    static const unsigned char kWave[] = {
        'R', 'I', 'F', 'F', 0x30, 0x00, 0x00, 0x00, 'W', 'A', 'V', 'E',  // RIFF, 48 bytes follow
        'f', 'm', 't', ' ', 0x10, 0x00, 0x00, 0x00,                       // format chunk, 16 bytes
        0x01, 0x00, 0x01, 0x00,                                           // PCM, one channel
        0x11, 0x2B, 0x00, 0x00, 0x22, 0x56, 0x00, 0x00,                   // 11025 samples, 22050 bytes a second
        0x02, 0x00, 0x10, 0x00,                                           // 2 bytes a frame, 16 bits a sample
        'd', 'a', 't', 'a', 0x0C, 0x00, 0x00, 0x00,                       // data chunk, 12 bytes
        0x00, 0x00, 0x28, 0x23, 0xD8, 0xDC, 0xA0, 0x0F, 0x30, 0xF8, 0x00, 0x00};
    // The explicit length keeps the bytes that are zero, which a C-string constructor would treat
    // as the end of the string.
    static const std::string wave(reinterpret_cast<const char*>(kWave), sizeof kWave);
    return wave;
}

// Byte 5 of block.bytes is the digit of "Mode=0", which Act toggles. The slot offsets 0 and 10
// split the 20 bytes into two slots of 10. Each variable is listed as id, name, value, low, high.
FakeSession::FakeSession() {
    block.name = "FakeBlock";
    block.present = true;
    block.bytes.assign(20, 0);
    block.slot_offsets = {0, 10};
    memcpy(block.bytes.data(), "Mode=0", 6);
    variables = {{1, "Counter", 0.0, -1000.0, 1000.0}, {2, "Light", 0.0, -100.0, 100.0}};
}

std::vector<GaugePlacement> FakeSession::Gauges() const {
    // Made on the first call and shared by every later result, so repeated Gauges() calls copy a
    // pointer and not the wave.
    static const auto wave = std::make_shared<const std::string>(SwitchSoundWave());
    return {{"Knobs", {0, 0, 40, 20}}, {"Switch", {40, 0, 20, 20}, {{kSwitchSoundId, wave}}}};
}

void FakeSession::Act() {
    auto log = [this](uint32_t id) {
        // Numbers follow the last entry kept, so they stay increasing when a test trims the front.
        // A log emptied by a test starts again at 1. The name takes the id's low four bits:
        // 0x10003 gives "FAKE_3".
        const uint64_t number = events.empty() ? 1 : events.back().number + 1;  // the log may be cut from the front
        events.push_back({number, id, 0, "FAKE_" + std::to_string(id & 0xF)});
    };
    // With held_area_ at -1 (no area, or a press outside every area), nothing happens.
    if (held_area_ == 0) {
        variables[0].value += 1;
        log(0x10001);
    } else if (held_area_ == 1) {
        variables[0].value -= 1;
        log(0x10002);
    } else if (held_area_ == 2) {
        // Any byte other than '0' becomes '0', so the slot reads "Mode=0" again.
        block.bytes[5] = block.bytes[5] == '0' ? '1' : '0';
        log(0x10003);
        // Numbered the same way as the events, from the last sound kept.
        sounds.push_back({sounds.empty() ? 1 : sounds.back().number + 1, "Switch", kSwitchSoundId});
    }
}

void FakeSession::Cycle() {
    calls.push_back("cycle");
    if (held_area_ == 0 || held_area_ == 1) {
        // The counter keeps rising while the press is held. With kRepeatDelayCycles at 3, the
        // third cycle after the press acts and so does every cycle after it. The switch (area 2)
        // never repeats.
        if (++held_cycles_ >= kRepeatDelayCycles) Act();
    }
}

void FakeSession::Press(size_t gauge, int32_t x, int32_t y) {
    calls.push_back("press " + Gauges()[gauge].name + " " + std::to_string(x) + " " + std::to_string(y));
    // Cleared before the tests below, so a new press restarts the repeat delay and a press on no
    // area holds nothing.
    held_area_ = -1;
    held_cycles_ = 0;
    if (gauge == 0 && y < 10 && x < 10) held_area_ = 0;
    if (gauge == 0 && y < 10 && x >= 10 && x < 20) held_area_ = 1;
    if (gauge == 1) held_area_ = 2;
    // The action happens at the press itself; Cycle only adds the repeats.
    Act();
}

void FakeSession::Release() {
    calls.push_back("release");
    // held_cycles_ is left as it is; the next Press resets it.
    held_area_ = -1;
}

// Checked in order: the whole Switch gauge first, then the lower half of Knobs (nothing), then the
// two knob halves. Everything else in Knobs falls to the help box, which has no click area (-1).
PointerTarget FakeSession::InfoAt(size_t gauge, int32_t x, int32_t y) const {
    if (gauge == 1) return {Cursor::kHand, "", 0, false, "Mode switch"};
    if (y >= 10) return {};
    if (x < 10) return {Cursor::kUpArrow, "", 0, true, "Counter knob: increase"};
    if (x < 20) return {Cursor::kDownArrow, "", 1, true, "Counter knob: decrease"};
    return {Cursor::kNone, "Knob help", -1, false, "Knob help"};
}

RgbaImage FakeSession::Render(int32_t scale) const {
    RgbaImage image;
    image.width = PanelWidth() * scale;
    image.height = PanelHeight() * scale;
    image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4, 0);
    auto paint = [&](int32_t px, int32_t py, uint8_t r, uint8_t g, uint8_t b) {
        for (int32_t y = py * scale; y < (py + 1) * scale; ++y) {
            for (int32_t x = px * scale; x < (px + 1) * scale; ++x) {
                uint8_t* pixel =
                    &image.pixels[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) *
                                  4];
                pixel[0] = r;
                pixel[1] = g;
                pixel[2] = b;
            }
        }
    };
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    // Under the electrical failure even the selection marker stays black.
    if (controls.electrical_failure) return image;
    // Lighting 0 to 1 maps to 0 to 255, rounded: 0.5 gives 127.5 + 0.5, which truncates to 128.
    const uint8_t level = static_cast<uint8_t>(controls.lighting * 255.0 + 0.5);
    if (variables[1].value != 0.0)
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x) paint(x, y, level, level, level);
    // Panel pixel (39, 19) is the bottom-right pixel of the Knobs gauge.
    if (controls.selection_14) paint(39, 19, 255, 0, 0);
    return image;
}

Rect FakeSession::UpdateFrames(std::span<const int32_t> scales) {
    // Drawn whole each time: the changed box is where scale 1 differs.
    const auto one = frames_.find(1);
    // The scale-1 render is compared with the last kept scale-1 frame. On the first call there is
    // none, and the box is empty.
    RgbaImage now = Render(1);
    Rect changed = one != frames_.end() ? ChangedBox(one->second, now) : Rect{};
    std::map<int32_t, RgbaImage> kept;
    // Building a fresh map drops every scale not asked for. The scale-1 render is reused rather
    // than drawn twice.
    for (int32_t scale : scales) kept[scale] = scale == 1 ? std::move(now) : Render(scale);
    frames_ = std::move(kept);
    return changed;
}

void FakeSession::CopyFrame(int32_t scale, const Rect& box, RgbaImage* image) const {
    // at() throws std::out_of_range for a scale UpdateFrames did not keep.
    const RgbaImage& frame = frames_.at(scale);
    if (image->width != frame.width || image->height != frame.height) {
        *image = frame;
        return;
    }
    const Rect area = box.Scaled(scale).Intersect({0, 0, frame.width, frame.height});
    // Bytes per row. At scale 2 the frame is 120 pixels wide, so a row is 480 bytes.
    const size_t stride = size_t(frame.width) * 4;
    for (int32_t y = area.y; y < area.Bottom(); ++y)
        memcpy(image->pixels.data() + stride * size_t(y) + size_t(area.x) * 4,
               frame.pixels.data() + stride * size_t(y) + size_t(area.x) * 4, size_t(area.w) * 4);
}

bool FakeSession::SetVariable(uint32_t id, double value) {
    for (HostVariable& variable : variables) {
        if (variable.id == id) {
            // Stored as given, with no check against low and high.
            variable.value = value;
            return true;
        }
    }
    return false;
}

std::vector<LoggedEvent> FakeSession::EventsAfter(uint64_t after) const { return EntriesAfter(events, after); }

std::vector<PlayedSound> FakeSession::SoundsAfter(uint64_t after) const { return EntriesAfter(sounds, after); }

// Leaves the block absent and empty, and records "close" in calls.
void FakeSession::Close() {
    calls.push_back("close");
    closed = true;
    block.present = false;
    block.bytes.clear();
}

void FakeSession::ReadSimulator(SimulatorStatus* status) const {
    // SetSimulator may run on another thread, so both sides take the mutex.
    std::lock_guard<std::mutex> lock(simulator_mutex_);
    *status = simulator_;
}

void FakeSession::SetSimulator(const SimulatorStatus& status) {
    std::lock_guard<std::mutex> lock(simulator_mutex_);
    simulator_ = status;
}

}  // namespace panel::web
