// The HTTP server of the panel view: the page's files from the compiled-in
// table, the API of api.h, and the server-sent event stream that pushes every
// change of the panel to the page.
#pragma once

#include <memory>
#include <string>

#include "web/session_runner.h"

namespace web {

struct ServerOptions {
    std::string address = "127.0.0.1";  // loopback unless asked otherwise
    int port = 8080;                    // 0: any free port
    int max_streams = 8;                // event streams open at once
    int threads = 24;                   // request threads (each open stream takes one)
};

// True for addresses that only this machine can reach (127.0.0.0/8, ::1, localhost).
bool IsLoopbackAddress(const std::string& address);

class WebServer {
public:
    WebServer(SessionRunner& runner, ServerOptions options);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds the address and port; false with the reason in *error.
    bool Bind(std::string* error);
    int port() const;
    // "http://127.0.0.1:8080/" (IPv6 addresses in brackets).
    std::string Url() const;

    // Serves on a thread of its own until Stop.
    void Start();
    // Ends the event streams first (they wake when the runner stops, or at
    // once here), then the server; returns when every request thread is done.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace web
