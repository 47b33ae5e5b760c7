// The HTTP server of the panel view: the page's files from the compiled-in
// table, the API of api.h, and the server-sent event stream that pushes every
// change of the panel to the page.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "web/http/http_limits.h"
#include "web/session/session_runner.h"

namespace panel::web {

struct RouterOptions {
    std::string address = "127.0.0.1";  // loopback unless asked otherwise
    int port = 8080;                     // 0: any free port
    int max_streams = 8;                 // event streams anyone may hold open at once
    int page_streams = 4;                // more, kept for viewers of the page this server gave out
    HttpLimits http;                     // bytes, times, connections and worker threads
    // This machine's addresses and name ("192.168.1.20", "[2001:db8::7]",
    // "cockpit"), which a server on a non-loopback address answers to as
    // well; called again when a request names a host not known, since
    // addresses change. Unset: that server answers to the loopback names and
    // its own address only.
    std::function<std::vector<std::string>()> machine_names;
};

// True for addresses that only this machine can reach (127.0.0.0/8, ::1, localhost).
bool IsLoopbackAddress(const std::string& address);

class RequestRouter {
public:
    RequestRouter(SessionRunner& runner, RouterOptions options);
    ~RequestRouter();
    RequestRouter(const RequestRouter&) = delete;
    RequestRouter& operator=(const RequestRouter&) = delete;

    // Binds the address and port; false with the reason in *error.
    bool Bind(std::string* error);
    int port() const;
    // "http://127.0.0.1:8080/" (IPv6 addresses in brackets).
    std::string Url() const;

    // Serves on threads of its own until Stop.
    void Start();
    // Ends the event streams and closes every connection; returns when the
    // server's threads are done.
    void Stop();

    // The answers to what one client sent on a connection, without a socket
    // (HttpConnections::AnswerBytes): for tests and fuzzing of the whole request path.
    std::vector<std::string> AnswerBytes(std::string_view received, size_t read_size);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace panel::web
