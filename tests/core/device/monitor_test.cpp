// The monitor's cycles against the in-process simulator.

#include "core/device/monitor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/device/cvorn.h"
#include "inprocess_link.h"
#include "scripted_link.h"

namespace {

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
    EXPECT_TRUE(handoff.data_ready);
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
    handoff.data_ready = false;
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
    EXPECT_TRUE(handoff.data_ready);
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

}  // namespace
