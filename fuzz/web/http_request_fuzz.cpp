// Fuzzes the whole path of a request through the panel's server: the bytes
// a client sends on one connection, read in pieces by the server's HTTP
// reader, checked and routed by the panel's server, and answered from the
// page's files, the API or the event stream over a scripted panel. Every
// answer must be well-formed HTTP/1.1 carrying the server's own headers, with
// a length that matches its body and a JSON error for every refusal; nothing
// is kept by the browser but a gauge's sound, which it must ask again with its
// tag; only the last answer may close the connection; and inputs that got
// nothing but refusals must have left the panel as it was.
//
// Input: byte 0 is the size of the pieces the bytes arrive in (0: all at
// once); the rest is what the client sent. The server is never bound, so its
// own address is "127.0.0.1:0", the Host a request must name.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "web/session/fake_session.h"
#include "web/session/session_runner.h"
#include "web/routing/request_router.h"

namespace {

using namespace panel::web;

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

// The scripted panel with its call and event logs cut short, since they
// would otherwise grow with every input of a long run.
class BoundedSession : public FakeSession {
public:
    BoundedSession() { cycle_ms = 3600e3; }  // no cycles of its own: only requests change it
    void Cycle() override {                  // the cycle that follows every request that acts on the panel
        FakeSession::Cycle();
        Trim();
    }
    void Press(size_t gauge, int32_t x, int32_t y) override {
        FakeSession::Press(gauge, x, y);
        Trim();
    }
    void Release() override {
        FakeSession::Release();
        Trim();
    }

private:
    static constexpr size_t kKeptEvents = 64;
    void Trim() {
        calls.clear();
        if (events.size() > 2 * kKeptEvents) events.erase(events.begin(), events.end() - kKeptEvents);
        if (sounds.size() > 2 * kKeptEvents) sounds.erase(sounds.begin(), sounds.end() - kKeptEvents);
    }
};

struct Panel {
    Panel() : runner(std::make_unique<BoundedSession>()), server(runner, RouterOptions{}) { runner.Start(); }
    SessionRunner runner;
    RequestRouter server;
};

bool IsTokenCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

struct Answer {
    int status = 0;
    bool keeps_open = false;
};

// Checks one answer as the server wrote it.
Answer CheckAnswer(std::string_view text) {
    const size_t head_end = text.find("\r\n\r\n");
    Check(head_end != std::string_view::npos);
    std::string_view head = text.substr(0, head_end + 2);  // every line with its CRLF
    const std::string_view body = text.substr(head_end + 4);

    Check(head.substr(0, 9) == "HTTP/1.1 " && head.size() > 13 && head[12] == ' ');
    Answer answer;
    for (size_t i = 9; i < 12; ++i) {
        Check(head[i] >= '0' && head[i] <= '9');
        answer.status = answer.status * 10 + (head[i] - '0');
    }
    Check(answer.status >= 200 && answer.status <= 599);
    head.remove_prefix(head.find("\r\n") + 2);

    std::string content_type;
    std::string connection;
    std::string length;
    std::string cache;
    bool tagged = false;
    bool nosniff = false;
    while (!head.empty()) {
        const std::string_view line = head.substr(0, head.find("\r\n"));
        head.remove_prefix(line.size() + 2);
        const size_t colon = line.find(": ");
        Check(colon != std::string_view::npos && colon > 0);
        for (char c : line.substr(0, colon)) Check(IsTokenCharacter(c));
        const std::string_view name = line.substr(0, colon);
        const std::string value(line.substr(colon + 2));
        for (char c : value) Check(c != '\r' && c != '\n' && c != '\0');  // nothing a request sent splits a line
        if (name == "Content-Type") content_type = value;
        if (name == "Connection") connection = value;
        if (name == "Content-Length") length = value;
        if (name == "Cache-Control") {
            Check(cache.empty());
            cache = value;
        }
        tagged = tagged || name == "ETag";
        nosniff = nosniff || (name == "X-Content-Type-Options" && value == "nosniff");
    }
    const bool sound = content_type == "audio/wav" && (answer.status == 200 || answer.status == 304);
    Check(nosniff && !content_type.empty());
    Check(sound ? cache == "no-cache" && tagged : cache == "no-store");
    Check(connection == "keep-alive" || connection == "close");
    answer.keeps_open = connection == "keep-alive";

    if (content_type == "text/event-stream") {
        Check(answer.status == 200 && length.empty() && body.empty() && !answer.keeps_open);
        return answer;
    }
    Check(!length.empty() && length.size() < 10 && length.find_first_not_of("0123456789") == std::string::npos);
    // The body, or none at all in answer to HEAD.
    Check(body.size() == std::stoul(length) || body.empty());
    if (content_type == "application/json" && !body.empty()) {
        const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
        Check(!json.is_discarded());
        if (answer.status >= 400) Check(json.is_object() && json.contains("error") && json["error"].is_string());
    }
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Panel* panel = new Panel;  // one server for the whole run, as a real one serves many clients
    if (size == 0) return 0;
    const size_t piece = data[0] == 0 ? size : data[0];
    const std::string_view received(reinterpret_cast<const char*>(data + 1), size - 1);

    const uint64_t version = panel->runner.Latest()->version;
    const std::vector<std::string> answers = panel->server.AnswerBytes(received, piece);
    bool only_refusals = true;
    for (size_t i = 0; i < answers.size(); ++i) {
        const Answer answer = CheckAnswer(answers[i]);
        Check(answer.keeps_open || i + 1 == answers.size());  // nothing is answered after a close
        only_refusals = only_refusals && answer.status >= 400;
    }
    if (only_refusals) Check(panel->runner.Latest()->version == version);
    return 0;
}
