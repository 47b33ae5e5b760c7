// A scripted stand-in for FlightGear's property server, on a free loopback
// port, answering as fgfs 2020.3 does in data mode: "dump" (-ERR for a
// missing property), "subscribe" (its own line echoed; makes the property),
// "get" (the value alone, "" for a missing one), "set" (no answer; pushed as
// "PATH=value" to a subscriber on every write). A test also writes properties
// as the simulator would and injects faults: garbage, a line cut off by a
// lost connection, a refused connection, a peer that stops reading or
// answers late.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace panel::fakes {

class FakePropertyServer {
public:
    FakePropertyServer();  // listening at once
    ~FakePropertyServer();
    FakePropertyServer(const FakePropertyServer&) = delete;
    FakePropertyServer& operator=(const FakePropertyServer&) = delete;

    int port() const { return port_; }

    // A property as the simulator changes it: pushed when subscribed.
    void Write(const std::string& path, const std::string& value);
    bool Exists(const std::string& path) const;
    std::string Value(const std::string& path) const;
    // The command lines received, oldest first, and how many clients connected.
    std::vector<std::string> Received() const;
    int connections() const;

    // Faults. Bytes go out as given (no line end added).
    void SendRaw(const std::string& bytes);
    void Disconnect();                                     // closes the client's connection
    void StopListening();                                  // connections are refused until Listen()
    void Listen();                                         // on the same port again
    void SetReading(bool reading);                         // false: what the client sends piles up unread
    void SetAnswerDelay(std::chrono::milliseconds delay);  // each answer waits this long

    // Waits until condition holds (checked every few milliseconds); false
    // when it still does not after timeout.
    static bool WaitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

private:
    void Run();
    void Wake();
    void OpenListener();
    void HandleLine(const std::string& line);
    void Push(const std::string& bytes);  // to the client, under mutex_

    int port_ = 0;
    int listen_fd_ = -1;
    int client_fd_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> stop_{false};

    mutable std::mutex mutex_;
    std::map<std::string, std::string> properties_;  // by path without "[0]"
    std::set<std::string> subscribed_;
    std::vector<std::string> received_;
    std::string partial_;
    std::string outgoing_;
    int connections_ = 0;
    bool reading_ = true;
    bool listening_ = true;
    std::chrono::milliseconds delay_{0};
};

}  // namespace panel::fakes
