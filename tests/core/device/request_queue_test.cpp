// Edits made while the monitor waits for a response: the window thread never waits, and
// the hub receives the edits right after the exchange, in order, byte for byte as sent
// without the wait.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/device/control_map.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "gate.h"
#include "scripted_link.h"
#include "test_clock.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The edits of one scenario, as the window makes them.
using Edits = void (*)();

void colourDragAndSettings() {
    for (std::uint16_t h : {10, 20, 30, 40}) {  // a palette drag on LED 2
        control::ledRecord(flash, 2)->H = h;
        vorn.SetLED(2);
    }
    flash.day_brightness = 7;
    vorn.SetBrightness(1);
    vorn.SetCar(3);
    control::ledRecord(flash, 2)->H = 50;  // LED 2 again, after other edits: kept
    vorn.SetLED(2);
    vorn.SetFunction(12, 20, 1);
}

void loadPreset() { vorn.SetAll(); }

struct Case {
    const char* name;
    Edits edits;
    std::size_t sent;  // requests that reach the hub after the exchange
};

class BlockedExchange : public ::testing::TestWithParam<Case> {};

// What the hub receives when the edits come after the exchange has ended.
std::vector<Report> reference(Edits edits) {
    auto link = std::make_shared<ScriptedLink>();
    link->responder = [](const HidData_t& r) {
        return std::vector<Report>{readResponse(r.command, {3})};
    };
    LinkGuard guard(link);
    EXPECT_TRUE(vorn.GetVornHandle());
    vorn.GetCar();
    edits();
    return link->written();
}

TEST_P(BlockedExchange, EditsWaitForNoneAndFollowTheExchangeInOrder) {
    const Case& c = GetParam();
    const std::vector<Report> expected = reference(c.edits);

    auto link = std::make_shared<ScriptedLink>();
    Gate gate;
    std::atomic<int> reads{0};
    link->beforeRead = [&] {
        if (reads++ == 0) gate.hold();
    };
    link->responder = [](const HidData_t& r) {
        return std::vector<Report>{readResponse(r.command, {3})};
    };
    LinkGuard guard(link);
    TestClock clock;
    ASSERT_TRUE(vorn.GetVornHandle());
    vorn.queueWhenBusy(true);

    std::thread monitor([] { vorn.GetCar(); });
    gate.waitUntilHeld();

    const auto start = Clock::now();
    c.edits();
    const auto took = Clock::now() - start;
    EXPECT_LT(took, 16ms) << "the window thread waited";
    EXPECT_EQ(link->written().size(), 1u) << "an edit went out inside the exchange";
    EXPECT_TRUE(vorn.hasQueued());

    gate.open();
    monitor.join();
    vorn.queueWhenBusy(false);
    EXPECT_FALSE(vorn.hasQueued());
    EXPECT_EQ(flash.car, 3) << "the exchange took its own response";

    // The colour drag collapses into its newest colour; nothing else is dropped.
    std::vector<Report> want = expected;
    if (c.edits == colourDragAndSettings) want.erase(want.begin() + 1, want.begin() + 4);
    const std::vector<Report> got = link->written();
    ASSERT_EQ(got.size(), 1 + c.sent);
    ASSERT_EQ(want.size(), got.size());
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], want[k]) << "request " << k;
}

INSTANTIATE_TEST_SUITE_P(Edits, BlockedExchange,
                         ::testing::Values(Case{"colourDragAndSettings", colourDragAndSettings, 5},
                                           Case{"loadPreset", loadPreset, 43}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlockedExchangePacing, AQueuedBulkWriteKeepsItsPauses) {
    auto link = std::make_shared<ScriptedLink>();
    Gate gate;
    std::atomic<int> reads{0};
    link->beforeRead = [&] {
        if (reads++ == 0) gate.hold();
    };
    link->responder = [](const HidData_t& r) {
        return std::vector<Report>{readResponse(r.command)};
    };
    LinkGuard guard(link);
    TestClock clock;
    ASSERT_TRUE(vorn.GetVornHandle());
    vorn.queueWhenBusy(true);
    std::thread monitor([] { vorn.GetAnimation(); });
    gate.waitUntilHeld();
    vorn.SetAll();
    EXPECT_TRUE(clock.sleeps().empty());  // nothing paced on the window thread
    gate.open();
    monitor.join();
    vorn.queueWhenBusy(false);
    EXPECT_EQ(clock.sleeps(), std::vector<unsigned>(40, 1));  // after each LED and function
}

TEST(WaitingRequests, WithoutQueueingAnEditWaitsItsTurnAndStillFollowsTheExchange) {
    auto link = std::make_shared<ScriptedLink>();
    Gate gate;
    std::atomic<int> reads{0};
    link->beforeRead = [&] {
        if (reads++ == 0) gate.hold();
    };
    link->responder = [](const HidData_t& r) {
        return std::vector<Report>{readResponse(r.command, {5})};
    };
    LinkGuard guard(link);
    ASSERT_TRUE(vorn.GetVornHandle());
    std::thread monitor([] { vorn.GetCar(); });
    gate.waitUntilHeld();
    std::atomic<bool> sent{false};
    std::thread editor([&] { sent = vorn.SetCar(9); });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(sent);  // the command-line tool's way: it waits
    gate.open();
    monitor.join();
    editor.join();
    EXPECT_TRUE(sent);
    const std::vector<HidData_t> w = link->writtenRecords();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].type, kTypeRead);
    EXPECT_EQ(w[1].command, 4);
    EXPECT_EQ(w[1].data[0], 9);
}

TEST(WaitingRequests, EditsWithTheLinkDownFailAndLeaveNothingQueued) {
    auto link = std::make_shared<ScriptedLink>();
    LinkGuard guard(link);
    vorn.queueWhenBusy(true);
    EXPECT_FALSE(vorn.SetCar(2));
    EXPECT_FALSE(vorn.hasQueued());
    vorn.queueWhenBusy(false);
    EXPECT_TRUE(link->written().empty());
    EXPECT_EQ(vorn.lost, 1);
}

}  // namespace
