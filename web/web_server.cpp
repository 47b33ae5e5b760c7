// The server glue over cpp-httplib: checks every request's Host and Origin,
// routes to the asset table, the API or the event stream, and answers the
// library's own errors (huge bodies, malformed requests) as JSON.
#include "web/web_server.h"

#include <httplib.h>

#include <atomic>
#include <cctype>
#include <thread>

#include "web/api.h"
#include "web/assets.h"
#include "web/png_encode.h"

namespace web {
namespace {

// The longest a stream's provider waits for a newer snapshot before it writes a keep-alive comment
// line instead, so an idle stream still writes something every 15 seconds.
constexpr auto kStreamKeepAlive = std::chrono::seconds(15);    // comment line on an idle stream
// Each WaitNewer call waits at most this long, so a stream notices WebServer::Stop within about
// 250 ms even though Stop only sets the atomic flag and the runner keeps running.
constexpr auto kStopCheck = std::chrono::milliseconds(250);     // how often a waiting stream looks for Stop
constexpr time_t kKeepAliveSeconds = 2;                         // an idle connection is closed after this

// Set only on the page's asset responses in Handle; API answers and the event stream go without
// it.
const char kPageSecurityPolicy[] =
    "default-src 'self'; img-src 'self' data: blob:; style-src 'self'; script-src 'self'; "
    "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// Casts to unsigned char before std::tolower, because passing a negative char is undefined
// behaviour.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void Apply(const ApiResponse& answer, httplib::Response& res) {
    res.status = answer.status;
    res.set_content(answer.body, answer.content_type.c_str());
}

}  // namespace

// Purely textual: any string starting with "127." counts, "::1" must match exactly, and
// "localhost" matches in any case.
bool IsLoopbackAddress(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || Lower(address) == "localhost";
}

// streams counts open event streams across all request threads; stopping is set only by Stop and
// read by every stream's provider.
struct WebServer::Impl {
    Impl(SessionRunner& runner_in, ServerOptions options_in) : runner(runner_in), options(std::move(options_in)) {}

    SessionRunner& runner;
    ServerOptions options;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> streams{0};

    // An address containing ':' is taken as IPv6 and bracketed, e.g. "::1" on port 8080 gives
    // "[::1]:8080".
    std::string HostPort() const {
        std::string host = options.address.find(':') != std::string::npos ? "[" + options.address + "]"
                                                                             : options.address;
        return host + ":" + std::to_string(port);
    }

    // A loopback server answers only requests addressed to a loopback name,
    // so that a web page elsewhere cannot reach it by DNS rebinding; and a
    // request that changes anything must come from the panel's own page.
    bool Admit(const httplib::Request& req, httplib::Response& res) const {
        // A missing Host header reads as an empty string, which no known name matches, so a
        // loopback server refuses it. Example: port 8080 and Host "LOCALHOST:8080" lowers to
        // "localhost:8080" and is admitted.
        const std::string host = Lower(req.get_header_value("Host"));
        if (IsLoopbackAddress(options.address)) {
            const std::string suffix = ":" + std::to_string(port);
            const bool known = host == "127.0.0.1" + suffix || host == "localhost" + suffix ||
                               host == "[::1]" + suffix || host == Lower(HostPort());
            if (!known) {
                Apply(ErrorResponse(403, "this server answers only requests to " + HostPort()), res);
                return false;
            }
        }
        if (req.method != "GET" && req.method != "HEAD" && req.has_header("Origin") &&
            Lower(req.get_header_value("Origin")) != "http://" + host) {
            Apply(ErrorResponse(403, "cross-origin request refused"), res);
            return false;
        }
        return true;
    }

    static ApiRequest Convert(const httplib::Request& req) {
        ApiRequest request;
        request.method = req.method;
        request.path = req.path;
        // req.params is a multimap, so a repeated query key becomes one entry per value, in key
        // order.
        for (const auto& [key, value] : req.params) request.query.emplace_back(key, value);
        request.content_type = req.get_header_value("Content-Type");
        request.body = req.body;
        return request;
    }

    void Handle(const httplib::Request& req, httplib::Response& res) {
        // The headers go on before Admit so that refusals carry them too.
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("Cache-Control", "no-store");
        if (!Admit(req, res)) return;
        ApiRequest request = Convert(req);
        // Only GET on /api/stream opens a stream; any other method on that path goes to
        // HandleApiRequest like the rest of the API.
        if (request.path.rfind("/api/", 0) == 0) {
            if (request.path == "/api/stream" && request.method == "GET") return Stream(request, res);
            return Apply(HandleApiRequest(request, runner), res);
        }
        // The asset lookup comes before the method check, so an unknown path answers 404 whatever
        // the method.
        const Asset* asset = FindAsset(request.path.data(), request.path.size());
        if (asset == nullptr) return Apply(ErrorResponse(404, "no such page"), res);
        if (request.method != "GET" && request.method != "HEAD")
            return Apply(ErrorResponse(405, "use GET for " + request.path), res);
        res.set_header("Content-Security-Policy", kPageSecurityPolicy);
        res.set_content(reinterpret_cast<const char*>(asset->bytes), asset->size, asset->content_type);
    }

    // Shared by the provider and the release callback of one connection; version 0 means nothing
    // has been sent yet.
    struct StreamState {
        StreamParams params;
        uint64_t version = 0;
        uint64_t frame_version = 0;
        uint64_t last_event = 0;
        std::shared_ptr<const RgbaImage> sent;  // the frame the viewer has now
    };

    // What the viewer needs to show frame: the changed part of what it has,
    // or the whole frame when that is smaller to send or it has nothing.
    static FramePatch PatchFor(const Snapshot& snapshot, const StreamState& state) {
        FramePatch patch;
        patch.scale = state.params.scale;
        auto frame = snapshot.frames.find(state.params.scale);
        // No frame at this scale: the patch carries no png, and Stream then passes no patch to
        // StateJson.
        if (frame == snapshot.frames.end()) return patch;
        const RgbaImage& now = *frame->second;
        patch.box = Box{0, 0, now.width, now.height};
        if (state.sent) {
            Box changed = ChangedBox(*state.sent, now);
            if (changed.width == 0) return patch;  // no png: nothing to draw
            const int64_t area = int64_t(changed.width) * changed.height;
            // The crop is sent only when it covers less than half the frame. Example: on 800x600,
            // a 400x500 box gives 400000 < 480000 and is cropped; a 500x500 box gives 500000 and
            // the whole frame is sent.
            if (area * 2 < int64_t(now.width) * now.height) {
                patch.box = changed;
                patch.whole = false;
                patch.png = std::make_shared<const std::string>(EncodePng(Crop(now, changed)));
                return patch;
            }
        }
        patch.png = snapshot.Png(state.params.scale);  // shared by every viewer at this scale
        return patch;
    }

    void Stream(const ApiRequest& request, httplib::Response& res) {
        auto state = std::make_shared<StreamState>();
        ApiResponse error;
        if (!ParseStreamParams(request, &state->params, &error)) return Apply(error, res);
        // The count is raised before it is compared, so two racing requests cannot both pass the
        // limit; the loser undoes its increment.
        if (++streams > options.max_streams) {
            --streams;
            return Apply(ErrorResponse(503, "too many open views of the panel"), res);
        }
        // Retained before the provider is installed, so the snapshots this stream reads carry its
        // scale's frame; the release callback undoes it.
        runner.RetainScale(state->params.scale);
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, state](size_t, httplib::DataSink& sink) {
                std::shared_ptr<const Snapshot> snapshot = runner.Latest();
                const auto deadline = std::chrono::steady_clock::now() + kStreamKeepAlive;
                // The first call (version 0) skips the wait and sends the current state at once;
                // later calls wait in kStopCheck slices until a newer version, a stop, or the
                // keep-alive deadline.
                while (state->version != 0 && snapshot->version == state->version && !stopping &&
                       !runner.stopped() && std::chrono::steady_clock::now() < deadline)
                    snapshot = runner.WaitNewer(state->version, kStopCheck);
                if (stopping || runner.stopped()) {
                    // Ends the chunked response cleanly when the server or the runner is stopping.
                    sink.done();
                    return true;
                }
                if (snapshot->version == state->version) {
                    static const char kKeepAlive[] = ": keep-alive\n\n";
                    return sink.write(kKeepAlive, sizeof kKeepAlive - 1);
                }
                FramePatch patch;
                // A patch is built only when the frame version moved and this scale's frame is
                // present; otherwise StateJson gets no patch and only the state is sent.
                const bool new_frame = snapshot->frame_version != state->frame_version &&
                                       snapshot->frames.count(state->params.scale) != 0;
                if (new_frame) patch = PatchFor(*snapshot, *state);
                // Only the first message carries retry, telling the browser's EventSource to
                // reconnect after 1000 ms.
                std::string message = state->version == 0 ? "retry: 1000\n" : "";
                message += "event: state\ndata: ";
                message += StateJson(*snapshot, state->last_event, kMaxStreamEvents, patch.png ? &patch : nullptr);
                message += "\n\n";
                state->version = snapshot->version;
                if (new_frame) {
                    state->frame_version = snapshot->frame_version;
                    // The frame just described becomes the base that the next PatchFor diffs
                    // against.
                    state->sent = snapshot->frames.at(state->params.scale);
                }
                if (snapshot->events && !snapshot->events->empty())
                    state->last_event = snapshot->events->back().number;
                return sink.write(message.data(), message.size());
            },
            [this, state](bool) {
                // Runs when the connection ends for any reason: lets go of a button this page
                // holds, drops its scale and frees its stream slot.
                runner.ClientGone(state->params.client);
                runner.ReleaseScale(state->params.scale);
                --streams;
            });
    }
};

WebServer::WebServer(SessionRunner& runner, ServerOptions options)
    : impl_(std::make_unique<Impl>(runner, std::move(options))) {
    Impl* impl = impl_.get();
    const int threads = impl->options.threads;
    // Each open event stream occupies one pool thread for its whole life, so threads must exceed
    // max_streams for ordinary requests to be served.
    impl->server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    impl->server.set_payload_max_length(kMaxBodyBytes);
    // SO_REUSEADDR only: the library's default adds SO_REUSEPORT, with which a
    // second server would share a port in use instead of being refused.
    impl->server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    impl->server.set_keep_alive_max_count(1000);
    impl->server.set_keep_alive_timeout(kKeepAliveSeconds);
    auto handle = [impl](const httplib::Request& req, httplib::Response& res) { impl->Handle(req, res); };
    // Every method is routed to the same handler; Handle does the routing and method checks
    // itself.
    impl->server.Get(".*", handle);
    impl->server.Post(".*", handle);
    impl->server.Put(".*", handle);
    impl->server.Patch(".*", handle);
    impl->server.Delete(".*", handle);
    impl->server.Options(".*", handle);
    // The library's own refusals (413 for a huge body, 400 for a request it
    // cannot read) get a JSON message like every other error.
    impl->server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& res) {
        // A non-empty body means a response was already written, so it is left as it stands.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        std::string message = res.status == 413   ? "request body too large (at most " +
                                                      std::to_string(kMaxBodyBytes) + " bytes)"
                              : res.status == 414 ? "request line too long"
                                                  : "bad request";
        Apply(ErrorResponse(res.status, message), res);
        return httplib::Server::HandlerResponse::Handled;
    }));
    // Any exception escaping a handler becomes a JSON 500 without details.
    impl->server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Apply(ErrorResponse(500, "internal error"), res);
    });
}

// Stop can run twice (here and explicitly): it joins only a joinable thread.
WebServer::~WebServer() { Stop(); }

bool WebServer::Bind(std::string* error) {
    const std::string& address = impl_->options.address;
    if (impl_->options.port == 0) {
        // bind_to_any_port returns the chosen port, or a value not above 0 on failure, which falls
        // through to the error.
        impl_->port = impl_->server.bind_to_any_port(address);
        if (impl_->port > 0) return true;
    } else if (impl_->server.bind_to_port(address, impl_->options.port)) {
        impl_->port = impl_->options.port;
        return true;
    }
    *error = "cannot listen on " + address + " port " + std::to_string(impl_->options.port) +
             " (address not local, or port in use)";
    return false;
}

int WebServer::port() const { return impl_->port; }

std::string WebServer::Url() const { return "http://" + impl_->HostPort() + "/"; }

void WebServer::Start() {
    // Must follow a successful Bind: listen_after_bind serves the socket Bind opened.
    impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
}

void WebServer::Stop() {
    // stopping is set before server.stop so that streams waiting on WaitNewer end within
    // kStopCheck and free their threads, letting the join below return.
    impl_->stopping = true;
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace web
