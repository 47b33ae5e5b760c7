// The HTTP server on a free loopback port: only the compiled-in page files
// and the gauges' sounds, Host and Origin checks, the server's own refusals as
// JSON, and the event stream that pushes every change. (web_attack_test.cpp: its limits under attack.)
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "tests/unit/web/server_fixture.h"
#include "web/http/http_limits.h"
#include "web/program/program_setup.h"
#include "web/program/reach.h"

namespace panel::web {
namespace {

using nlohmann::json;

// Runs the real HTTP server from the ServerTest fixture and talks to it through an httplib client:
// the compiled-in page files and gauge sounds, paths that must never reach a file, Host and Origin
// checks, refusals answered as JSON, and the server-sent event stream. The stream tests read
// through ReadEvents, fold the messages with StateAfter as a page would, and use
// AfterTheFirstMessage so a second client changes the panel only once the stream has sent its
// first, full message. Each test then stops reading as soon as the folded state shows the change
// it waits for.
TEST_F(ServerTest, ServesThePageFilesFromTheCompiledInTable) {
    const struct {
        const char* path;
        const char* type;
    } rows[] = {{"/", "text/html"},
                {"/index.html", "text/html"},
                {"/panel.js", "text/javascript"},
                {"/panel.css", "text/css"},
                {"/manifest.webmanifest", "application/manifest+json"},
                {"/icon-192.png", "image/png"}};
    for (const auto& row : rows) {
        auto res = client_->Get(row.path);
        ASSERT_TRUE(res) << row.path;
        EXPECT_EQ(res->status, 200) << row.path;
        // rfind with position 0 only matches at the start, so a header such as "text/html;
        // charset=utf-8" still counts as "text/html".
        EXPECT_EQ(res->get_header_value("Content-Type").rfind(row.type, 0), 0u) << row.path;
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    }
    auto page = client_->Get("/");
    // The policy is checked only on the page itself, the one answer a browser runs as a document.
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);
    EXPECT_NE(page->body.find("<html"), std::string::npos);
}

TEST_F(ServerTest, NoPathReachesAFile) {
    const char* paths[] = {
        "/../CMakeLists.txt",   "/%2e%2e/%2e%2e/etc/passwd",
        "/..%2fweb_server.cpp", "/assets/index.html",
        "/web/assets/panel.js", "/index.html/",
        "//etc/passwd",         "/panel.js%00.html",
        "/etc/passwd",          "/api/../index.html",
        "/./index.html",
    };
    for (const char* path : paths) {
        auto res = client_->Get(path);
        ASSERT_TRUE(res) << path;
        // A 4xx means a refusal; a 5xx would mean the path reached code that then failed, so both
        // bounds are checked.
        EXPECT_GE(res->status, 400) << path;
        EXPECT_LT(res->status, 500) << path;
        // Neither the password file's contents nor the build file's text may leak in any refusal
        // body.
        EXPECT_EQ(res->body.find("root:"), std::string::npos) << path;
        EXPECT_EQ(res->body.find("cmake"), std::string::npos) << path;
    }
    // Page files answer GET only; any other method on them gets 405.
    auto post = client_->Post("/index.html", "{}", "application/json");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
}

TEST_F(ServerTest, RefusesRequestsAddressedToOtherHostsOrFromOtherOrigins) {
    // The right port with a foreign name is what a rebound page would send; the refusal must say
    // whom the server answers.
    auto rebound = client_->Get("/api/state", {{"Host", "attacker.example:" + std::to_string(server_->port())}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 403);
    EXPECT_NE(json::parse(rebound->body)["error"].get<std::string>().find("answers only"), std::string::npos);

    const std::string click = R"({"gauge":"Switch","x":1,"y":1})";
    // A cross-site Origin on a state-changing POST is refused even though the Host is right.
    auto foreign = client_->Post("/api/click", {{"Origin", "http://attacker.example"}}, click, "application/json");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
    // Reading state is refused to another site's page as well.
    auto foreign_read = client_->Get("/api/state", {{"Origin", "http://attacker.example"}});
    ASSERT_TRUE(foreign_read);
    EXPECT_EQ(foreign_read->status, 403);
    // An Origin that names the server's own Host is accepted, so the check is not simply a ban on
    // Origin.
    auto own = client_->Post("/api/click", {{"Origin", "http://" + Host()}}, click, "application/json");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200);
    // Another site's page cannot hold event streams open either.
    for (const httplib::Headers& foreign_stream : {httplib::Headers{{"Origin", "http://attacker.example"}},
                                                   httplib::Headers{{"Sec-Fetch-Site", "cross-site"}}}) {
        auto stream = client_->Get("/api/stream", foreign_stream);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->status, 403);
    }
    // On a loopback server the name localhost is its own as well as the numeric address.
    auto by_name = client_->Get("/api/state", {{"Host", "localhost:" + std::to_string(server_->port())}});
    ASSERT_TRUE(by_name);
    EXPECT_EQ(by_name->status, 200);
    // Only the allowed click reached the panel.
    EXPECT_EQ(json::parse(by_name->body)["events"].size(), 1u);
}

// A server on every address, which other machines reach. A web page whose
// own name was made to resolve to this machine (DNS rebinding) still sends
// that name as Host, and its own origin: both are refused; the machine's own
// addresses and name are answered.
class AnyAddressServerTest : public ServerTest {
protected:
    // The options the program runs with.
    void SetUp() override {
        ProgramOptions options;
        std::string message;
        // The same parser the program uses turns the address flag into router options, so this
        // server binds as the program would.
        ASSERT_TRUE(ParseProgramOptions({"--address", "0.0.0.0"}, &options, &message)) << message;
        Serve(options.router);
    }
};

TEST_F(AnyAddressServerTest, AnswersOnlyRequestsToItsOwnAddressesAndName) {
    const std::string port = std::to_string(server_->port());
    const std::string click = R"({"gauge":"Switch","x":1,"y":1})";
    // Each request is written as "METHOD path"; for GETs substr(4) drops the "GET " and keeps the
    // path with its query.
    const auto ask = [&](const std::string& what, const httplib::Headers& headers) {
        if (what == "POST /api/click") return client_->Post("/api/click", headers, click, "application/json");
        return client_->Get(what.substr(4), headers);
    };
    const char* const requests[] = {"GET /", "GET /api/state", "POST /api/click", "GET /api/stream?scale=1&client=c1"};
    // A rebinding name, the same name in capitals, the loopback address on another port, and an
    // empty Host must all be refused.
    for (const std::string& host : {"rebind.test:" + port, "REBIND.test:" + port, std::string("127.0.0.1:1"), std::string()}) {
        for (const char* what : requests) {
            auto res = ask(what, {{"Host", host}});
            ASSERT_TRUE(res) << what;
            EXPECT_EQ(res->status, 403) << what << " to " << host;
            EXPECT_NE(res->body.find("answers only"), std::string::npos) << res->body;
        }
    }
    // Origins refused: a rebinding name, the server's own address under https rather than http,
    // and the opaque origin "null".
    for (const std::string& origin : {"http://rebind.test:" + port, "https://127.0.0.1:" + port, std::string("null")}) {
        for (const char* what : requests) {
            if (std::string(what) == "GET /") continue;  // the page itself may be linked from anywhere
            auto res = ask(what, {{"Origin", origin}});
            ASSERT_TRUE(res) << what;
            EXPECT_EQ(res->status, 403) << what << " from " << origin;
        }
    }

    // Its own: the loopback names, the machine's name and the addresses of
    // its interfaces (whichever this namespace has), as host and as origin.
    std::vector<std::string> own = {"127.0.0.1:" + port, "localhost:" + port};
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    own.push_back(std::string(name) + ":" + port);
    // IPv6 addresses are bracketed, as a browser writes them in a Host header.
    for (const InterfaceAddress& entry : MachineAddresses())
        own.push_back((entry.ipv6 ? "[" + entry.address + "]" : entry.address) + ":" + port);
    for (const std::string& host : own) {
        for (const char* what : {"GET /", "GET /api/state"}) {
            auto res = ask(what, {{"Host", host}});
            ASSERT_TRUE(res) << what;
            EXPECT_EQ(res->status, 200) << what << " to " << host;
        }
        // Each own host must accept a click whose Origin is that same host over http.
        auto clicked = ask("POST /api/click", {{"Host", host}, {"Origin", "http://" + host}});
        ASSERT_TRUE(clicked);
        EXPECT_EQ(clicked->status, 200) << host << ": " << clicked->body;
    }
    // Only the clicks to its own hosts reached the panel.
    auto state = client_->Get("/api/state");
    ASSERT_TRUE(state);
    // Each own host gave exactly one allowed click and every refused request gave none, so the
    // count equals own.size().
    EXPECT_EQ(json::parse(state->body)["events"].size(), own.size());
}

TEST_F(ServerTest, AnswersItsOwnRefusalsAsJson) {
    // A body past kMaxBodyBytes is refused with 413 and a JSON error, not a bare status.
    auto huge = client_->Post("/api/click", std::string(kMaxBodyBytes + 1000, ' '), "application/json");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 413);
    EXPECT_NE(json::parse(huge->body)["error"].get<std::string>().find("too large"), std::string::npos);

    // JSON cut off mid-object is refused with 400 and a message naming the cause.
    auto malformed = client_->Post("/api/press", "{\"gauge\":", "application/json");
    ASSERT_TRUE(malformed);
    EXPECT_EQ(malformed->status, 400);
    EXPECT_NE(json::parse(malformed->body)["error"].get<std::string>().find("not valid JSON"), std::string::npos);

    // An unsupported method on an API route is refused with 405.
    auto put = client_->Put("/api/press", "{}", "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 405);

    // The panel runs on.
    auto state = client_->Get("/api/state");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);
}

// The bytes of one connection answered without a socket, as the fuzz target
// sends them: the same answers in the same order whatever pieces the bytes
// arrive in, only the last one closing the connection, and nothing for a
// request the client did not finish.
TEST_F(ServerTest, AnswersAConnectionsBytesTheSameWhateverPiecesTheyArriveIn) {
    const std::string click = R"({"gauge":"Knobs","x":30,"y":15})";
    const std::string post_click =
        Head("POST /api/click HTTP/1.1",
             "Content-Type: application/json\r\nContent-Length: " + std::to_string(click.size()) + "\r\n") +
        click;
    // Chunk sizes are hex: 9 is the nine bytes of {"id":99, and a is the ten bytes of "value":5};
    // variable 99 is unknown, so the first answer is 404.
    const std::string chunked =
        Head("POST /api/variable HTTP/1.1", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n") +
        "9\r\n{\"id\":99,\r\na\r\n\"value\":5}\r\n0\r\n\r\n";
    // Each row lists the answers the server must give: a request after a closing answer, or one
    // left unfinished, gets nothing.
    const struct {
        const char* what;
        std::string received;
        std::vector<std::string> statuses;
        bool closes;  // the last answer closes the connection
    } rows[] = {
        {"three requests, the last closing",
         Head("GET /api/state HTTP/1.1") + post_click + Head("GET /api/panel HTTP/1.1", "Connection: close\r\n"),
         {"200", "200", "200"},
         true},
        {"the handler's refusal keeps the connection",
         Head("GET /nowhere HTTP/1.1") + Head("GET /api/state HTTP/1.1"),
         {"404", "200"},
         false},
        {"a chunked body", chunked + Head("GET /api/state HTTP/1.1"), {"404", "200"}, false},
        {"a header over the limit",
         Head("GET /api/state HTTP/1.1") +
             Head("GET /api/state HTTP/1.1", "X-Big: " + std::string(kMaxHeaderBytes, 'b') + "\r\n") +
             Head("GET /api/state HTTP/1.1"),
         {"200", "431"},
         true},
        {"a body over the limit",
         Head("POST /api/click HTTP/1.1", "Content-Length: 99999999\r\n") + click,
         {"413"},
         true},
        {"a request line that is none", "GET\x01/ HTTP/1.1\r\n\r\n", {"400"}, true},
        {"a body framed by a coding other than chunked alone",
         Head("GET / HTTP/1.1", "Transfer-Encoding: chunked, identity\r\n") + Head("GET /api/state HTTP/1.1"),
         {"400"},
         true},
        {"a request cut off", Head("GET /api/state HTTP/1.1") + "GET /api/sta", {"200"}, false},
        {"an event stream ends the answers",
         Head("GET /api/stream?scale=1&client=c1 HTTP/1.1") + Head("GET /api/state HTTP/1.1"),
         {"200"},
         true},
    };
    for (const auto& row : rows) {
        // Pieces of one byte, seven bytes and the whole input cut the bytes at every boundary,
        // inside and between requests.
        for (size_t piece : {size_t{1}, size_t{7}, row.received.size()}) {
            // AnswerBytes hands the received bytes to the server piece by piece and returns each
            // full answer it writes.
            const std::vector<std::string> answers = server_->AnswerBytes(row.received, piece);
            std::vector<std::string> statuses;
            // "HTTP/1.1 " is nine characters, so the three-digit status begins at index 9.
            for (const std::string& answer : answers) statuses.push_back(answer.substr(9, 3));
            EXPECT_EQ(statuses, row.statuses) << row.what << ", in pieces of " << piece;
            for (size_t i = 0; i < answers.size(); ++i) {
                // Only the final answer may close, and only in rows that close; every earlier one
                // must say keep-alive.
                const bool closes = i + 1 == answers.size() && row.closes;
                EXPECT_NE(answers[i].find(closes ? "\r\nConnection: close\r\n" : "\r\nConnection: keep-alive\r\n"),
                          std::string::npos)
                    << row.what << ", answer " << i;
            }
        }
    }
    // HEAD: the length of the body, and no body.
    const std::vector<std::string> head =
        server_->AnswerBytes(Head("HEAD /api/panel HTTP/1.1", "Connection: close\r\n"), 64);
    // HEAD with Connection: close gets exactly one answer.
    ASSERT_EQ(head.size(), 1u);
    EXPECT_NE(head[0].find("\r\nContent-Length: "), std::string::npos);
    // The answer ends right after the blank line that closes the headers, so no body follows even
    // though Content-Length is sent.
    EXPECT_EQ(head[0].substr(head[0].size() - 4), "\r\n\r\n");
}

TEST_F(ServerTest, ServesAGaugesSoundAsAWaveFileTheBrowserKeepsAndAsksAgainWithItsTag) {
    auto wave = client_->Get("/sounds/Switch/7.wav");
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->status, 200);
    // The wave comes back byte for byte as the fixture's SwitchSoundWave.
    EXPECT_EQ(wave->get_header_value("Content-Type"), "audio/wav");
    EXPECT_EQ(wave->body, SwitchSoundWave());
    EXPECT_EQ(wave->get_header_value("Cache-Control"), "no-cache") << "kept, and asked again before use";
    const std::string tag = wave->get_header_value("ETag");
    // Eighteen characters: sixteen inside two quotes, the same shape as the made-up tag sent
    // below.
    ASSERT_EQ(tag.size(), 18u);

    auto same = client_->Get("/sounds/Switch/7.wav", {{"If-None-Match", tag}});
    ASSERT_TRUE(same);
    // The browser's own tag gets 304 with an empty body, so a cached copy is reused.
    EXPECT_EQ(same->status, 304);
    EXPECT_EQ(same->body, "");
    auto other_tag = client_->Get("/sounds/Switch/7.wav", {{"If-None-Match", "\"0000000000000000\""}});
    ASSERT_TRUE(other_tag);
    // A tag of the right shape but another value gets the full file again.
    EXPECT_EQ(other_tag->status, 200);
    EXPECT_EQ(other_tag->body, SwitchSoundWave());

    const struct {
        const char* path;
        int status;
    } refused[] = {{"/sounds/Switch/8.wav", 404},
                   {"/sounds/Knobs/7.wav", 404},
                   {"/sounds/Switch/7", 404},
                   {"/sounds/Switch", 404}};
    // A wrong id, a gauge without that sound, a path without .wav and a path without an id are all
    // 404.
    for (const auto& row : refused) {
        auto res = client_->Get(row.path);
        ASSERT_TRUE(res) << row.path;
        EXPECT_EQ(res->status, row.status) << row.path;
    }
    auto post = client_->Post("/sounds/Switch/7.wav", "{}", "application/json");
    ASSERT_TRUE(post);
    // Sounds are read-only: POST gets 405.
    EXPECT_EQ(post->status, 405);
}

// Reads server-sent events until `enough` says so.
std::vector<json> ReadEvents(httplib::Client& client, const std::string& path,
                             const std::function<bool(const std::vector<json>&)>& enough) {
    // Messages arrive in arbitrary chunks, so bytes collect in buffer until a blank line ends a
    // message; a partial message waits for the next chunk.
    std::vector<json> events;
    std::string buffer;
    client.Get(path, [&](const char* data, size_t length) {
        buffer.append(data, length);
        size_t end;
        while ((end = buffer.find("\n\n")) != std::string::npos) {
            std::string message = buffer.substr(0, end);
            buffer.erase(0, end + 2);
            size_t data_at = message.find("data: ");
            // Only state events carrying a data line are kept; data_at + 6 skips the "data: "
            // prefix.
            if (message.find("event: state") != std::string::npos && data_at != std::string::npos)
                events.push_back(json::parse(message.substr(data_at + 6)));
        }
        // Returning false from the receiver cancels the GET, which closes the stream once enough
        // has been seen.
        return !enough(events);
    });
    return events;
}

// The state a page holds after the stream's messages, folded as the page
// folds them: a full message replaces everything; a later one replaces the
// blocks it names by index, the variables or only their values, the
// controls and the simulator, and carries its own new events and sounds.
json StateAfter(const std::vector<json>& messages) {
    // Example: a full message with three blocks, then one whose changed_blocks holds index 0,
    // leaves blocks 1 and 2 as sent first and block 0 replaced.
    json state;
    for (const json& message : messages) {
        if (message.value("full", false)) state = message;
        for (const json& block : message.value("changed_blocks", json::array()))
            state["blocks"][block["index"].get<size_t>()] = block;
        if (message.contains("variables")) state["variables"] = message["variables"];
        const json values = message.value("values", json::array());
        // Values are set by position into the variables already held, without replacing their
        // other fields.
        for (size_t i = 0; i < values.size(); ++i) state["variables"][i]["value"] = values[i];
        for (const char* part : {"controls", "simulator", "frame"})
            if (message.contains(part)) state[part] = message[part];
        // Events and sounds are replaced on each message, so the folded state holds only those of
        // the last message.
        state["events"] = message.value("events", json::array());
        state["sounds"] = message.value("sounds", json::array());
        state["version"] = message["version"];
    }
    return state;
}

// Runs change once the stream has delivered its first message.
std::thread AfterTheFirstMessage(const std::atomic<bool>& opened, std::function<void()> change) {
    // opened is captured by reference, so the caller must keep it alive until the thread is
    // joined.
    return std::thread([&opened, change = std::move(change)] {
        // After ten seconds the change runs anyway, so a stream that never opens cannot hang the
        // thread; the test's own checks then fail.
        const auto give_up = Clock::now() + std::chrono::seconds(10);
        while (!opened && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        change();
    });
}

TEST_F(ServerTest, StreamPushesTheFrameAndEveryLaterChange) {
    std::atomic<bool> opened{false};
    // The click must follow the first message so that it arrives in a later, partial message, not
    // folded into the full one.
    std::thread clicker = AfterTheFirstMessage(opened, [&] {
        httplib::Client other("127.0.0.1", server_->port());
        other.Post("/api/click", R"({"gauge":"Switch","x":1,"y":1})", "application/json");
    });
    std::vector<json> events =
        ReadEvents(*client_, "/api/stream?scale=2&client=t1", [&](const std::vector<json>& seen) {
            // opened is set from inside the reader, the only place that knows a message has
            // arrived.
            opened = !seen.empty();
            return !seen.empty() && StateAfter(seen)["blocks"][0]["slots"][0]["text"] == "Mode=1";
        });
    clicker.join();
    ASSERT_GE(events.size(), 2u);
    ASSERT_TRUE(events[0].contains("frame"));  // the first message carries the picture
    EXPECT_EQ(events[0]["frame"]["scale"], 2);
    // The first message is full: it carries the scale-2 picture and the state before the click.
    EXPECT_EQ(events[0]["frame"]["png"].get<std::string>().substr(0, 4), "iVBO");  // base64 of "\x89PNG"
    EXPECT_EQ(events[0]["blocks"][0]["slots"][0]["text"], "Mode=0");
    EXPECT_TRUE(events[0].value("full", false));
    // Later messages carry only what changed: the picture, the variables, the
    // controls and the simulator did not.
    for (const char* unchanged : {"frame", "variables", "values", "controls", "simulator", "blocks"})
        EXPECT_FALSE(events.back().contains(unchanged)) << unchanged;
    // Exactly the one block the click changed is sent, at index 0.
    ASSERT_EQ(events.back()["changed_blocks"].size(), 1u);
    EXPECT_EQ(events.back()["changed_blocks"][0]["index"], 0);
    EXPECT_EQ(events.back()["events"].back()["hex"], "0x10003");
    // Versions only grow, so a page can order messages.
    EXPECT_GT(events.back()["version"].get<uint64_t>(), events[0]["version"].get<uint64_t>());
}

// A viewer hears the sounds played after it came, each once; the ones
// before it came are not played to it.
TEST_F(ServerTest, StreamCarriesEachSoundPlayedAfterTheViewerCameOnce) {
    // This click comes before the viewer opens its stream, so its sound must not reach that
    // viewer.
    auto earlier = client_->Post("/api/click", R"({"gauge":"Switch","x":1,"y":1})", "application/json");
    ASSERT_TRUE(earlier);
    std::atomic<bool> opened{false};
    std::thread clicker = AfterTheFirstMessage(opened, [&] {
        httplib::Client other("127.0.0.1", server_->port());
        other.Post("/api/click", R"({"gauge":"Switch","x":1,"y":1})", "application/json");
        // The variable is posted after the second click by the same client, so seeing it means the
        // click's message has already been read.
        other.Post("/api/variable", R"({"id":2,"value":1})", "application/json");
    });
    std::vector<json> events = ReadEvents(*client_, "/api/stream", [&](const std::vector<json>& seen) {
        opened = !seen.empty();
        return !seen.empty() && StateAfter(seen)["variables"][1]["value"] == 1;
    });
    clicker.join();
    std::vector<json> heard;
    for (const json& event : events)
        for (const json& sound : event.value("sounds", json::array())) heard.push_back(sound);
    // The first message carries no sounds, not even the earlier click's.
    EXPECT_EQ(events[0]["sounds"], json::array()) << "the click before the viewer came";
    // Exactly one sound, numbered 2 as the second click, heard once across all messages.
    EXPECT_EQ(heard, std::vector<json>{
                         json::parse(R"({"number": 2, "gauge": "Switch", "id": 7, "url": "/sounds/Switch/7.wav"})")});
}

// A page's press ends when its stream does (the page went, or the server
// dropped a stream it would not read): no knob keeps turning for it.
TEST_F(ServerTest, APagesPressEndsWhenItsStreamCloses) {
    httplib::Client other("127.0.0.1", server_->port());
    auto counter = [&] {
        // A separate client reads the counter so reading state does not touch the stream; -1 marks
        // a failed read.
        auto state = other.Get("/api/state");
        return state ? json::parse(state->body)["variables"][0]["value"].get<double>() : -1.0;
    };
    auto turning = [&] {
        const double before = counter();
        // Five runner cycles leave a held knob time to move at least once.
        const uint64_t start = runner_->cycles();
        while (runner_->cycles() < start + 5) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return counter() != before;
    };
    std::atomic<bool> opened{false};
    std::thread presser = AfterTheFirstMessage(opened, [&] {
        httplib::Client page("127.0.0.1", server_->port());
        // The press names client t1, the same client as the stream, which ties the hold to that
        // stream.
        page.Post("/api/press", R"({"gauge":"Knobs","x":1,"y":1,"client":"t1"})", "application/json");
    });
    // Read until the held knob repeats, then close the stream.
    ReadEvents(*client_, "/api/stream?client=t1", [&](const std::vector<json>& seen) {
        opened = !seen.empty();
        // 3 or more means the knob has moved past the single step of a press into repeating.
        return !seen.empty() && StateAfter(seen)["variables"][0]["value"].get<double>() >= 3.0;
    });
    presser.join();
    ASSERT_GE(counter(), 3.0);
    const auto give_up = Clock::now() + std::chrono::seconds(5);
    bool still = true;
    while (still && Clock::now() < give_up) still = turning();
    EXPECT_FALSE(still) << "the knob kept turning after its page's stream closed";
}

TEST_F(ServerTest, StreamSendsOnlyTheChangedPartOfTheFrame) {
    std::atomic<bool> opened{false};
    std::thread lighter = AfterTheFirstMessage(opened, [&] {
        httplib::Client other("127.0.0.1", server_->port());
        other.Post("/api/variable", R"({"id":2,"value":1})", "application/json");
    });
    std::vector<json> events = ReadEvents(*client_, "/api/stream?scale=2", [&](const std::vector<json>& seen) {
        opened = !seen.empty();
        // Reading ends at the first message after the opening one that carries a frame.
        return seen.size() >= 2 && seen.back().contains("frame");
    });
    lighter.join();
    ASSERT_GE(events.size(), 2u);
    // The opening frame is whole; at scale 2 it is 120 pixels wide.
    EXPECT_EQ(events[0]["frame"]["whole"], true);
    EXPECT_EQ(events[0]["frame"]["width"], 120);
    const json& patch = events.back()["frame"];
    // The later frame is a patch covering only the changed area.
    EXPECT_EQ(patch["whole"], false);
    // The fake lights its 10 x 10 increase area: 20 x 20 frame pixels at scale 2.
    EXPECT_EQ(patch["x"], 0);
    EXPECT_EQ(patch["y"], 0);
    EXPECT_EQ(patch["width"], 20);
    EXPECT_EQ(patch["height"], 20);
}

TEST_F(ServerTest, StreamQueriesAreCheckedAndOpenStreamsAreLimited) {
    // A scale outside the allowed range is refused with 400 before any stream opens.
    auto bad = client_->Get("/api/stream?scale=99");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);

    // The server is rebuilt with a single stream slot so that one viewer fills it.
    TearDown();
    RouterOptions options;
    options.max_streams = 1;
    Serve(options);
    std::atomic<bool> opened{false};
    std::thread viewer([&] {
        httplib::Client first("127.0.0.1", server_->port());
        ReadEvents(first, "/api/stream", [&](const std::vector<json>& seen) {
            opened = !seen.empty();
            // The viewer reads until the runner stops, so it holds the slot for the whole check.
            return runner_->stopped();
        });
    });
    while (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto second = client_->Get("/api/stream");
    ASSERT_TRUE(second);
    // With the slot taken, another stream is refused with 503 rather than queued.
    EXPECT_EQ(second->status, 503);
    // Stopping ends the open stream; nothing hangs.
    runner_->Stop();
    server_->Stop();
    // The join returns only if stopping ended the open stream.
    viewer.join();
}

TEST_F(ServerTest, APortInUseIsReportedNotTakenOver) {
    RouterOptions options;
    options.port = server_->port();
    // A second router on the same port must fail to bind and leave the first in place.
    RequestRouter second(*runner_, options);
    std::string error;
    EXPECT_FALSE(second.Bind(&error));
    // The error names the port so the user can tell which one is taken.
    EXPECT_NE(error.find("port " + std::to_string(server_->port())), std::string::npos) << error;
    auto state = client_->Get("/api/state");  // the first server still answers
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);
}

TEST(LoopbackAddress, OnlyLocalAddressesCount) {
    // The default address is loopback.
    EXPECT_EQ(RouterOptions{}.address, "127.0.0.1");
    const struct {
        const char* address;
        bool loopback;
    } rows[] = {{"127.0.0.1", true}, {"127.1.2.3", true}, {"::1", true},          {"localhost", true},
                {"0.0.0.0", false},  {"::", false},       {"192.168.1.5", false}, {"1270.0.0.1", false}};
    for (const auto& row : rows) EXPECT_EQ(IsLoopbackAddress(row.address), row.loopback) << row.address;
}

}  // namespace
}  // namespace panel::web
