/*
 * Serves the hub model on a Unix socket with one accept thread and one thread for each connection.
 * A connection gets a hello with the release number, then answers to its reports, or an idle
 * report whenever a poll passes without input. Unplugging and restarting only shut the sockets
 * down; the threads notice, drain what is queued and mark themselves done, and the accept loop or
 * stop() joins them and closes their descriptors. The mutex guards the connection list, while the
 * flags shared between threads are atomic.
 */
#include "socket_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {
// A steady clock, so setting the system time cannot stretch or cut short a restart.
long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One send is enough because a SOCK_SEQPACKET message goes out whole or not at all. MSG_NOSIGNAL
// turns a closed peer into an error instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const void* data, std::size_t size) {
    ssize_t n;
    do {
        n = send(fd, data, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(size);
}
}  // namespace

SocketServer::SocketServer(HubModel& model, std::string path, int idle_ms)
    : model_(model), path_(std::move(path)), idle_ms_(idle_ms) {}

SocketServer::~SocketServer() { stop(); }

bool SocketServer::start() {
    sockaddr_un addr{};
    // The path must leave room for its closing NUL.
    if (path_.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    listen_fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) return false;
    ::unlink(path_.c_str());
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, 16) != 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        return false;
    }
    // The deadline is stored before the flag, or the accept loop could see the flag with an old
    // deadline and announce too early. Dropping comes last, so clients that reconnect at once are
    // already turned away.
    model_.setRestartHandler([this](std::uint16_t) {
        away_until_ms_ = nowMs() + restart_away_ms_;
        back_unannounced_ = true;
        dropAll();
    });
    running_ = true;
    accept_thread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void SocketServer::stop() {
    // The exchange lets only one call go on, so the destructor may follow an explicit stop().
    if (!running_.exchange(false)) return;
    model_.setRestartHandler(nullptr);
    ::shutdown(listen_fd_, SHUT_RDWR);
    // Once the accept thread has ended no connection can be added, so dropAll() and reap(true)
    // below reach them all.
    if (accept_thread_.joinable()) accept_thread_.join();
    ::close(listen_fd_);
    listen_fd_ = -1;
    ::unlink(path_.c_str());
    dropAll();
    reap(true);
}

void SocketServer::unplug() {
    plugged_ = false;
    dropAll();
}

void SocketServer::plug() {
    plugged_ = true;
    announce();
}

void SocketServer::announce() {
    // The socket's file stays while the hub is away, so nothing appears in its folder: a
    // change of its times is what the clients' hot-plug watch sees instead.
    if (::utimensat(AT_FDCWD, path_.c_str(), nullptr, 0) != 0 && errno != ENOENT)
        std::fprintf(stderr, "vorn-hub-sim: cannot announce the hub on %s: %s\n", path_.c_str(),
                     std::strerror(errno));
}

void SocketServer::dropAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Shuts down without closing or joining: the call may come from a connection's own thread,
    // through the restart handler, and a thread cannot join itself. The descriptor stays valid
    // while its entry is in the list.
    for (Connection& c : connections_) ::shutdown(c.fd, SHUT_RDWR);
}

void SocketServer::reap(bool all) {
    std::list<Connection> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            auto next = std::next(it);
            // Splicing moves the list node itself, so the Connection reference held by its thread
            // stays good.
            if (all || it->done) finished.splice(finished.end(), connections_, it);
            it = next;
        }
    }
    for (Connection& c : finished) {
        // Joined outside the lock, so dropAll() never waits behind a thread that is still ending.
        if (c.thread.joinable()) c.thread.join();
        ::close(c.fd);
    }
}

void SocketServer::acceptLoop() {
    while (running_) {
        int wait = 100;
        if (back_unannounced_) {
            // Back from a restart: announced as a replug is.
            const long long left = away_until_ms_ - nowMs();
            if (left <= 0) {
                back_unannounced_ = false;
                if (plugged_) announce();
            } else {
                // With 250 ms left the poll waits 100, with 40 left it waits 40, so the return is
                // announced on time.
                wait = static_cast<int>(std::min<long long>(wait, left));
            }
        }
        pollfd p{listen_fd_, POLLIN, 0};
        // Finished connections are collected only on a pass without a new client.
        if (poll(&p, 1, wait) <= 0) {
            reap(false);
            continue;
        }
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Away (unplugged or restarting): the connection closes without a hello.
        if (!plugged_ || nowMs() < away_until_ms_) {
            ::close(fd);
            continue;
        }
        // Held until the entry is filled in, so dropAll() never sees one without its descriptor.
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.emplace_back();
        Connection& c = connections_.back();
        c.fd = fd;
        c.id = next_id_++;
        c.thread = std::thread([this, &c] { serve(c); });
    }
}

namespace {
// Lets the model's observer learn which connection a request came from, as handleOutput() runs on
// that connection's thread.
thread_local int t_connection = 0;
}  // namespace

int servedConnection() { return t_connection; }

void SocketServer::serve(Connection& c) {
    t_connection = c.id;
    const std::uint16_t release = model_.release();
    // The release goes low byte first: 0x0400 is sent as 0x00, 0x04.
    const std::uint8_t hello[6] = {0x18,
                                   0x18,
                                   0x01,
                                   0x00,
                                   static_cast<std::uint8_t>(release & 0xFF),
                                   static_cast<std::uint8_t>(release >> 8)};
    bool ok = sendAll(c.fd, hello, sizeof hello);
    std::vector<Report> out;
    while (ok && running_) {
        pollfd p{c.fd, POLLIN, 0};
        const int r = poll(&p, 1, idle_ms_);
        if (r < 0 && errno != EINTR) break;
        out.clear();
        if (r > 0) {
            // The spare byte exposes an oversized message: it reads as kReportSize + 1 bytes and
            // is ignored, not cut down to a valid length.
            std::uint8_t buffer[kReportSize + 1];
            const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            // Only whole output reports are taken; anything else is not a report.
            if (n == static_cast<ssize_t>(kReportSize))
                model_.handleOutput(buffer, kReportSize, out);
            if (answer_observer_)
                for (const Report& answer : out) answer_observer_(c.id, answer);
        } else {
            out.push_back(model_.idleReport());
        }
        for (const Report& report : out) {
            if (!(ok = sendAll(c.fd, report.data(), report.size()))) break;
        }
    }
    // A client that wrote and closed at once may find its last reports still queued when a
    // send to it fails: the hub received them all the same.
    for (;;) {
        std::uint8_t buffer[kReportSize + 1];
        const ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        out.clear();
        if (n == static_cast<ssize_t>(kReportSize)) model_.handleOutput(buffer, kReportSize, out);
    }
    // Must stay the last use of c: from here on reap() may join this thread and free the entry.
    c.done = true;
}
