// A client of FlightGear's line protocol for its property tree (the server
// fgfs starts with --telnet=PORT). After "data" the server sends no prompts;
// "dump PATH" answers with the property as an XML document, or with
// "-ERR ..." when there is no such property; "subscribe PATH" answers with
// its own line (and makes the property when missing), after which every write
// to the property is pushed as a "PATH=value" line; "get PATH" answers with
// the value alone; "set PATH VALUE" answers nothing. Answers come in the
// order asked, pushes between them. The link never blocks: Service() connects,
// reconnects after a refusal or a loss, sends what is queued and takes in what
// arrived, and costs one recv() and no allocation when nothing did.
#pragma once

#include <netinet/in.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

constexpr int64_t kRelinkPeriodMs = 1000;   // a refused or lost link is tried again this often
constexpr size_t kMaxPropertyLine = 1024;   // longer lines are dropped as garbage
constexpr size_t kMaxUnsentBytes = 262144;  // a peer that leaves this much unread is dropped
// The most one service of the link reads: a peer pushing as fast as it can
// must not hold the host's cycle. What it sent beyond waits for the next
// cycle (and TCP slows the peer down); FlightGear's pushes of the mapped
// properties are a few kilobytes a second.
constexpr size_t kMaxReceiveBytesPerService = 65536;

// What the link reports. Called from Service() only.
class PropertyListener {
public:
    virtual ~PropertyListener() = default;
    // Connected: the subscriptions and first gets are on their way.
    virtual void LinkUp() {}
    // The connection ended, or an attempt failed; the link tries again.
    virtual void LinkDown() {}
    // A property's value: pushed after a change, or the answer to a get.
    virtual void PropertyValue(size_t property, std::string_view value) = 0;
    // The simulator has no such property (its answer to the subscription).
    virtual void PropertyMissing(size_t property) = 0;
    // A line for the terminal and the page: the link's state changed, or the
    // peer sent something it should not have (said once per connection).
    virtual void LinkMessage(const std::string& text) = 0;
};

// "/a/b[0]/c" -> "/a/b/c": the server writes a first index of 0 or not, as it
// pleases; the link compares paths without it.
std::string CanonicalPropertyPath(std::string_view path);

class PropertyLink {
public:
    enum class State : uint8_t {
        kWaiting,     // until the next attempt
        kConnecting,  // a non-blocking connect under way
        kConnected,
    };

    // properties: the paths the link subscribes to and reads, by index.
    PropertyLink(std::vector<std::string> properties, PropertyListener* listener);
    ~PropertyLink();
    PropertyLink(const PropertyLink&) = delete;
    PropertyLink& operator=(const PropertyLink&) = delete;

    // Resolves host (once: a name is looked up here, never in Service) and
    // takes the port. False with the reason in *error.
    bool SetPeer(const std::string& host, int port, std::string* error);
    const std::string& peer_name() const { return peer_name_; }

    // Does what is due at now_ms (a monotonic clock): an attempt to connect,
    // sending, receiving. Never blocks.
    void Service(int64_t now_ms);
    // Waits up to timeout_ms for the socket to have something for Service, or
    // for the next attempt to fall due; returns at once when already so.
    void Wait(int64_t now_ms, int timeout_ms) const;

    // Queue "set PATH VALUE" / "get PATH"; false (nothing queued) while not
    // connected. A value with a line break is refused.
    bool Set(size_t property, std::string_view value);
    bool Get(size_t property);

    bool connected() const { return state_ == State::kConnected; }
    bool answered() const { return pending_.empty(); }     // every question asked has its answer
    const std::string& status() const { return status_; }  // the latest LinkMessage

private:
    void StartConnect(int64_t now_ms);
    void Connected();
    void Drop(const std::string& why, int64_t now_ms);
    void Say(const std::string& text);
    int SendQueued();
    void Flush(int64_t now_ms);
    bool Receive(int64_t now_ms);
    void Line(std::string_view line);
    bool Answer(std::string_view line);
    int FindProperty(std::string_view path) const;

    std::vector<std::string> paths_;      // as given: what is sent
    std::vector<std::string> canonical_;  // as compared
    PropertyListener* listener_;
    sockaddr_storage address_{};
    socklen_t address_size_ = 0;
    std::string peer_name_;

    State state_ = State::kWaiting;
    int fd_ = -1;
    int64_t next_attempt_ms_ = 0;
    bool refused_said_ = false;  // the failure to connect was said since the last success
    bool garbage_said_ = false;  // an unexpected line was said on this connection
    std::string status_;

    std::string unsent_;
    size_t unsent_from_ = 0;
    // The answers due, oldest first.
    enum class Reply : uint8_t {
        kDump,
        kSubscribe,
        kGet
    };
    struct Pending {
        Reply reply;
        size_t property;
    };
    std::deque<Pending> pending_;
    bool in_dump_ = false;    // within a dump's XML
    bool dump_tail_ = false;  // the empty line that ends a dump is due
    char line_[kMaxPropertyLine];
    size_t line_size_ = 0;
    bool line_too_long_ = false;
};

}  // namespace panel
