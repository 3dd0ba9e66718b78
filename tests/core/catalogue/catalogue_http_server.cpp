/*
 * Serves canned HTTP replies on a loopback port from one background thread, and offers a second
 * port that refuses connections. The constructor binds, listens and starts serve(), which accepts
 * a connection, hands it to answer() and closes it before taking the next. Tests change routes and
 * the hold flag from their own thread, so these, the stop flag and the recorded requests are
 * guarded by one mutex. The condition variable wakes a held or trickling reply.
 */
#include "core/catalogue/catalogue_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace catalogue_test {

namespace {

constexpr int kMaxConnections = 200;
constexpr auto kLifetime = std::chrono::seconds(60);
// Bounds the wait in answer(), so a test that never calls release() still gets its reply.
constexpr auto kHoldLimit = std::chrono::seconds(20);
// Also the longest an idle serve() takes to notice stopping_.
constexpr int kPollMs = 50;
constexpr int kReadTimeoutMs = 5000;
constexpr std::size_t kMaxHead = 16 * 1024;

// Port 0 lets the kernel pick a free port, which getsockname then reads back. The socket is not
// yet listening; TestHttpServer does that itself, and RefusingPort relies on it staying so.
int bindLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

void sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // hung up into an error return instead of a SIGPIPE that would end the test program.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

HttpReply reply(int status, std::string body, std::size_t cutAfter, std::string headers) {
    HttpReply r;
    r.status = status;
    r.body = std::move(body);
    r.cutAfter = cutAfter;
    r.headers = std::move(headers);
    return r;
}

HttpReply trickled(std::size_t n, std::chrono::milliseconds interval) {
    HttpReply r;
    r.body = std::string(n, ' ');
    r.trickle = interval;
    return r;
}

TestHttpServer::TestHttpServer() {
    listener_ = bindLoopback(port_);
    if (::listen(listener_, 16) != 0) {
        ::close(listener_);
        throw std::runtime_error("listen failed");
    }
    // Started last, because serve() uses listener_ at once.
    thread_ = std::thread([this] { serve(); });
}

TestHttpServer::~TestHttpServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Clearing the hold lets a waiting answer() finish, so the join below does not sit out the
        // hold limit. The listener is closed only after the join, as the thread still polls it.
        held_ = false;
    }
    released_.notify_all();
    thread_.join();
    ::close(listener_);
}

std::string TestHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TestHttpServer::route(const std::string& target, HttpReply reply) {
    route(target, std::vector<HttpReply>{std::move(reply)});
}

void TestHttpServer::route(const std::string& target, std::vector<HttpReply> replies) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces whatever is left of an earlier sequence for this target.
    routes_[target] = std::move(replies);
}

void TestHttpServer::hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
}

void TestHttpServer::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    released_.notify_all();
}

std::vector<std::string> TestHttpServer::targets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
}

std::vector<std::string> TestHttpServer::heads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heads_;
}

void TestHttpServer::serve() {
    const auto deadline = std::chrono::steady_clock::now() + kLifetime;
    for (int served = 0; served < kMaxConnections && std::chrono::steady_clock::now() < deadline;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
        }
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept does not count towards the connection limit.
        if (fd < 0) continue;
        ++served;
        answer(fd);
        ::close(fd);
    }
}

void TestHttpServer::answer(int fd) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kReadTimeoutMs) <= 0) return;
        char buf[2048];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t start = head.find(' ');
    const std::size_t end = head.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos) return;
    // For "GET /a?b=1 HTTP/1.1" this is "/a?b=1", the text between the first two spaces.
    const std::string target = head.substr(start + 1, end - start - 1);

    HttpReply reply;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Recorded before the hold, so a test can see that a request has arrived while its reply
        // is still kept back.
        targets_.push_back(target);
        heads_.push_back(head);
        // The wait gives up the mutex, so route() and release() can run meanwhile. The route is
        // looked up afterwards and so reflects changes made during the hold.
        released_.wait_for(lock, kHoldLimit, [this] { return !held_; });
        const auto it = routes_.find(target);
        if (it != routes_.end() && !it->second.empty()) {
            reply = it->second.front();
            // Replies A, B answer three requests with A, B, B.
            if (it->second.size() > 1) it->second.erase(it->second.begin());
        } else {
            reply.status = 404;
            reply.body = "not found";
        }
    }
    const std::string status = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                               reason(reply.status) + "\r\nContent-Type: application/json\r\n" +
                               "Content-Length: " + std::to_string(reply.body.size()) +
                               "\r\nConnection: close\r\n" + reply.headers + "\r\n";
    sendAll(fd, status.data(), status.size());
    const std::size_t length = std::min(reply.body.size(), reply.cutAfter);
    if (reply.trickle.count() <= 0) {
        sendAll(fd, reply.body.data(), length);
        return;
    }
    for (std::size_t i = 0; i < length; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Sleeps one interval per byte, but ends at once when the server is being destroyed.
            if (released_.wait_for(lock, reply.trickle, [this] { return stopping_; })) return;
        }
        if (::send(fd, reply.body.data() + i, 1, MSG_NOSIGNAL) != 1) return;
    }
}

// Keeping the socket bound reserves the port, so no other program can start listening there during
// the test.
RefusingPort::RefusingPort() { fd_ = bindLoopback(port_); }

RefusingPort::~RefusingPort() { ::close(fd_); }

std::string RefusingPort::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace catalogue_test
