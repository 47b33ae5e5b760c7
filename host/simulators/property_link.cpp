// The property protocol client: a non-blocking socket, a queue of lines to
// send and a fixed buffer for the line being received.
#include "host/simulators/property_link.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "common/printable.h"

namespace panel {

namespace {

// "[0]" at i ends a step of the path: FlightGear's first index, the same
// node as the step without it.
bool FirstIndexAt(std::string_view path, size_t i) {
    // Only a "[0]" followed by '/' or by the end of the path counts: "/a/b[0]/c" matches at 4,
    // while "/a/b[01]" and "/a/b[0]x" keep their brackets.
    return path.compare(i, 3, "[0]") == 0 && (i + 3 == path.size() || path[i + 3] == '/');
}

}  // namespace

// Copies the path one character at a time and leaves out each first index, so "/a/b[0]/c[0]"
// becomes "/a/b/c" while an index such as "[1]" stays.
std::string CanonicalPropertyPath(std::string_view path) {
    std::string canonical;
    canonical.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        if (FirstIndexAt(path, i)) {
            // Two here and one from the loop's increment step over all three characters of "[0]".
            i += 2;
            continue;
        }
        canonical += path[i];
    }
    return canonical;
}

// The canonical forms are made once, in the same order as paths_, so an index that FindProperty
// finds is also an index into paths_ and the listener's property numbers. The listener is called
// without a check, so it must not be null.
PropertyLink::PropertyLink(std::vector<std::string> properties, PropertyListener* listener)
    : paths_(std::move(properties)), listener_(listener) {
    for (const std::string& path : paths_) canonical_.push_back(CanonicalPropertyPath(path));
}

PropertyLink::~PropertyLink() {
    if (fd_ >= 0) close(fd_);
}

// The port is checked before any lookup. On a failed lookup address_ and peer_name_ keep their old
// values; a nonzero address_size_ is what lets Service and Wait start connecting.
bool PropertyLink::SetPeer(const std::string& host, int port, std::string* error) {
    if (port < 1 || port > 65535) {
        *error = "the port must be a number from 1 to 65535";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0 || found == nullptr) {
        *error = "cannot find the address of " + Printable(host) + ": " + gai_strerror(status);
        return false;
    }
    // Only the first address that getaddrinfo returns is kept; no other is tried when it refuses.
    memcpy(&address_, found->ai_addr, found->ai_addrlen);
    address_size_ = found->ai_addrlen;
    freeaddrinfo(found);
    peer_name_ = Printable(host) + ":" + std::to_string(port);
    return true;
}

// Keeps the text as status_ before passing it on, so status() always holds the latest message.
void PropertyLink::Say(const std::string& text) {
    status_ = text;
    listener_->LinkMessage(text);
}

void PropertyLink::StartConnect(int64_t now_ms) {
    // Set before any failure, so a failed attempt at 5000 ms is not retried before 6000 ms; Drop
    // keeps the later of the two times.
    next_attempt_ms_ = now_ms + kRelinkPeriodMs;
    fd_ = socket(address_.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        Drop(std::string("cannot make a socket: ") + strerror(errno), now_ms);
        return;
    }
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // a click is one short line: send it now
    // A connect that finishes at once goes straight to Connected; EINPROGRESS leaves completion to
    // Service, which polls for writability.
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address_), address_size_) == 0) {
        Connected();
    } else if (errno == EINPROGRESS) {
        state_ = State::kConnecting;
    } else {
        Drop(strerror(errno), now_ms);
    }
}

// Resets everything that belongs to one connection, including the once-per-connection message
// flags. The queue starts with "data" so that no prompts arrive, then asks dump, subscribe and get
// for each path. Each question gets a pending entry in the same order, because Answer matches
// replies by order. With two paths that makes 7 lines and 6 entries. Nothing is sent here: Service
// flushes the queue after Receive. LinkUp comes after the queue is built, so a Set or Get made
// from LinkUp is queued behind these questions.
void PropertyLink::Connected() {
    state_ = State::kConnected;
    refused_said_ = false;
    garbage_said_ = false;
    line_size_ = 0;
    line_too_long_ = false;
    unsent_.clear();
    unsent_from_ = 0;
    pending_.clear();
    in_dump_ = false;
    dump_tail_ = false;
    unsent_ += "data\r\n";
    // Whether it exists is asked before the subscription makes it; subscribed
    // before it is read, so that a change between the two shows in a push.
    for (size_t i = 0; i < paths_.size(); ++i) {
        unsent_ += "dump " + paths_[i] + "\r\nsubscribe " + paths_[i] + "\r\nget " + paths_[i] + "\r\n";
        pending_.push_back({Reply::kDump, i});
        pending_.push_back({Reply::kSubscribe, i});
        pending_.push_back({Reply::kGet, i});
    }
    Say("connected to FlightGear at " + peer_name_);
    listener_->LinkUp();
}

void PropertyLink::Drop(const std::string& why, int64_t now_ms) {
    const bool was_connected = state_ == State::kConnected;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    state_ = State::kWaiting;
    // After a long connection the time set in StartConnect is long past, so the next attempt falls
    // due 1 ms from now. After a failed attempt the time StartConnect set, 1000 ms on, still
    // holds.
    next_attempt_ms_ = std::max(next_attempt_ms_, now_ms + 1);
    pending_.clear();
    line_size_ = 0;  // a line cut off by the loss is not taken
    if (was_connected) {
        Say("lost the connection to FlightGear at " + peer_name_ + " (" + why + "); reconnecting");
        // Set after a loss too, so the refusals that may follow while reconnecting are not
        // reported again until a connection succeeds.
        refused_said_ = true;
    } else if (!refused_said_) {
        Say("cannot connect to FlightGear at " + peer_name_ + " (" + why + "); trying again every " +
            std::to_string(kRelinkPeriodMs / 1000) + " s");
        refused_said_ = true;
    }
    listener_->LinkDown();
}

// Without SetPeer nothing happens. One call can move through every state: a due attempt, then the
// zero-timeout check of the connect, then receiving and sending.
void PropertyLink::Service(int64_t now_ms) {
    if (address_size_ == 0) return;
    if (state_ == State::kWaiting) {
        if (now_ms < next_attempt_ms_) return;
        StartConnect(now_ms);
    }
    if (state_ == State::kConnecting) {
        pollfd ready{fd_, POLLOUT, 0};
        // A zero timeout only checks: not yet writable means the connect is still under way, and
        // the next Service looks again.
        if (poll(&ready, 1, 0) <= 0) return;
        int error = 0;
        socklen_t size = sizeof error;
        // SO_ERROR holds the outcome of the non-blocking connect; 0 means it succeeded.
        getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) {
            Drop(strerror(error), now_ms);
            return;
        }
        Connected();
    }
    // Receive returns false once it has dropped the link, so Flush is not tried on a closed
    // socket.
    if (state_ == State::kConnected && Receive(now_ms)) Flush(now_ms);
}

// While waiting, it sleeps with no descriptors until the attempt is due, capped by the timeout:
// with the attempt due at 6000, now 5400 and a timeout of 100, it sleeps 100 ms. Without a peer it
// returns at once. POLLOUT is watched only while connecting or while bytes are unsent.
void PropertyLink::Wait(int64_t now_ms, int timeout_ms) const {
    if (timeout_ms <= 0) return;
    if (state_ == State::kWaiting) {
        if (address_size_ == 0) return;
        const int64_t until = std::max<int64_t>(0, next_attempt_ms_ - now_ms);
        poll(nullptr, 0, int(std::min<int64_t>(until, timeout_ms)));
        return;
    }
    pollfd ready{fd_, short(state_ == State::kConnecting || unsent_from_ < unsent_.size() ? POLLIN | POLLOUT : POLLIN),
                 0};
    poll(&ready, 1, timeout_ms);
}

// Sends what is queued as far as the socket takes it; errno of a failure,
// else 0.
int PropertyLink::SendQueued() {
    // Loops until the queue is empty, the socket is full (EAGAIN keeps the rest for later) or an
    // error occurs. MSG_NOSIGNAL turns a closed peer into EPIPE rather than a signal.
    while (unsent_from_ < unsent_.size()) {
        const ssize_t sent =
            send(fd_, unsent_.data() + unsent_from_, unsent_.size() - unsent_from_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            unsent_from_ += size_t(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // A send that takes 0 bytes while data is left is reported as EPIPE.
        return sent < 0 ? errno : EPIPE;
    }
    // The queue is reset only when fully sent; otherwise unsent_from_ marks where the next send
    // resumes.
    if (unsent_from_ == unsent_.size()) {
        unsent_.clear();  // keeps its capacity: the next set appends without allocating
        unsent_from_ = 0;
    }
    return 0;
}

// Drops on a send error, or when more than kMaxUnsentBytes (262144) remain queued after sending as
// much as the socket took.
void PropertyLink::Flush(int64_t now_ms) {
    const int error = SendQueued();
    if (error != 0)
        Drop(strerror(error), now_ms);
    else if (unsent_.size() - unsent_from_ > kMaxUnsentBytes)
        Drop("it does not read what is sent", now_ms);
}

// Reads in chunks of 4096 bytes, up to 65536 bytes per call, and splits them at '\n'. A line is
// kept in line_ across calls until its end arrives. Returns true while still connected.
bool PropertyLink::Receive(int64_t now_ms) {
    char chunk[4096];
    for (size_t taken = 0; taken < kMaxReceiveBytesPerService;) {
        // The last read is shortened so that the total never passes the limit: after 61440 bytes,
        // want is 4096.
        const size_t want = std::min(sizeof chunk, kMaxReceiveBytesPerService - taken);
        const ssize_t got = recv(fd_, chunk, want, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (got <= 0) {
            Drop(got == 0 ? "closed by FlightGear" : strerror(errno), now_ms);
            return false;
        }
        taken += size_t(got);
        for (ssize_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (c == '\n') {
                size_t size = line_size_;
                // A "\r\n" ending loses its '\r'. The '\r' still counted toward the
                // kMaxPropertyLine limit while the line was gathered.
                if (size > 0 && line_[size - 1] == '\r') --size;
                if (!line_too_long_) Line(std::string_view(line_, size));
                line_size_ = 0;
                line_too_long_ = false;
                // Stops at once if handling the line left the link no longer connected.
                if (state_ != State::kConnected) return false;
            } else if (line_size_ < sizeof line_) {
                line_[line_size_++] = c;
            } else if (!line_too_long_) {
                line_too_long_ = true;
                if (!garbage_said_) {
                    garbage_said_ = true;
                    Say("FlightGear at " + peer_name_ + " sent a line longer than " + std::to_string(kMaxPropertyLine) +
                        " bytes; it is ignored");
                }
            }
        }
    }
    return true;  // the rest at the next service
}

// Returns the first index whose canonical path equals path read without its first indexes, or -1.
// For "/a/b[0]/c" against "/a/b/c", j jumps from 4 to 7 and the rest matches.
int PropertyLink::FindProperty(std::string_view path) const {
    // A canonical path has no "[0]"; the few paths of a mapping are compared
    // in turn, without building a string.
    for (size_t i = 0; i < canonical_.size(); ++i) {
        const std::string& want = canonical_[i];
        size_t at = 0, j = 0;
        while (j < path.size()) {
            if (FirstIndexAt(path, j)) {
                j += 3;
                continue;
            }
            // A differing character, or an incoming path longer than the wanted one, ends the
            // match; j then stays short of path.size().
            if (at >= want.size() || want[at] != path[j]) break;
            ++at;
            ++j;
        }
        if (j == path.size() && at == want.size()) return int(i);
    }
    return -1;
}

void PropertyLink::Line(std::string_view line) {
    // "PATH=value": a subscribed property was written.
    const size_t equals = line.find('=');
    // Pushes are recognised before pending answers are matched, so a push that arrives between a
    // question and its answer does not consume that answer.
    if (!line.empty() && line[0] == '/' && equals != std::string_view::npos) {
        const int property = FindProperty(line.substr(0, equals));
        if (property >= 0) {
            listener_->PropertyValue(size_t(property), line.substr(equals + 1));
            return;
        }
    }
    // Only the first line after "</PropertyList>" is taken as the dump's tail, and only when
    // empty; anything else goes on to Answer.
    if (dump_tail_) {
        dump_tail_ = false;
        if (line.empty()) return;
    }
    if (Answer(line)) return;
    if (!garbage_said_) {
        garbage_said_ = true;
        Say("FlightGear at " + peer_name_ + " sent an unexpected line, ignored: \"" +
            Printable(std::string(line.substr(0, 80))) + "\"");
    }
}

// Takes line as the answer to the oldest question; false when none is due.
bool PropertyLink::Answer(std::string_view line) {
    // Pops questions oldest first, and the same line may pass through several of them. With no
    // dump and no echoed subscription, a line "42" pops the dump, then the subscribe, and is
    // delivered as the get's value. Inside a dump's XML every line is consumed until
    // "</PropertyList>".
    while (!pending_.empty()) {
        const Pending due = pending_.front();
        switch (due.reply) {
            case Reply::kDump:
                if (in_dump_) {
                    if (line == "</PropertyList>") {
                        in_dump_ = false;
                        dump_tail_ = true;
                        pending_.pop_front();
                    }
                    return true;
                }
                if (line.substr(0, 4) == "-ERR") {
                    pending_.pop_front();
                    listener_->PropertyMissing(due.property);
                    return true;
                }
                if (line.substr(0, 5) == "<?xml") {
                    in_dump_ = true;
                    return true;
                }
                pending_.pop_front();  // not a dump's answer: a server without dump
                continue;
            case Reply::kSubscribe:
                pending_.pop_front();
                // 10 is the length of "subscribe ": the echo must be exactly that prefix followed
                // by the path as sent.
                if (line.size() == 10 + paths_[due.property].size() && line.substr(0, 10) == "subscribe " &&
                    line.substr(10) == paths_[due.property])
                    return true;
                continue;  // a server that does not echo the subscription
            case Reply::kGet:
                pending_.pop_front();
                listener_->PropertyValue(due.property, line);
                return true;
        }
    }
    return false;
}

bool PropertyLink::Set(size_t property, std::string_view value) {
    // A '\r' or '\n' in the value would end the command early and send the rest as another line.
    if (state_ != State::kConnected || property >= paths_.size() ||
        value.find_first_of("\r\n") != std::string_view::npos)
        return false;
    // Adds no pending entry, since a set has no answer.
    unsent_.append("set ").append(paths_[property]).append(" ").append(value).append("\r\n");
    SendQueued();  // at once; a failure shows at the next Service
    return true;
}

// The pending entry puts the answer in line behind any questions still unanswered.
bool PropertyLink::Get(size_t property) {
    if (state_ != State::kConnected || property >= paths_.size()) return false;
    unsent_.append("get ").append(paths_[property]).append("\r\n");
    pending_.push_back({Reply::kGet, property});
    SendQueued();
    return true;
}

}  // namespace panel
