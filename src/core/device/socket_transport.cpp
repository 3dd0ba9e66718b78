// The virtual hub link: a SOCK_SEQPACKET Unix socket served by vorn-hub-sim. The server's
// first message is a 6-byte hello (vendor, product, release; little-endian) standing for the
// HID attributes; after it every message is one 65-byte report. While no hub is there the
// search waits on inotify for the socket's name to appear in its folder, or for its times
// to change (the simulator plugged back in keeps its socket and touches it). The server's
// hang-up is seen on the open connection's poll, also by that wait: a connected monitor
// that reads nothing while idle is woken by it.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/log.h"
#include "core/device/cvorn.h"
#include "core/device/hid_transport.h"

namespace {

constexpr std::size_t kHelloSize = 6;
constexpr int kHelloTimeoutMs = 500;

int connectTo(const std::string& path) {
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int error = errno;  // kept for the caller: EACCES is a state of its own
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Waits for one message; returns its whole length (also when it did not fit the buffer),
// 0 on timeout, -1 when the peer is gone.
ssize_t receive(int fd, std::uint8_t* buffer, std::size_t size, int timeout_ms) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    int r;
    do {
        r = poll(&p, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    if (r == 0) return 0;
    // The hang-up comes before what is still queued, as on an unplugged device: a hub
    // streams faster than the monitor reads, and its reports must not hide that it left.
    if ((p.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0) {
        errno = ECONNRESET;
        return -1;
    }
    ssize_t n;
    do {
        n = recv(fd, buffer, size, MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if (n == 0) errno = ECONNRESET;  // an orderly close: the hub went away
    if (n <= 0) return -1;
    return n;
}

bool readHello(int fd, HidInterfaceInfo& info) {
    std::uint8_t hello[kReportSize];
    if (receive(fd, hello, sizeof hello, kHelloTimeoutMs) != static_cast<ssize_t>(kHelloSize))
        return false;
    info.vendor_id = static_cast<std::uint16_t>(hello[0] | hello[1] << 8);
    info.product_id = static_cast<std::uint16_t>(hello[2] | hello[3] << 8);
    info.release = static_cast<std::uint16_t>(hello[4] | hello[5] << 8);
    return true;
}

// The connections open and not yet seen gone: their hang-up ends a wait for a change.
class OpenLinks {
  public:
    void add(int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        fds_.push_back(fd);
    }
    void remove(int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
    }
    std::vector<int> now() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return fds_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<int> fds_;
};

class SocketDevice final : public HidDevice {
  public:
    SocketDevice(int fd, std::shared_ptr<OpenLinks> links) : fd_(fd), links_(std::move(links)) {
        links_->add(fd_);
    }
    ~SocketDevice() override {
        links_->remove(fd_);
        close(fd_);
    }

    ReadStatus read(std::uint8_t* report, int timeout_ms) override {
        if (failed_) return ReadStatus::Error;
        std::uint8_t buffer[kReportSize];
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        int wait = timeout_ms;
        for (;;) {
            const ssize_t n = receive(fd_, buffer, sizeof buffer, wait);
            if (n < 0) {
                vlog::info("hub link: read failed, the hub is gone: %s",
                           vlog::errnoText(errno).c_str());
                fail();
                return ReadStatus::Error;
            }
            if (n == 0) return ReadStatus::Timeout;
            if (n == static_cast<ssize_t>(kReportSize)) break;
            // A message of any other size is no report: padded, it would pass for a
            // response; skipped, the exchange waits on for the real one.
            vlog::info("hub link: a message of %zd bytes is no report, skipped", n);
            if (timeout_ms >= 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                wait = static_cast<int>(std::max<long long>(0, left.count()));
            }
        }
        std::memcpy(report, buffer, kReportSize);
        return ReadStatus::Ok;
    }

    bool write(const std::uint8_t* report) override {
        if (failed_) return false;
        ssize_t n;
        do {
            n = send(fd_, report, kReportSize, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(kReportSize)) {
            vlog::info("hub link: write failed, the hub is gone: %s",
                       n < 0 ? vlog::errnoText(errno).c_str() : "a short message");
            fail();
            return false;
        }
        return true;
    }

  private:
    // Known gone: its hang-up no longer wakes the waits (they would return at once).
    // Removing it twice (the wait took it already) does nothing.
    void fail() {
        if (!failed_.exchange(true)) links_->remove(fd_);
    }

    int fd_;
    std::shared_ptr<OpenLinks> links_;
    std::atomic<bool> failed_{false};
};

class SocketTransport final : public HidTransport {
  public:
    explicit SocketTransport(std::string path) : path_(std::move(path)) {
        const std::size_t slash = path_.rfind('/');
        folder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
        name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
        inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // From the start, so that nothing announced between a search and the wait after it
        // is missed.
        watchFolder();
    }

    ~SocketTransport() override {
        if (inotify_ >= 0) close(inotify_);
        if (wake_ >= 0) close(wake_);
    }

    bool waitForChange(int timeout_ms) override {
        using clock = std::chrono::steady_clock;
        const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
        // The folder may come later (the simulator creates it): watch it once it exists,
        // and until then look again once a second at most.
        watchFolder();
        const bool watching = watch_ >= 0;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            int wait = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
            if (!watching) wait = std::min(wait, 1000);
            // Asking for the hang-up alone: the reports streaming in do not wake the wait.
            std::vector<pollfd> p = {{wake_, POLLIN, 0}, {watching ? inotify_ : -1, POLLIN, 0}};
            for (const int fd : links_->now()) p.push_back({fd, POLLRDHUP, 0});
            int r;
            do {
                r = poll(p.data(), p.size(), wait);
            } while (r < 0 && errno == EINTR);
            if (r < 0) return true;
            if (p[0].revents & POLLIN) {
                std::uint64_t count;
                [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
                return false;
            }
            bool hungUp = false;
            for (std::size_t k = 2; k < p.size(); ++k) {
                if (p[k].revents == 0) continue;
                // Told once: its reads say the rest, and a wait after this one sleeps.
                links_->remove(p[k].fd);
                hungUp = true;
            }
            if (hungUp) return true;
            if (!watching) return true;
            if (r == 0) return false;
            if (eventsForName()) return true;
            if (clock::now() >= deadline) return false;
        }
    }

    void interruptWait() override {
        if (wake_ < 0) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }

    std::vector<HidInterfaceInfo> list() override {
        // What was announced before this look is seen by it: only later news wakes a wait.
        if (watch_ >= 0) eventsForName();
        struct stat st {};
        if (stat(path_.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
        HidInterfaceInfo info;
        info.path = path_;
        const int fd = connectTo(path_);
        if (fd < 0) {
            // A socket this user may not use is a hub node without access, as a hidraw node
            // of the wrong owner: listed with the hub's ids, refused by open().
            if (errno != EACCES && errno != EPERM) return {};
            info.vendor_id = kVornVendorId;
            info.product_id = kVornProductId;
            return {info};
        }
        const bool ok = readHello(fd, info);
        close(fd);
        if (!ok) return {};
        return {info};
    }

    std::unique_ptr<HidDevice> open(const HidInterfaceInfo& info, int* error) override {
        const int fd = connectTo(info.path);
        if (fd < 0) {
            if (error != nullptr) *error = errno;
            return nullptr;
        }
        HidInterfaceInfo seen;
        // The hub may have restarted in between: only take it as it was listed.
        if (!readHello(fd, seen) || seen.vendor_id != info.vendor_id ||
            seen.product_id != info.product_id || seen.release != info.release) {
            close(fd);
            if (error != nullptr) *error = ENODEV;
            return nullptr;
        }
        return std::make_unique<SocketDevice>(fd, links_);
    }

  private:
    void watchFolder() {
        if (watch_ >= 0 || inotify_ < 0) return;
        watch_ = inotify_add_watch(inotify_, folder_.c_str(),
                                   IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB |
                                       IN_DELETE_SELF | IN_MOVE_SELF);
    }

    // Takes the pending inotify events; true when one is about the socket's name or the
    // folder itself went away.
    bool eventsForName() {
        alignas(inotify_event) char buffer[4096];
        bool ours = false;
        for (;;) {
            const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW)) != 0)
                    ours = true;
                if ((e->mask & IN_IGNORED) != 0) watch_ = -1;
                if (e->len > 0 && name_ == e->name) ours = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return ours;
    }

    std::string path_;
    std::string folder_;
    std::string name_;
    int inotify_ = -1;
    std::atomic<int> watch_{-1};  // the search of an update's thread drains it too
    int wake_ = -1;               // eventfd that interruptWait signals
    std::shared_ptr<OpenLinks> links_ = std::make_shared<OpenLinks>();
};

}  // namespace

std::shared_ptr<HidTransport> makeSocketTransport(const std::string& socketPath) {
    return std::make_shared<SocketTransport>(socketPath);
}
