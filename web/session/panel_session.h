// The live panel as the web view sees it: the gauges, where they sit and
// their sounds, input at gauge pixels, the rendered frame, the pass-data
// blocks, the host variables, the event log, the sounds played and the panel
// controls. One implementation wraps
// the real panel host (host_session.cpp), another is a scripted fake for tests.
//
// A session is not thread-safe: SessionRunner calls it from one thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/panel/cursor.h"
#include "host/picture/rect.h"
#include "host/simulators/simulator.h"

namespace panel::web {

// A sound of a gauge's module, as the page plays it: the module's WAVE
// resource, the whole RIFF WAVE file.
struct GaugeSound {
    uint32_t id = 0;  // the resource's id
    std::shared_ptr<const std::string> wave;
};

// One gauge of the panel; box is in panel pixels at scale 1.
struct GaugePlacement {
    std::string name;
    Rect box;
    std::vector<GaugeSound> sounds{};
    std::string short_name{};  // what a request may call it besides its name ("MCP"); empty for none
};

// A gauge's module started one of its sounds; numbered from 1 in order.
struct PlayedSound {
    uint64_t number = 0;
    std::string gauge;
    uint32_t id = 0;  // the GaugeSound's
    bool operator==(const PlayedSound&) const = default;
};

// What the host shows at a point of a gauge, and which of its mouse areas
// answers there: the click area a press reaches, or else the help box.
struct PointerTarget {
    Cursor cursor = Cursor::kNone;
    std::string tooltip;  // the host's help text; empty: no tooltip
    int32_t area = -1;    // the click area's index in the gauge's mouse-area list; -1 for none
    bool repeat = false;  // the click area acts again and again while held
    std::string name{};   // what a viewer calls the area; empty where there is none
    bool operator==(const PointerTarget&) const = default;
};

// A rendered frame: RGBA, rows top-down, width * height * 4 bytes.
struct RgbaImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    bool operator==(const RgbaImage&) const = default;
};

// A pass-data block as its bytes stand now. present is false while nobody
// holds the block, and while it is refused or broken (bytes is then empty).
// slot_offsets are the slots in use. problem says why the block is refused
// (something else stands at its name, or it is smaller than its size) or
// broken (cut short under a holder of the panel); empty when it is neither.
struct BlockContents {
    std::string name;
    bool present = false;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> slot_offsets;
    std::string problem{};
    bool operator==(const BlockContents&) const = default;
};

// A host variable that a gauge reads, and the values it may be given (low
// to high inclusive).
struct HostVariable {
    uint32_t id = 0;
    std::string name;  // the host's description, may be empty
    double value = 0.0;
    double low = 0.0;
    double high = 0.0;
    bool operator==(const HostVariable&) const = default;
};

// One key event the host received, numbered from 1 in arrival order.
struct LoggedEvent {
    uint64_t number = 0;
    uint32_t id = 0;
    uint32_t value = 0;
    std::string name;  // the host's name for the event, may be empty
    bool operator==(const LoggedEvent&) const = default;
};

// The host-side switches beside the panel.
struct PanelControls {
    double lighting = 1.0;            // panel lighting, 0 (dark) to 1 (full); Bright images stay full
    bool electrical_failure = false;  // host failure key 1
    bool selection_14 = false;        // host selection 14 (CRS digits highlighted)
    bool operator==(const PanelControls&) const = default;
};

// The entries of a log numbered in order (events, sounds) with number > after.
template <typename Log>
std::vector<typename Log::value_type> EntriesAfter(const Log& log, uint64_t after) {
    std::vector<typename Log::value_type> entries;
    for (const auto& entry : log)
        if (entry.number > after) entries.push_back(entry);
    return entries;
}

class PanelSession {
public:
    virtual ~PanelSession() = default;

    // Layout, fixed for the life of the session.
    virtual int32_t PanelWidth() const = 0;
    virtual int32_t PanelHeight() const = 0;
    virtual std::vector<GaugePlacement> Gauges() const = 0;
    // The host's cycle period in milliseconds (its update rhythm).
    virtual double CycleMilliseconds() const = 0;

    // One host cycle: updates every gauge, repeats a held press when due, draws.
    virtual void Cycle() = 0;

    // The mouse button goes down at (x, y) of gauge `gauge` (an index into
    // Gauges(); the point lies inside that gauge) and stays down until Release.
    // A press while another is held releases that one first.
    virtual void Press(size_t gauge, int32_t x, int32_t y) = 0;
    virtual void Release() = 0;
    // A press and its release at the same moment: one click, never a repeat,
    // however long the gauge takes to answer the press.
    virtual void Click(size_t gauge, int32_t x, int32_t y) {
        Press(gauge, x, y);
        Release();
    }

    virtual PointerTarget InfoAt(size_t gauge, int32_t x, int32_t y) const = 0;

    // Keeps the panel drawn at each of scales (whole scales, 1 always among
    // them) in step with the picture, drawing only what changed, and forgets
    // what it kept at any other scale. Returns the box of panel pixels in
    // which the picture may have changed since the previous call (empty when
    // nothing did); a scale new to the list is drawn whole, which the box
    // does not count.
    virtual Rect UpdateFrames(std::span<const int32_t> scales) = 0;
    // Makes image the frame kept at scale by UpdateFrames, RGBA: copies only
    // the pixels of box (panel pixels) when image has the frame's size
    // already, else sizes it and copies all. A panel the session cannot draw
    // at that scale gives an empty image.
    virtual void CopyFrame(int32_t scale, const Rect& box, RgbaImage* image) const = 0;

    // Fills *blocks with every pass-data block as it stands now, and
    // *variables with the host variables; each reuses what the vector holds,
    // so that reading the same again allocates nothing.
    virtual void ReadBlocks(std::vector<BlockContents>* blocks) = 0;
    virtual void ReadVariables(std::vector<HostVariable>* variables) const = 0;
    // False when the session has no such variable.
    virtual bool SetVariable(uint32_t id, double value) = 0;

    // Events with number > after, oldest first.
    virtual std::vector<LoggedEvent> EventsAfter(uint64_t after) const = 0;
    // Sounds played with number > after, oldest first.
    virtual std::vector<PlayedSound> SoundsAfter(uint64_t after) const = 0;

    virtual PanelControls Controls() const = 0;
    virtual void SetControls(const PanelControls& controls) = 0;

    // *status with the simulator the panel flies and the state of its link,
    // reusing what *status holds (allocating nothing when it is unchanged).
    virtual void ReadSimulator(SimulatorStatus* status) const { *status = {"built-in", true, ""}; }

    // Kills every gauge and releases every block the session holds.
    virtual void Close() = 0;
};

}  // namespace panel::web
