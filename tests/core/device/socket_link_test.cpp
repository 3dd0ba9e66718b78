// The virtual hub link against the simulator's server, and against a peer that misbehaves.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "core/device/cvorn.h"
#include "hub_model.h"
#include "log_capture.h"
#include "scripted_link.h"
#include "socket_server.h"

namespace {

std::string socketPath(const char* tag) {
    return (std::filesystem::temp_directory_path() /
            ("vorn-test-" + std::to_string(getpid()) + "-" + tag + ".sock"))
        .string();
}

TEST(SocketLink, ListsOpensAndExchangesWithTheSimulator) {
    HubModel model(0x0400);
    SocketServer server(model, socketPath("ok"));
    ASSERT_TRUE(server.start());
    LinkGuard guard(makeSocketTransport(socketPath("ok")));

    const auto listed = hidTransport().list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].vendor_id, 0x1818);
    EXPECT_EQ(listed[0].product_id, 0x0001);
    EXPECT_EQ(listed[0].release, 0x0400);

    vorn.ReadInput();
    ASSERT_EQ(vorn.opened, 1);
    vorn.GetName();
    EXPECT_STREQ(flash.config_name, model.config().config_name);
    vorn.SetAnimation(3);
    vorn.GetAnimation();  // the exchange also orders the write before it
    EXPECT_EQ(model.config().animation, 3);
}

TEST(SocketLink, UnpluggingFailsTheNextReadAndHidesTheHub) {
    HubModel model;
    SocketServer server(model, socketPath("unplug"));
    ASSERT_TRUE(server.start());
    LinkGuard guard(makeSocketTransport(socketPath("unplug")));
    vorn.ReadInput();
    ASSERT_EQ(vorn.opened, 1);
    // Reports queue up meanwhile: the hang-up goes before them, as an unplugged device's.
    ASSERT_TRUE(vorn.Read());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    LogCapture log;
    server.unplug();
    EXPECT_FALSE(vorn.Read());
    EXPECT_EQ(vorn.opened, 0);
    EXPECT_TRUE(hidTransport().list().empty());
    EXPECT_FALSE(vorn.Write());  // no SIGPIPE: the process is still here
    // One line for the hub going away, with the reason; the failures after it add none.
    EXPECT_EQ(log.matching({"hub link", "failed"}).size(), 1u);
    EXPECT_EQ(log.matching({"read failed", "Connection reset"}).size(), 1u);
    server.plug();
    vorn.ReadInput();
    EXPECT_EQ(vorn.connected, 1);
}

TEST(SocketLink, APathThatIsNotASocketListsNothing) {
    const std::string path = socketPath("plain");
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fclose(f);
    }
    LinkGuard guard(makeSocketTransport(path));
    EXPECT_TRUE(hidTransport().list().empty());
    std::filesystem::remove(path);
}

// A peer that accepts and then sends whatever the test gives it.
class RawPeer {
  public:
    explicit RawPeer(std::string path, std::vector<std::vector<std::uint8_t>> messages)
        : path_(std::move(path)), messages_(std::move(messages)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        fd_ = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        unlink(path_.c_str());
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 4);
        thread_ = std::thread([this] {
            for (int n = 0; n < 2; ++n) {  // the listing's connection, then the opening's
                const int c = accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                for (const auto& m : messages_) send(c, m.data(), m.size(), MSG_NOSIGNAL);
                // Closed once the client has, or after a while: a hang-up goes before what
                // is still queued, so the client gets that long to read it.
                pollfd p{c, POLLIN, 0};
                poll(&p, 1, 500);
                close(c);
            }
        });
    }
    ~RawPeer() {
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
        unlink(path_.c_str());
    }

  private:
    std::string path_;
    std::vector<std::vector<std::uint8_t>> messages_;
    int fd_;
    std::thread thread_;
};

TEST(SocketLink, AMalformedHelloIsNotAHub) {
    RawPeer peer(socketPath("hello"), {{0x18, 0x18, 0x01}});
    LinkGuard guard(makeSocketTransport(socketPath("hello")));
    EXPECT_TRUE(hidTransport().list().empty());
}

// Only a message of exactly one report is a report: a short one padded with zeros would
// pass for a response (effect 1, brightness 0, no name), so any other size is skipped and
// the read goes on to the next message.
TEST(SocketLink, MessagesOfAnyOtherSizeAreSkipped) {
    const std::vector<std::uint8_t> hello = {0x18, 0x18, 0x01, 0x00, 0x00, 0x04};
    std::vector<std::uint8_t> real(kReportSize, 0);
    real[1] = kTypeRead;
    real[2] = 6;
    real[kReportSize - 1] = 0x5A;
    for (const std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{20}, kReportSize - 1,
                                   kReportSize + 1, std::size_t{400}}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> odd(size, 0);
        if (size > 2) {
            odd[1] = kTypeRead;
            odd[2] = 6;
        }
        RawPeer peer(socketPath("odd"), {hello, odd, real, odd});
        LinkGuard guard(makeSocketTransport(socketPath("odd")));
        vorn.ReadInput();
        ASSERT_EQ(vorn.opened, 1);
        ASSERT_TRUE(vorn.Read());
        EXPECT_EQ(vorn.in_report.type, kTypeRead);
        EXPECT_EQ(vorn.in_report.data[51], 0x5A);
        EXPECT_FALSE(vorn.Read());  // the odd one is skipped, then the peer closes
        EXPECT_EQ(vorn.lost, 1);
    }
}

// While no hub is there the search sleeps on the socket's folder: the socket appearing wakes
// it at once, other files in the folder do not, and a folder that does not exist yet is
// looked at again once a second.
TEST(SocketLinkHotplug, TheSocketAppearingWakesTheWaitAndNothingElseDoes) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vorn-test-plug-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "hub.sock").string();
    std::shared_ptr<HidTransport> link = makeSocketTransport(path);

    auto start = Clock::now();
    std::thread other([&] {
        std::this_thread::sleep_for(50ms);
        std::ofstream(dir / "unrelated.txt") << "x";
    });
    EXPECT_FALSE(link->waitForChange(300));
    EXPECT_GE(Clock::now() - start, 290ms);
    other.join();

    HubModel model;
    SocketServer server(model, path);
    std::thread plug([&] {
        std::this_thread::sleep_for(50ms);
        server.start();
    });
    start = Clock::now();
    EXPECT_TRUE(link->waitForChange(5000));
    EXPECT_LT(Clock::now() - start, 1000ms);
    plug.join();
    EXPECT_EQ(link->list().size(), 1u);

    std::thread stop([&] {
        std::this_thread::sleep_for(50ms);
        link->interruptWait();
    });
    start = Clock::now();
    EXPECT_FALSE(link->waitForChange(5000));
    EXPECT_LT(Clock::now() - start, 1000ms);
    stop.join();
    server.stop();
    std::filesystem::remove_all(dir);

    // No folder: polled, at most a second per wait.
    std::shared_ptr<HidTransport> nowhere =
        makeSocketTransport((dir / "sub" / "hub.sock").string());
    start = Clock::now();
    EXPECT_TRUE(nowhere->waitForChange(5000));
    EXPECT_LT(Clock::now() - start, 1500ms);
}

// The simulator unplugged and plugged back in keeps its socket file: plugging in is
// announced all the same (the wait returns long before its time is up), unplugging needs
// no announcement (the open connection hangs up).
TEST(SocketLinkHotplug, AReplugThatKeepsTheSocketFileIsAnnounced) {
    using namespace std::chrono_literals;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vorn-test-replug-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "hub.sock").string();
    HubModel model;
    SocketServer server(model, path);
    ASSERT_TRUE(server.start());
    std::shared_ptr<HidTransport> link = makeSocketTransport(path);
    ASSERT_EQ(link->list().size(), 1u);
    EXPECT_FALSE(link->waitForChange(0));  // the watch is set up, nothing pending

    for (int replug = 0; replug < 3; ++replug) {
        SCOPED_TRACE(replug);
        server.unplug();
        EXPECT_TRUE(link->list().empty());
        EXPECT_TRUE(std::filesystem::exists(path));
        std::thread plug([&] {
            std::this_thread::sleep_for(50ms);
            server.plug();
        });
        EXPECT_TRUE(link->waitForChange(30000));  // true: announced, not timed out
        plug.join();
        EXPECT_EQ(link->list().size(), 1u);
    }
    server.stop();
    std::filesystem::remove_all(dir);
}

}  // namespace
