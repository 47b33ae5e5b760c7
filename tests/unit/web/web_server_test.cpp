// The HTTP server on a free loopback port: only the compiled-in page files,
// Host and Origin checks, the server's own refusals as JSON, and the event
// stream that pushes every change. (web_attack_test.cpp: its limits under attack.)
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/unit/web/server_fixture.h"
#include "web/api.h"

namespace panel::web {
namespace {

using nlohmann::json;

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
        EXPECT_EQ(res->get_header_value("Content-Type").rfind(row.type, 0), 0u) << row.path;
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    }
    auto page = client_->Get("/");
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
        EXPECT_GE(res->status, 400) << path;
        EXPECT_LT(res->status, 500) << path;
        EXPECT_EQ(res->body.find("root:"), std::string::npos) << path;
        EXPECT_EQ(res->body.find("cmake"), std::string::npos) << path;
    }
    auto post = client_->Post("/index.html", "{}", "application/json");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
}

TEST_F(ServerTest, RefusesRequestsAddressedToOtherHostsOrFromOtherOrigins) {
    auto rebound = client_->Get("/api/state", {{"Host", "attacker.example:" + std::to_string(server_->port())}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 403);
    EXPECT_NE(json::parse(rebound->body)["error"].get<std::string>().find("answers only"), std::string::npos);

    const std::string click = R"({"gauge":"Switch","x":1,"y":1})";
    auto foreign = client_->Post("/api/click", {{"Origin", "http://attacker.example"}}, click, "application/json");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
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
    auto by_name = client_->Get("/api/state", {{"Host", "localhost:" + std::to_string(server_->port())}});
    ASSERT_TRUE(by_name);
    EXPECT_EQ(by_name->status, 200);
    // Only the allowed click reached the panel.
    EXPECT_EQ(json::parse(by_name->body)["events"].size(), 1u);
}

TEST_F(ServerTest, AnswersItsOwnRefusalsAsJson) {
    auto huge = client_->Post("/api/click", std::string(kMaxBodyBytes + 1000, ' '), "application/json");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 413);
    EXPECT_NE(json::parse(huge->body)["error"].get<std::string>().find("too large"), std::string::npos);

    auto malformed = client_->Post("/api/press", "{\"gauge\":", "application/json");
    ASSERT_TRUE(malformed);
    EXPECT_EQ(malformed->status, 400);
    EXPECT_NE(json::parse(malformed->body)["error"].get<std::string>().find("not valid JSON"), std::string::npos);

    auto put = client_->Put("/api/press", "{}", "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 405);

    // The panel runs on.
    auto state = client_->Get("/api/state");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);
}

// Reads server-sent events until `enough` says so.
std::vector<json> ReadEvents(httplib::Client& client, const std::string& path,
                             const std::function<bool(const std::vector<json>&)>& enough) {
    std::vector<json> events;
    std::string buffer;
    client.Get(path, [&](const char* data, size_t length) {
        buffer.append(data, length);
        size_t end;
        while ((end = buffer.find("\n\n")) != std::string::npos) {
            std::string message = buffer.substr(0, end);
            buffer.erase(0, end + 2);
            size_t data_at = message.find("data: ");
            if (message.find("event: state") != std::string::npos && data_at != std::string::npos)
                events.push_back(json::parse(message.substr(data_at + 6)));
        }
        return !enough(events);
    });
    return events;
}

// Runs change once the stream has delivered its first message.
std::thread AfterTheFirstMessage(const std::atomic<bool>& opened, std::function<void()> change) {
    return std::thread([&opened, change = std::move(change)] {
        const auto give_up = Clock::now() + std::chrono::seconds(10);
        while (!opened && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        change();
    });
}

TEST_F(ServerTest, StreamPushesTheFrameAndEveryLaterChange) {
    std::atomic<bool> opened{false};
    std::thread clicker = AfterTheFirstMessage(opened, [&] {
        httplib::Client other("127.0.0.1", server_->port());
        other.Post("/api/click", R"({"gauge":"Switch","x":1,"y":1})", "application/json");
    });
    std::vector<json> events =
        ReadEvents(*client_, "/api/stream?scale=2&client=t1", [&](const std::vector<json>& seen) {
            opened = !seen.empty();
            return !seen.empty() && seen.back()["blocks"][0]["slots"][0]["text"] == "Mode=1";
        });
    clicker.join();
    ASSERT_GE(events.size(), 2u);
    ASSERT_TRUE(events[0].contains("frame"));  // the first message carries the picture
    EXPECT_EQ(events[0]["frame"]["scale"], 2);
    EXPECT_EQ(events[0]["frame"]["png"].get<std::string>().substr(0, 4), "iVBO");  // base64 of "\x89PNG"
    EXPECT_EQ(events[0]["blocks"][0]["slots"][0]["text"], "Mode=0");
    EXPECT_FALSE(events.back().contains("frame"));  // the picture did not change
    EXPECT_EQ(events.back()["events"].back()["hex"], "0x10003");
    EXPECT_GT(events.back()["version"].get<uint64_t>(), events[0]["version"].get<uint64_t>());
}

TEST_F(ServerTest, StreamSendsOnlyTheChangedPartOfTheFrame) {
    std::atomic<bool> opened{false};
    std::thread lighter = AfterTheFirstMessage(opened, [&] {
        httplib::Client other("127.0.0.1", server_->port());
        other.Post("/api/variable", R"({"id":2,"value":1})", "application/json");
    });
    std::vector<json> events = ReadEvents(*client_, "/api/stream?scale=2", [&](const std::vector<json>& seen) {
        opened = !seen.empty();
        return seen.size() >= 2 && seen.back().contains("frame");
    });
    lighter.join();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0]["frame"]["whole"], true);
    EXPECT_EQ(events[0]["frame"]["width"], 120);
    const json& patch = events.back()["frame"];
    EXPECT_EQ(patch["whole"], false);
    // The fake lights its 10 x 10 increase area: 20 x 20 frame pixels at scale 2.
    EXPECT_EQ(patch["x"], 0);
    EXPECT_EQ(patch["y"], 0);
    EXPECT_EQ(patch["width"], 20);
    EXPECT_EQ(patch["height"], 20);
}

TEST_F(ServerTest, StreamQueriesAreCheckedAndOpenStreamsAreLimited) {
    auto bad = client_->Get("/api/stream?scale=99");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);

    TearDown();
    ServerOptions options;
    options.max_streams = 1;
    Serve(options);
    std::atomic<bool> opened{false};
    std::thread viewer([&] {
        httplib::Client first("127.0.0.1", server_->port());
        ReadEvents(first, "/api/stream", [&](const std::vector<json>& seen) {
            opened = !seen.empty();
            return runner_->stopped();
        });
    });
    while (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto second = client_->Get("/api/stream");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 503);
    // Stopping ends the open stream; nothing hangs.
    runner_->Stop();
    server_->Stop();
    viewer.join();
}

TEST_F(ServerTest, APortInUseIsReportedNotTakenOver) {
    ServerOptions options;
    options.port = server_->port();
    WebServer second(*runner_, options);
    std::string error;
    EXPECT_FALSE(second.Bind(&error));
    EXPECT_NE(error.find("port " + std::to_string(server_->port())), std::string::npos) << error;
    auto state = client_->Get("/api/state");  // the first server still answers
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);
}

TEST(LoopbackAddress, OnlyLocalAddressesCount) {
    EXPECT_EQ(ServerOptions{}.address, "127.0.0.1");
    const struct {
        const char* address;
        bool loopback;
    } rows[] = {{"127.0.0.1", true}, {"127.1.2.3", true}, {"::1", true},          {"localhost", true},
                {"0.0.0.0", false},  {"::", false},       {"192.168.1.5", false}, {"1270.0.0.1", false}};
    for (const auto& row : rows) EXPECT_EQ(IsLoopbackAddress(row.address), row.loopback) << row.address;
}

}  // namespace
}  // namespace panel::web
