// What the HTTP side allows a client: bytes, times and connections. Each
// limit is declared here once; the request router takes its defaults, and
// the API refuses a body past kMaxBodyBytes in the same way when driven
// without the HTTP side (tests, the fuzz target).
#pragma once

#include <stddef.h>

#include <chrono>

namespace panel::web {

constexpr size_t kMaxHeaderBytes = 8 * 1024;  // request line and header lines together (431 past it)
constexpr size_t kMaxBodyBytes = 16 * 1024;   // 413 past it

struct HttpLimits {
    size_t max_header_bytes = kMaxHeaderBytes;
    size_t max_body_bytes = kMaxBodyBytes;
    std::chrono::milliseconds idle_timeout{5000};      // a kept-alive connection waits this long for a request
    std::chrono::milliseconds request_timeout{10000};  // from a request's first byte to its last
    std::chrono::milliseconds write_timeout{10000};    // the client must take each answer or stream piece within it
    size_t max_connections = 256;  // at the limit a new connection displaces the one waiting longest for its request
    size_t workers = 4;            // threads that run the handler; none ever waits on a client
};

}  // namespace panel::web
