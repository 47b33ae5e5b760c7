// The panel as the web API's threads share it: what the API reads and the
// actions it takes, each safe to call from any thread. SessionRunner is the
// real one; tests and the fuzz target may put a recording one in its place.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <optional>
#include <string>

#include "web/session/panel_state.h"

namespace panel::web {

// What came of an action on the panel.
enum class ActionResult {
    kDone,
    kInvalid,
    kUnknownVariable,
    kStopped
};

// A change to some of the panel controls; fields left empty stay as they are.
struct ControlsChange {
    std::optional<double> lighting;
    std::optional<bool> electrical_failure;
    std::optional<bool> selection_14;
};

class SharedPanel {
public:
    virtual ~SharedPanel() = default;
    virtual const ViewLayout& Layout() const = 0;
    // client names the page that holds the button (may be empty).
    virtual ActionResult Press(size_t gauge, int32_t x, int32_t y, const std::string& client) = 0;
    // Releases the held button when client holds it (an empty client releases any).
    virtual ActionResult Release(const std::string& client) = 0;
    // A press and release at once: exactly one click, no repeat.
    virtual ActionResult Click(size_t gauge, int32_t x, int32_t y) = 0;
    virtual ActionResult SetVariable(uint32_t id, double value) = 0;
    virtual ActionResult ChangeControls(const ControlsChange& change) = 0;
    virtual std::shared_ptr<const Snapshot> Latest() const = 0;
    // The latest frame at scale as PNG, drawn now when the snapshot lacks it.
    virtual std::shared_ptr<const std::string> FramePng(int32_t scale) = 0;
};

}  // namespace panel::web
