// The web API against a running fake panel: every malformed or misdirected
// request is refused with its 4xx and a message, and the panel keeps working.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include <nlohmann/json.hpp>

#include "tests/unit/web/fake_panel_fixture.h"
#include "tests/unit/web/png_decode.h"
#include "web/session/png_encode.h"
#include "web/api/api.h"
#include "web/api/frame_patches.h"
#include "web/api/json_views.h"
#include "web/api/request_checks.h"
#include "web/api/request_target.h"
#include "web/api/stream_messages.h"
#include "web/http/http_limits.h"
#include "web/session/fake_session.h"
#include "web/session/session_runner.h"

namespace panel::web {
namespace {

using nlohmann::json;

// The helpers call HandleApiRequest directly against the running session, with no HTTP in between.
// An ApiRequest is built as method, path, query, content type and body.
class ApiTest : public FakePanelTest {
protected:
    ApiResponse Post(const std::string& path, const std::string& body,
                     const std::string& content_type = "application/json") {
        return HandleApiRequest({"POST", path, {}, content_type, body}, *runner_);
    }
    ApiResponse Get(const std::string& path, std::vector<std::pair<std::string, std::string>> query = {}) {
        return HandleApiRequest({"GET", path, std::move(query), "", ""}, *runner_);
    }
    json State() { return json::parse(Get("/api/state").body); }
    // Reads one host variable's value from a fresh /api/state. If the id is missing, it records a
    // failure and returns 0.
    double Variable(uint32_t id) {
        const json state = State();
        for (const json& variable : state["variables"])
            if (variable["id"] == id) return variable["value"].get<double>();
        ADD_FAILURE() << "no variable " << id;
        return 0;
    }
};

// One refused request: `status` is the exact HTTP status expected, and `message` need only appear
// somewhere in the error text.
struct BadRequest {
    const char* what;
    const char* method;
    const char* path;
    const char* content_type;
    std::string body;
    int status;
    const char* message;  // part of the error text
};

// The rows show which check answers first. An unknown path is 404 before the method is considered;
// the wrong method is 405 before the content type; a content type other than JSON is 415 before
// parsing. The Knobs gauge is 40 x 20, so x 40 is one past the last column. 99999999999 and
// 4294967296 (2^32) fall outside the integer range, so the message is a range message. 1e999,
// -1e400, NaN and Infinity never parse as JSON numbers, while "nan" and "inf" parse as strings and
// fail the number check.
const BadRequest kBadRequests[] = {
    {"unknown API path", "GET", "/api/nothing", "", "", 404, "no such API request"},
    {"wrong method", "GET", "/api/press", "", "", 405, "use POST"},
    {"stream by POST", "POST", "/api/stream", "application/json", "{}", 405, "use GET"},
    {"no JSON content type", "POST", "/api/press", "text/plain", R"({"gauge":"Knobs","x":1,"y":1})", 415,
     "application/json"},
    {"form content type", "POST", "/api/release", "application/x-www-form-urlencoded", "client=a", 415,
     "application/json"},
    {"malformed JSON", "POST", "/api/press", "application/json", R"({"gauge":"Knobs","x":1,)", 400, "not valid JSON"},
    {"empty body", "POST", "/api/click", "application/json", "", 400, "not valid JSON"},
    {"body is an array", "POST", "/api/press", "application/json", "[1,2]", 400, "JSON object"},
    {"body is a number", "POST", "/api/variable", "application/json", "5", 400, "JSON object"},
    {"unknown field", "POST", "/api/press", "application/json", R"({"gauge":"Knobs","x":1,"y":1,"z":0})", 400,
     "unknown field \"z\""},
    {"missing gauge", "POST", "/api/press", "application/json", R"({"x":1,"y":1})", 400, "missing field \"gauge\""},
    {"gauge not a string", "POST", "/api/press", "application/json", R"({"gauge":3,"x":1,"y":1})", 400,
     "must be a gauge name"},
    {"unknown gauge", "POST", "/api/press", "application/json", R"({"gauge":"Nope","x":1,"y":1})", 404,
     "unknown gauge \"Nope\""},
    {"missing y", "POST", "/api/click", "application/json", R"({"gauge":"Knobs","x":1})", 400, "missing field \"y\""},
    {"fractional x", "POST", "/api/press", "application/json", R"({"gauge":"Knobs","x":1.5,"y":1})", 400,
     "whole number"},
    {"x as text", "POST", "/api/press", "application/json", R"({"gauge":"Knobs","x":"1","y":1})", 400, "whole number"},
    {"x past the right edge", "POST", "/api/press", "application/json", R"({"gauge":"Knobs","x":40,"y":0})", 400,
     "outside gauge \"Knobs\", which is 40 x 20"},
    {"negative y", "POST", "/api/click", "application/json", R"({"gauge":"Switch","x":0,"y":-1})", 400,
     "outside gauge"},
    {"huge x", "POST", "/api/press", "application/json", R"({"gauge":"Knobs","x":99999999999,"y":0})", 400,
     "must be from"},
    {"press without a client", "POST", "/api/press", "application/json", R"({"gauge":"Knobs","x":1,"y":1})", 400,
     "missing field \"client\""},
    {"client with a slash", "POST", "/api/release", "application/json", R"({"client":"../a"})", 400, "\"client\""},
    {"client too long", "POST", "/api/release", "application/json", "{\"client\":\"" + std::string(65, 'a') + "\"}",
     400, "\"client\""},
    {"variable id negative", "POST", "/api/variable", "application/json", R"({"id":-1,"value":1})", 400,
     "must be from 0"},
    {"variable id too large", "POST", "/api/variable", "application/json", R"({"id":4294967296,"value":1})", 400,
     "must be from 0"},
    {"variable value missing", "POST", "/api/variable", "application/json", R"({"id":1})", 400,
     "missing field \"value\""},
    {"variable value text", "POST", "/api/variable", "application/json", R"({"id":1,"value":"x"})", 400,
     "finite number"},
    {"variable value overflows", "POST", "/api/variable", "application/json", R"({"id":1,"value":1e999})", 400, "JSON"},
    {"variable value below every double", "POST", "/api/variable", "application/json", R"({"id":1,"value":-1e400})",
     400, "JSON"},
    {"variable value NaN", "POST", "/api/variable", "application/json", R"({"id":1,"value":NaN})", 400, "JSON"},
    {"variable value Infinity", "POST", "/api/variable", "application/json", R"({"id":1,"value":Infinity})", 400,
     "JSON"},
    {"variable value \"nan\"", "POST", "/api/variable", "application/json", R"({"id":1,"value":"nan"})", 400,
     "finite number"},
    {"variable value \"inf\"", "POST", "/api/variable", "application/json", R"({"id":1,"value":"inf"})", 400,
     "finite number"},
    {"unknown variable", "POST", "/api/variable", "application/json", R"({"id":77,"value":1})", 404,
     "unknown host variable 77"},
    {"variable far past its range", "POST", "/api/variable", "application/json", R"({"id":2,"value":1e308})", 400,
     "host variable 2 (Light) must be from -100 to 100"},
    {"variable just below its range", "POST", "/api/variable", "application/json", R"({"id":1,"value":-1000.5})", 400,
     "host variable 1 (Counter) must be from -1000 to 1000"},
    {"control not boolean", "POST", "/api/controls", "application/json", R"({"electrical_failure":1})", 400,
     "true or false"},
    {"lighting out of range", "POST", "/api/controls", "application/json", R"({"lighting":1.5})", 400, "from 0 to 1"},
    {"no control", "POST", "/api/controls", "application/json", "{}", 400, "no control"},
    {"body over the limit", "POST", "/api/click", "application/json",
     "{\"gauge\":\"" + std::string(kMaxBodyBytes, 'a') + "\"}", 413, "too large"},
    {"invalid UTF-8 in a string", "POST", "/api/press", "application/json", "{\"gauge\":\"\xff\xfe\",\"x\":1,\"y\":1}",
     400, "not valid JSON"},
};

// Every answer, even a 404 or 415, must be a JSON object with an "error" string.
TEST_F(ApiTest, RefusesEveryBadRequestWithItsStatusAndMessageAndKeepsRunning) {
    for (const BadRequest& row : kBadRequests) {
        SCOPED_TRACE(row.what);
        ApiResponse answer = HandleApiRequest({row.method, row.path, {}, row.content_type, row.body}, *runner_);
        EXPECT_EQ(answer.status, row.status);
        EXPECT_EQ(answer.content_type, "application/json");
        json body = json::parse(answer.body);  // always a JSON object with the message
        ASSERT_TRUE(body.contains("error"));
        EXPECT_NE(body["error"].get<std::string>().find(row.message), std::string::npos) << body["error"];
    }
    // Nothing reached the panel, and it still answers a good request.
    EXPECT_EQ(Variable(1), 0.0);
    // (1, 1) lies in the 10 x 10 increase area at the Knobs gauge's origin, so one click takes
    // Counter from 0 to 1.
    EXPECT_EQ(Post("/api/click", R"({"gauge":"Knobs","x":1,"y":1})").status, 200);
    EXPECT_EQ(Variable(1), 1.0);
}

// A scale of 0 or 9 is out of range. "2x", forty nines and "" are not accepted numbers. A
// parameter given twice, one the path doesn't take, and any parameter on /api/state are refused as
// well.
TEST_F(ApiTest, RefusesBadQueries) {
    const struct {
        const char* path;
        std::vector<std::pair<std::string, std::string>> query;
        const char* message;
    } rows[] = {
        {"/api/frame.png", {{"scale", "0"}}, "scale must be"},
        {"/api/frame.png", {{"scale", "9"}}, "scale must be"},
        {"/api/frame.png", {{"scale", "2x"}}, "scale must be"},
        {"/api/frame.png", {{"scale", std::string(40, '9')}}, "scale must be"},
        {"/api/frame.png", {{"scale", ""}}, "scale must be"},
        {"/api/frame.png", {{"scale", "2"}, {"scale", "3"}}, "given twice"},
        {"/api/frame.png", {{"path", "/etc/passwd"}}, "unknown query parameter"},
        {"/api/state", {{"a", "b"}}, "no query parameters"},
    };
    for (const auto& row : rows) {
        ApiResponse answer = Get(row.path, row.query);
        EXPECT_EQ(answer.status, 400) << row.message;
        EXPECT_NE(answer.body.find(row.message), std::string::npos) << answer.body;
    }
    // ParseStreamParams reports through `error` and returns false. "a b" is refused as a client
    // name because of its space; "page-1" is accepted.
    StreamParams params;
    ApiResponse error;
    EXPECT_FALSE(ParseStreamParams({"GET", "/api/stream", {{"client", "a b"}}, "", ""}, &params, &error));
    EXPECT_EQ(error.status, 400);
    EXPECT_FALSE(ParseStreamParams({"GET", "/api/stream", {{"scale", "-1"}}, "", ""}, &params, &error));
    EXPECT_TRUE(
        ParseStreamParams({"GET", "/api/stream", {{"scale", "3"}, {"client", "page-1"}}, "", ""}, &params, &error));
    EXPECT_EQ(params.scale, 3);
    EXPECT_EQ(params.client, "page-1");
}

// In the second row, "&&" gives no pair, "flag" without '=' gets an empty value, and "=v" gets an
// empty name. Decoding does not resolve ".." or stop at an embedded NUL (the expected string is 15
// bytes). A malformed escape fails, and so does a target that does not start with '/'.
TEST(ParseTarget, DecodesThePathAndTheQuery) {
    using Query = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* target;
        bool ok;
        std::string path;
        Query query;
    } rows[] = {
        {"/api/stream?scale=2&client=a-1", true, "/api/stream", {{"scale", "2"}, {"client", "a-1"}}},
        {"/a%20b?x=%2F+y&&flag&=v", true, "/a b", {{"x", "/ y"}, {"flag", ""}, {"", "v"}}},
        {"/p+q%2B", true, "/p+q+", {}},  // '+' is a space in the query only
        {"/%2e%2e/etc/passwd", true, "/../etc/passwd", {}},
        {"/panel.js%00.html", true, std::string("/panel.js\0.html", 15), {}},
        {"/%zz", false, "", {}},
        {"/%4", false, "", {}},
        {"/?a=%", false, "", {}},
        {"?x=1", false, "", {}},
        {"http://host/", false, "", {}},
        {"", false, "", {}},
    };
    for (const auto& row : rows) {
        ApiRequest request;
        EXPECT_EQ(ParseTarget(row.target, &request), row.ok) << row.target;
        if (!row.ok) continue;
        EXPECT_EQ(request.path, row.path) << row.target;
        EXPECT_EQ(request.query, row.query) << row.target;
    }
}

// The panel is 60 x 20 and holds two gauges. Areas are looked up by name, so the test does not
// depend on their order.
TEST_F(ApiTest, LayoutListsGaugesWithTheirAreasAndTheRegionsWhereEachAnswers) {
    json layout = json::parse(Get("/api/panel").body);
    EXPECT_EQ(layout["width"], 60);
    EXPECT_EQ(layout["height"], 20);
    ASSERT_EQ(layout["gauges"].size(), 2u);
    const json& knobs = layout["gauges"][0];
    EXPECT_EQ(knobs["name"], "Knobs");
    std::map<std::string, size_t> by_name;
    for (size_t i = 0; i < knobs["areas"].size(); ++i) by_name[knobs["areas"][i]["name"]] = i;
    ASSERT_EQ(by_name.size(), 3u);
    const size_t increase = by_name["Counter knob: increase"];
    const size_t decrease = by_name["Counter knob: decrease"];
    // The increase and decrease areas name each other as partner by index. An area with no partner
    // or no id has -1.
    EXPECT_EQ(knobs["areas"][increase], json({{"id", 0},
                                              {"name", "Counter knob: increase"},
                                              {"cursor", "up"},
                                              {"tooltip", ""},
                                              {"repeat", true},
                                              {"x", 0},
                                              {"y", 0},
                                              {"width", 10},
                                              {"height", 10},
                                              {"partner", decrease}}));
    EXPECT_EQ(knobs["areas"][decrease]["cursor"], "down");
    EXPECT_EQ(knobs["areas"][decrease]["partner"], increase);
    const json& help = knobs["areas"][by_name["Knob help"]];
    EXPECT_EQ(help["id"], -1);
    EXPECT_EQ(help["tooltip"], "Knob help");
    EXPECT_EQ(help["partner"], -1);
    EXPECT_EQ(help["width"], 20);
    // Every region belongs to the area that answers at its corner.
    ASSERT_EQ(knobs["regions"].size(), 3u);
    // Each region's "area" is an index into the gauge's areas, and the region has that area's x
    // and width.
    for (const json& region : knobs["regions"]) {
        const json& area = knobs["areas"][region["area"].get<size_t>()];
        EXPECT_EQ(region["x"], area["x"]);
        EXPECT_EQ(region["width"], area["width"]);
    }
    EXPECT_EQ(knobs["sounds"], json::array());
    const json& switch_gauge = layout["gauges"][1];
    // Sounds are listed per gauge with the URL they are served from; the Knobs gauge has none.
    EXPECT_EQ(switch_gauge["sounds"], json::parse(R"([{"id": 7, "url": "/sounds/Switch/7.wav"}])"));
    ASSERT_EQ(switch_gauge["areas"].size(), 1u);
    EXPECT_EQ(switch_gauge["areas"][0]["cursor"], "hand");
    EXPECT_EQ(switch_gauge["areas"][0]["repeat"], false);
    EXPECT_EQ(switch_gauge["regions"][0]["area"], 0);
}

// The press holds the button. Waiting kRepeatDelayCycles + 3 cycles lets the repeat fire, so
// Counter has gone down by at least 3.
TEST_F(ApiTest, PressHoldsAndRepeatsUntilReleaseAndClickActsOnce) {
    ASSERT_EQ(Post("/api/press", R"({"gauge":"Knobs","x":12,"y":3,"client":"tab1"})").status, 200);
    const uint64_t start = runner_->cycles();
    while (runner_->cycles() < start + FakeSession::kRepeatDelayCycles + 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Another page's release leaves the button held.
    EXPECT_EQ(Post("/api/release", R"({"client":"tab2"})").status, 200);
    const double held = Variable(1);
    EXPECT_LE(held, -3.0);
    ASSERT_EQ(Post("/api/release", R"({"client":"tab1"})").status, 200);
    const double released = Variable(1);
    EXPECT_LE(released, held);
    // After the release, waiting past the repeat delay again must not change the value: the repeat
    // has stopped.
    const uint64_t after = runner_->cycles();
    while (runner_->cycles() < after + FakeSession::kRepeatDelayCycles + 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Variable(1), released);

    EXPECT_EQ(State()["sounds"], json::array()) << "the knob plays no sound";
    // A click on the Switch gauge queues its sound with a running number, writes "Mode=1" into the
    // first slot of block 0, and records an event with its hex code and name.
    ASSERT_EQ(Post("/api/click", R"({"gauge":"Switch","x":19,"y":19})").status, 200);
    json state = State();
    EXPECT_EQ(state["sounds"],
              json::parse(R"([{"number": 1, "gauge": "Switch", "id": 7, "url": "/sounds/Switch/7.wav"}])"));
    EXPECT_EQ(state["blocks"][0]["slots"][0]["text"], "Mode=1");
    EXPECT_EQ(state["blocks"][0]["slots"][1]["text"], "");
    EXPECT_EQ(state["events"].back()["hex"], "0x10003");
    EXPECT_EQ(state["events"].back()["name"], "FAKE_3");
}

// Three blocks: one present with 20 bytes and slots at offsets 0 and 10; one refused with a
// problem text; one simply absent. Present is false for the last two, their size is 0, and their
// slots read as empty.
TEST(StateJson, SaysOfEachBlockWhetherItIsThereAndWhyNotWhenItIsRefusedOrBroken) {
    Snapshot snapshot;
    snapshot.blocks.push_back({"Whole", true, std::vector<uint8_t>(20, 0), {0, 10}, ""});
    snapshot.blocks.push_back({"Refused", false, {}, {0}, "Refused is refused: /dev/shm/Refused is a FIFO"});
    snapshot.blocks.push_back({"Absent", false, {}, {0}, ""});
    std::memcpy(snapshot.blocks[0].bytes.data(), "Mode=1", 6);
    const json blocks = json::parse(StateJson(snapshot, 0, 0, 10, 0, nullptr))["blocks"];
    ASSERT_EQ(blocks.size(), 3u);
    // clang-format off
    const struct { bool present; size_t size; const char* problem; const char* first_slot; } expected[] = {
        {true,  20, "",                                                "Mode=1"},
        {false, 0,  "Refused is refused: /dev/shm/Refused is a FIFO", ""},
        {false, 0,  "",                                                ""},
    };
    // clang-format on
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(blocks[i].dump());
        EXPECT_EQ(blocks[i]["present"], expected[i].present);
        EXPECT_EQ(blocks[i]["size"], expected[i].size);
        EXPECT_EQ(blocks[i]["problem"], expected[i].problem);
        EXPECT_EQ(blocks[i]["slots"][0]["text"], expected[i].first_slot);
    }
}

TEST_F(ApiTest, VariablesAndControlsChangeTheState) {
    // Host variable 2 (Light) ranges from -100 to 100. 100 itself is accepted, unlike 1e308 in the
    // refused table.
    ASSERT_EQ(Post("/api/variable", R"({"id":2,"value":-0.5})").status, 200);
    EXPECT_EQ(Variable(2), -0.5);
    ASSERT_EQ(Post("/api/variable", R"({"id":2,"value":100})").status, 200);  // the end of its range
    EXPECT_EQ(Variable(2), 100.0);
    const json light = State()["variables"][1];
    EXPECT_EQ(light["min"], -100.0);
    EXPECT_EQ(light["max"], 100.0);
    // A controls request changes only the controls it names; the rest keep their values, as the
    // second request shows.
    ASSERT_EQ(Post("/api/controls", R"({"electrical_failure":true,"lighting":0.25})").status, 200);
    json controls = State()["controls"];
    EXPECT_EQ(controls["electrical_failure"], true);
    EXPECT_EQ(controls["lighting"], 0.25);
    EXPECT_EQ(controls["selection_14"], false);
    ASSERT_EQ(Post("/api/controls", R"({"selection_14":true})").status, 200);
    controls = State()["controls"];
    EXPECT_EQ(controls["electrical_failure"], true);  // untouched
    EXPECT_EQ(controls["selection_14"], true);
}

// The page shows the simulator's link: a change of it is a new state.
TEST_F(ApiTest, StateCarriesTheSimulatorsLink) {
    json simulator = State()["simulator"];
    EXPECT_EQ(simulator["name"], "built-in");
    EXPECT_EQ(simulator["connected"], true);
    // A change to the simulator link reaches the state as a new snapshot, so the test waits for a
    // version newer than this one before reading.
    const uint64_t version = runner_->Latest()->version;
    fake_->SetSimulator({"FlightGear at 127.0.0.1:5401", false, "lost the connection to FlightGear; reconnecting"});
    runner_->WaitNewer(version, std::chrono::seconds(10));
    simulator = State()["simulator"];
    EXPECT_EQ(simulator["name"], "FlightGear at 127.0.0.1:5401");
    EXPECT_EQ(simulator["connected"], false);
    EXPECT_EQ(simulator["message"], "lost the connection to FlightGear; reconnecting");
}

TEST_F(ApiTest, FrameIsAPngOfThePanelAtTheAskedScale) {
    ApiResponse answer = Get("/api/frame.png", {{"scale", "3"}});
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.content_type, "image/png");
    // A PNG starts with an 8-byte signature whose bytes 1 to 3 are "PNG". The IHDR width and
    // height follow at 16 and 20 (8 signature + 4 length + 4 type bytes), big-endian.
    ASSERT_GT(answer.body.size(), 24u);
    EXPECT_EQ(answer.body.substr(1, 3), "PNG");
    auto be32 = [&](size_t at) {
        return (uint8_t(answer.body[at]) << 24) | (uint8_t(answer.body[at + 1]) << 16) |
               (uint8_t(answer.body[at + 2]) << 8) | uint8_t(answer.body[at + 3]);
    };
    EXPECT_EQ(be32(16), 180);  // IHDR width: 60 * 3
    EXPECT_EQ(be32(20), 60);   // height: 20 * 3
}

// The frame a viewer has, with a patch drawn over it at its place.
RgbaImage Patched(RgbaImage frame, const FramePatch& patch) {
    // A patch is either runs or PNG; both must decode to exactly the patch box's size.
    RgbaImage part{patch.box.w, patch.box.h, {}};
    if (patch.runs)
        part = DecodeRuns(*patch.bytes, patch.box.w, patch.box.h);
    else
        part = DecodePng(*patch.bytes);
    EXPECT_EQ(part.width, patch.box.w);
    EXPECT_EQ(part.height, patch.box.h);
    // Frames are RGBA, 4 bytes a pixel. Each row of the part is copied to (box.x, box.y + y): with
    // a 120-wide frame and box {0, 0, 20, 20}, part row y lands at byte 480 * y.
    const size_t stride = static_cast<size_t>(frame.width) * 4;
    for (int32_t y = 0; y < part.height && y < patch.box.h; ++y)
        for (size_t x = 0; x < static_cast<size_t>(part.width) * 4; ++x)
            frame.pixels[stride * static_cast<size_t>(patch.box.y + y) + static_cast<size_t>(patch.box.x) * 4 + x] =
                part.pixels[static_cast<size_t>(y * part.width) * 4 + x];
    return frame;
}

TEST_F(ApiTest, EachViewerIsSentWhatBringsItsFrameToTheLatest) {
    // Retaining scale 2 makes every snapshot keep a 120 x 40 frame at that scale. Each action
    // below makes a newer snapshot.
    runner_->RetainScale(2);
    const auto dark = runner_->Latest();
    runner_->SetVariable(2, 1.0);  // the increase area lights: 20 x 20 frame pixels at scale 2
    const auto lit = runner_->Latest();
    runner_->ChangeControls({0.5, {}, {}});  // and dims
    const auto dim = runner_->Latest();
    runner_->ChangeControls({{}, {}, true});  // a pixel in the far corner: with the area, most of the frame
    const auto marked = runner_->Latest();
    ASSERT_LT(lit->frame_version, dim->frame_version);

    const struct {
        const char* viewer;
        std::shared_ptr<const Snapshot> from;  // what it has; null: nothing
        std::shared_ptr<const Snapshot> to;
        bool whole;
        Rect box;  // of a part
    } rows[] = {
        {"one frame behind", lit, dim, false, {0, 0, 20, 20}},
        {"two frames behind", dark, dim, false, {0, 0, 20, 20}},
        {"a new viewer", nullptr, dim, true, {}},
        {"behind by a part and a far corner", lit, marked, true, {}},
    };
    for (const auto& row : rows) {
        // A frame version of 0 stands for a viewer that has nothing yet, which always gets the
        // whole frame.
        const FramePatch patch = PatchFor(*row.to, 2, row.from ? row.from->frame_version : 0);
        ASSERT_TRUE(patch.bytes) << row.viewer;
        EXPECT_EQ(patch.whole, row.whole) << row.viewer;
        // A part is sent as runs and a whole frame as PNG.
        EXPECT_EQ(patch.runs, !row.whole) << row.viewer << ": parts this small go as runs, whole frames as PNG";
        const RgbaImage& latest = *row.to->frames.at(2);
        if (row.whole) {
            EXPECT_EQ(patch.box, (Rect{0, 0, 120, 40})) << row.viewer;
            EXPECT_EQ(DecodePng(*patch.bytes), latest) << row.viewer;
            continue;
        }
        EXPECT_EQ(patch.box, row.box) << row.viewer;
        EXPECT_EQ(Patched(*row.from->frames.at(2), patch), latest) << row.viewer;
    }
    // Viewers in the same place share one encoding.
    EXPECT_EQ(PatchFor(*dim, 2, lit->frame_version).bytes, PatchFor(*dim, 2, lit->frame_version).bytes);
    EXPECT_FALSE(PatchFor(*dim, 3, lit->frame_version).bytes) << "no frame at a scale no viewer retains";

    // A stream's messages: the frame once, then only what else changed.
    StreamProgress progress;
    // The first message of a stream starts with a retry line and carries the whole frame. It
    // advances `progress` to the snapshot's version and frame version, and later messages are
    // measured against that.
    const std::string first = StreamMessage(*marked, 2, &progress);
    ASSERT_EQ(first.rfind("retry: 1000\nevent: state\ndata: ", 0), 0u) << first.substr(0, 40);
    EXPECT_EQ(json::parse(first.substr(first.find("data: ") + 6))["frame"]["whole"], true);
    EXPECT_EQ(progress.version, marked->version);
    EXPECT_EQ(progress.frame_version, marked->frame_version);
    runner_->SetVariable(1, 5.0);  // not drawn
    // A variable that is not drawn changes the state but not the frame, so the message has no
    // "frame".
    const std::string next = StreamMessage(*runner_->Latest(), 2, &progress);
    ASSERT_EQ(next.rfind("event: state\ndata: ", 0), 0u) << next.substr(0, 40);
    EXPECT_FALSE(json::parse(next.substr(next.find("data: ") + 6)).contains("frame"));
    runner_->SetVariable(2, 0.0);  // the increase area goes dark: a small part, sent as runs
    const std::string part = StreamMessage(*runner_->Latest(), 2, &progress);
    const json frame = json::parse(part.substr(part.find("data: ") + 6))["frame"];
    EXPECT_EQ(frame["whole"], false);
    EXPECT_FALSE(frame.contains("png"));
    // 20 x 20 pixels of one colour: one colour and one run, in base64.
    EXPECT_EQ(frame["runs"], Base64(std::string("\x01\x00\x00\x00\xff\x00\x90\x03", 8)));
}

// Viewers at one scale that have the same are sent one message, made once;
// a change of values alone sends the values, not the names and ranges.
TEST_F(ApiTest, StreamMessagesAreMadeOncePerPlaceAndCarryOnlyWhatChanged) {
    runner_->RetainScale(2);
    StreamMessages messages;
    StreamProgress first_viewer, second_viewer, other_scale;
    const auto latest = runner_->Latest();
    // Equal progress at the same scale and snapshot gives the same shared message, and both
    // viewers' progress advances alike. Scale 1 gets its own message with its own picture.
    const auto first = messages.For(latest, 2, &first_viewer);
    EXPECT_EQ(messages.For(latest, 2, &second_viewer), first);
    EXPECT_EQ(first_viewer, second_viewer);
    EXPECT_NE(*messages.For(latest, 1, &other_scale), *first) << "another scale, another picture";

    ASSERT_EQ(runner_->SetVariable(1, 9.0), ActionResult::kDone);  // not drawn
    const std::string next = *messages.For(runner_->Latest(), 2, &first_viewer);
    const json state = json::parse(next.substr(next.find("data: ") + 6));
    // A change of values alone sends only "values", positional like "variables", without the names
    // and ranges of "variables" or "full".
    EXPECT_FALSE(state.contains("variables"));
    EXPECT_FALSE(state.contains("full"));
    ASSERT_TRUE(state.contains("values"));
    EXPECT_EQ(state["values"][0], 9.0);
    for (const char* unchanged : {"frame", "changed_blocks", "blocks", "controls", "simulator", "events", "sounds"})
        EXPECT_FALSE(state.contains(unchanged)) << unchanged;
}

TEST_F(ApiTest, AfterStopCommandsAnswer503AndTheSessionIsClosed) {
    ASSERT_EQ(Post("/api/press", R"({"gauge":"Knobs","x":1,"y":1,"client":"tab1"})").status, 200);
    // Stop must release the button still held by tab1 before the session is closed, and every
    // later command answers 503.
    runner_->Stop();
    EXPECT_EQ(Post("/api/press", R"({"gauge":"Knobs","x":1,"y":1,"client":"tab1"})").status, 503);
    EXPECT_TRUE(fake_->closed);
    ASSERT_GE(fake_->calls.size(), 2u);
    EXPECT_EQ(fake_->calls[fake_->calls.size() - 2], "release");  // the held button let go before closing
    EXPECT_EQ(fake_->calls.back(), "close");
}

}  // namespace
}  // namespace panel::web
