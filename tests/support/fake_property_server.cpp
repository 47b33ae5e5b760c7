// The fake property server: one thread polling the listening socket, the
// client and a wake-up pipe.
#include "tests/support/fake_property_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

#include "host/simulators/property_link.h"

namespace panel::fakes {

// The pipe exists before the thread starts, because Run polls its read end from its first pass.
// Both ends are non-blocking: Wake never stalls on a full pipe, and Run's drain loop ends once the
// pipe is empty.
FakePropertyServer::FakePropertyServer() {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) abort();
    // port_ is still 0 here, so the kernel picks a free loopback port. OpenListener stores that
    // port, and Listen later rebinds to it.
    OpenListener();
    thread_ = std::thread([this] { Run(); });
}

FakePropertyServer::~FakePropertyServer() {
    // stop_ is set before the wake byte, so the woken poll returns into the stop_ check. The join
    // comes before the closes, so the thread never polls a closed descriptor.
    stop_ = true;
    Wake();
    thread_.join();
    for (int fd : {listen_fd_, client_fd_, wake_[0], wake_[1]})
        if (fd >= 0) close(fd);
}

void FakePropertyServer::OpenListener() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    // Lets Listen bind the same port again soon after StopListening closed it.
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port_));
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listen_fd_, 4) != 0)
        abort();
    socklen_t size = sizeof address;
    // Reads back the port the kernel assigned: binding port 0 and getting 41234 leaves port_ at
    // 41234.
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
}

// One byte on the pipe makes Run's poll return at once, so it rebuilds its poll set from the
// changed state. If the pipe is full, unread bytes are already waking poll, so a failed write
// loses nothing.
void FakePropertyServer::Wake() {
    const char byte = 1;
    (void)!write(wake_[1], &byte, 1);
}

// The caller holds mutex_. The bytes are only queued here; Run sends them when the socket takes
// them.
void FakePropertyServer::Push(const std::string& bytes) {
    outgoing_ += bytes;
    Wake();
}

void FakePropertyServer::Write(const std::string& path, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string canonical = CanonicalPropertyPath(path);
    properties_[canonical] = value;
    // Only a subscribed path is pushed, as "PATH=value" plus CRLF, matching what HandleLine pushes
    // for a "set".
    if (subscribed_.count(canonical) != 0) Push(canonical + "=" + value + "\r\n");
}

bool FakePropertyServer::Exists(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return properties_.count(CanonicalPropertyPath(path)) != 0;
}

std::string FakePropertyServer::Value(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = properties_.find(CanonicalPropertyPath(path));
    return found == properties_.end() ? std::string() : found->second;
}

std::vector<std::string> FakePropertyServer::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

int FakePropertyServer::connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

void FakePropertyServer::SendRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    Push(bytes);
}

void FakePropertyServer::Disconnect() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Whatever is queued goes out first: a test can cut a line in half.
    if (client_fd_ >= 0) {
        // The queued bytes get one send on the non-blocking socket. Whatever it does not take is
        // dropped by the clear below.
        if (!outgoing_.empty()) (void)!send(client_fd_, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL);
        outgoing_.clear();
        close(client_fd_);
        client_fd_ = -1;
    }
    // The next client starts with no subscriptions and no half-read line.
    subscribed_.clear();
    partial_.clear();
}

void FakePropertyServer::StopListening() {
    std::lock_guard<std::mutex> lock(mutex_);
    listening_ = false;
    // New connections are refused from here on, while an already accepted client stays connected.
    // Wake makes Run drop the closed descriptor from its poll set.
    close(listen_fd_);
    listen_fd_ = -1;
    Wake();
}

void FakePropertyServer::Listen() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second Listen while listening is a no-op, so it never opens a second socket.
    if (listening_) return;
    OpenListener();
    listening_ = true;
    Wake();
}

void FakePropertyServer::SetReading(bool reading) {
    std::lock_guard<std::mutex> lock(mutex_);
    // With reading off, Run neither polls for nor receives the client's bytes, so they pile up in
    // the kernel's buffers.
    reading_ = reading;
    Wake();
}

void FakePropertyServer::SetAnswerDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    // No wake is needed, because the delay is only read when the next line is handled.
    delay_ = delay;
}

// Runs on the caller's thread and checks the condition every 2 ms. A condition that already holds
// returns true even with a zero timeout.
bool FakePropertyServer::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void FakePropertyServer::HandleLine(const std::string& line) {
    // Run calls this with mutex_ held. Every line is recorded, including "data" and unknown
    // commands.
    received_.push_back(line);
    std::istringstream words(line);
    std::string command, path;
    // Takes the first two whitespace-separated words; a line without a path leaves path empty.
    words >> command >> path;
    const std::string canonical = CanonicalPropertyPath(path);
    if (delay_.count() > 0) {
        // The mutex is released while sleeping, so a test can call Write, Disconnect or Received
        // during a delayed answer. The state may therefore change before the answer is built.
        // Relocking keeps Run's lock_guard balanced.
        mutex_.unlock();
        std::this_thread::sleep_for(delay_);
        mutex_.lock();
    }
    // "data" gets no answer.
    if (command == "data") return;
    if (command == "dump") {
        // An existing node gets an empty PropertyList document. A missing one gets -ERR quoting
        // the path as sent, not in its canonical form.
        Push(properties_.count(canonical) != 0
                 ? std::string("<?xml version=\"1.0\"?>\n\n<PropertyList>\n</PropertyList>\n\r\n")
                 : "-ERR \"node '" + path + "' not found\"\r\n");
    } else if (command == "subscribe") {
        // emplace keeps an existing value and creates a missing property with "". The echo adds
        // back the CRLF that Run stripped.
        properties_.emplace(canonical, "");
        subscribed_.insert(canonical);
        Push(line + "\r\n");
    } else if (command == "get") {
        auto found = properties_.find(canonical);
        // A missing property answers with the line end alone.
        Push((found == properties_.end() ? std::string() : found->second) + "\r\n");
    } else if (command == "set") {
        // The value is the rest of the line after the path, as FlightGear
        // joins its words.
        std::string value, word;
        while (words >> word) value += (value.empty() ? "" : " ") + word;
        properties_[canonical] = value;
        if (subscribed_.count(canonical) != 0) Push(canonical + "=" + value + "\r\n");
    }
}

void FakePropertyServer::Run() {
    for (;;) {
        // The poll set holds at most three entries: the wake pipe, the listener and the client.
        pollfd fds[3];
        int count = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fds[count++] = {wake_[0], POLLIN, 0};
            if (listen_fd_ >= 0) fds[count++] = {listen_fd_, POLLIN, 0};
            // The client's events depend on whether reading is on and whether output is queued.
            // With neither, poll still reports hangups and errors.
            if (client_fd_ >= 0)
                fds[count++] = {client_fd_, short((reading_ ? POLLIN : 0) | (outgoing_.empty() ? 0 : POLLOUT)), 0};
        }
        // The 100 ms timeout lets stop_ be seen even without a wake. The result is ignored,
        // because the accept, recv and send below are all non-blocking anyway.
        poll(fds, nfds_t(count), 100);
        if (stop_) return;
        char drain[64];
        // Empties the pipe so the next poll blocks until a new wake.
        while (read(wake_[0], drain, sizeof drain) > 0) {
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (listen_fd_ >= 0) {
            const int accepted = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (accepted >= 0) {
                // A new connection replaces the current client, closing it, and is counted.
                if (client_fd_ >= 0) close(client_fd_);
                client_fd_ = accepted;
                ++connections_;
                // The new client inherits nothing: no subscriptions, partial line or queued
                // output.
                subscribed_.clear();
                partial_.clear();
                outgoing_.clear();
            }
        }
        if (client_fd_ < 0) continue;
        if (reading_) {
            char chunk[4096];
            // With nothing to read, recv returns -1 and the pass goes on to sending.
            const ssize_t got = recv(client_fd_, chunk, sizeof chunk, MSG_DONTWAIT);
            // Zero bytes means the peer closed; the next client is awaited.
            if (got == 0) {
                close(client_fd_);
                client_fd_ = -1;
                continue;
            }
            if (got > 0) {
                partial_.append(chunk, size_t(got));
                size_t end;
                // Every complete line is handled, and an unfinished tail waits in partial_. For
                // example, "get /a\r\nse" handles "get /a" and keeps "se".
                while ((end = partial_.find('\n')) != std::string::npos) {
                    std::string line = partial_.substr(0, end);
                    partial_.erase(0, end + 1);
                    // Lines may end in CRLF or a bare LF.
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    HandleLine(line);
                }
            }
        }
        // client_fd_ is checked again because HandleLine's delay releases the mutex, and
        // Disconnect may close the client meanwhile.
        if (!outgoing_.empty() && client_fd_ >= 0) {
            const ssize_t sent = send(client_fd_, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            // After a partial send, the rest stays queued and the next pass asks for POLLOUT.
            if (sent > 0) outgoing_.erase(0, size_t(sent));
        }
    }
}

}  // namespace panel::fakes
