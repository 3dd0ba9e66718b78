// The monitor's cycles against the in-process simulator.

#include "core/device/monitor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/device/cvorn.h"
#include "core/device/hub_lock.h"
#include "inprocess_link.h"
#include "log_capture.h"
#include "scripted_link.h"

namespace {

// The window thread's side of a full read: it becomes the image once taken.
bool takeRead(MonitorHandoff& h) {
    SVorn_Flash read{};
    if (!h.takeConnection(read)) return false;
    flash = read;
    return true;
}

class Monitor : public ::testing::Test {
  protected:
    HubModel model;
    std::shared_ptr<InProcessHub> hub = std::make_shared<InProcessHub>(model);
    LinkGuard guard{hub};
    MonitorHandoff handoff;

    std::vector<std::uint8_t> readCommands() {
        std::vector<std::uint8_t> out;
        for (const HidData_t& r : model.received())
            if (r.type == kTypeRead) out.push_back(r.command);
        return out;
    }
    // The window thread's side: take a pending event.
    bool takeEvent() {
        if (!connectEventPending(vorn, handoff)) return false;
        vorn.connected = 0;
        vorn.lost = 0;
        return true;
    }
};

TEST_F(Monitor, AConnectReadsTheWholeConfigurationInOrder) {
    monitorCycle(vorn, handoff);
    EXPECT_EQ(readCommands(), (std::vector<std::uint8_t>{6, 4, 1, 2, 5, 7, 8, 9}));
    EXPECT_TRUE(takeRead(handoff));
    EXPECT_FALSE(handoff.data_ready);  // taken once
    const SVorn_Flash expected = model.config();
    EXPECT_EQ(std::memcmp(&flash, &expected, sizeof flash), 0);
    EXPECT_TRUE(takeEvent());

    model.clearReceived();
    monitorCycle(vorn, handoff);  // connected: one liveness read, no second full read
    EXPECT_TRUE(readCommands().empty());
    EXPECT_FALSE(takeEvent());
}

TEST(MonitorOldFirmware, OlderFirmwareIsNotRead) {
    HubModel old(0x0300);
    auto oldHub = std::make_shared<InProcessHub>(old);
    LinkGuard guard(oldHub);
    MonitorHandoff handoff;
    monitorCycle(vorn, handoff);
    EXPECT_EQ(vorn.revision, 0x0300);
    EXPECT_TRUE(old.received().empty());
    EXPECT_FALSE(handoff.data_ready);
    EXPECT_TRUE(connectEventPending(vorn, handoff));
}

TEST_F(Monitor, NothingHappensWhileAnUpdateOwnsTheLink) {
    vorn.updating = 1;
    monitorCycle(vorn, handoff);
    EXPECT_EQ(hub->listCalls(), 0);
    EXPECT_EQ(vorn.opened, 0);
}

TEST_F(Monitor, UnplugAndReplugGiveANewEventAndANewFullRead) {
    monitorCycle(vorn, handoff);
    ASSERT_TRUE(takeEvent());
    ASSERT_TRUE(takeRead(handoff));
    const SVorn_Flash seen = flash;

    hub->unplug();
    monitorCycle(vorn, handoff);  // the liveness read fails
    EXPECT_EQ(vorn.opened, 0);
    monitorCycle(vorn, handoff);  // searching
    EXPECT_FALSE(takeEvent());
    EXPECT_EQ(std::memcmp(&flash, &seen, sizeof flash), 0);  // the image is kept

    SVorn_Flash changed = model.config();
    changed.car = 3;
    model.setConfig(changed);
    model.clearReceived();
    hub->plug();
    monitorCycle(vorn, handoff);
    EXPECT_EQ(readCommands().size(), 8u);
    // The window thread may still be using the image: the read waits in the hand-off.
    EXPECT_EQ(std::memcmp(&flash, &seen, sizeof flash), 0);
    EXPECT_TRUE(takeRead(handoff));
    EXPECT_EQ(flash.car, 3);
    EXPECT_TRUE(takeEvent());
}

TEST_F(Monitor, TheHubVanishingDuringTheFullReadEndsItAndTheNextSearchFindsItAgain) {
    hub->vanishAfterReports(3);  // the first three exchanges' responses, then gone
    monitorCycle(vorn, handoff);
    EXPECT_EQ(vorn.opened, 0);
    EXPECT_EQ(vorn.lost, 1);
    EXPECT_FALSE(takeEvent());  // the failure cleared connected
    hub->plug();
    monitorCycle(vorn, handoff);
    EXPECT_TRUE(handoff.data_ready);
    EXPECT_TRUE(takeEvent());
}

TEST(MonitorHandoffOrder, TheEventIsHeldBackUntilTheFullReadHasFinished) {
    auto link = std::make_shared<ScriptedLink>();
    LinkGuard guard(link);
    MonitorHandoff handoff;
    std::vector<bool> pendingDuringRead;
    link->responder = [&](const HidData_t& request) {
        // What the window thread would see while the exchange runs.
        pendingDuringRead.push_back(connectEventPending(vorn, handoff));
        return std::vector<Report>{readResponse(request.command)};
    };
    monitorCycle(vorn, handoff);
    ASSERT_EQ(pendingDuringRead.size(), 8u);
    for (bool pending : pendingDuringRead) EXPECT_FALSE(pending);
    EXPECT_TRUE(handoff.data_ready);
    EXPECT_TRUE(connectEventPending(vorn, handoff));
}

// The hub holds a configuration unlike the image's initial content in every read part.
SVorn_Flash distinctConfig() {
    SVorn_Flash c = HubModel::demoConfig();
    c.car = 2;
    c.animation = 4;
    c.reserved_a = 0x5C;
    return c;
}

constexpr std::uint8_t kFullReadOrder[] = {6, 4, 1, 2, 5, 7, 8, 9};

struct UnansweredCase {
    std::uint8_t command;
    const char* what;
};
constexpr UnansweredCase kUnanswered[] = {
    {6, "light effect"},
    {4, "car"},
    {1, "LEDs"},
    {2, "functions"},
    {5, "configuration name"},
    {7, "owner name"},
    {8, "distributor name"},
    {9, "factory record"},
};

TEST_F(Monitor, TheFullReadNamesTheFirstUnansweredCommandAndAsksNoFurther) {
    for (const UnansweredCase& c : kUnanswered) {
        SCOPED_TRACE(c.what);
        vorn.reset();
        ASSERT_TRUE(vorn.GetVornHandle());
        vorn.opened = 1;
        model.clearReceived();
        model.setSilent(c.command);
        const FullRead read = fullReadSequence(vorn);
        model.setSilent(c.command, false);
        EXPECT_FALSE(read.complete());
        EXPECT_FALSE(read.gone);
        EXPECT_EQ(read.unanswered, c.command);
        EXPECT_EQ(read.what(), c.what);
        // Up to the unanswered command, in the fixed order, and nothing after it.
        const auto* end =
            std::find(std::begin(kFullReadOrder), std::end(kFullReadOrder), c.command);
        EXPECT_EQ(readCommands(), std::vector<std::uint8_t>(std::begin(kFullReadOrder), end + 1));
    }
    vorn.reset();
    ASSERT_TRUE(vorn.GetVornHandle());
    vorn.opened = 1;
    EXPECT_TRUE(fullReadSequence(vorn).complete());
}

TEST_F(Monitor, AFullReadLeftUnansweredIsNotTakenAndTheHubIsAskedAgainLater) {
    model.setConfig(distinctConfig());
    for (const UnansweredCase& c : kUnanswered) {
        SCOPED_TRACE(c.what);
        vorn.reset();
        resetFlash();
        MonitorHandoff h;
        LogCapture log;
        model.setSilent(c.command);
        EXPECT_TRUE(monitorCycle(vorn, h));  // news for the window: what went unanswered
        EXPECT_EQ(h.unanswered, c.command);
        EXPECT_EQ(vorn.opened, 0);  // the link is closed
        EXPECT_FALSE(connectEventPending(vorn, h));
        EXPECT_FALSE(takeRead(h));  // none of it taken
        EXPECT_FALSE(log.matching({"did not answer", std::string("(") + c.what + ")"}).empty());

        // Until its retry time has come, nothing is searched or asked, and nothing posted.
        const int lists = hub->listCalls();
        for (int k = 0; k < 3; ++k) EXPECT_FALSE(monitorCycle(vorn, h));
        EXPECT_EQ(hub->listCalls(), lists);
        EXPECT_GE(h.retry_at - std::chrono::steady_clock::now(),
                  std::chrono::milliseconds(kUnansweredRetryMs / 2));

        // Answered again: the ordinary connection follows.
        model.setSilent(c.command, false);
        h.retry_at = {};
        EXPECT_TRUE(monitorCycle(vorn, h));
        EXPECT_EQ(h.unanswered, 0);
        EXPECT_TRUE(takeRead(h));
        const SVorn_Flash expected = distinctConfig();
        EXPECT_EQ(std::memcmp(&flash, &expected, sizeof flash), 0);
        EXPECT_TRUE(connectEventPending(vorn, h));
    }
}

TEST_F(Monitor, TheRetryWaitIsNotCutShortByAnnouncementsButEndsOnAnInterrupt) {
    model.setSilent(4);
    monitorCycle(vorn, handoff);
    ASSERT_EQ(handoff.unanswered, 4);
    std::thread plugging([&] {
        for (int k = 0; k < 5; ++k) {
            hub->unplug();
            hub->plug();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    monitorRest(vorn, handoff);
    plugging.join();
    EXPECT_GE(std::chrono::steady_clock::now(), handoff.retry_at);

    handoff.retry_at = std::chrono::steady_clock::now() + std::chrono::hours(1);
    hub->interruptWait();
    monitorRest(vorn, handoff);  // returns at once: the program is shutting down
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1));
}

// Connected and idle the monitor reads nothing, so the hub's reports queue up on the link;
// among them may be a late answer to an earlier read. An exchange drops all of it first and
// takes only the answer to its own request, however long the idle was.
TEST_F(Monitor, AnExchangeAfterALongIdleIgnoresWhatQueuedBeforeIt) {
    SVorn_Flash config = model.config();
    config.car = 3;
    model.setConfig(config);
    monitorCycle(vorn, handoff);
    ASSERT_TRUE(takeEvent());
    ASSERT_TRUE(takeRead(handoff));
    ASSERT_EQ(flash.car, 3);

    struct Case {
        const char* what;
        int idleBefore;
        int idleAfter;
    };
    // A hidraw queue holds 64 reports, the virtual link a few hundred.
    constexpr Case kCases[] = {
        {"a short idle", 0, 1}, {"a full hidraw queue", 60, 3}, {"a full socket", 300, 20}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        flash.car = 0;
        std::vector<Report> queued(static_cast<std::size_t>(c.idleBefore), model.idleReport());
        queued.push_back(readResponse(kReadCar, {7}));  // the late answer: not the hub's now
        queued.insert(queued.end(), static_cast<std::size_t>(c.idleAfter), model.idleReport());
        hub->queueInput(queued);
        monitorCycle(vorn, handoff);  // the idle cycle's look leaves the queue as it is
        ASSERT_EQ(vorn.opened, 1);
        EXPECT_TRUE(vorn.GetCar());
        EXPECT_EQ(flash.car, 3);
    }
}

TEST_F(Monitor, AHubGoneDuringItsReadIsAnOrdinaryLossNotAnUnansweredRead) {
    hub->vanishAfterReports(2);
    monitorCycle(vorn, handoff);
    EXPECT_EQ(vorn.opened, 0);
    EXPECT_EQ(handoff.unanswered, 0);
    EXPECT_FALSE(handoff.data_ready);
}

TEST_F(Monitor, TheUnansweredStateEndsWhenTheHubIsNoLongerThere) {
    model.setSilent(2);
    monitorCycle(vorn, handoff);
    ASSERT_EQ(handoff.unanswered, 2);
    hub->unplug();
    handoff.retry_at = {};
    EXPECT_TRUE(monitorCycle(vorn, handoff));  // the overlay goes back to asking for the hub
    EXPECT_EQ(handoff.unanswered, 0);
}

// A fresh read after another program's write follows the same rule.
TEST(MonitorFreshRead, AFreshReadLeftUnansweredIsNotHandedToTheWindow) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("vorn-monitor-test-" + std::to_string(getpid()));
    fs::remove_all(dir);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    const std::string node = (dir / "hub-node").string();
    HubModel model(0x0400);
    model.setConfig(distinctConfig());
    auto hub = std::make_shared<InProcessHub>(model);
    hub->setNode(node);
    LinkGuard guard(hub);
    MonitorHandoff handoff;
    monitorCycle(vorn, handoff);
    ASSERT_TRUE(takeRead(handoff));
    vorn.connected = 0;
    vorn.lost = 0;
    const SVorn_Flash shown = flash;

    SVorn_Flash changed = distinctConfig();
    changed.car = 1;
    model.setConfig(changed);
    model.setSilent(5);
    {
        // Another opener of the node's lock: a write by another program.
        HubLock theirs(node);
        theirs.lock();
        theirs.noteWrite();
        theirs.unlock();
    }
    handoff.next_change_check = {};
    EXPECT_TRUE(monitorCycle(vorn, handoff));
    EXPECT_FALSE(handoff.refreshed);
    EXPECT_EQ(handoff.unanswered, 5);
    EXPECT_EQ(vorn.opened, 0);
    SVorn_Flash fresh{};
    EXPECT_FALSE(handoff.takeRefresh(fresh));
    EXPECT_EQ(std::memcmp(&flash, &shown, sizeof flash), 0);

    model.setSilent(5, false);
    handoff.retry_at = {};
    monitorCycle(vorn, handoff);
    EXPECT_TRUE(connectEventPending(vorn, handoff));
    EXPECT_TRUE(takeRead(handoff));
    EXPECT_EQ(flash.car, 1);
    fs::remove_all(dir);
}

}  // namespace
