// An event-driven HTTP/1.1 server. One network thread does every socket
// operation without blocking, so a client that is slow, idle or gone holds
// its own connection and nothing else: no thread ever waits on a client.
// Requests are parsed with a bound on the header and body bytes and must
// arrive whole within a deadline; the application's handler runs on a small
// pool of worker threads, and its answer goes out in one write on a socket
// with TCP_NODELAY. An answer may instead open an event stream, a response
// without an end that the application writes piece by piece; a stream's
// connection is watched for the client closing it, so that it ends at once.
#pragma once

#include <stddef.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/http/http_limits.h"

namespace panel::web {

struct HttpRequest {
    std::string method;                                        // as sent: "GET", "POST", ...
    std::string target;                                        // as sent: the path and the query, still %-encoded
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in order
    std::string body;

    // The value of the first header called name (lower case), "" when absent.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

// A response that stays open: pieces are sent in order as the application
// writes them. Safe to call from any thread.
class HttpStream {
public:
    virtual ~HttpStream() = default;
    // Sends text after everything sent before; `taken` runs on the network
    // thread once the client has taken it (never when the stream ended first).
    virtual void Send(std::string text, std::function<void()> taken) = 0;
    // Ends the stream once what was sent has been taken.
    virtual void End() = 0;
};

struct HttpResponse {
    int status = 200;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // not sent in answer to HEAD; its length is

    // An event stream: when on_open is set, the status and headers go out
    // without a length and the connection stays open; on_open then gets the
    // stream. on_close runs exactly once when it ends for any reason (the
    // client closed it or did not take a piece in time, End, Stop), also when
    // the connection broke before on_open. Both run on the network thread.
    std::function<void(std::shared_ptr<HttpStream>)> on_open;
    std::function<void()> on_close;
};

class HttpConnections {
public:
    // Runs on a worker thread for every complete request.
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // The answer to a request refused before it reached the handler (a
    // header or body too large, a malformed request) or that the handler
    // failed on: status and a message.
    using ErrorAnswer = std::function<HttpResponse(int status, const std::string& message)>;

    HttpConnections(HttpLimits limits, Handler handler, ErrorAnswer error_answer);
    ~HttpConnections();
    HttpConnections(const HttpConnections&) = delete;
    HttpConnections& operator=(const HttpConnections&) = delete;

    // Listens on address (a name or a literal) and port (0: any free one);
    // false with the reason in *error.
    bool Bind(const std::string& address, int port, std::string* error);
    int port() const;

    // Serves on threads of its own until Stop.
    void Start();
    // Closes every connection, ending every stream, and returns when the
    // network thread and the workers are done. Work the application handed
    // over with Post that has not started by then is dropped.
    void Stop();

    // Runs fn on a worker thread: for the application's work that may wait
    // (never on a client), so that the network thread does not.
    void Post(std::function<void()> fn);

    // What the server writes on a connection whose client sent `received`
    // and then closed it, without a socket and on the calling thread: the
    // bytes are read in pieces of at most read_size (as a socket may deliver
    // them), each request is parsed, refused or handled as on a connection,
    // and each answer is returned as written, in order. An event stream's
    // answer is its head, after which the stream ends as if its client had
    // gone. For tests and fuzzing of the whole request path.
    std::vector<std::string> AnswerBytes(std::string_view received, size_t read_size);

private:
    friend class Connection;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace panel::web
