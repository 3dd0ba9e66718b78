#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the download tests: one connection at a time,
// one request per connection, replies from a table. It stops by itself after a bounded
// number of connections or a time limit, whichever comes first.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace catalogue_test {

struct HttpReply {
    int status = 200;
    std::string body;
    std::string headers;                       // extra header lines, each ending in "\r\n"
    std::size_t cutAfter = std::string::npos;  // close after this many body bytes
    // Above zero: the body goes out one byte per this interval (a trickling server).
    std::chrono::milliseconds trickle{0};
};

// A reply whose body of n bytes goes out one byte per interval.
HttpReply trickled(std::size_t n, std::chrono::milliseconds interval);

HttpReply reply(int status, std::string body, std::size_t cutAfter = std::string::npos,
                std::string headers = {});

class TestHttpServer {
  public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    std::string baseUrl() const;

    // The reply to a request target (path and query); any other target gets a 404.
    void route(const std::string& target, HttpReply reply);
    // Replies to successive requests of one target; the last one repeats.
    void route(const std::string& target, std::vector<HttpReply> replies);

    // While held, requests are read but not answered.
    void hold();
    void release();

    // The request targets in arrival order, and the raw request heads.
    std::vector<std::string> targets() const;
    std::vector<std::string> heads() const;

  private:
    void serve();
    void answer(int fd);

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    bool stopping_ = false;
    std::map<std::string, std::vector<HttpReply>> routes_;
    std::vector<std::string> targets_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

// A bound but not listening port on 127.0.0.1: every connection to it is refused.
class RefusingPort {
  public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::string baseUrl() const;

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace catalogue_test
