// The command set on the wire, byte by byte, against a scripted link. Command numbers and
// payload offsets are written out as the hub knows them, so a renumbered name fails here.

#include <gtest/gtest.h>

#include <cstring>

#include "core/device/control_map.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "log_capture.h"
#include "scripted_link.h"
#include "test_clock.h"

namespace {

// Every test drives the global vorn and the global flash image, so a test sets the fields it
// depends on before it acts.
class Commands : public ::testing::Test {
  protected:
    void SetUp() override {
        // opened is set by hand because these tests exercise single commands and do not go through
        // the search for a hub.
        ASSERT_TRUE(vorn.GetVornHandle());
        vorn.opened = 1;
    }
    // The guard is constructed from the link, so the link has to be declared first.
    std::shared_ptr<ScriptedLink> link = std::make_shared<ScriptedLink>();
    LinkGuard guard{link};

    // The check here is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value. The empty record keeps back() from being called on an empty vector when nothing was
    // sent.
    HidData_t lastSent() {
        const auto sent = link->writtenRecords();
        EXPECT_FALSE(sent.empty());
        return sent.empty() ? HidData_t{} : sent.back();
    }
};

// Gives each LED its own values, so a record taken from the wrong LED shows. LED 5 gets H =
// 0x052A, then 15 and 55, which travel as 2A 05 0F 37 with the low byte of H first.
void fillLeds() {
    for (int led = 0; led < control::kLedCount; ++led)
        *control::ledRecord(flash, led) =
            SLed{static_cast<std::uint16_t>(0x0100 * led + 0x2A),
                 static_cast<std::uint8_t>(10 + led), static_cast<std::uint8_t>(50 + led)};
}

TEST_F(Commands, EveryOutputReportStartsWithReportIdZero) {
    vorn.SetCar(3);
    vorn.SetName();
    vorn.GetCar();
    for (const Report& r : link->written()) EXPECT_EQ(r[0], 0);
}

// data holds just the leading payload bytes a row cares about; bytes after them are not compared.
struct WriteCase {
    const char* name;
    std::function<bool()> send;
    std::uint8_t command;
    std::uint16_t index;
    std::vector<std::uint8_t> data;
};

TEST_F(Commands, WriteCommandsPutTheirFieldsOnTheWire) {
    fillLeds();
    flash.day_brightness = 201;
    flash.night_brightness = 33;
    const WriteCase cases[] = {
        {"SetLED(5) sends button 5", [] { return vorn.SetLED(5); }, 1, 5, {0x2A, 0x05, 15, 55}},
        {"SetLED(6) sends toggle 0", [] { return vorn.SetLED(6); }, 1, 6, {0x2A, 0x06, 16, 56}},
        {"SetFunction", [] { return vorn.SetFunction(42, 26, 4); }, 2, 26, {4, 42}},
        {"SetBrightness(1) is day", [] { return vorn.SetBrightness(1); }, 3, 1, {201}},
        {"SetBrightness(0) is night", [] { return vorn.SetBrightness(0); }, 3, 0, {33}},
        {"SetAnimation", [] { return vorn.SetAnimation(4); }, 6, 0, {4}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A command that does not set index sends what the previous one left in out_report, so
        // each row starts from 0.
        vorn.out_report.index = 0;
        EXPECT_TRUE(c.send());
        const HidData_t r = lastSent();
        EXPECT_EQ(r.type, kTypeWrite);
        EXPECT_EQ(r.command, c.command);
        // The unary plus makes a copy, since gtest takes its arguments by reference and a
        // reference cannot bind to a field of a packed record.
        EXPECT_EQ(+r.index, c.index);
        for (std::size_t i = 0; i < c.data.size(); ++i)
            EXPECT_EQ(r.data[i], c.data[i]) << "data[" << i << "]";
    }
}

// Requests are built in one shared out_report. SetFunction(77, 21, 1) leaves index 21 and data {1,
// 77}; SetCar(9) then replaces the command and data[0] and leaves the rest as it was.
TEST_F(Commands, ARequestKeepsTheFieldsItDoesNotSet) {
    vorn.out_report.packet_count = 0x11223344;
    vorn.out_report.packet = 0x55667788;
    vorn.SetFunction(77, 21, 1);
    vorn.SetCar(9);
    const HidData_t r = lastSent();
    EXPECT_EQ(r.command, 4);
    EXPECT_EQ(r.data[0], 9);
    EXPECT_EQ(+r.index, 21);   // from SetFunction
    EXPECT_EQ(r.data[1], 77);  // from SetFunction
    EXPECT_EQ(+r.packet_count, 0x11223344u);
    EXPECT_EQ(+r.packet, 0x55667788u);
}

TEST_F(Commands, AFiftyByteNameTravelsWithoutTerminator) {
    std::memset(flash.config_name, 'x', kNameSize);
    vorn.SetName();
    const Report wire = link->written().back();
    // The payload starts at byte 13: one byte of report id, then type (1), command (1), index (2),
    // packet_count (4) and packet (4). The name fills all 50 bytes from there, so no room is left
    // for a zero.
    for (std::size_t i = 0; i < kNameSize; ++i) EXPECT_EQ(wire[13 + i], 'x');
}

TEST_F(Commands, SetLedRefusesLedNumbersBeyondSeven) {
    EXPECT_FALSE(vorn.SetLED(8));
    EXPECT_TRUE(link->written().empty());
}

TEST_F(Commands, AFailedWriteTakesTheLinkDownAndKeepsTheImage) {
    // Writes fail from this count on, so 0 makes the very first one fail.
    link->failWritesFrom = 0;
    flash.car = 5;
    EXPECT_FALSE(vorn.SetCar(5));
    EXPECT_EQ(vorn.opened, 0);
    EXPECT_EQ(vorn.connected, 0);
    EXPECT_EQ(vorn.lost, 1);
    // The image keeps the value the user chose even though the hub did not receive it.
    EXPECT_EQ(flash.car, 5);
}

struct ReadCase {
    const char* name;
    std::uint8_t command;
    bool (CVorn::*op)();
    std::function<void(const SVorn_Flash&)> check;
};

// Each payload byte is 100 plus its offset, so an expected value tells where it was read from: 131
// is data[31]. Rows are checked against the image after one complete request and response.
TEST_F(Commands, ReadCommandsFillTheirPartOfTheImage) {
    std::vector<std::uint8_t> payload(kDataTravelling);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(100 + i);
    const ReadCase cases[] = {
        {"GetLED", 1, &CVorn::GetLED,
         [](const SVorn_Flash& f) {
             // H is two bytes, low byte first: offsets 0 and 1 give 100 + 101 * 256 = 25956. An
             // LED record is four bytes, so toggle 1, the eighth LED, starts at offset 28.
             EXPECT_EQ(std::uint16_t(f.button[0].led.H), 100 | 101 << 8);
             EXPECT_EQ(f.button[5].led.V, 123);
             EXPECT_EQ(std::uint16_t(f.toggle[1].led.H), 128 | 129 << 8);
             EXPECT_EQ(f.toggle[1].led.V, 131);
             EXPECT_EQ(f.day_brightness, 132);
             EXPECT_EQ(f.night_brightness, 133);
         }},
        {"GetFunction", 2, &CVorn::GetFunction,
         [](const SVorn_Flash& f) {
             // The 32 functions lie end to end: buttons at 0 to 5, two per toggle at 6 to 9,
             // clutches at 10 and 11, knob at 12 to 17, then seven for each multi switch from 18
             // and 25.
             EXPECT_EQ(f.button[0].function, 100);
             EXPECT_EQ(f.button[5].function, 105);
             EXPECT_EQ(f.toggle[0].function_up, 106);
             EXPECT_EQ(f.toggle[1].function_down, 109);
             EXPECT_EQ(f.clutch[1], 111);
             EXPECT_EQ(f.knob[0], 112);
             EXPECT_EQ(f.knob[5], 117);
             EXPECT_EQ(f.multi_switch[0][0], 118);
             EXPECT_EQ(f.multi_switch[1][6], 131);
         }},
        {"GetCar", 4, &CVorn::GetCar, [](const SVorn_Flash& f) { EXPECT_EQ(f.car, 100); }},
        {"GetName", 5, &CVorn::GetName,
         [](const SVorn_Flash& f) {
             EXPECT_EQ(std::uint8_t(f.config_name[0]), 100);
             EXPECT_EQ(std::uint8_t(f.config_name[49]), 149);
         }},
        {"GetAnimation", 6, &CVorn::GetAnimation,
         [](const SVorn_Flash& f) { EXPECT_EQ(f.animation, 100); }},
        {"GetUserName_z", 7, &CVorn::GetUserName_z,
         [](const SVorn_Flash& f) { EXPECT_EQ(std::uint8_t(f.user_name[49]), 149); }},
        {"GetDistributor", 8, &CVorn::GetDistributor,
         [](const SVorn_Flash& f) { EXPECT_EQ(std::uint8_t(f.distributor_name[0]), 100); }},
        {"GetFactory", 9, &CVorn::GetFactory,
         [](const SVorn_Flash& f) {
             EXPECT_EQ(f.reserved_c[0], 100);
             EXPECT_EQ(f.reserved_b[3], 107);
             EXPECT_EQ(f.reserved_a, 108);
         }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh image for each row keeps values from an earlier read from satisfying this one.
        resetFlash();
        const SVorn_Flash before = flash;
        HidData_t response = record(kTypeRead, c.command);
        std::copy(payload.begin(), payload.end(), response.data);
        link->queueInput(record(kTypeIdle, 0));  // an unrelated report first
        link->queueInput(response);
        EXPECT_TRUE((vorn.*c.op)());
        const HidData_t request = lastSent();
        EXPECT_EQ(request.type, kTypeRead);
        EXPECT_EQ(request.command, c.command);
        c.check(flash);
        // A read fills its own part and leaves the four magic bytes alone.
        EXPECT_EQ(std::memcmp(before.magic, flash.magic, 4), 0);
    }
}

TEST_F(Commands, AHubThatNeverAnswersEndsTheExchangeAfterAThousandReportsAndSaysWhich) {
    LogCapture log;
    flash.car = 7;
    vorn.acked = 0;
    link->queueInput(readResponse(5, {1}));  // a response to another command
    EXPECT_FALSE(vorn.GetCar());
    // Once the queue is empty the link goes on delivering reports that match nothing, so it is the
    // report limit that ends the exchange.
    EXPECT_EQ(link->reads(), kReadExchangeReports);
    EXPECT_EQ(flash.car, 7);
    EXPECT_EQ(vorn.acked, 0);
    // An unanswered request is not a lost link, unlike a read error or a timeout.
    EXPECT_EQ(vorn.opened, 1);
    EXPECT_EQ(log.matching({"did not answer", "read command 4", "(car)"}).size(), 1u);
}

TEST_F(Commands, AResponseWithAnotherCommandNumberIsSkipped) {
    link->queueInput(readResponse(6, {3}));
    link->queueInput(readResponse(4, {9}));
    vorn.GetAnimation();  // takes the first
    EXPECT_EQ(flash.animation, 3);
    vorn.GetAnimation();  // skips the car response, then runs dry
    EXPECT_EQ(flash.animation, 3);
    // The skipped response is used up and dropped; its 9 does not reach the car field.
    EXPECT_EQ(flash.car, 0);
}

TEST_F(Commands, TheHubVanishingMidExchangeTakesTheLinkDownAndKeepsTheImage) {
    flash.animation = 2;
    link->queueInput(record(kTypeIdle, 0));
    link->whenDry = ScriptedLink::WhenDry::Error;
    EXPECT_FALSE(vorn.GetAnimation());
    // One read for the idle report and one for the error; there is no further attempt.
    EXPECT_EQ(link->reads(), 2);
    EXPECT_EQ(flash.animation, 2);
    EXPECT_EQ(vorn.opened, 0);
    EXPECT_EQ(vorn.lost, 1);
}

TEST_F(Commands, ASilentHubFailsTheReadInsteadOfHanging) {
    link->whenDry = ScriptedLink::WhenDry::Timeout;
    EXPECT_FALSE(vorn.GetCar());
    // The first timeout ends the exchange, so a silent hub does not cost a timeout for each of the
    // thousand reports.
    EXPECT_EQ(link->reads(), 1);
    EXPECT_EQ(vorn.opened, 0);
}

TEST_F(Commands, ShortAndOverlongReportsNeverOverrunTheRecord) {
    link->queueRaw({0, kTypeRead, 4});  // a response of three bytes: car byte reads as 0
    flash.car = 9;
    vorn.GetCar();
    // Bytes missing from a short report count as zero, so the old 9 is replaced and not kept.
    EXPECT_EQ(flash.car, 0);
    std::vector<std::uint8_t> overlong(300, 0xEE);
    overlong[1] = kTypeRead;
    overlong[2] = 6;
    link->queueRaw(overlong);
    vorn.GetAnimation();
    EXPECT_EQ(flash.animation, 0xEE);
    EXPECT_EQ(vorn.in_report.data[52], 0);  // never filled from the wire
}

// One row per request of SetAll: control index (or a marker for the other commands), input, byte.
struct Expected {
    // d0 and d1 are the first two payload bytes; d1 is compared for commands 2 and 5 only.
    std::uint8_t command;
    std::uint16_t index;
    std::uint8_t d0;
    std::uint8_t d1;
};

// The 43 requests are 2 for brightness, 8 LEDs, 6 knob positions, 10 for each of the two multi
// switch groups, 6 buttons and the name.
TEST_F(Commands, SetAllSendsFortyThreeRequestsWithFortyPausesInOrder) {
    TestClock clock;
    SVorn_Flash& f = flash;
    // Neighbouring bytes of the image differ, so a request that takes its value from the next
    // field is caught.
    for (std::size_t i = kPresetOffset; i < sizeof f; ++i)
        flashBytes(f)[i] = static_cast<std::uint8_t>(i);
    std::vector<Expected> expected;
    expected.push_back({3, 0, f.night_brightness, 0});
    expected.push_back({3, 1, f.day_brightness, 0});
    for (int led = 0; led < 8; ++led)
        expected.push_back(
            {1, std::uint16_t(led), std::uint8_t(control::ledRecord(f, led)->H & 0xFF), 0});
    // The position sent and the place in the image differ: position 0 carries knob[1], and
    // position 4 carries knob[2].
    const int knobOrder[6] = {1, 0, 3, 4, 2, 5};
    for (int i = 0; i < 6; ++i) expected.push_back({2, 24, std::uint8_t(i), f.knob[knobOrder[i]]});
    // Positions 4 and 5 are exchanged in the same way; the others match the image.
    const int multiOrder[7] = {0, 1, 2, 3, 5, 4, 6};
    for (int k = 0; k < 2; ++k) {
        expected.push_back({2, 22, std::uint8_t(k), f.clutch[k]});
        for (int i = 0; i < 7; ++i)
            expected.push_back(
                {2, std::uint16_t(26 + k), std::uint8_t(i), f.multi_switch[k][multiOrder[i]]});
        expected.push_back({2, std::uint16_t(20 + k), 0, f.toggle[k].function_up});
        expected.push_back({2, std::uint16_t(20 + k), 1, f.toggle[k].function_down});
    }
    for (int k = 0; k < 6; ++k)
        expected.push_back({2, std::uint16_t(14 + k), 0, f.button[k].function});
    expected.push_back({5, 0, std::uint8_t(f.config_name[0]), std::uint8_t(f.config_name[1])});

    // Pauses follow every request but the two brightness requests and the name.
    std::vector<std::size_t> writesAtPause;
    // Noting how many requests are out at each pause ties the pauses to their places, which a
    // plain count of them would not.
    clock.onSleep = [&] { writesAtPause.push_back(link->written().size()); };

    EXPECT_TRUE(vorn.SetAll());
    const auto sent = link->writtenRecords();
    ASSERT_EQ(sent.size(), 43u);
    ASSERT_EQ(expected.size(), 43u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i));
        EXPECT_EQ(sent[i].type, kTypeWrite);
        EXPECT_EQ(sent[i].command, expected[i].command);
        if (expected[i].command != 5) {
            EXPECT_EQ(+sent[i].index, expected[i].index);
        }
        EXPECT_EQ(sent[i].data[0], expected[i].d0);
        if (expected[i].command == 2 || expected[i].command == 5) {
            EXPECT_EQ(sent[i].data[1], expected[i].d1);
        }
    }
    EXPECT_EQ(clock.sleeps(), std::vector<unsigned>(40, 1));
    std::vector<std::size_t> expectedPauses;
    // The first pause follows the first LED, request 3, and the last follows the last button,
    // request 42. That makes 40.
    for (std::size_t w = 3; w <= 42; ++w) expectedPauses.push_back(w);
    EXPECT_EQ(writesAtPause, expectedPauses);
    for (const HidData_t& r : sent)
        EXPECT_TRUE(r.command != 4 && r.command != 6);  // no car, no effect
}

TEST_F(Commands, SetAllRunsToItsEndWhenTheLinkFailsPartWay) {
    TestClock clock;
    link->failWritesFrom = 10;
    EXPECT_FALSE(vorn.SetAll());
    EXPECT_EQ(link->written().size(), 10u);
    // A failed request does not stop the sequence: ten writes succeed, the rest are refused, and
    // all 40 pauses still happen. The failure shows in the return value.
    EXPECT_EQ(clock.sleeps().size(), 40u);
    EXPECT_EQ(vorn.opened, 0);
    EXPECT_EQ(vorn.lost, 1);
}

}  // namespace
