// The monitor as it runs in the programs: its cycles and rests on a thread of their own,
// with what it posts to the window thread counted.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/device/cvorn.h"
#include "core/device/monitor.h"
#include "inprocess_link.h"
#include "scripted_link.h"
#include "socket_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The monitor loop of the window program, posts counted instead of queued.
class MonitorThread {
  public:
    explicit MonitorThread(HidTransport& transport) : transport_(transport) {
        thread_ = std::thread([this] {
            while (!stop_) {
                if (monitorCycle(vorn, handoff)) ++posts;
                if (stop_) break;
                monitorRest(vorn, handoff);
            }
        });
    }
    ~MonitorThread() { stop(); }
    void stop() {
        stop_ = true;
        transport_.interruptWait();
        if (thread_.joinable()) thread_.join();
    }

    MonitorHandoff handoff;
    std::atomic<int> posts{0};

  private:
    HidTransport& transport_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = 2000ms) {
    const auto end = Clock::now() + limit;
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(MonitorLoop, WithNoHubItSearchesAHandfulOfTimesASecondAndPostsOnce) {
    auto link = std::make_shared<ScriptedLink>();
    link->interfaces.clear();
    LinkGuard guard(link);
    MonitorThread monitor(*link);
    std::this_thread::sleep_for(1100ms);
    monitor.stop();
    EXPECT_LE(link->lists(), 3);  // the first search, then one per hot-plug wait
    EXPECT_GE(link->lists(), 1);
    EXPECT_EQ(monitor.posts, 1);  // the overlay's first state, nothing after it
}

TEST(MonitorLoop, AHubThatAppearsIsOpenedAtOnce) {
    HubModel model;
    auto hub = std::make_shared<InProcessHub>(model);
    LinkGuard guard(hub);
    hub->unplug();
    MonitorThread monitor(*hub);
    ASSERT_TRUE(waitFor([&] { return hub->listCalls() >= 1; }));  // searched, found nothing
    std::this_thread::sleep_for(50ms);                            // well inside the hot-plug wait
    const auto plugged = Clock::now();
    hub->plug();
    ASSERT_TRUE(waitFor([] { return vorn.opened == 1; }));
    // The goal is 20 ms (bench/); a loaded test machine gets some slack.
    EXPECT_LT(Clock::now() - plugged, 200ms);
}

TEST(MonitorLoop, ANodeThisUserMayNotOpenIsTriedAtMostOnceASecond) {
    auto link = std::make_shared<ScriptedLink>();
    link->interfaces = {{"scripted:hub", 0x1818, 0x0001, 0x0400}};
    link->openError = EACCES;
    LinkGuard guard(link);
    MonitorThread monitor(*link);
    // Hot-plug announcements of other devices keep waking the search.
    const auto end = Clock::now() + 1500ms;
    while (Clock::now() < end) {
        link->announceChange();
        std::this_thread::sleep_for(5ms);
    }
    monitor.stop();
    EXPECT_EQ(link->opens(), 2);  // at 0 s and at 1 s
    EXPECT_EQ(vorn.access_denied, 1);
    EXPECT_EQ(vorn.deniedNode(), "scripted:hub");
    EXPECT_EQ(vorn.opened, 0);
    EXPECT_LE(monitor.posts, 2);  // the first state; access denied may come with it
}

TEST(MonitorLoop, ConnectedAndIdleItPostsNothingAndEachConnectionReachesTheWindowOnce) {
    HubModel model;
    auto hub = std::make_shared<InProcessHub>(model);
    LinkGuard guard(hub);
    MonitorThread monitor(*hub);
    int events = 0;
    int fullReads = 0;
    int lastPosts = 0;
    // The window thread: handles what a post announces, as the window's handler does.
    auto handle = [&] {
        lastPosts = monitor.posts;
        if (!connectEventPending(vorn, monitor.handoff)) return;
        vorn.connected = 0;
        vorn.lost = 0;
        ++events;
        if (monitor.handoff.data_ready.exchange(false)) ++fullReads;
    };
    for (int plug = 0; plug < 3; ++plug) {
        ASSERT_TRUE(waitFor([&] {
            if (monitor.posts != lastPosts) handle();
            return events == plug + 1;
        })) << "connection "
            << plug;
        const int before = monitor.posts;
        std::this_thread::sleep_for(300ms);  // connected, idle: a cycle or two
        EXPECT_EQ(monitor.posts, before) << "connection " << plug;
        hub->unplug();
        ASSERT_TRUE(waitFor([&] { return vorn.opened == 0; }));
        hub->plug();
    }
    EXPECT_EQ(events, 3);
    EXPECT_EQ(fullReads, 3);
}

// Connected and idle, the monitor rests until the next look for another program's change
// (a handful of cycles a second, no report read between them), and the hub that goes away
// meanwhile is still seen: the wait ends on the announcement.
TEST(MonitorLoop, ConnectedAndIdleItSleepsAndStillSeesTheHubLeave) {
    HubModel model;
    auto hub = std::make_shared<InProcessHub>(model);
    LinkGuard guard(hub);
    MonitorThread monitor(*hub);
    ASSERT_TRUE(waitFor([&] { return monitor.handoff.data_ready.load(); }));
    const std::uint64_t cycles = monitor.handoff.cycles;
    const int reads = hub->readCalls();
    std::this_thread::sleep_for(600ms);
    // Once every kForeignChangeCheckMs, not every 10 ms (60 cycles).
    EXPECT_LE(monitor.handoff.cycles - cycles, 600u / kForeignChangeCheckMs + 2);
    EXPECT_EQ(hub->readCalls(), reads);
    hub->unplug();
    ASSERT_TRUE(waitFor([] { return vorn.opened == 0; }, 10s));
}

// The transport of the programs, counting the waits that ended on an announcement.
class CountingTransport final : public HidTransport {
  public:
    explicit CountingTransport(std::shared_ptr<HidTransport> inner) : inner_(std::move(inner)) {}
    std::vector<HidInterfaceInfo> list() override { return inner_->list(); }
    std::unique_ptr<HidDevice> open(const HidInterfaceInfo& info, int* error) override {
        return inner_->open(info, error);
    }
    bool waitForChange(int timeout_ms) override {
        ++waiting;
        const bool announced = inner_->waitForChange(timeout_ms);
        if (announced) ++announcements;
        return announced;
    }
    void interruptWait() override { inner_->interruptWait(); }

    std::atomic<int> waiting{0};
    std::atomic<int> announcements{0};

  private:
    std::shared_ptr<HidTransport> inner_;
};

// The simulator unplugged and plugged back in (what SIGUSR1 does, its socket file kept):
// the monitor sees the hang-up on its connection and is woken by the replug's announcement,
// not by the end of its long hot-plug wait.
TEST(MonitorLoop, TheSimulatorsUnplugAndReplugAreSeenAtOnce) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vorn-test-loop-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    const std::string path = (dir / "hub.sock").string();
    HubModel model;
    SocketServer server(model, path);
    ASSERT_TRUE(server.start());
    auto link = std::make_shared<CountingTransport>(makeSocketTransport(path));
    LinkGuard guard(link);
    {
        MonitorThread monitor(*link);
        ASSERT_TRUE(waitFor([] { return vorn.opened == 1; }, 10s));
        for (int replug = 0; replug < 3; ++replug) {
            SCOPED_TRACE(replug);
            std::this_thread::sleep_for(50ms);  // connected: reports queue up
            const int announcedBefore = link->announcements;
            server.unplug();
            ASSERT_TRUE(waitFor([] { return vorn.opened == 0; }, 10s));
            // The idle wait ended on the connection's hang-up, not on its timeout.
            EXPECT_GT(link->announcements, announcedBefore);
            const int waits = link->waiting;
            ASSERT_TRUE(waitFor([&] { return link->waiting > waits; }, 10s));  // resting
            const int announced = link->announcements;
            server.plug();
            ASSERT_TRUE(waitFor([] { return vorn.opened == 1; }, 10s));
            EXPECT_GT(link->announcements, announced);
        }
    }
    server.stop();
    fs::remove_all(dir);
}

}  // namespace
