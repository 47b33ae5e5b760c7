// Fuzzes the web API's request checking: any method, path, query and body
// must get a well-formed answer (a JSON error for every refusal), and only a
// request that passed every check may reach the panel.
//
// Input: byte 0 picks the method and content type, then the path, the query
// ("key=value&...", %-encoded as in a request target), and the body,
// separated by the first two newlines.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "web/api/api.h"
#include "web/api/request_checks.h"
#include "web/api/request_target.h"
#include "web/session/shared_panel.h"

namespace {

using namespace panel::web;
using panel::Rect;

class CheckingPanel : public SharedPanel {
public:
    CheckingPanel() {
        layout_.width = 60;
        layout_.height = 20;
        layout_.cycle_ms = 55;
        layout_.gauges = {{"Knobs", {0, 0, 40, 20}, {}}, {"Switch", {40, 0, 20, 20}, {}}};
        auto snapshot = std::make_shared<Snapshot>();
        snapshot->version = 1;
        snapshot->blocks = {{"B", true, {'K', '=', '1', 0, 0xFF, 1, 2, 3, 4, 5, 'x'}, {0, 5, 10, 30}}};
        snapshot->variables = {{7, "v", 1.5, -10.0, 10.0}};
        snapshot->events = std::make_shared<std::vector<LoggedEvent>>(
            std::vector<LoggedEvent>{{1, 0x10106, 0, "E"}, {2, 0x10107, 0, ""}});
        latest_ = snapshot;
    }
    const ViewLayout& Layout() const override { return layout_; }
    ActionResult Press(size_t gauge, int32_t x, int32_t y, const std::string& client) override {
        CheckPoint(gauge, x, y);
        if (!client.empty() && !ValidClientId(client)) abort();
        return ActionResult::kDone;
    }
    ActionResult Release(const std::string& client) override {
        if (!client.empty() && !ValidClientId(client)) abort();
        return ActionResult::kDone;
    }
    ActionResult Click(size_t gauge, int32_t x, int32_t y) override {
        CheckPoint(gauge, x, y);
        return ActionResult::kDone;
    }
    ActionResult SetVariable(uint32_t id, double value) override {
        if (!(value >= -10.0 && value <= 10.0)) abort();  // NaN or out of range must never get through
        return id == 7 ? ActionResult::kDone : ActionResult::kUnknownVariable;
    }
    ActionResult ChangeControls(const ControlsChange& change) override {
        if (change.lighting && !(*change.lighting >= 0.0 && *change.lighting <= 1.0)) abort();
        return ActionResult::kDone;
    }
    std::shared_ptr<const Snapshot> Latest() const override { return latest_; }
    std::shared_ptr<const std::string> FramePng(int32_t scale) override {
        if (scale < 1 || scale > kMaxViewScale) abort();
        return std::make_shared<const std::string>("\x89PNG");
    }

private:
    void CheckPoint(size_t gauge, int32_t x, int32_t y) const {
        if (gauge >= layout_.gauges.size()) abort();
        const Rect& box = layout_.gauges[gauge].box;
        if (x < 0 || y < 0 || x >= box.w || y >= box.h) abort();
    }
    ViewLayout layout_;
    std::shared_ptr<const Snapshot> latest_;
};

const char* const kMethods[] = {"GET", "POST", "PUT", "DELETE"};
const char* const kContentTypes[] = {"application/json", "application/json; charset=utf-8", "text/plain", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CheckingPanel panel;
    if (size == 0) return 0;
    ApiRequest request;
    request.method = kMethods[data[0] & 3];
    request.content_type = kContentTypes[(data[0] >> 2) & 3];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t first = rest.find('\n');
    std::string target = rest.substr(0, first);
    if (first != std::string::npos) {
        size_t second = rest.find('\n', first + 1);
        target += "?" + rest.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        if (second != std::string::npos) request.body = rest.substr(second + 1);
    }
    // The server answers 400 to a target it cannot split; the rest reaches the API.
    if (!ParseTarget(target, &request)) return 0;
    if (request.path.empty() || request.path[0] != '/') abort();

    ApiResponse answer = HandleApiRequest(request, panel);
    if (answer.status < 200 || answer.status > 599) abort();
    if (answer.content_type == "application/json") {
        nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
        if (body.is_discarded()) abort();
        if (answer.status >= 400 && !(body.is_object() && body.contains("error"))) abort();
    }
    StreamParams params;
    ApiResponse error;
    if (ParseStreamParams(request, &params, &error)) {
        if (params.scale < 1 || params.scale > kMaxViewScale) abort();
        if (!params.client.empty() && !ValidClientId(params.client)) abort();
    } else if (error.status != 400) {
        abort();
    }
    return 0;
}
