// The panel's side of the server (the HTTP work is http_server.h's): checks
// every request's Host and Origin, routes to the asset table, the API or the
// event stream, and feeds every open stream each change of the panel.
//
// Streams: anyone may hold max_streams of them; page_streams more are kept
// for the viewers of the page this server gave out, which carry the cookie
// that came with the page, so that other clients holding streams open cannot
// lock the page out of the live view. A feeder thread waits for new snapshots
// and hands each stream's next message to a worker; a stream has at most one
// message on its way, and the next one carries everything that changed since.
#include "web/routing/request_router.h"

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "web/api/api.h"
#include "web/api/request_checks.h"
#include "web/api/request_target.h"
#include "web/api/stream_messages.h"
#include "web/routing/assets.h"
#include "web/http/http_connections.h"

namespace panel::web {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStreamKeepAlive = std::chrono::seconds(15);   // comment line on an idle stream
constexpr auto kFeederWait = std::chrono::milliseconds(250);  // the feeder's longest wait for a change

const char kPageSecurityPolicy[] =
    "default-src 'self'; img-src 'self' data: blob:; style-src 'self'; script-src 'self'; "
    "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

HttpResponse ToHttp(const ApiResponse& answer) {
    HttpResponse response;
    response.status = answer.status;
    response.content_type = answer.content_type;
    response.body = answer.body;
    return response;
}

HttpResponse HttpError(int status, const std::string& message) { return ToHttp(ErrorResponse(status, message)); }

// 32 hexadecimal digits from the system's random source.
std::string RandomToken() {
    std::random_device random;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        token += part;
    }
    return token;
}

// The value of cookie name in a Cookie header, "" when absent.
std::string CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const size_t end = header.find(';');
        std::string_view item = header.substr(0, end);
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        if (item.size() > name.size() && item.substr(0, name.size()) == name && item[name.size()] == '=')
            return std::string(item.substr(name.size() + 1));
    }
    return "";
}

// One open event stream and what its viewer has been sent.
struct Viewer {
    StreamParams params;
    bool page_slot = false;              // holds one of the slots kept for the page's viewers
    std::shared_ptr<HttpStream> stream;  // set when it opens, before anything else touches it
    std::atomic<bool> busy{false};       // its next message is being made or sent
    // Only for whoever set busy.
    StreamProgress sent;
    Clock::time_point last_message;
};

}  // namespace

bool IsLoopbackAddress(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || Lower(address) == "localhost";
}

struct RequestRouter::Impl {
    Impl(SessionRunner& runner_in, RouterOptions options_in)
        : runner(runner_in),
          options(std::move(options_in)),
          http(
              options.http, [this](const HttpRequest& request) { return Handle(request); },
              [](int status, const std::string& message) { return Common(HttpError(status, message)); }) {}


    SessionRunner& runner;
    RouterOptions options;
    HttpConnections http;
    const std::string viewer_token = RandomToken();
    StreamMessages messages;  // each made once for the viewers in the same place
    int port = 0;
    mutable std::mutex hosts_mutex;  // guards own_hosts
    mutable std::vector<std::string> own_hosts;

    std::mutex mutex;  // guards what follows
    std::condition_variable wake;
    std::vector<std::shared_ptr<Viewer>> viewers;
    int open_streams = 0;  // in the slots anyone may take
    int page_streams = 0;  // in the slots kept for the page's viewers
    bool stopping = false;
    std::thread feeder;

    std::string HostPort() const {
        std::string host =
            options.address.find(':') != std::string::npos ? "[" + options.address + "]" : options.address;
        return host + ":" + std::to_string(port);
    }

    // What a Host header may say to reach this server ("127.0.0.1:8080"; a
    // name alone on port 80), in lower case: the loopback names and the
    // address it listens on; on a server other machines reach, also the
    // machine's addresses and name (options.machine_names). A web page
    // that had a name of its own resolve to one of these (DNS rebinding)
    // still sends its own name, and is refused.
    std::vector<std::string> OwnHosts() const {
        std::vector<std::string> names = {"127.0.0.1", "localhost", "[::1]"};
        const auto bracketed = [](const std::string& address) {
            return address.find(':') != std::string::npos ? "[" + address + "]" : address;
        };
        if (options.address != "0.0.0.0" && options.address != "::") names.push_back(bracketed(options.address));
        if (!IsLoopbackAddress(options.address) && options.machine_names)
            for (const std::string& name : options.machine_names()) names.push_back(name);
        std::vector<std::string> hosts;
        for (const std::string& name : names) {
            hosts.push_back(Lower(name) + ":" + std::to_string(port));
            if (port == 80) hosts.push_back(Lower(name));
        }
        return hosts;
    }

    // Whether host (lower case) is one of OwnHosts. The interfaces' addresses
    // may change while the server runs (a new lease, say): a host not known
    // is looked for again among the addresses as they are now.
    bool IsOwnHost(const std::string& host) const {
        std::lock_guard<std::mutex> lock(hosts_mutex);
        if (std::find(own_hosts.begin(), own_hosts.end(), host) != own_hosts.end()) return true;
        if (IsLoopbackAddress(options.address) || !options.machine_names) return false;
        own_hosts = OwnHosts();
        return std::find(own_hosts.begin(), own_hosts.end(), host) != own_hosts.end();
    }

    // The page's viewers carry this cookie (cookies do not tell ports apart).
    std::string CookieName() const { return "panel_viewer_" + std::to_string(port); }

    // The headers of every answer; what is not a gauge's sound is never cached.
    static HttpResponse Common(HttpResponse response) {
        response.headers.emplace_back("X-Content-Type-Options", "nosniff");
        response.headers.emplace_back("Referrer-Policy", "no-referrer");
        const bool cache_set = std::any_of(response.headers.begin(), response.headers.end(),
                                           [](const auto& header) { return header.first == "Cache-Control"; });
        if (!cache_set) response.headers.emplace_back("Cache-Control", "no-store");
        return response;
    }

    // A gauge's sound as a WAVE file. The browser keeps it and asks again
    // with its tag, which a sound whose bytes are unchanged answers with 304.
    static HttpResponse SoundFile(const HttpRequest& req, const ApiRequest& request, const GaugeSound& sound) {
        if (request.method != "GET" && request.method != "HEAD") return HttpError(405, "use GET for " + request.path);
        uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
        for (char c : *sound.wave) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        char tag[24];
        snprintf(tag, sizeof tag, "\"%016llx\"", static_cast<unsigned long long>(hash));
        HttpResponse response;
        response.content_type = "audio/wav";
        response.headers.emplace_back("ETag", tag);
        response.headers.emplace_back("Cache-Control", "no-cache");
        if (req.Header("if-none-match") == tag)
            response.status = 304;
        else
            response.body = *sound.wave;
        return response;
    }

    // The server answers only requests addressed to one of its own hosts,
    // so that a web page elsewhere cannot reach it by DNS rebinding. An API
    // request, or any other that is not GET or HEAD, that comes from a page
    // (it carries an Origin) must come from a page of this server; and a
    // request that holds a stream open must not come from another site.
    bool Admit(const HttpRequest& req, const ApiRequest& request, HttpResponse* denied) const {
        if (!IsOwnHost(Lower(req.Header("host")))) {
            *denied = HttpError(403, IsLoopbackAddress(options.address)
                                         ? "this server answers only requests to " + HostPort()
                                         : "this server answers only requests to this machine's addresses and name, "
                                           "port " + std::to_string(port));
            return false;
        }
        const std::string origin = Lower(req.Header("origin"));
        const bool foreign_origin =
            req.HasHeader("origin") && (origin.rfind("http://", 0) != 0 || !IsOwnHost(origin.substr(7)));
        const std::string site = Lower(req.Header("sec-fetch-site"));
        const bool cross_site = site == "cross-site" || site == "same-site";
        const bool api = request.path.rfind("/api/", 0) == 0;
        const bool reads = request.method == "GET" || request.method == "HEAD";
        if (((api || !reads) && foreign_origin) || (request.path == "/api/stream" && cross_site)) {
            *denied = HttpError(403, "cross-origin request refused");
            return false;
        }
        return true;
    }

    HttpResponse Handle(const HttpRequest& req) {
        ApiRequest request;
        request.method = req.method;
        request.content_type = req.Header("content-type");
        request.body = req.body;
        if (!ParseTarget(req.target, &request)) return Common(HttpError(400, "malformed request target"));
        HttpResponse denied;
        if (!Admit(req, request, &denied)) return Common(std::move(denied));
        if (request.path.rfind("/api/", 0) == 0) {
            if (request.path == "/api/stream" && request.method == "GET") return Common(Stream(req, request));
            // HEAD is GET without the body (the server leaves it out).
            if (request.method == "HEAD" && request.path != "/api/stream") request.method = "GET";
            return Common(ToHttp(HandleApiRequest(request, runner)));
        }
        if (const GaugeSound* sound = runner.Layout().FindSound(request.path))
            return Common(SoundFile(req, request, *sound));
        const Asset* asset = FindAsset(request.path.data(), request.path.size());
        if (asset == nullptr) return Common(HttpError(404, "no such page"));
        if (request.method != "GET" && request.method != "HEAD")
            return Common(HttpError(405, "use GET for " + request.path));
        HttpResponse page;
        page.content_type = asset->content_type;
        page.body.assign(reinterpret_cast<const char*>(asset->bytes), asset->size);
        page.headers.emplace_back("Content-Security-Policy", kPageSecurityPolicy);
        if (page.content_type.rfind("text/html", 0) == 0)
            page.headers.emplace_back(
                "Set-Cookie", CookieName() + "=" + viewer_token + "; Path=/api/stream; HttpOnly; SameSite=Strict");
        return Common(std::move(page));
    }

    HttpResponse Stream(const HttpRequest& req, const ApiRequest& request) {
        auto viewer = std::make_shared<Viewer>();
        ApiResponse error;
        if (!ParseStreamParams(request, &viewer->params, &error)) return ToHttp(error);
        if (runner.stopped()) return HttpError(503, "the panel is shutting down");
        const bool page = CookieValue(req.Header("cookie"), CookieName()) == viewer_token;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (page && page_streams < options.page_streams) {
                ++page_streams;
                viewer->page_slot = true;
            } else if (open_streams < options.max_streams) {
                ++open_streams;
            } else {
                return HttpError(503, "too many open views of the panel");
            }
        }
        runner.RetainScale(viewer->params.scale);
        HttpResponse response;
        response.content_type = "text/event-stream";
        response.on_open = [this, viewer](std::shared_ptr<HttpStream> stream) {
            viewer->stream = std::move(stream);
            {
                std::lock_guard<std::mutex> lock(mutex);
                viewers.push_back(viewer);
            }
            Kick(viewer);
        };
        response.on_close = [this, viewer] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                std::erase(viewers, viewer);
                --(viewer->page_slot ? page_streams : open_streams);
            }
            http.Post([this, viewer] {
                runner.ClientGone(viewer->params.client);
                runner.ReleaseScale(viewer->params.scale);
            });
        };
        return response;
    }

    // Has a worker send the viewer what changed, unless it is busy with that.
    void Kick(const std::shared_ptr<Viewer>& viewer) {
        bool idle = false;
        if (viewer->busy.compare_exchange_strong(idle, true)) http.Post([this, viewer] { Feed(viewer); });
    }

    // Called with busy set: sends the latest state if the viewer lacks it, a
    // keep-alive comment if it has had nothing for a while, else nothing.
    void Feed(const std::shared_ptr<Viewer>& viewer) {
        std::shared_ptr<const Snapshot> snapshot = runner.Latest();
        if (runner.stopped()) return viewer->stream->End();  // stays busy: nothing more to send
        const auto now = Clock::now();
        std::string message;
        if (snapshot->version != viewer->sent.version) {
            message = *messages.For(snapshot, viewer->params.scale, &viewer->sent);
        } else if (now - viewer->last_message >= kStreamKeepAlive) {
            message = ": keep-alive\n\n";
        } else {
            return Release(viewer);
        }
        viewer->last_message = now;
        viewer->stream->Send(std::move(message), [this, viewer] { Release(viewer); });
    }

    // Clears busy; when the panel changed meanwhile, the viewer goes again.
    void Release(const std::shared_ptr<Viewer>& viewer) {
        const uint64_t version = viewer->sent.version;
        viewer->busy = false;
        if (runner.Latest()->version != version) Kick(viewer);
    }

    // The feeder: wakes every open stream at each new snapshot, and now and
    // then for its keep-alive, until Stop.
    void FeedStreams() {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            lock.unlock();
            seen = runner.WaitNewer(seen, kFeederWait)->version;  // at once when the runner has stopped
            lock.lock();
            for (const std::shared_ptr<Viewer>& viewer : viewers) Kick(viewer);
            if (runner.stopped()) wake.wait_for(lock, kFeederWait, [this] { return stopping; });
        }
    }
};

RequestRouter::RequestRouter(SessionRunner& runner, RouterOptions options)
    : impl_(std::make_unique<Impl>(runner, std::move(options))) {}

RequestRouter::~RequestRouter() { Stop(); }

bool RequestRouter::Bind(std::string* error) {
    if (!impl_->http.Bind(impl_->options.address, impl_->options.port, error)) return false;
    impl_->port = impl_->http.port();
    impl_->own_hosts = impl_->OwnHosts();
    return true;
}

int RequestRouter::port() const { return impl_->port; }

std::string RequestRouter::Url() const { return "http://" + impl_->HostPort() + "/"; }

void RequestRouter::Start() {
    impl_->http.Start();
    impl_->feeder = std::thread([impl = impl_.get()] { impl->FeedStreams(); });
}

void RequestRouter::Stop() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    if (impl_->feeder.joinable()) impl_->feeder.join();
    impl_->http.Stop();
}

std::vector<std::string> RequestRouter::AnswerBytes(std::string_view received, size_t read_size) {
    return impl_->http.AnswerBytes(received, read_size);
}

}  // namespace panel::web
