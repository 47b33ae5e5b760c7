// The web path as a bare event-stream client sees it: panel_web is started
// in a child process, viewers hold /api/stream open at a scale, and a client
// clicks the panel's buttons and knobs through /api/click, one after the
// other, each time waiting until every viewer has the new frame. Printed per
// scale and number of viewers:
//   - click to frame message (ms: min, median, p95, max), at the first viewer
//     and at the last, beside the floor: the round trip of a request the
//     server answers without the panel, on the same connection, in the same run;
//   - the bytes the first viewer is sent per click (from one click to the
//     next, everything the click changed), for the knobs' halves and for the
//     buttons and switch positions apart;
//   - the server's CPU time per click (all its threads, from
//     /proc/PID/task/*/schedstat) beyond what it spends idle in the same time
//     (measured for a second before the clicks), and from the runs with 1 and
//     with 8 viewers the server's work per viewer per click;
// and then, while nothing happens for 10 s, the bytes pushed to one viewer
// and the server's CPU time per host cycle, all of it and its session
// thread's, beside the floor measured the same way in the same time: a
// thread of this program that only waits on a condition variable at the
// host's rhythm (the cost of waking up at all).
//
// Run on demand, inside a private namespace when other panels may be running
// (the server opens the named blocks):
//   unshare --mount --net --propagation private sh -c 'mount -t tmpfs tmpfs /dev/shm &&
//     ip link set lo up && exec build/default/bench/web/stream_latency [--clicks N] [--idle-seconds S]'
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr auto kFrameWait = std::chrono::milliseconds(600);  // a click that shows nothing by then shows nothing
constexpr auto kSettle = std::chrono::milliseconds(80);      // between clicks: longer than one host cycle
constexpr int kScales[] = {1, 2, 4};
constexpr double kHostCyclesPerSecond = 18.0;
constexpr const char* kSessionThread = "panel-session";  // the server's name for its session thread
constexpr int kViewerCounts[] = {1, 8};

[[noreturn]] void Fail(const std::string& message) {
    fprintf(stderr, "stream_latency: %s\n", message.c_str());
    exit(1);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A blocking loopback connection with deadlines.
class Connection {
public:
    explicit Connection(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            Fail("cannot connect to port " + std::to_string(port));
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    // Shuts the socket down so that a thread blocked reading it returns.
    void Shutdown() {
        if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
    }

    void Send(const std::string& text) {
        size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) Fail("the server closed a connection");
            sent += static_cast<size_t>(n);
        }
    }

    // Appends what arrives to *buffer; false when the connection ended or
    // nothing came before the deadline.
    bool Receive(std::string* buffer, Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entry{fd_, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(std::max<int64_t>(left, 0))) <= 0) return false;
        char chunk[65536];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer->append(chunk, static_cast<size_t>(n));
        return true;
    }

    // One request on this kept-alive connection; returns the answer's body.
    std::string Request(const std::string& method, const std::string& target, int port, const std::string& body = "") {
        std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
        if (!body.empty())
            request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        Send(request + "\r\n" + body);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            const size_t head_end = pending_.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                size_t length = 0;
                const size_t at = pending_.find("Content-Length: ");
                if (at != std::string::npos && at < head_end) length = std::stoul(pending_.substr(at + 16));
                if (pending_.size() >= head_end + 4 + length) {
                    std::string answer = pending_.substr(head_end + 4, length);
                    pending_.erase(0, head_end + 4 + length);
                    return answer;
                }
            }
            if (!Receive(&pending_, deadline)) Fail("no answer to " + method + " " + target);
        }
    }

private:
    int fd_ = -1;
    std::string pending_;
};

// The server process.
struct Server {
    pid_t pid = -1;
    int port = 0;
};

Server StartServer(const std::string& program) {
    int out[2];
    if (pipe(out) != 0) Fail("pipe");
    const pid_t pid = fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        setenv("ALSOFT_DRIVERS", "null", 1);
        execl(program.c_str(), program.c_str(), "--port", "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string printed;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        pollfd entry{out[0], POLLIN, 0};
        if (poll(&entry, 1, 1000) <= 0) continue;
        char chunk[512];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        printed.append(chunk, static_cast<size_t>(n));
        const size_t at = printed.find("http://127.0.0.1:");
        if (at != std::string::npos && printed.find('/', at + 17) != std::string::npos) {
            close(out[0]);
            return {pid, atoi(printed.c_str() + at + 17)};
        }
    }
    Fail(program + " printed no address: " + printed);
}

// Nanoseconds on a CPU of all the server's threads so far, or of those
// called thread_name.
// The server's CPU time (ns), from /proc/PID/task/*/schedstat: of all its
// threads, or of those named thread_name. A thread takes its name from the
// thread that starts it, so the threads a module's sound device starts on
// the session thread (OpenAL Soft's mixers) carry the session thread's name
// too; with first_only, only the first such thread (the lowest id: it was
// there before any it started) is counted.
uint64_t ServerCpuNs(pid_t pid, const char* thread_name = nullptr, bool first_only = false) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) Fail("cannot read " + tasks);
    uint64_t total = 0;
    long first_id = -1;
    uint64_t first_ns = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + entry->d_name;
        if (thread_name != nullptr) {
            char comm[32] = {};
            FILE* named = fopen((task + "/comm").c_str(), "r");
            if (named == nullptr) continue;
            const bool read = fgets(comm, sizeof comm, named) != nullptr;
            fclose(named);
            comm[strcspn(comm, "\n")] = '\0';
            if (!read || strcmp(comm, thread_name) != 0) continue;
        }
        FILE* file = fopen((task + "/schedstat").c_str(), "r");
        if (file == nullptr) continue;
        unsigned long long ns = 0;
        if (fscanf(file, "%llu", &ns) == 1) {
            total += ns;
            const long id = atol(entry->d_name);
            if (first_id < 0 || id < first_id) {
                first_id = id;
                first_ns = ns;
            }
        }
        fclose(file);
    }
    closedir(dir);
    return first_only ? first_ns : total;
}

// One open event stream, read on a thread of its own: the time each frame
// version arrived, and every byte.
class Viewer {
public:
    Viewer(int port, int scale) : connection_(port) {
        connection_.Send("GET /api/stream?scale=" + std::to_string(scale) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                         std::to_string(port) + "\r\nAccept: text/event-stream\r\n\r\n");
        thread_ = std::thread([this] { Read(); });
    }
    ~Viewer() {
        stop_ = true;
        connection_.Shutdown();
        thread_.join();
    }

    // Waits until a frame newer than `after` has arrived; the frame version and
    // when it arrived, or version 0 when none came by the deadline.
    std::pair<uint64_t, Clock::time_point> WaitFrame(uint64_t after, Clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_.wait_until(lock, deadline, [&] { return frame_version_ > after; });
        if (frame_version_ <= after) return {0, {}};
        return {frame_version_, frame_at_};
    }
    uint64_t frame_version() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frame_version_;
    }
    uint64_t bytes() const { return bytes_; }

private:
    void Read() {
        std::string pending;
        while (!stop_) {
            const size_t before = pending.size();
            if (!connection_.Receive(&pending, Clock::now() + std::chrono::milliseconds(200))) {
                if (stop_) return;
                continue;
            }
            const Clock::time_point now = Clock::now();
            bytes_ += pending.size() - before;
            size_t end;
            while ((end = pending.find("\n\n")) != std::string::npos) {
                Message(std::string_view(pending).substr(0, end), now);
                pending.erase(0, end + 2);
            }
        }
    }
    // A message with a frame moves the frame version on.
    void Message(std::string_view message, Clock::time_point now) {
        const size_t data = message.find("data: ");
        if (data == std::string_view::npos || message.find("\"frame\":{", data) == std::string_view::npos) return;
        const size_t at = message.find("\"frame_version\":", data);
        if (at == std::string_view::npos) return;
        const uint64_t version = strtoull(message.data() + at + 16, nullptr, 10);
        std::lock_guard<std::mutex> lock(mutex_);
        if (version > frame_version_) {
            frame_version_ = version;
            frame_at_ = now;
        }
        arrived_.notify_all();
    }

    Connection connection_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> bytes_{0};
    std::mutex mutex_;
    std::condition_variable arrived_;
    uint64_t frame_version_ = 0;
    Clock::time_point frame_at_;
};

// CPU nanoseconds of a thread that waits on a condition variable until
// each next host cycle for the given time, as the session thread does.
double WakerCpuNs(std::chrono::seconds how_long) {
    std::mutex mutex;
    std::condition_variable never;
    double ns = 0;
    std::thread waker([&] {
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(1000.0 / kHostCyclesPerSecond));
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        std::unique_lock<std::mutex> lock(mutex);
        const auto stop = Clock::now() + how_long;
        for (auto next = Clock::now() + period; next < stop; next += period) never.wait_until(lock, next);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        ns = double(end.tv_sec - start.tv_sec) * 1e9 + double(end.tv_nsec - start.tv_nsec);
    });
    waker.join();
    return ns;
}

struct Target {
    std::string gauge;
    int x, y;
    bool knob;  // a knob's half (up or down arrow), else a button or a switch position
};

// The middle of the first region of every click area: the buttons, the
// knobs' halves and the switch positions, in panel order.
std::vector<Target> ClickTargets(const json& layout) {
    std::vector<Target> targets;
    for (const json& gauge : layout["gauges"]) {
        for (size_t area = 0; area < gauge["areas"].size(); ++area) {
            if (gauge["areas"][area]["id"].get<int>() < 0) continue;  // a help box
            for (const json& region : gauge["regions"]) {
                if (region["area"].get<size_t>() != area) continue;
                const std::string cursor = gauge["areas"][area]["cursor"].get<std::string>();
                targets.push_back({gauge["name"].get<std::string>(),
                                   region["x"].get<int>() + region["width"].get<int>() / 2,
                                   region["y"].get<int>() + region["height"].get<int>() / 2,
                                   cursor == "up" || cursor == "down"});
                break;
            }
        }
    }
    return targets;
}

struct Figures {
    double min, median, p95, max;
};

Figures Summary(std::vector<double> values) {
    if (values.empty()) return {0, 0, 0, 0};
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
        return values[std::min(values.size() - 1, size_t(q * double(values.size() - 1) + 0.5))];
    };
    return {values.front(), at(0.5), at(0.95), values.back()};
}

void Print(const char* what, const Figures& f) {
    printf("    %-34s min %7.3f  median %7.3f  p95 %7.3f  max %7.3f ms\n", what, f.min, f.median, f.p95, f.max);
}

struct RunResult {
    double cpu_ms_per_click = 0;
};

RunResult Run(const Server& server, const std::vector<Target>& targets, int scale, int viewer_count, int clicks) {
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (int i = 0; i < viewer_count; ++i) viewers.push_back(std::make_unique<Viewer>(server.port, scale));
    for (auto& viewer : viewers)
        if (viewer->WaitFrame(0, Clock::now() + std::chrono::seconds(10)).first == 0) Fail("a viewer got no frame");
    Connection input(server.port);
    std::vector<double> first, last, floor;
    std::vector<double> knob_bytes, other_bytes;  // pushed to the first viewer from one click to the next
    int unchanged = 0;
    const uint64_t idle_before = ServerCpuNs(server.pid);
    const Clock::time_point idle_start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double idle_ns_per_ms = double(ServerCpuNs(server.pid) - idle_before) / Ms(Clock::now() - idle_start);
    const uint64_t cpu_before = ServerCpuNs(server.pid);
    const Clock::time_point clicks_start = Clock::now();
    uint64_t bytes_before = viewers[0]->bytes();
    const Target* previous = nullptr;
    for (int i = 0; i < clicks; ++i) {
        const Target& target = targets[size_t(i) % targets.size()];
        std::this_thread::sleep_for(kSettle);  // what the last click did has arrived
        if (previous != nullptr)
            (previous->knob ? knob_bytes : other_bytes).push_back(double(viewers[0]->bytes() - bytes_before));
        bytes_before = viewers[0]->bytes();
        previous = &target;
        uint64_t seen = 0;
        for (auto& viewer : viewers) seen = std::max(seen, viewer->frame_version());
        const json body = {{"gauge", target.gauge}, {"x", target.x}, {"y", target.y}};
        const Clock::time_point start = Clock::now();
        input.Request("POST", "/api/click", server.port, body.dump());
        const Clock::time_point deadline = Clock::now() + kFrameWait;
        Clock::time_point earliest = Clock::time_point::max(), latest{};
        bool all = true;
        for (auto& viewer : viewers) {
            auto [version, at] = viewer->WaitFrame(seen, deadline);
            if (version == 0) {
                all = false;
                break;
            }
            earliest = std::min(earliest, at);
            latest = std::max(latest, at);
        }
        if (!all) {
            ++unchanged;
            continue;
        }
        first.push_back(Ms(earliest - start));
        last.push_back(Ms(latest - start));
        const Clock::time_point floor_start = Clock::now();
        input.Request("GET", "/api/nothing", server.port);
        floor.push_back(Ms(Clock::now() - floor_start));
    }
    const uint64_t cpu_after = ServerCpuNs(server.pid);
    const double clicking_ms = Ms(Clock::now() - clicks_start);
    printf("  scale %d, %d viewer%s: %zu clicks that showed (%d showed nothing within %lld ms)\n", scale, viewer_count,
           viewer_count > 1 ? "s" : "", first.size(), unchanged, static_cast<long long>(kFrameWait.count()));
    Print("click to frame message, first viewer", Summary(first));
    if (viewer_count > 1) Print("click to frame message, last viewer", Summary(last));
    Print("floor: a round trip without the panel", Summary(floor));
    const Figures knob = Summary(knob_bytes), other = Summary(other_bytes);
    printf("    bytes per click per viewer, knob     min %7.0f  median %7.0f  p95 %7.0f  max %7.0f\n", knob.min,
           knob.median, knob.p95, knob.max);
    printf("    bytes per click per viewer, button   min %7.0f  median %7.0f  p95 %7.0f  max %7.0f\n", other.min,
           other.median, other.p95, other.max);
    RunResult result;
    const double idle_ms = idle_ns_per_ms * clicking_ms / 1e6;
    result.cpu_ms_per_click = (double(cpu_after - cpu_before) / 1e6 - idle_ms) / clicks;
    printf("    server CPU per click beyond idle    %.3f ms (idle: %.3f ms of CPU a second)\n", result.cpu_ms_per_click,
           idle_ns_per_ms / 1e3);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = PANEL_WEB_PROGRAM;
    int clicks = 200;
    int idle_seconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--server")
            program = argv[i + 1];
        else if (option == "--clicks")
            clicks = atoi(argv[i + 1]);
        else if (option == "--idle-seconds")
            idle_seconds = atoi(argv[i + 1]);
        else
            Fail("usage: stream_latency [--server PANEL_WEB] [--clicks N] [--idle-seconds S]");
    }
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const Server server = StartServer(program);
    std::vector<Target> targets;
    {
        Connection connection(server.port);
        targets = ClickTargets(json::parse(connection.Request("GET", "/api/panel", server.port)));
    }
    if (targets.empty()) Fail("the panel has no click areas");
    printf("stream_latency: %s, %zu click areas, %d clicks per run\n", program.c_str(), targets.size(), clicks);
    for (int scale : kScales) {
        double per_click[2] = {0, 0};
        for (size_t v = 0; v < std::size(kViewerCounts); ++v)
            per_click[v] = Run(server, targets, scale, kViewerCounts[v], clicks).cpu_ms_per_click;
        printf("  scale %d: server work per viewer per click %.3f ms ((8 viewers - 1 viewer) / 7)\n", scale,
               (per_click[1] - per_click[0]) / (kViewerCounts[1] - kViewerCounts[0]));
    }
    {
        Viewer viewer(server.port, 1);
        viewer.WaitFrame(0, Clock::now() + std::chrono::seconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the first message is in
        const uint64_t before = viewer.bytes();
        const uint64_t cpu_before = ServerCpuNs(server.pid);
        const uint64_t session_before = ServerCpuNs(server.pid, kSessionThread, true);
        const uint64_t named_before = ServerCpuNs(server.pid, kSessionThread);
        const double waker_ns = WakerCpuNs(std::chrono::seconds(idle_seconds));
        const double cycles = kHostCyclesPerSecond * idle_seconds;
        const double cpu_ms = double(ServerCpuNs(server.pid) - cpu_before) / 1e6;
        const double session_ms = double(ServerCpuNs(server.pid, kSessionThread, true) - session_before) / 1e6;
        const double started_ms = double(ServerCpuNs(server.pid, kSessionThread) - named_before) / 1e6 - session_ms;
        printf("  idle %d s, 1 viewer: %llu bytes pushed; server CPU %.3f ms, %.1f us per host cycle\n", idle_seconds,
               static_cast<unsigned long long>(viewer.bytes() - before), cpu_ms, cpu_ms * 1000.0 / cycles);
        printf("    the session thread (\"%s\")   %.1f us per host cycle\n", kSessionThread,
               session_ms * 1000.0 / cycles);
        printf("    the threads it started (the switches' sound devices, mixing while open)   %.1f us per host cycle\n",
               started_ms * 1000.0 / cycles);
        printf("    floor: a thread waking at the host's rhythm   %.1f us per wake\n", waker_ns / 1e3 / cycles);
    }
    kill(server.pid, SIGINT);
    int status = 0;
    waitpid(server.pid, &status, 0);
    return 0;
}
