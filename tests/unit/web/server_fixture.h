// The web server on a free loopback port over a running fake panel, an
// HTTP client for it, and a raw connection that sends and reads bytes as
// told, for the tests of the server.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "web/session/fake_session.h"
#include "web/session/session_runner.h"
#include "web/routing/request_router.h"

namespace panel::web {

using Clock = std::chrono::steady_clock;

// A client connection to 127.0.0.1 that does nothing by itself.
class RawConnection {
public:
    explicit RawConnection(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) Close();
    }
    ~RawConnection() { Close(); }
    RawConnection(RawConnection&& other) noexcept : fd_(other.fd_), ended_(other.ended_) { other.fd_ = -1; }
    RawConnection& operator=(RawConnection&& other) noexcept {
        std::swap(fd_, other.fd_);
        std::swap(ended_, other.ended_);
        return *this;
    }

    int fd() const { return fd_; }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    // Sends all of text; false when the connection broke or the deadline passed first.
    bool Send(std::string_view text, Clock::time_point deadline) {
        while (!text.empty()) {
            if (!Wait(POLLOUT, deadline)) return false;
            const ssize_t sent = send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
            if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (sent <= 0) return false;
            text.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }

    // Reads until enough(what arrived) holds, the server ends the connection
    // or the deadline passes; returns what arrived.
    std::string Read(Clock::time_point deadline, const std::function<bool(const std::string&)>& enough) {
        std::string arrived;
        while (!enough(arrived) && Wait(POLLIN, deadline)) {
            char buffer[16384];
            const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got <= 0) {
                ended_ = true;
                break;
            }
            arrived.append(buffer, static_cast<size_t>(got));
        }
        return arrived;
    }

    // A whole answer: its head, and as many body bytes as its Content-Length says.
    std::string ReadAnswer(Clock::time_point deadline) { return Read(deadline, IsWholeAnswer); }
    static bool IsWholeAnswer(const std::string& text) {
        const size_t end = text.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const size_t length = text.find("Content-Length: ");
        if (length == std::string::npos || length > end) return true;
        return text.size() >= end + 4 + std::stoul(text.substr(length + 16));
    }

    // True once the server has closed or reset the connection, reading and
    // dropping what comes before; false when the deadline passes first.
    bool EndedBy(Clock::time_point deadline) {
        Read(deadline, [](const std::string&) { return false; });
        return ended_;
    }

private:
    // Whether the connection is ready for events by the deadline (a deadline
    // already past still looks once).
    bool Wait(short events, Clock::time_point deadline) {
        while (fd_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd entry{fd_, events, 0};
            const int ready = poll(&entry, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
            if (ready > 0) return true;
            if ((ready == 0 && left.count() <= 0) || (ready < 0 && errno != EINTR)) return false;
        }
        return false;
    }

    int fd_ = -1;
    bool ended_ = false;
};

class ServerTest : public ::testing::Test {
protected:
    void Serve(RouterOptions options = {}) {
        options.port = 0;
        runner_ = std::make_unique<SessionRunner>(std::make_unique<FakeSession>());
        runner_->Start();
        server_ = std::make_unique<RequestRouter>(*runner_, options);
        std::string error;
        ASSERT_TRUE(server_->Bind(&error)) << error;
        server_->Start();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
        client_->set_read_timeout(10, 0);
    }
    void SetUp() override { Serve(); }
    void TearDown() override {
        if (runner_) runner_->Stop();
        if (server_) server_->Stop();
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(server_->port()); }
    // The head of a request to this server, up to its blank line.
    std::string Head(const std::string& request_line, const std::string& more_headers = "") const {
        return request_line + "\r\nHost: " + Host() + "\r\n" + more_headers + "\r\n";
    }

    std::unique_ptr<SessionRunner> runner_;
    std::unique_ptr<RequestRouter> server_;
    std::unique_ptr<httplib::Client> client_;
};

}  // namespace panel::web
