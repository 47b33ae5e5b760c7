// The HTTP server over Boost.Asio and Boost.Beast's request parser.
//
// A connection goes through these phases, each on the network thread:
//   waiting  for its next request: first for the first byte (idle_timeout),
//            then for the whole request (request_timeout); beast's parser
//            stops at max_header_bytes or max_body_bytes;
//   busy     while a worker runs the handler (no deadline: no client involved);
//   writing  the answer, as one buffer, within write_timeout; then waiting
//            again, or lingering before the close;
//   stream   after an event stream's headers: a read stays pending, so that
//            the client closing the connection ends the stream at once, and
//            each piece must be taken within write_timeout;
//   closed.
// Every deadline is one timer per connection that closes the socket, which
// ends whatever operation is pending.
#include "web/http/http_connections.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <deque>
#include <list>
#include <optional>
#include <thread>
#include <utility>

#include "common/printable.h"

namespace panel::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using ErrorCode = boost::system::error_code;

// After an answer that closes the connection, what the client still sends
// is read and dropped for this long before the socket closes, so that the
// close does not reset the connection before the client has read the answer.
constexpr auto kLinger = std::chrono::milliseconds(1000);
constexpr size_t kLingerBytes = 64 * 1024;                     // and at most this much
constexpr auto kAcceptPause = std::chrono::milliseconds(100);  // after a failed accept

std::string_view View(beast::string_view text) { return {text.data(), text.size()}; }

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The status line and headers of a response; Content-Length when length is set.
std::string Head(const HttpResponse& response, std::optional<size_t> length, bool keep_alive) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " ";
    head += View(http::obsolete_reason(http::int_to_status(static_cast<unsigned>(response.status))));
    head += "\r\nContent-Type: " + response.content_type + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    if (length) head += "Content-Length: " + std::to_string(*length) + "\r\n";
    head += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return head;
}

// An answer as written: its head and, unless it answers HEAD, its body.
std::string AnswerText(const HttpResponse& response, bool keep_alive, bool head_only) {
    std::string answer = Head(response, response.body.size(), keep_alive);
    if (!head_only) answer += response.body;
    return answer;
}

using RequestParser = http::request_parser<http::string_body>;

// A fresh parser for the next request, held to the limits.
void StartParser(std::optional<RequestParser>* parser, const HttpLimits& limits) {
    parser->emplace();
    (*parser)->header_limit(static_cast<uint32_t>(limits.max_header_bytes));
    (*parser)->body_limit(limits.max_body_bytes);
}

// The answer to a request that could not be read whole: its status and
// message, or status 0 when there is nobody to answer (the client closed or
// reset the connection, or its time ran out).
std::pair<int, std::string> ReadFailure(const ErrorCode& error, const HttpLimits& limits) {
    if (error == http::error::header_limit)
        return {431, "request header too large (at most " + std::to_string(limits.max_header_bytes) + " bytes)"};
    if (error == http::error::body_limit)
        return {413, "request body too large (at most " + std::to_string(limits.max_body_bytes) + " bytes)"};
    if (error == http::error::end_of_stream || error == http::error::partial_message) return {0, ""};
    if (error.category() == http::make_error_code(http::error::bad_target).category()) return {400, "bad request"};
    return {0, ""};
}

// Why a request's head leaves its length open to doubt, "" when it does not.
// A body is framed by exactly "chunked" or by a Content-Length, never both:
// the parser takes any other Transfer-Encoding ("chunked, identity", say) as
// a request without a body and would read the body as the next request,
// where a proxy in front may have read one request; both at once is read one
// way here and maybe another there.
std::string FramingFault(const RequestParser& parser) {
    const auto& fields = parser.get();
    size_t codings = 0;
    for (const auto& field : fields) {
        if (field.name() != http::field::transfer_encoding) continue;
        ++codings;
        std::string_view value = View(field.value());
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        if (Lower(value) != "chunked") return "unsupported Transfer-Encoding (only chunked is taken)";
    }
    if (codings > 1) return "more than one Transfer-Encoding";
    if (codings > 0 && fields.count(http::field::content_length) > 0)
        return "both Transfer-Encoding and Content-Length";
    return "";
}

// The request the parser has read whole; its body is moved out.
HttpRequest TakeRequest(RequestParser& parser) {
    auto& message = parser.get();
    HttpRequest request;
    request.method = View(message.method_string());
    request.target = View(message.target());
    for (const auto& field : message)
        request.headers.emplace_back(Lower(View(field.name_string())), View(field.value()));
    request.body = std::move(message.body());
    return request;
}

// What a client sent, as a synchronous stream for beast's reader: pieces
// of at most `piece` bytes, then the end of the connection.
class ReceivedBytes {
public:
    ReceivedBytes(std::string_view bytes, size_t piece) : bytes_(bytes), piece_(piece) {}

    template <typename Buffers>
    size_t read_some(const Buffers& buffers, ErrorCode& error) {
        error = {};
        if (bytes_.empty()) {
            error = asio::error::eof;
            return 0;
        }
        const size_t got = asio::buffer_copy(buffers, asio::buffer(bytes_.data(), std::min(bytes_.size(), piece_)));
        bytes_.remove_prefix(got);
        return got;
    }
    template <typename Buffers>
    size_t read_some(const Buffers& buffers) {
        ErrorCode error;
        const size_t got = read_some(buffers, error);
        if (error) throw boost::system::system_error(error);
        return got;
    }

private:
    std::string_view bytes_;
    size_t piece_;
};

}  // namespace

std::string HttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return "";
}

bool HttpRequest::HasHeader(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return true;
    return false;
}

class Connection;

struct HttpConnections::Impl {
    Impl(HttpLimits limits_in, Handler handler_in, ErrorAnswer error_answer_in)
        : limits(limits_in),
          handler(std::move(handler_in)),
          error_answer(std::move(error_answer_in)),
          acceptor(io),
          accept_pause(io),
          workers(limits.workers),
          work(asio::make_work_guard(io)) {}

    void Accept();
    // Makes room for one more connection: false when every open one is busy
    // or streaming, none of them waiting on its client for a request.
    bool MakeRoom();
    // The handler's answer, or a 500 error answer when it fails.
    HttpResponse Answer(const HttpRequest& request) {
        try {
            return handler(request);
        } catch (...) {
            return error_answer(500, "internal error");
        }
    }

    HttpLimits limits;
    Handler handler;
    ErrorAnswer error_answer;
    asio::io_context io;
    tcp::acceptor acceptor;
    asio::steady_timer accept_pause;
    asio::thread_pool workers;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    std::thread network;
    int port = 0;
    bool started = false;
    bool stopped = false;
    std::list<std::shared_ptr<Connection>> connections;  // network thread only
};

class Connection : public HttpStream, public std::enable_shared_from_this<Connection> {
public:
    Connection(HttpConnections::Impl& server, tcp::socket socket)
        : server_(server), socket_(std::move(socket)), timer_(server.io) {}

    void Begin(std::list<std::shared_ptr<Connection>>::iterator entry) {
        entry_ = entry;
        ErrorCode ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        WaitForRequest();
    }

    // Since when the connection waits on its client for a request (a
    // lingering one: since ever), or nothing while it is busy or streaming.
    std::optional<Clock::time_point> waiting_since() const {
        if (phase_ == Phase::kLingering) return Clock::time_point::min();
        if (phase_ != Phase::kWaiting) return std::nullopt;
        return since_;
    }

    void Close() {
        if (phase_ == Phase::kClosed) return;
        auto self = shared_from_this();  // the server's list may hold the last other reference
        phase_ = Phase::kClosed;
        Disarm();
        ErrorCode ignored;
        socket_.close(ignored);
        queue_.clear();
        server_.connections.erase(entry_);
        if (on_close_) {
            std::function<void()> on_close = std::move(on_close_);
            on_close_ = nullptr;
            on_close();
        }
    }

    void Send(std::string text, std::function<void()> taken) override {
        asio::post(server_.io, [self = shared_from_this(), text = std::move(text), taken = std::move(taken)]() mutable {
            if (self->phase_ != Phase::kStream || self->ending_) return;
            self->queue_.emplace_back(std::move(text), std::move(taken));
            if (!self->writing_) self->WriteNext();
        });
    }

    void End() override {
        asio::post(server_.io, [self = shared_from_this()] {
            if (self->phase_ != Phase::kStream) return;
            self->ending_ = true;
            if (!self->writing_) self->Finish();
        });
    }

private:
    enum class Phase {
        kWaiting,
        kBusy,
        kWriting,
        kStream,
        kLingering,
        kClosed
    };

    // Closes the connection when duration passes before the next Arm or Disarm.
    void Arm(std::chrono::milliseconds duration) {
        const uint64_t armed = ++armed_;
        timer_.expires_after(duration);
        timer_.async_wait([self = shared_from_this(), armed](const ErrorCode& error) {
            if (!error && self->armed_ == armed) self->Close();
        });
    }
    void Disarm() {
        ++armed_;
        timer_.cancel();
    }

    void WaitForRequest() {
        phase_ = Phase::kWaiting;
        since_ = Clock::now();
        StartParser(&parser_, server_.limits);
        if (buffer_.size() > 0) return ReadRequest();  // the next request came with the last
        Arm(server_.limits.idle_timeout);
        socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const ErrorCode& error) {
            if (self->phase_ != Phase::kWaiting) return;
            if (error) return self->Close();
            self->ReadRequest();
        });
    }

    // The head first, whose framing is checked before any body is read.
    void ReadRequest() {
        Arm(server_.limits.request_timeout);
        http::async_read_header(socket_, buffer_, *parser_, [self = shared_from_this()](const ErrorCode& error, size_t) {
            if (self->phase_ != Phase::kWaiting) return;
            if (error) return self->OnRequest(error);
            const std::string fault = FramingFault(*self->parser_);
            if (!fault.empty()) return self->Refuse(400, fault);
            http::async_read(self->socket_, self->buffer_, *self->parser_,
                             [self](const ErrorCode& body_error, size_t) { self->OnRequest(body_error); });
        });
    }

    void OnRequest(const ErrorCode& error) {
        if (phase_ != Phase::kWaiting) return;
        if (error) {
            auto [status, message] = ReadFailure(error, server_.limits);
            if (status == 0) return Close();
            return Refuse(status, message);
        }
        head_only_ = parser_->get().method() == http::verb::head;
        keep_alive_ = parser_->get().keep_alive();
        auto request = std::make_shared<HttpRequest>(TakeRequest(*parser_));
        phase_ = Phase::kBusy;
        Disarm();
        asio::post(server_.workers, [self = shared_from_this(), request] {
            HttpResponse response = self->server_.Answer(*request);
            asio::post(self->server_.io,
                       [self, response = std::move(response)]() mutable { self->Respond(std::move(response)); });
        });
    }

    void Refuse(int status, const std::string& message) {
        keep_alive_ = false;
        head_only_ = false;
        Respond(server_.error_answer(status, message));
    }

    void Respond(HttpResponse response) {
        if (phase_ == Phase::kClosed) {
            if (response.on_close) response.on_close();
            return;
        }
        if (response.on_open) return OpenStream(std::move(response));
        phase_ = Phase::kWriting;
        Write(AnswerText(response, keep_alive_, head_only_), [this] {
            if (keep_alive_) return WaitForRequest();
            Linger();
        });
    }

    // Writes text as one buffer within the write deadline, then runs then.
    template <typename Then>
    void Write(std::string text, Then then) {
        auto buffer = std::make_shared<std::string>(std::move(text));
        Arm(server_.limits.write_timeout);
        asio::async_write(socket_, asio::buffer(*buffer),
                          [self = shared_from_this(), buffer, then](const ErrorCode& error, size_t) {
                              if (self->phase_ == Phase::kClosed) return;
                              if (error) return self->Close();
                              self->Disarm();
                              then();
                          });
    }

    void OpenStream(HttpResponse response) {
        on_close_ = std::move(response.on_close);
        phase_ = Phase::kStream;
        writing_ = true;
        Write(Head(response, std::nullopt, false), [this, on_open = std::move(response.on_open)] {
            WatchForClose();
            on_open(shared_from_this());
            writing_ = false;
            if (!queue_.empty())
                WriteNext();
            else if (ending_)
                Finish();
        });
    }

    // A stream's client sends nothing more: whatever arrives, the end of the
    // connection above all, ends the stream.
    void WatchForClose() {
        socket_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](const ErrorCode&, size_t) {
            if (self->phase_ == Phase::kStream) self->Close();
        });
    }

    void WriteNext() {
        writing_ = true;
        auto [text, taken] = std::move(queue_.front());
        queue_.pop_front();
        Write(std::move(text), [this, taken = std::move(taken)] {
            writing_ = false;
            if (taken) taken();
            if (phase_ != Phase::kStream) return;
            if (!queue_.empty())
                WriteNext();
            else if (ending_)
                Finish();
        });
    }

    // Ends a stream whose every piece was taken.
    void Finish() {
        ErrorCode ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        Close();
    }

    // Ends the connection after the last answer: no more is sent, what the
    // client still sends is dropped until it closes, kLinger passes or
    // kLingerBytes came.
    void Linger() {
        phase_ = Phase::kLingering;
        ErrorCode ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        Arm(kLinger);
        Drain();
    }
    void Drain() {
        socket_.async_read_some(asio::buffer(scratch_),
                                [self = shared_from_this()](const ErrorCode& error, size_t got) {
                                    if (self->phase_ != Phase::kLingering) return;
                                    self->drained_ += got;
                                    if (error || self->drained_ > kLingerBytes) return self->Close();
                                    self->Drain();
                                });
    }

    HttpConnections::Impl& server_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    uint64_t armed_ = 0;
    std::list<std::shared_ptr<Connection>>::iterator entry_;
    Phase phase_ = Phase::kWaiting;
    Clock::time_point since_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool keep_alive_ = false;
    bool head_only_ = false;
    std::array<char, 4096> scratch_;
    size_t drained_ = 0;
    // Stream only.
    std::function<void()> on_close_;
    std::deque<std::pair<std::string, std::function<void()>>> queue_;
    bool writing_ = false;
    bool ending_ = false;
};

bool HttpConnections::Impl::MakeRoom() {
    if (connections.size() < limits.max_connections) return true;
    Connection* oldest = nullptr;
    Clock::time_point oldest_since;
    for (const auto& connection : connections) {
        auto since = connection->waiting_since();
        if (since && (oldest == nullptr || *since < oldest_since)) {
            oldest = connection.get();
            oldest_since = *since;
        }
    }
    if (oldest == nullptr) return false;
    oldest->Close();
    return true;
}

void HttpConnections::Impl::Accept() {
    acceptor.async_accept([this](const ErrorCode& error, tcp::socket socket) {
        if (!acceptor.is_open()) return;
        if (error) {
            // Out of descriptors, say: try again shortly rather than at once.
            accept_pause.expires_after(kAcceptPause);
            accept_pause.async_wait([this](const ErrorCode& cancelled) {
                if (!cancelled) Accept();
            });
            return;
        }
        if (MakeRoom()) {
            auto connection = std::make_shared<Connection>(*this, std::move(socket));
            connections.push_front(connection);
            connection->Begin(connections.begin());
        }
        Accept();
    });
}

HttpConnections::HttpConnections(HttpLimits limits, Handler handler, ErrorAnswer error_answer)
    : impl_(std::make_unique<Impl>(limits, std::move(handler), std::move(error_answer))) {}

HttpConnections::~HttpConnections() { Stop(); }

bool HttpConnections::Bind(const std::string& address, int port, std::string* error) {
    ErrorCode failed;
    tcp::resolver resolver(impl_->io);
    auto endpoints = resolver.resolve(address, std::to_string(port),
                                      tcp::resolver::passive | tcp::resolver::numeric_service, failed);
    if (!failed && !endpoints.empty()) {
        const tcp::endpoint endpoint = endpoints.begin()->endpoint();
        tcp::acceptor& acceptor = impl_->acceptor;
        // SO_REUSEADDR only, so that a second server on a port in use is
        // refused instead of sharing it.
        acceptor.open(endpoint.protocol(), failed);
        if (!failed) acceptor.set_option(tcp::acceptor::reuse_address(true), failed);
        if (!failed) acceptor.bind(endpoint, failed);
        if (!failed) acceptor.listen(asio::socket_base::max_listen_connections, failed);
        if (!failed) {
            impl_->port = acceptor.local_endpoint().port();
            return true;
        }
        ErrorCode ignored;
        acceptor.close(ignored);
    }
    *error = "cannot listen on " + Printable(address) + " port " + std::to_string(port) + " (" +
             (failed ? failed.message() : std::string("no such address")) + ")";
    return false;
}

int HttpConnections::port() const { return impl_->port; }

void HttpConnections::Start() {
    if (impl_->started || impl_->stopped) return;
    impl_->started = true;
    impl_->Accept();
    impl_->network = std::thread([impl = impl_.get()] { impl->io.run(); });
}

void HttpConnections::Stop() {
    Impl& impl = *impl_;
    if (impl.stopped) return;
    impl.stopped = true;
    if (!impl.started) {
        ErrorCode ignored;
        impl.acceptor.close(ignored);
        impl.workers.join();
        return;
    }
    asio::post(impl.io, [&impl] {
        ErrorCode ignored;
        impl.acceptor.close(ignored);
        impl.accept_pause.cancel();
        while (!impl.connections.empty()) impl.connections.front()->Close();
    });
    // The workers finish what they run (answers to closed connections are
    // dropped by the network thread, which still runs), then the network
    // thread runs out of work: every socket and timer is closed.
    impl.workers.join();
    impl.work.reset();
    impl.network.join();
}

void HttpConnections::Post(std::function<void()> fn) { asio::post(impl_->workers, std::move(fn)); }

std::vector<std::string> HttpConnections::AnswerBytes(std::string_view received, size_t read_size) {
    Impl& impl = *impl_;
    ReceivedBytes client(received, std::max<size_t>(read_size, 1));
    beast::flat_buffer buffer;  // kept from request to request, as a connection keeps it
    std::optional<RequestParser> parser;
    std::vector<std::string> answers;
    for (;;) {
        StartParser(&parser, impl.limits);
        ErrorCode error;
        http::read_header(client, buffer, *parser, error);
        if (!error) {
            const std::string fault = FramingFault(*parser);
            if (!fault.empty()) {
                answers.push_back(AnswerText(impl.error_answer(400, fault), false, false));
                return answers;
            }
            http::read(client, buffer, *parser, error);
        }
        if (error) {
            auto [status, message] = ReadFailure(error, impl.limits);
            if (status != 0) answers.push_back(AnswerText(impl.error_answer(status, message), false, false));
            return answers;
        }
        const bool head_only = parser->get().method() == http::verb::head;
        const bool keep_alive = parser->get().keep_alive();
        HttpResponse response = impl.Answer(TakeRequest(*parser));
        if (response.on_open) {
            answers.push_back(Head(response, std::nullopt, false));
            if (response.on_close) response.on_close();
            return answers;
        }
        answers.push_back(AnswerText(response, keep_alive, head_only));
        if (!keep_alive) return answers;
    }
}

}  // namespace panel::web
