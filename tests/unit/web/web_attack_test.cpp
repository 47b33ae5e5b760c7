// Attacks on the real server over loopback, each bounded in time: a flood of
// header lines, clients that trickle their requests or sit idle, event
// streams held open to lock the page out of the live view, and kept-alive
// requests held back by the network stack. Every test runs in a short form;
// with GAUGE_SOAK=1 in the environment they run at the sizes and for the
// durations of a real attack (minutes in all).
#include <dirent.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/soak.h"
#include "tests/unit/web/server_fixture.h"

namespace panel::web {
namespace {

using namespace std::chrono_literals;

size_t ResidentBytes() {
    FILE* statm = fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    unsigned long resident = 0;
    if (statm == nullptr) return 0;
    if (fscanf(statm, "%lu %lu", &pages, &resident) != 2) resident = 0;
    fclose(statm);
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

std::string StatusOf(const std::string& answer) { return answer.substr(0, std::min<size_t>(answer.size(), 12)); }

using AttackTest = ServerTest;

TEST_F(AttackTest, AFloodOfHeaderLinesIsCutAtTheHeaderLimit) {
    const size_t flood = SoakLongForm() ? 200u << 20 : 32u << 20;
    const size_t resident = ResidentBytes();
    std::string lines;
    while (lines.size() < 64 * 1024) lines += "X-Flood: " + std::string(40, 'a') + "\r\n";

    RawConnection attacker(server_->port());
    const auto deadline = Clock::now() + (SoakLongForm() ? 120s : 30s);
    size_t sent = 0;
    bool cut = !attacker.Send("GET /api/state HTTP/1.1\r\nHost: " + Host() + "\r\n", deadline);
    while (!cut && sent < flood) {
        cut = !attacker.Send(lines, deadline);
        if (!cut) sent += lines.size();
    }
    EXPECT_TRUE(cut) << "the server took all " << sent << " bytes of header lines";
    // What the kernel buffers on both sides may take, and nothing like the flood.
    EXPECT_LT(sent, 16u << 20);
    // The refusal, when it arrived before the connection was reset.
    const std::string answer = attacker.ReadAnswer(Clock::now() + 2s);
    if (!answer.empty()) {
        EXPECT_EQ(StatusOf(answer), "HTTP/1.1 431") << answer;
    }
    EXPECT_LT(ResidentBytes(), resident + (16u << 20));
    auto state = client_->Get("/api/state");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);
}

TEST_F(AttackTest, RequestsOverTheLimitsAreRefusedAtOnce) {
    const struct {
        const char* what;
        std::string request;
        const char* status;
        bool closes;  // the server cannot read on after it
    } rows[] = {
        {"a header over the limit",
         Head("GET /api/state HTTP/1.1", "X-Big: " + std::string(kMaxHeaderBytes, 'b') + "\r\n"), "HTTP/1.1 431", true},
        // Refused from the header alone: the body never comes.
        {"a body over the limit",
         Head("POST /api/variable HTTP/1.1", "Content-Type: application/json\r\nContent-Length: 1000000000\r\n"),
         "HTTP/1.1 413", true},
        {"a malformed request line", "GET\r\n\r\n", "HTTP/1.1 400", true},
        {"a target that is no path", Head("GET http%zz HTTP/1.1"), "HTTP/1.1 400", false},
    };
    for (const auto& row : rows) {
        RawConnection connection(server_->port());
        ASSERT_TRUE(connection.Send(row.request, Clock::now() + 5s)) << row.what;
        const std::string answer = connection.ReadAnswer(Clock::now() + 5s);
        EXPECT_EQ(StatusOf(answer), row.status) << row.what << ": " << answer;
        EXPECT_NE(answer.find("{\"error\":"), std::string::npos) << row.what;
        EXPECT_EQ(connection.EndedBy(Clock::now() + (row.closes ? 5s : 200ms)), row.closes) << row.what;
    }
}

// A request whose body length two parsers could read differently is refused
// and its connection closed, so that a body is never read as a request of its
// own: here the body is a whole second request, which must go unanswered.
TEST_F(AttackTest, RequestsWithDoubtfulFramingAreRefusedAndNothingAfterThemAnswered) {
    const std::string smuggled = Head("GET /api/state HTTP/1.1");
    const std::string length = "Content-Length: " + std::to_string(smuggled.size()) + "\r\n";
    const char* const framings[] = {
        "Transfer-Encoding: chunked, identity\r\n",
        "Transfer-Encoding: identity\r\n",
        "Transfer-Encoding: identity, chunked\r\n",
        "Transfer-Encoding: gzip, chunked\r\n",
        "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n",
    };
    std::vector<std::string> heads;
    for (const char* framing : framings) heads.push_back(framing);
    heads.push_back("Transfer-Encoding: gzip\r\n" + length);
    heads.push_back("Transfer-Encoding: chunked\r\n" + length);
    heads.push_back(length + "Transfer-Encoding: chunked\r\n");
    for (const std::string& framing : heads) {
        RawConnection connection(server_->port());
        ASSERT_TRUE(connection.Send(Head("GET / HTTP/1.1", framing) + smuggled, Clock::now() + 5s)) << framing;
        const std::string answer = connection.Read(Clock::now() + 5s, [](const std::string&) { return false; });
        EXPECT_EQ(StatusOf(answer), "HTTP/1.1 400") << framing << answer;
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << framing << ": a second answer in " << answer;
        EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << framing;
        EXPECT_TRUE(connection.EndedBy(Clock::now() + 5s)) << framing;
    }
    // "chunked" alone, in any case, frames a body and keeps the connection.
    RawConnection connection(server_->port());
    ASSERT_TRUE(connection.Send(Head("POST /api/click HTTP/1.1", "Transfer-Encoding: ChUnKeD\r\n"
                                                                 "Content-Type: application/json\r\n") +
                                    "1e\r\n{\"gauge\":\"Switch\",\"x\":1,\"y\":1}\r\n0\r\n\r\n" + smuggled,
                                Clock::now() + 5s));
    const std::string answers = connection.Read(Clock::now() + 5s, [](const std::string& text) {
        return text.find("HTTP/1.1", 1) != std::string::npos && RawConnection::IsWholeAnswer(text.substr(text.find("HTTP/1.1", 1)));
    });
    EXPECT_EQ(StatusOf(answers), "HTTP/1.1 200") << answers;
    const size_t second = answers.find("HTTP/1.1", 1);
    ASSERT_NE(second, std::string::npos) << answers;
    EXPECT_EQ(StatusOf(answers.substr(second)), "HTTP/1.1 200") << answers;
}

// Thirty clients trickle requests, one byte at a time, half of them in the
// header and half in a body of a large Content-Length, and open a new
// connection whenever the server cuts one. All the while other requests are
// answered, and every trickling connection is cut at the request deadline.
TEST_F(AttackTest, TricklingClientsHoldNothingOthersNeed) {
    TearDown();
    RouterOptions options;
    if (!SoakLongForm()) options.http.request_timeout = 1s;
    Serve(options);
    constexpr int kSlow = 30;
    const auto interval = SoakLongForm() ? 2000ms : 100ms;
    const auto attack = SoakLongForm() ? 60s : 3s;

    struct Slow {
        RawConnection connection;
        Clock::time_point opened;
    };
    const int port = server_->port();
    auto open = [&](int index) {
        Slow slow{RawConnection(port), Clock::now()};
        const std::string start = index % 2 == 0 ? "GET /api/state HTTP/1.1\r\nHost: " + Host() + "\r\nX-Slow: "
                                                 : Head("POST /api/variable HTTP/1.1",
                                                        "Content-Type: application/json\r\nContent-Length: 16000\r\n");
        EXPECT_TRUE(slow.connection.Send(start, Clock::now() + 5s));
        return slow;
    };
    std::vector<Slow> slow;
    for (int i = 0; i < kSlow; ++i) slow.push_back(open(i));

    std::atomic<bool> over{false};
    std::vector<double> held_seconds;  // how long each cut connection lasted
    std::thread trickler([&] {
        const auto end = Clock::now() + attack;
        while (Clock::now() < end) {
            std::this_thread::sleep_for(interval);
            for (int i = 0; i < kSlow; ++i) {
                RawConnection& connection = slow[i].connection;
                if (connection.Send("a", Clock::now() + 100ms) && !connection.EndedBy(Clock::now())) continue;
                held_seconds.push_back(std::chrono::duration<double>(Clock::now() - slow[i].opened).count());
                slow[i] = open(i);
            }
        }
        over = true;
    });
    int answered = 0;
    int failed = 0;
    client_->set_read_timeout(5, 0);
    while (!over) {
        auto state = client_->Get("/api/state");
        (state && state->status == 200 ? answered : failed) += 1;
        std::this_thread::sleep_for(50ms);
    }
    trickler.join();
    EXPECT_EQ(failed, 0);
    EXPECT_GT(answered, 10);
    const double deadline = std::chrono::duration<double>(options.http.request_timeout).count();
    ASSERT_GE(held_seconds.size(), static_cast<size_t>(kSlow)) << "trickling connections were not cut";
    for (double held : held_seconds) {
        EXPECT_GE(held, deadline - 0.1);
        EXPECT_LE(held, deadline + 2 * std::chrono::duration<double>(interval).count() + 1.0);
    }
}

TEST_F(AttackTest, IdleConnectionsAreClosedAndGiveWayAtTheLimit) {
    TearDown();
    RouterOptions options;
    options.http.idle_timeout = 500ms;
    options.http.max_connections = 16;
    Serve(options);
    RawConnection idle(server_->port());
    const auto opened = Clock::now();
    ASSERT_TRUE(idle.EndedBy(opened + 5s));
    EXPECT_GE(Clock::now() - opened, 400ms);

    // Idle connections up to the limit: a newcomer displaces the one that
    // waited longest.
    TearDown();
    options.http.idle_timeout = SoakLongForm() ? 60s : 10s;
    Serve(options);
    std::vector<RawConnection> holders;
    for (size_t i = 0; i < options.http.max_connections; ++i) {
        holders.emplace_back(server_->port());
        ASSERT_TRUE(holders.back().Send("", Clock::now() + 5s));
        std::this_thread::sleep_for(5ms);  // a clear order of age
    }
    auto state = client_->Get("/api/state");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);
    EXPECT_TRUE(holders.front().EndedBy(Clock::now() + 2s));
    EXPECT_FALSE(holders.back().EndedBy(Clock::now() + 100ms));
}

// Reads a stream's answer head and, when it is 200, its first event.
std::string OpenStream(RawConnection& connection, const std::string& head) {
    if (!connection.Send(head, Clock::now() + 5s)) return "";
    return connection.Read(Clock::now() + 5s, [](const std::string& text) {
        return text.rfind("HTTP/1.1 200", 0) == 0 ? text.find("event: state") != std::string::npos
                                                  : RawConnection::IsWholeAnswer(text);
    });
}

TEST_F(AttackTest, IdleStreamsCannotLockThePageOut) {
    const RouterOptions options;
    const std::string stream = Head("GET /api/stream HTTP/1.1");
    std::vector<RawConnection> idle;
    for (int i = 0; i < options.max_streams; ++i) {
        idle.emplace_back(server_->port());
        ASSERT_EQ(StatusOf(OpenStream(idle.back(), stream)), "HTTP/1.1 200") << i;
    }
    RawConnection one_more(server_->port());
    EXPECT_EQ(StatusOf(OpenStream(one_more, stream)), "HTTP/1.1 503");

    // The page comes with a cookie; its viewers have slots of their own.
    auto page = client_->Get("/");
    ASSERT_TRUE(page);
    const std::string set_cookie = page->get_header_value("Set-Cookie");
    const std::string cookie = set_cookie.substr(0, set_cookie.find(';'));
    ASSERT_FALSE(cookie.empty());
    const std::string name = cookie.substr(0, cookie.find('='));
    const struct {
        const char* what;
        std::string cookie;
    } strangers[] = {{"a made-up value", name + "=0123456789abcdef0123456789abcdef"},
                     {"another server's cookie", "panel_viewer_1=" + cookie.substr(name.size() + 1)}};
    for (const auto& stranger : strangers) {
        RawConnection connection(server_->port());
        EXPECT_EQ(
            StatusOf(OpenStream(connection, Head("GET /api/stream HTTP/1.1", "Cookie: " + stranger.cookie + "\r\n"))),
            "HTTP/1.1 503")
            << stranger.what;
    }
    const std::string page_stream = Head("GET /api/stream HTTP/1.1", "Cookie: other=1; " + cookie + "\r\n");
    std::vector<RawConnection> viewers;
    for (int i = 0; i < options.page_streams; ++i) {
        viewers.emplace_back(server_->port());
        ASSERT_EQ(StatusOf(OpenStream(viewers.back(), page_stream)), "HTTP/1.1 200") << i;
    }
    RawConnection too_many(server_->port());
    EXPECT_EQ(StatusOf(OpenStream(too_many, page_stream)), "HTTP/1.1 503");

    // While the idle streams are held, the page's viewers get every change.
    const auto hold = Clock::now() + (SoakLongForm() ? 30s : 1s);
    int changes = 0;
    while (Clock::now() < hold) {
        ASSERT_TRUE(client_->Post("/api/click", R"({"gauge":"Switch","x":1,"y":1})", "application/json"));
        const std::string mode = changes % 2 == 0 ? "Mode=1" : "Mode=0";
        ++changes;
        for (RawConnection& viewer : viewers) {
            const std::string seen = viewer.Read(
                Clock::now() + 5s, [&](const std::string& text) { return text.find(mode) != std::string::npos; });
            ASSERT_NE(seen.find(mode), std::string::npos) << "change " << changes;
        }
    }
}

TEST_F(AttackTest, AClosedStreamGivesUpItsSlotWithinASecond) {
    TearDown();
    RouterOptions options;
    options.max_streams = 1;
    Serve(options);
    const std::string stream = Head("GET /api/stream?client=c1 HTTP/1.1");
    const int rounds = SoakLongForm() ? 200 : 5;
    for (int round = 0; round < rounds; ++round) {
        // The slot of the last round's stream, closed just now, is free
        // within a second, although the panel is quiet: no message is due
        // whose write could find that stream gone.
        const auto closed = Clock::now();
        bool opened = false;
        while (!opened && Clock::now() < closed + 1s) {
            RawConnection next(server_->port());
            opened = StatusOf(OpenStream(next, stream)) == "HTTP/1.1 200";
        }
        ASSERT_TRUE(opened) << "round " << round << ": the slot was still taken after a second";
    }
}

// The server's own end of the connection whose client end is fd.
int ServerEnd(int fd) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    DIR* dir = opendir("/proc/self/fd");
    int found = -1;
    while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
        const int candidate = atoi(entry->d_name);
        sockaddr_storage peer{};
        socklen_t peer_length = sizeof peer;
        if (candidate == fd || getpeername(candidate, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) continue;
        if (peer_length == length && memcmp(&peer, &local, length) == 0) found = candidate;
    }
    if (dir != nullptr) closedir(dir);
    return found;
}

// A client that sends its next request only once it has the whole answer
// makes the server's second write wait for an acknowledgement that the
// client's stack delays by 40 ms, unless the answer goes out in one write
// on a socket without Nagle's delay: both are checked as such (the latency
// itself is measured by the web benchmark, not here).
TEST_F(AttackTest, KeptAliveRequestsAreAnsweredInOneWriteWithoutDelay) {
    RawConnection connection(server_->port());
    const std::string get = Head("GET /api/state HTTP/1.1");
    const std::string body = R"({"id":2,"value":1})";
    const std::string post =
        Head("POST /api/variable HTTP/1.1",
             "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") +
        body;
    const int requests = SoakLongForm() ? 2000 : 40;
    for (int i = 0; i < requests; ++i) {
        const auto start = Clock::now();
        ASSERT_TRUE(connection.Send(i % 2 == 0 ? get : post, start + 5s));
        // The whole answer is there with the first bytes of it.
        const std::string first = connection.Read(start + 5s, [](const std::string& text) { return !text.empty(); });
        ASSERT_TRUE(RawConnection::IsWholeAnswer(first)) << "request " << i << " answered in parts";
        EXPECT_EQ(StatusOf(first), "HTTP/1.1 200");
        EXPECT_NE(first.find("Connection: keep-alive"), std::string::npos);
    }
    const int server_end = ServerEnd(connection.fd());
    ASSERT_GE(server_end, 0);
    int nodelay = 0;
    socklen_t length = sizeof nodelay;
    ASSERT_EQ(getsockopt(server_end, IPPROTO_TCP, TCP_NODELAY, &nodelay, &length), 0);
    EXPECT_EQ(nodelay, 1);
}

}  // namespace
}  // namespace panel::web
