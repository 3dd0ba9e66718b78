// vorn-hub end to end: the real program against a real vorn-hub-sim process. Every request
// the hub receives is compared byte for byte with what the window sends for the same edit
// (a request sets only its own fields; the rest stay from the request before).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli_fixture.h"
#include "core/device/access_help.h"
#include "core/device/control_map.h"
#include "core/device/flash.h"
#include "core/device/monitor.h"
#include "hub_model.h"

namespace clitest {
namespace {

using Json = nlohmann::json;
using Requests = std::vector<HidData_t>;

// The read commands of a full read, in the order they are sent; expectRequests compares by
// position, so the order counts as much as the set. Command 3, which the brightness writes use, is
// not among them.
constexpr std::uint8_t kFullRead[] = {6, 4, 1, 2, 5, 7, 8, 9};

// Compares the describe() texts rather than raw structs, so a mismatch prints readably. The size
// check comes first because the loop indexes both lists; when it fails it leaves this helper, but
// the calling test goes on.
void expectRequests(const Requests& got, const Requests& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k)
        EXPECT_EQ(describe(got[k]), describe(want[k])) << "request " << k;
}

// Builds the name field as it travels: the text followed by zeros up to kNameSize. "Wet" becomes
// three letters and then zeros. A longer text is cut at kNameSize, and one that fills the field
// has no terminating zero.
std::vector<std::uint8_t> nameBytes(const std::string& text) {
    std::vector<std::uint8_t> b(kNameSize, 0);
    std::memcpy(b.data(), text.data(), std::min(text.size(), kNameSize));
    return b;
}

// What the window's Load sends after its full read: SetAll of the image.
Requests setAllOf(Composer& c, SVorn_Flash f) {
    // The composer comes in by reference because a request keeps the fields that the one before it
    // left. Callers must therefore pass the same composer that made the preceding requests, and
    // the order of the calls here shapes the bytes as well as the sequence.
    Requests r;
    r.push_back(c.write(3, 0, {f.night_brightness}));
    r.push_back(c.write(3, 1, {f.day_brightness}));
    for (int led = 0; led < 8; ++led) {
        const SLed* l = control::ledRecord(f, led);
        // The hue needs two bytes and goes low byte first: 300 is 0x012C and is sent as 0x2C,
        // 0x01. Saturation and value take one byte apiece.
        r.push_back(c.write(1, led,
                            {static_cast<std::uint8_t>(l->H & 0xFF),
                             static_cast<std::uint8_t>(l->H >> 8), l->S, l->V}));
    }
    // Maps a knob input to its byte in the image, since the two orders differ: input 0 takes
    // knob[1], input 2 takes knob[3] and input 4 takes knob[2].
    const int knob[6] = {1, 0, 3, 4, 2, 5};
    for (int in = 0; in < 6; ++in)
        r.push_back(c.write(2, 24, {std::uint8_t(in), f.knob[knob[in]]}));
    // The same kind of map for a multi switch, where just two entries change places: input 4 takes
    // byte 5 and input 5 takes byte 4.
    const int multi[7] = {0, 1, 2, 3, 5, 4, 6};
    for (int k = 0; k < 2; ++k) {
        // Both clutches share index 22 and differ by input, while the multi switches have indexes
        // 26 and 27 and the toggles 20 and 21, with input 0 for up and 1 for down.
        r.push_back(c.write(2, 22, {std::uint8_t(k), f.clutch[k]}));
        for (int in = 0; in < 7; ++in)
            r.push_back(c.write(2, 26 + k, {std::uint8_t(in), f.multi_switch[k][multi[in]]}));
        r.push_back(c.write(2, 20 + k, {0, f.toggle[k].function_up}));
        r.push_back(c.write(2, 20 + k, {1, f.toggle[k].function_down}));
    }
    // Buttons have an index of their own, 14 to 19, and a single input 0, so button6 is index 19.
    for (int k = 0; k < 6; ++k) r.push_back(c.write(2, 14 + k, {0, f.button[k].function}));
    // The whole field is copied by length, not as a C string, so bytes that lie behind the name's
    // terminating zero are sent too.
    const std::vector<std::uint8_t> name(f.config_name, f.config_name + kNameSize);
    r.push_back(c.write(5, -1, name));
    return r;
}

// Advances the caller's composer through the eight reads, so that writes composed after it carry
// on from the fields the last read left.
Requests fullRead(Composer& c) {
    Requests r;
    for (std::uint8_t n : kFullRead) r.push_back(c.read(n));
    return r;
}

// Counts whatever is not a read as a write, so a firmware request would also make this true.
bool anyWrite(const Requests& r) {
    for (const HidData_t& q : r)
        if (q.type != kTypeRead) return true;
    return false;
}

// A preset of valid values, unlike the hub's own, for the car-0 folder.
std::vector<std::uint8_t> samplePreset(const std::string& name) {
    // The pattern varies from byte to byte but stays below 90, which keeps function codes inside
    // the 0..99 that import takes without --force. Byte 12 is 87, and byte 13 wraps from 94 to 4.
    std::vector<std::uint8_t> p(kPresetSize);
    for (std::size_t k = 0; k < p.size(); ++k) p[k] = static_cast<std::uint8_t>((k * 7 + 3) % 90);
    // Laying the bytes over a flash image lets the fields below be set by name instead of by
    // offset. The result is cut out again from kPresetOffset to the end of the image.
    SVorn_Flash f{};
    std::memcpy(flashBytes(f) + kPresetOffset, p.data(), p.size());
    f.day_brightness = 150;
    f.night_brightness = 40;
    // The pattern would give two-byte hues far beyond 360, so the LED records are set outright.
    // Hues from 300 to 307 also differ per LED and need their high byte, which shows up a swapped
    // byte order.
    for (int led = 0; led < 8; ++led)
        *control::ledRecord(f, led) = SLed{static_cast<std::uint16_t>(300 + led), 50, 60};
    // The stored effect counts from zero: 2 here is effect 3 on the command line.
    f.animation = 2;
    // Clearing the field first replaces the pattern with zeros, so the name ends where its text
    // ends. The copy takes the name's full length, so name must fit in kNameSize bytes.
    std::memset(f.config_name, 0, kNameSize);
    std::memcpy(f.config_name, name.data(), name.size());
    return {flashBytes(f) + kPresetOffset, flashBytes(f) + sizeof f};
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Cli : public CliTest {};

// Runs the cases one after another against a single hub and compares what it received after each
// run. The edits add up, so the closing show can check the last value that was set for a field.
TEST_F(Cli, EachSetSendsTheWindowsRequestForThatEdit) {
    startHub();
    // The expected requests are a function rather than a list because they have to be composed in
    // order on a composer, which the loop supplies.
    struct Case {
        std::vector<std::string> args;
        std::function<Requests(Composer&)> want;
    };
    const Case cases[] = {
        {{"set", "brightness", "day", "180"},
         [](Composer& c) { return Requests{c.write(3, 1, {180})}; }},
        {{"set", "brightness", "night", "10"},
         [](Composer& c) { return Requests{c.write(3, 0, {10})}; }},
        {{"set", "effect", "5"}, [](Composer& c) { return Requests{c.write(6, -1, {4})}; }},
        {{"set", "led", "6", "120", "50", "75"},
         [](Composer& c) {
             // LED 6 is index 5 on the wire, since the command line counts from 1. The hue 120
             // fits the low byte, which leaves the high byte 0.
             return Requests{c.write(1, 5, {120, 0, 50, 75})};
         }},
        {{"set", "led", "8", "300", "100", "100"},
         [](Composer& c) {
             // Hue 300 is 0x012C, low byte first; this case covers a hue that does not fit one
             // byte.
             return Requests{c.write(1, 7, {0x2C, 0x01, 100, 100})};
         }},
        {{"set", "led", "7", "#ff0000"},
         [](Composer& c) {
             // Pure red is hue 0 with full saturation and value, so a colour given as RGB is sent
             // as HSV.
             return Requests{c.write(1, 6, {0, 0, 100, 100})};
         }},
        // The light switch keeps hue and saturation: the LED is read first.
        {{"set", "led", "1", "off"},
         [](Composer& c) {
             // Off changes the value alone: the hue 0 and saturation 100 that were read go back
             // unchanged, with value 0.
             return Requests{c.read(1), c.write(1, 0, {0, 0, 100, 0})};
         }},
        {{"set", "led", "1", "on"},
         [](Composer& c) {
             // The case before left this LED at value 0, so the 100 here comes from the switch
             // itself and not from what was read.
             return Requests{c.read(1), c.write(1, 0, {0, 0, 100, 100})};
         }},
        // A function by name is looked up in the hub's car's list, read first.
        {{"set", "function", "knob1", "Horn"},
         [](Composer& c) {
             // Horn is code 1, and knob1 is input 0 of index 24.
             return Requests{c.read(4), c.write(2, 24, {0, 1})};
         }},
        {{"set", "function", "multi2-5", "2"},
         [](Composer& c) {
             // The car is read even when the function is given as a number. multi2-5 is the second
             // multi switch, index 27, and its fifth input, 4.
             return Requests{c.read(4), c.write(2, 27, {4, 2})};
         }},
        {{"set", "function", "toggle1-down", "headlight flash"},
         [](Composer& c) {
             return Requests{c.read(4), c.write(2, 20, {1, 2})};
         }},
        {{"set", "function", "clutch-right", "5"},
         [](Composer& c) {
             // The right clutch is input 1 of the index 22 that both clutches share.
             return Requests{c.read(4), c.write(2, 22, {1, 5})};
         }},
        {{"set", "function", "button6", "13", "--force"},
         [](Composer& c) {
             return Requests{c.read(4), c.write(2, 19, {0, 13})};
         }},
        {{"set", "name", "Night run"},
         [](Composer& c) { return Requests{c.write(5, -1, nameBytes("Night run"))}; }},
        {{"set", "car", "Rally Hatchback"},
         [](Composer& c) { return Requests{c.write(4, -1, {2})}; }},
        {{"set", "car", "1"}, [](Composer& c) { return Requests{c.write(4, -1, {1})}; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args[1] + " " + k.args[2]);
        const RunResult r = run(k.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        // Each run is a new process that has sent nothing yet, so the expectation starts from a
        // fresh composer too; one kept across cases would carry over fields this process never
        // set.
        Composer c;
        const Requests want = k.want(c);
        expectRequests(requests(want.size()), want);
        // Drops this case's requests, so that the next comparison starts at position 0 again.
        clearRequests();
    }
    // The hub holds what was set.
    const Json shown = Json::parse(run({"show", "--json"}).out);
    // The car is 1 and not 2 because the case that sets it by number comes after the one that sets
    // it by name.
    EXPECT_EQ(shown["car"]["id"], 1);
    EXPECT_EQ(shown["config_name"], "Night run");
    EXPECT_EQ(shown["brightness"]["day"], 180);
    EXPECT_EQ(shown["effect"], 5);
    // LED 6 was set to 120, 50, 75. The value 75% of 255 is 191, or 0xbf, for green; red and blue
    // get half of that, 95, or 0x5f.
    EXPECT_EQ(shown["leds"][5]["rgb"], "#5fbf5f");
}

// Runs the whole list twice, without a hub and then with one, and wants status 2 both times. A
// program that looked for the hub before checking its values would end with 3 in the first round.
TEST_F(Cli, BadValuesAreRefusedWithNothingSent) {
    // Many entries sit just outside a limit: effects 0 and 6 around 1..5, LEDs 0 and 9 around
    // 1..8, hue 361, saturation 101. Others have the wrong form, such as "2x", a colour with four
    // digits, or a missing or unknown word.
    const std::vector<std::vector<std::string>> cases = {
        {"set", "car", "99"},
        {"set", "car", "Nowhere"},
        {"set", "brightness", "day", "9"},
        {"set", "brightness", "day", "256"},
        {"set", "brightness", "dusk", "100"},
        {"set", "effect", "0"},
        {"set", "effect", "6"},
        {"set", "effect", "2x"},
        {"set", "led", "0", "1", "2", "3"},
        {"set", "led", "9", "1", "2", "3"},
        {"set", "led", "1", "361", "0", "0"},
        {"set", "led", "1", "0", "101", "0"},
        {"set", "led", "1", "0", "0", "-1"},
        {"set", "led", "1", "#12345g"},
        {"set", "led", "1", "#1234"},
        {"set", "led", "1", "dim"},
        {"set", "function", "toggle2", "1"},
        {"set", "function", "pedal", "1"},
        {"set", "function", "button1", "100"},
        {"set", "function", "button1", "-1"},
        {"set", "function", "button1", ""},
        {"set", "name", std::string(51, 'n')},
        {"set", "name"},
        {"set", "colour", "1"},
        {"set"},
        {"set", "car", "1", "--loud"},
        {"fly"},
        {"apply", "../escape"},
        {"save", "a/b"},
        {"save", "\u9ed8\u8ba4\u8bbe\u7f6e"},  // the name dialog refuses it too
        {"save", "   "},                       // as empty as an empty name
        {"help", "bogus"},
        {"watch", "--start-delay", ""},
        {"watch", "--start-delay", " 5"},
        {"watch", "--start-delay", "1e3"},
        {"watch", "--start-delay", "-1"},
        {"watch", "--start-delay", "."},
        {},
    };
    // Without a hub and with one: values are refused before the hub is looked for.
    for (const bool hub : {false, true}) {
        SCOPED_TRACE(hub ? "with a hub" : "without a hub");
        if (hub) startHub();
        for (const auto& args : cases) {
            SCOPED_TRACE(args.empty() ? "(none)" : args.back());
            const RunResult r = run(args);
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err, "");
        }
    }
    // Looked at once after both rounds, so a single request from one of these command lines fails
    // the test.
    EXPECT_TRUE(requests().empty());

    // A name the hub's car does not have is known only after reading the car.
    const RunResult r = run({"set", "function", "button1", "Warp Drive"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Warp Drive"), std::string::npos);
    Composer c;
    // The refusal costs one read of the car and no write.
    expectRequests(requests(1), {c.read(4)});
}

// Separates two conditions a script may want to tell apart: status 3 when there is no hub, and 8
// when there is one whose firmware is too old for the command.
TEST_F(Cli, HubStatesHaveTheirOwnExitStatus) {
    // No hub at all.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"show"}, {"set", "car", "1"}, {"list"}, {"apply", "x"}, {"flash"}}) {
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(run(args).status, 3);
    }
    // Older firmware: listed as such, and nothing but flash talks to it.
    startHub({"--release", "0x0300"});
    const RunResult list = run({"list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    const Json hubs = Json::parse(list.out);
    ASSERT_EQ(hubs.size(), 1u);
    EXPECT_EQ(hubs[0]["release"], "0x0300");
    EXPECT_EQ(hubs[0]["state"], "needs-update");
    EXPECT_EQ(hubs[0]["path"], socket.string());
    EXPECT_EQ(run({"show"}).status, 8);
    EXPECT_EQ(run({"set", "effect", "2"}).status, 8);
    // The release was listed and both commands were refused without one request reaching the hub,
    // so its age is known before anything is asked of it.
    EXPECT_TRUE(requests().empty());
}

TEST_F(Cli, AHubThisUserMayNotOpenIsNotAccessible) {
    // Root is not held back by the socket's mode bits, so under root the test depends on setpriv
    // to get a user who is, and is skipped where that is not installed.
    if (geteuid() == 0 && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv";
    startHub();
    fs::permissions(socket, fs::perms::none);  // as a hidraw node without the udev rule
    const RunResult show = runAsOtherUser({"show"});
    EXPECT_EQ(show.status, 4) << show.err;
    EXPECT_NE(show.err.find(socket.string()), std::string::npos) << show.err;
    EXPECT_NE(show.err.find(accessHelp(socket.string()).sentence), std::string::npos) << show.err;
    const RunResult list = runAsOtherUser({"list", "--json"});
    // A hub that cannot be opened is still a result for list: it succeeds and reports the hub's
    // state, whereas show fails with 4.
    ASSERT_EQ(list.status, 0) << list.err;
    const Json hubs = Json::parse(list.out);
    ASSERT_EQ(hubs.size(), 1u);
    EXPECT_EQ(hubs[0]["state"], "not-accessible");
    EXPECT_TRUE(requests().empty());
}

// One silent command is enough to fail whatever needs a full read. show prints no partial
// document, and save neither leaves a preset file behind nor writes the new name to the hub.
TEST_F(Cli, AHubThatDoesNotAnswerIsAHubError) {
    startHub({"--silent", "5"});  // the configuration name is never answered
    const RunResult show = run({"show", "--json"});
    EXPECT_EQ(show.status, 6);
    EXPECT_EQ(show.out, "");
    EXPECT_NE(show.err.find("did not answer"), std::string::npos) << show.err;
    const RunResult save = run({"save", "Never"});
    EXPECT_EQ(save.status, 6);
    EXPECT_FALSE(fs::exists(presetFile("Touring Coupe", "Never")));
    EXPECT_FALSE(anyWrite(requests()));
    // A write needs no answer.
    EXPECT_EQ(run({"set", "effect", "3"}).status, 0);
}

// A hub that never answers one read command, for each of the eight: show exits 6 and names
// that command. The eight hubs and programs run side by side, since each unanswered read
// waits out its thousand reports of the simulator's stream.
TEST_F(Cli, AReadTheHubLeavesUnansweredFailsNamingTheCommand) {
    struct Case {
        int command;
        const char* what;
    };
    const Case cases[] = {{6, "light effect"},
                          {4, "car"},
                          {1, "LEDs"},
                          {2, "functions"},
                          {5, "configuration name"},
                          {7, "owner name"},
                          {8, "distributor name"},
                          {9, "factory record"}};
    // Owns the simulators until the test returns, so they are still running while the second loop
    // waits for the programs.
    std::vector<std::unique_ptr<SimProcess>> hubs;
    std::vector<int> shows;
    const fs::path own = socket;
    for (const Case& c : cases) {
        const std::string n = std::to_string(c.command);
        // The fixture's socket is pointed at each simulator in turn before its show is started,
        // and put back after the loop. The command number in the file names keeps the eight
        // sockets, logs and outputs apart.
        socket = dir / ("hub" + n + ".sock");
        hubs.push_back(std::make_unique<SimProcess>());
        ASSERT_TRUE(hubs.back()->start(socket, dir / ("sim" + n + ".log"), {"--silent", n}));
        shows.push_back(start({"show", "--json"}, dir / ("show" + n)));
    }
    socket = own;
    // Waiting begins after the last start, so the test takes about as long as its slowest pair and
    // not the sum of the eight.
    for (std::size_t k = 0; k < shows.size(); ++k) {
        SCOPED_TRACE(cases[k].what);
        const std::string n = std::to_string(cases[k].command);
        EXPECT_EQ(wait(shows[k]), 6);
        EXPECT_TRUE(readBytes(dir / ("show" + n)).empty());
        const std::vector<std::uint8_t> err = readBytes(dir / ("show" + n + ".err"));
        EXPECT_NE(std::string(err.begin(), err.end())
                      .find(std::string("did not answer (") + cases[k].what + ")"),
                  std::string::npos);
    }
}

// Checks both sides of show: the eight reads that reach the hub, and the JSON made from the
// answers, with one entry of each kind compared in full.
TEST_F(Cli, ShowPrintsTheWholeConfigurationReadInFull) {
    startHub();
    const RunResult r = run({"show", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    Composer c;
    expectRequests(requests(8), fullRead(c));
    const Json d = Json::parse(r.out);
    EXPECT_EQ(d["schema"], 1);
    EXPECT_EQ(d["release"], "0x0400");
    EXPECT_EQ(d["car"], (Json{{"id", 0}, {"name", "Touring Coupe"}}));
    EXPECT_EQ(d["config_name"], "Sprint setup");
    EXPECT_EQ(d["user_name"], "Demo Driver");
    EXPECT_EQ(d["distributor_name"], "Vorn Racing Supply");
    EXPECT_EQ(d["brightness"], (Json{{"day", 200}, {"night", 60}}));
    EXPECT_EQ(d["effect"], 2);
    ASSERT_EQ(d["leds"].size(), 8u);
    // Entry 6 is the seventh LED. With value 100 red is 255; saturation 80 leaves blue at 51, or
    // 0x33; hue 40 puts green two thirds of the way between them, at 187, or 0xbb.
    EXPECT_EQ(d["leds"][6], (Json{{"control", "toggle1"},
                                  {"on", true},
                                  {"h", 40},
                                  {"s", 80},
                                  {"v", 100},
                                  {"rgb", "#ffbb33"}}));
    // Six buttons, four toggle directions and two clutches make 12, then come 6 knob inputs and 14
    // multi switch inputs: 32 in all. Hence knob1 is entry 12, and multi1-5 is entry 18 + 4 = 22.
    ASSERT_EQ(d["controls"].size(), 32u);
    // The knob's input 0 is image byte knob[1]; a multi switch's input 4 is its byte 5.
    EXPECT_EQ(d["controls"][12]["name"], "knob1");
    EXPECT_EQ(d["controls"][12]["code"], 14);
    EXPECT_EQ(d["controls"][22]["name"], "multi1-5");
    EXPECT_EQ(d["controls"][22]["code"], 24);
    // Index and input are the pair a write to this control uses, so button1 shows 14 and 0.
    EXPECT_EQ(d["controls"][0], (Json{{"name", "button1"},
                                      {"kind", "button"},
                                      {"index", 14},
                                      {"input", 0},
                                      {"code", 1},
                                      {"function", "Horn"}}));

    // Names are the hub's bytes: JSON gets them escaped, and a byte that is not UTF-8 as U+FFFD.
    ASSERT_EQ(run({"set", "name", "a\"b\\c\td\xE9!"}).status, 0);
    const RunResult odd = run({"show", "--json"});
    ASSERT_EQ(odd.status, 0);
    EXPECT_EQ(Json::parse(odd.out)["config_name"], "a\"b\\c\td\xEF\xBF\xBD!");

    const RunResult text = run({"show"});
    ASSERT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("Touring Coupe"), std::string::npos);
    EXPECT_NE(text.out.find("clutch-left"), std::string::npos);
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos);  // no colours off a terminal
}

// Sorts the commands by what they need from the hub: its whole configuration, just its car, or
// nothing. Naming the car with --car spares presets and export even that one read.
TEST_F(Cli, CommandsThatOnlyReadSendOnlyTheReadsTheyNeed) {
    startHub();
    // Stored before the loop so that the export cases have a preset to find, under the name of car
    // 0, which is the simulator's car.
    writeBytes(presetFile("Touring Coupe", "Kept"), samplePreset("Kept"));
    struct Case {
        std::vector<std::string> args;
        bool fullRead;  // else only the car, or nothing with no hub needed
        bool car;
    };
    const Case cases[] = {
        {{"backup", (dir / "b.json").string()}, true, false},
        {{"export", "--current", (dir / "c.json").string()}, true, false},
        {{"show"}, true, false},
        {{"presets"}, false, true},
        {{"export", "Kept", (dir / "k.json").string()}, false, true},
        {{"presets", "--car", "0"}, false, false},
        {{"export", "Kept", (dir / "k2.json").string(), "--car", "Touring Coupe"}, false, false},
        {{"list"}, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args[0] + " " + (k.args.size() > 1 ? k.args[1] : ""));
        const RunResult r = run(k.args);
        ASSERT_EQ(r.status, 0) << r.err;
        Composer c;
        // fullRead is looked at first, then car; with both false the run must have sent no
        // request.
        const Requests want = k.fullRead ? fullRead(c) : k.car ? Requests{c.read(4)} : Requests{};
        expectRequests(requests(want.size()), want);
        clearRequests();
    }
}

// Saving under a new name reads the configuration, stores it as a file and then writes the name to
// the hub. The second save, which gives no name, shows that this write is left out when the name
// is already the hub's.
TEST_F(Cli, SaveIsTheWindowsSaveAndNew) {
    startHub();
    const RunResult r = run({"save", "Wet"});
    ASSERT_EQ(r.status, 0) << r.err;
    Composer c;
    Requests want = fullRead(c);
    want.push_back(c.write(5, -1, nameBytes("Wet")));
    expectRequests(requests(want.size()), want);
    const std::vector<std::uint8_t> wet = readBytes(presetFile("Touring Coupe", "Wet"));
    ASSERT_EQ(wet.size(), kPresetSize);
    EXPECT_EQ(wet[0], 200);  // day brightness first
    // The configuration name starts at byte 67 of a preset. Building the string from a char
    // pointer stops at the first zero, so the padding does not take part in the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(wet.data()) + 67), "Wet");
    clearRequests();

    // Save under the configuration's own name sends nothing beyond the read.
    ASSERT_EQ(run({"save"}).status, 0);
    // A second process needs a second composer. Its eight reads are the whole expectation, because
    // the first save already named the hub's configuration "Wet".
    Composer c2;
    expectRequests(requests(8), fullRead(c2));
    // The hub's settings did not change between the two saves, so the file must hold the same
    // bytes.
    EXPECT_EQ(readBytes(presetFile("Touring Coupe", "Wet")), wet);

    const RunResult list = run({"presets", "--car", "Touring Coupe", "--json"});
    ASSERT_EQ(list.status, 0);
    EXPECT_EQ(Json::parse(list.out)["presets"], Json::array({"Wet"}));
}

TEST_F(Cli, ApplyIsTheWindowsLoad) {
    startHub();
    const std::vector<std::uint8_t> preset = samplePreset("Fast");
    writeBytes(presetFile("Touring Coupe", "Fast"), preset);
    const RunResult r = run({"apply", "Fast"});
    ASSERT_EQ(r.status, 0) << r.err;

    // Rebuilds the image the program should be sending: the preset's bytes at their offset, then
    // the name as Load writes it, on zeros so that nothing of the old name remains.
    SVorn_Flash f{};
    std::memcpy(flashBytes(f) + kPresetOffset, preset.data(), preset.size());
    std::memset(f.config_name, 0, kNameSize);
    std::memcpy(f.config_name, "Fast\r", 5);  // Load names the configuration after the preset
    Composer c;
    // Reads and writes come from one process, so a single composer makes both; the first write
    // inherits fields from the last read.
    Requests want = fullRead(c);
    const Requests all = setAllOf(c, f);
    want.insert(want.end(), all.begin(), all.end());
    // 2 brightness values, 8 LEDs, 6 knob inputs, 10 requests for each of the 2 sides, 6 buttons
    // and the name: 2 + 8 + 6 + 20 + 6 + 1 = 43. It guards against a setAllOf that leaves
    // something out.
    ASSERT_EQ(all.size(), 43u);
    expectRequests(requests(want.size()), want);
    clearRequests();

    // A preset that does not exist ends with 7, writes nothing to the hub, and must not be created
    // by the attempt to open it.
    const RunResult missing = run({"apply", "Slow"});
    EXPECT_EQ(missing.status, 7);
    EXPECT_FALSE(anyWrite(requests(8)));
    EXPECT_FALSE(fs::exists(presetFile("Touring Coupe", "Slow")));
}

TEST_F(Cli, ExportAndImportGiveBackTheSamePresetFile) {
    startHub();
    // One plain preset and one whose bytes lie outside what the window would make: a name
    // with a line break, stray bytes after its end, a byte that is not UTF-8, big codes.
    std::vector<std::uint8_t> odd = samplePreset("Odd\r");
    // The name starts at byte 67: "Odd\r" fills 67 to 70 and its zero is at 71, so this byte at 72
    // lies behind the end, where a copy made as text would lose it.
    odd[67 + 5] = 0xE9;
    odd[67 + 49] = 0x7F;
    // These three values lie beyond what import takes unforced: codes end at 99, saturation at
    // 100, and effects at 5.
    odd[2] = 250;  // button1's code
    odd[6] = 200;  // button1's saturation
    odd[66] = 9;   // effect 10
    writeBytes(presetFile("Touring Coupe", "Plain"), samplePreset("Plain"));
    writeBytes(presetFile("Touring Coupe", "Odd"), odd);

    for (const std::string name : {"Plain", "Odd"}) {
        SCOPED_TRACE(name);
        const fs::path file = dir / (name + ".json");
        const RunResult e = run({"export", name, file.string()});
        ASSERT_EQ(e.status, 0) << e.err;
        const Json doc = Json::parse(readBytes(file));
        EXPECT_EQ(doc["format"], "vorn-hub-preset");
        EXPECT_EQ(doc["version"], 1);
        EXPECT_EQ(doc["car"], (Json{{"id", 0}, {"name", "Touring Coupe"}}));
        // Odd needs --force for its out-of-range values; Plain goes without it, which shows that
        // an ordinary export is accepted as it is.
        const std::vector<std::string> force =
            name == "Odd" ? std::vector<std::string>{"--force"} : std::vector<std::string>{};
        // Importing under a second name leaves the original file in place to compare with.
        std::vector<std::string> args = {"import", file.string(), "--as", name + "2"};
        args.insert(args.end(), force.begin(), force.end());
        const RunResult i = run(args);
        ASSERT_EQ(i.status, 0) << i.err;
        // Compares the files byte for byte, so the stray bytes behind Odd's name must have
        // survived the JSON as well.
        EXPECT_EQ(readBytes(presetFile("Touring Coupe", name + "2")),
                  readBytes(presetFile("Touring Coupe", name)));
    }
    // Standard output and input work as files.
    const RunResult e = run({"export", "Plain", "-"});
    ASSERT_EQ(e.status, 0);
    // The exported text itself is the input here, as it would be in a pipe between the two
    // commands.
    ASSERT_EQ(run({"import", "-", "--as", "Piped"}, e.out).status, 0);
    EXPECT_EQ(readBytes(presetFile("Touring Coupe", "Piped")),
              readBytes(presetFile("Touring Coupe", "Plain")));
    // A name of blanks is refused like an empty one.
    EXPECT_EQ(run({"import", "-", "--as", "   "}, e.out).status, 2);
    EXPECT_FALSE(fs::exists(presetFile("Touring Coupe", "   ")));
    EXPECT_FALSE(anyWrite(requests()));
}

TEST_F(Cli, ImportRefusesABadFileFieldByField) {
    startHub();
    writeBytes(presetFile("Touring Coupe", "Good"), samplePreset("Good"));
    ASSERT_EQ(run({"export", "Good", (dir / "good.json").string()}).status, 0);
    const Json good = Json::parse(readBytes(dir / "good.json"));
    // forceTakesIt divides the cases in two. Values that still fit the preset's bytes but break a
    // rule can be forced; a document of the wrong shape, or with a value that has no room, stays
    // refused.
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        bool forceTakesIt;
    };
    // The code cases show where the line runs: 100 is past the 0..99 limit but fits a byte, so
    // --force takes it, while 256 fits no byte and is refused either way.
    const Case cases[] = {
        {"unknown version", [](Json& d) { d["version"] = 2; }, true},
        {"code outside 0..99", [](Json& d) { d["functions"][3]["code"] = 100; }, true},
        {"another car",
         [](Json& d) {
             d["car"] = {{"id", 1}, {"name", "Endurance Prototype"}};
         },
         true},
        {"car name not the catalogue's", [](Json& d) { d["car"]["name"] = "Other"; }, true},
        {"hue outside 0..360", [](Json& d) { d["leds"][2]["h"] = 361; }, true},
        {"name too long", [](Json& d) { d["config_name"] = std::string(51, 'x'); }, false},
        {"code beyond a byte", [](Json& d) { d["functions"][0]["code"] = 256; }, false},
        {"missing field", [](Json& d) { d.erase("brightness"); }, false},
        {"a list too short", [](Json& d) { d["leds"].erase(7); }, false},
        {"controls out of order", [](Json& d) { std::swap(d["functions"][0], d["functions"][1]); },
         false},
        {"a code as text", [](Json& d) { d["functions"][0]["code"] = "1"; }, false},
        {"a backup", [](Json& d) { d["format"] = "vorn-hub-backup"; }, false},
        {"not JSON", [](Json& d) { d = "{"; }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Starts from the good document again, so a case contains just the one change it names.
        Json doc = good;
        k.change(doc);
        const fs::path file = dir / "bad.json";
        // The last case turns the document into a string holding "{", which is written raw. dump()
        // would put quotes around it and so make it valid JSON.
        std::ofstream(file) << (doc.is_string() ? doc.get<std::string>() : doc.dump());
        const RunResult r = run({"import", file.string(), "--as", "Bad"});
        EXPECT_EQ(r.status, 7) << r.err;
        EXPECT_NE(r.err, "");
        EXPECT_FALSE(fs::exists(presetFile("Touring Coupe", "Bad")));
        // The same file a second time, now forced; the status and the presence of the preset must
        // agree about whether it was taken.
        const RunResult forced = run({"import", file.string(), "--as", "Bad", "--force"});
        EXPECT_EQ(forced.status, k.forceTakesIt ? 0 : 7) << forced.err;
        EXPECT_EQ(fs::exists(presetFile("Touring Coupe", "Bad")), k.forceTakesIt);
        // Clears the way for the next case, which begins by expecting that no such preset exists.
        fs::remove(presetFile("Touring Coupe", "Bad"));
    }
    EXPECT_FALSE(anyWrite(requests()));
    EXPECT_EQ(run({"import", (dir / "none.json").string()}).status, 7);
    EXPECT_EQ(run({"import", dir.string()}).status, 7);  // a folder
    // A damaged (short) preset is not exported as if it were whole.
    writeBytes(presetFile("Touring Coupe", "Short"), std::vector<std::uint8_t>(50, 1));
    // The file holds 50 bytes, fewer than kPresetSize. Export must fail before it creates its
    // output, as the next check confirms.
    EXPECT_EQ(run({"export", "Short", (dir / "short.json").string()}).status, 7);
    EXPECT_FALSE(fs::exists(dir / "short.json"));
    EXPECT_EQ(run({"export", "Good", (dir / "no-such-folder" / "x.json").string()}).status, 7);
}

TEST_F(Cli, ImportApplyStoresThenLoads) {
    startHub();
    writeBytes(presetFile("Touring Coupe", "Dry"), samplePreset("Dry"));
    ASSERT_EQ(run({"export", "Dry", (dir / "dry.json").string()}).status, 0);
    // With the original gone, the preset that gets loaded can come from the imported document
    // alone.
    fs::remove(presetFile("Touring Coupe", "Dry"));
    // Forgets what the export sent, so the comparison below starts with the import's first
    // request.
    clearRequests();
    const RunResult r = run({"import", (dir / "dry.json").string(), "--apply"});
    ASSERT_EQ(r.status, 0) << r.err;
    SVorn_Flash f{};
    const std::vector<std::uint8_t> dry = samplePreset("Dry\r");  // named as Load names it
    std::memcpy(flashBytes(f) + kPresetOffset, dry.data(), dry.size());
    Composer c;
    Requests want = fullRead(c);
    const Requests all = setAllOf(c, f);
    want.insert(want.end(), all.begin(), all.end());
    expectRequests(requests(want.size()), want);
    const Json shown = Json::parse(run({"show", "--json"}).out);
    EXPECT_EQ(shown["brightness"]["day"], 150);
    // The configuration was named "Dry" with a carriage return after it; show leaves that off.
    EXPECT_EQ(shown["config_name"], "Dry");
}

// Takes a backup, changes five kinds of setting, restores, and compares the full output of show
// with the one from the start. The requests are compared too, since the order in which they arrive
// matters.
TEST_F(Cli, RestorePutsBackWhatBackupSaved) {
    startHub();
    const RunResult before = run({"show", "--json"});
    ASSERT_EQ(run({"backup", (dir / "b.json").string()}).status, 0);
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"set", "car", "3"},
                                               {"set", "effect", "5"},
                                               {"set", "led", "2", "10", "10", "10"},
                                               {"set", "name", "Changed"},
                                               {"set", "brightness", "night", "99"}})
        ASSERT_EQ(run(args).status, 0);
    // Proves that the edits took effect; without it, the equality after the restore could hold
    // although nothing had been restored.
    ASSERT_NE(run({"show", "--json"}).out, before.out);
    clearRequests();
    const RunResult r = run({"restore", (dir / "b.json").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The car as its pick sends it, the rest as Load sends it, then the effect as its pick.
    const SVorn_Flash demo = HubModel::demoConfig();
    Composer c;
    // Unlike apply, restore sends no reads first, so the composer starts with the car write. The
    // expected total is 1 + 43 + 1 = 45 requests.
    Requests want = {c.write(4, -1, {demo.car})};
    const Requests all = setAllOf(c, demo);
    want.insert(want.end(), all.begin(), all.end());
    // The effect needs a request of its own because setAllOf has none for it.
    want.push_back(c.write(6, -1, {demo.animation}));
    expectRequests(requests(want.size()), want);
    EXPECT_EQ(run({"show", "--json"}).out, before.out);
    // A preset is not a backup.
    ASSERT_EQ(run({"export", "--current", (dir / "p.json").string()}).status, 0);
    // Both documents are valid JSON from this program, so it is their format that decides; the
    // wrong kind is refused with 7.
    EXPECT_EQ(run({"restore", (dir / "p.json").string()}).status, 7);

    // A car the catalogue does not have goes only with --force.
    Json backup = Json::parse(std::ifstream(dir / "b.json"));
    backup["car"] = {{"id", 99}, {"name", ""}};
    std::ofstream(dir / "b99.json") << backup.dump();
    clearRequests();
    const RunResult unknown = run({"restore", (dir / "b99.json").string()});
    EXPECT_EQ(unknown.status, 7);
    EXPECT_NE(unknown.err.find("car 99 is not in the catalogue"), std::string::npos) << unknown.err;
    // The refusal comes before the first request, so the hub is not left partly restored.
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(run({"restore", (dir / "b99.json").string(), "--force"}).status, 0);
    EXPECT_EQ(requests(1).front().command, 4);  // the car goes first
}

// The sample images for the simulator, in dir/fw.
struct Images {
    std::string boot, app;
};
// Runs the sample generator and returns the paths of its two images. The dump folder is made here
// as well, for the test that has the simulator store what it was sent.
Images sampleImages(const fs::path& dir) {
    fs::create_directories(dir / "fw" / "dump");
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    EXPECT_EQ(std::system((std::string(VORN_FWSAMPLE) + " " + (dir / "fw").string()).c_str()), 0);
    return {(dir / "fw" / "vorn_boot_2.bin").string(), (dir / "fw" / "vorn_4.bin").string()};
}

bool anyFirmwareRequest(const Requests& r) {
    return std::any_of(r.begin(), r.end(),
                       [](const HidData_t& q) { return q.type == kTypeFirmware; });
}

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The last "transfer K: P% (X of Y packets)" or "check K: ..." line of each step, in order.
std::vector<std::string> stepEnds(const std::string& err) {
    // Treats the text before ": " as the step's name. A new name opens an entry and later lines of
    // that step overwrite it, which leaves the last one. As step starts empty, the first matching
    // line opens an entry before back() is used.
    std::vector<std::string> ends;
    std::istringstream lines(err);
    std::string line, step;
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(": ");
        // Lines without a count, such as messages, have no " of " and are passed over, so they do
        // not end a step.
        if (colon == std::string::npos || line.find(" of ") == std::string::npos) continue;
        if (line.substr(0, colon) != step) ends.emplace_back();
        step = line.substr(0, colon);
        ends.back() = line;
    }
    return ends;
}

// Follows an old hub through both stages, the boot image and then the application, after two
// refused attempts. It checks the progress lines, the new release and finally the bytes the
// simulator stored.
TEST_F(Cli, FlashUpdatesAnOldHubWithTheImagesByteForByte) {
    const Images fw = sampleImages(dir);
    startHub({"--release", "0x0300", "--firmware-dump", (dir / "fw" / "dump").string()});

    // A missing image is refused before anything is sent, with the window's text and every
    // folder it was looked for in.
    const RunResult missing =
        run({"flash", "--boot", fw.boot, "--app", (dir / "none.bin").string()});
    EXPECT_EQ(missing.status, 7);
    EXPECT_NE(missing.err.find("Firmware file not found: none.bin\n  Looked in:\n  " +
                               dir.string() + "\n"),
              std::string::npos)
        << missing.err;
    const RunResult shipped = run({"flash"});  // looked for in the data folders
    EXPECT_EQ(shipped.status, 7);
    EXPECT_NE(shipped.err.find("Looked in:\n  " + (dir / "files").string()), std::string::npos)
        << shipped.err;
    // Covers both refused runs: with an image missing, the hub must not have been sent a single
    // request.
    EXPECT_TRUE(requests().empty());

    const RunResult r = run({"flash", "--boot", fw.boot, "--app", fw.app});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("[y/N]"), std::string::npos);  // no terminal: no question
    EXPECT_EQ(r.err.find('\r'), std::string::npos);     // plain progress lines off a terminal
    EXPECT_EQ(r.out, "");
    // Each step ends where it really ended: every packet, every block.
    EXPECT_EQ(stepEnds(r.err), (std::vector<std::string>{"transfer 1: 100% (237 of 237 packets)",
                                                         "transfer 2: 100% (867 of 867 packets)",
                                                         "check 2: 100% (613 of 613 blocks)"}))
        << r.err;
    const Json hubs = Json::parse(run({"list", "--json"}).out);
    EXPECT_EQ(hubs[0]["release"], "0x0400");
    EXPECT_EQ(hubs[0]["state"], "ready");

    // Stops the simulator before its dumps are read, so nothing can still be writing to them.
    sim.stop();
    for (const auto& [loader, image] :
         {std::pair{"loader1.bin", fw.boot}, std::pair{"loader2.bin", fw.app}}) {
        SCOPED_TRACE(loader);
        const std::vector<std::uint8_t> stored = readBytes(dir / "fw" / "dump" / loader);
        const std::vector<std::uint8_t> want = readBytes(image);
        // A dump is a full 65536 bytes with the image at its start. The remainder must be 0xFF, so
        // bytes written past the image's end are noticed as well.
        ASSERT_EQ(stored.size(), 65536u);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), stored.begin()));
        EXPECT_TRUE(std::all_of(stored.begin() + static_cast<long>(want.size()), stored.end(),
                                [](std::uint8_t b) { return b == 0xFF; }));
    }
}

// Runs flash on a terminal with each kind of answer. Just "y" or --yes may start the update; an
// empty line counts as no, and declining is a normal end with status 0.
TEST_F(Cli, FlashAsksOnATerminalUnlessYes) {
    const Images fw = sampleImages(dir);
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        std::string answer;  // typed once the question shows; empty: no question expected
        bool updated;
    };
    const Case cases[] = {
        {"answered no", {}, "n\n", false},
        {"answered with nothing", {}, "\n", false},
        {"answered yes", {}, "y\n", true},
        {"--yes", {"--yes"}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new simulator, because one that an earlier case had updated would leave
        // nothing to flash.
        sim.stop();
        fs::remove(socket);
        startHub({"--release", "2"});  // the application loader: one transfer
        clearRequests();
        std::vector<std::string> args = {"flash", "--boot", fw.boot, "--app", fw.app};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r =
            c.answer.empty() ? runOnTerminal(args) : runOnTerminal(args, "[y/N] ", c.answer);
        EXPECT_EQ(r.status, 0) << r.out;
        // Counts the question instead of searching for it, so asking twice fails like not asking;
        // with --yes the count must be 0.
        EXPECT_EQ(count(r.out, "Update the hub from 0x0002 to 0x0400? [y/N] "),
                  c.answer.empty() ? 0u : 1u)
            << r.out;
        const Json hubs = Json::parse(run({"list", "--json"}).out);
        EXPECT_EQ(hubs[0]["release"], c.updated ? "0x0400" : "0x0002");
        if (!c.updated) {
            EXPECT_FALSE(anyFirmwareRequest(requests())) << "nothing is sent";
            EXPECT_NE(r.out.find("nothing was sent"), std::string::npos) << r.out;
            // A declined update draws no bars, so the checks below do not apply to it.
            continue;
        }
        // The bar of each step is drawn to its end.
        EXPECT_NE(r.out.find("\rtransfer 1 [########################################] 100%"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("\rcheck 1 [########################################] 100%"),
                  std::string::npos);
        EXPECT_NE(r.out.find("firmware updated"), std::string::npos);
    }
}

// Sends a signal during the first transfer and two more during the second. Stopping halfway would
// leave the hub between two images, so the program must say once that it cannot stop, finish, and
// end with 0.
TEST_F(Cli, FlashGoesOnThroughSignalsUntilTheUpdateEnds) {
    const Images fw = sampleImages(dir);
    startHub({"--release", "0x0300"});  // two stages with mode switches between
    const fs::path out = dir / "flash.out";
    const fs::path err = fs::path(out).concat(".err");
    const int pid = start({"flash", "--boot", fw.boot, "--app", fw.app}, out);
    ASSERT_GT(pid, 0);
    // Waits until the hub has received a packet of the transfer-th transfer (1 boot, 2 app).
    auto waitForPacketOf = [&](int transfer) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            // Starts from zero on every pass because the hub's whole request list is looked at
            // again. Command 1 marks the beginning of a transfer and command 3 a packet, so a
            // packet counts only after the wanted number of beginnings.
            int starts = 0;
            for (const HidData_t& q : requestsNow()) {
                if (q.type != kTypeFirmware) continue;
                if (q.command == 1) ++starts;
                if (starts == transfer && q.command == 3) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    const std::string said = "The update cannot be stopped now; it ends in about ";
    ASSERT_TRUE(waitForPacketOf(1)) << "the boot transfer did not begin";
    auto errText = [&] {
        const std::vector<std::uint8_t> bytes = readBytes(err);
        return std::string(bytes.begin(), bytes.end());
    };
    kill(pid, SIGINT);
    // Waits up to 3000 times 10 ms, about 30 seconds, for the message, so that the first signal
    // has been dealt with before the later ones are sent.
    for (int k = 0; k < 3000 && count(errText(), said) == 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(waitForPacketOf(2)) << "the application transfer did not begin";
    // Two other signals, and in the second stage: neither a different signal nor the switch
    // between stages may end the program or repeat the message.
    kill(pid, SIGTERM);
    kill(pid, SIGHUP);
    EXPECT_EQ(wait(pid), 0);
    const std::string text = errText();
    EXPECT_EQ(count(text, said), 1u) << text;  // said once, however many signals come
    EXPECT_NE(text.find(" s\n"), std::string::npos);
    EXPECT_NE(text.find("firmware updated: the hub runs 0x0400"), std::string::npos) << text;
    const Json hubs = Json::parse(run({"list", "--json"}).out);
    EXPECT_EQ(hubs[0]["release"], "0x0400");
}

TEST_F(Cli, FlashSendsOnlyImagesALoaderTakes) {
    const Images fw = sampleImages(dir);
    startHub({"--release", "2"});
    struct Case {
        const char* what;
        std::size_t size;
        const char* text;
    };
    // A packet is 52 bytes. 51 is one short of a packet, 5201 is one byte past 100 packets, and
    // 3994 leaves 42 over after 76. The last, 61412, is whole packets, so its size alone is the
    // reason to refuse it.
    const Case cases[] = {
        {"empty", 0, "Firmware file is empty: bad.bin"},
        {"shorter than a packet", 51, "Firmware file too short: bad.bin"},
        {"not whole packets", 52 * 100 + 1, "Firmware file not in whole packets: bad.bin"},
        {"a JSON file", 3994, "Firmware file not in whole packets: bad.bin"},
        {"larger than the buffer takes", 52 * 1181, "Firmware file too large: bad.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir / "bad.bin", std::vector<std::uint8_t>(c.size, 0x5A));
        for (const char* stage : {"--app", "--boot"}) {
            SCOPED_TRACE(stage);
            const bool boot = std::string(stage) == "--boot";
            // A boot image is needed only below the application loader.
            if (boot) {
                // A hub at release 2 needs the application image alone, so the boot image is
                // tested against one at 0x0300, which takes both.
                sim.stop();
                fs::remove(socket);
                startHub({"--release", "0x0300"});
            }
            const RunResult r = run({"flash", "--boot", boot ? (dir / "bad.bin").string() : fw.boot,
                                     "--app", boot ? fw.app : (dir / "bad.bin").string()});
            EXPECT_EQ(r.status, 7);
            EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
            // An empty file has a message of its own without the byte count, so the hint is
            // expected for the other sizes only.
            if (c.size != 0) {
                EXPECT_NE(r.err.find(std::to_string(c.size) + " bytes; an image is whole 52-byte"),
                          std::string::npos)
                    << r.err;
            }
            EXPECT_TRUE(requests().empty());
            if (boot) {
                // Goes back to release 2, which the next size's --app round counts on.
                sim.stop();
                fs::remove(socket);
                startHub({"--release", "2"});
            }
        }
    }
}

// The lines watch-events printed so far, once there are at least n.
std::vector<Json> eventsIn(const fs::path& file, std::size_t n) {
    // Reads the file anew on each try, which is why the list is cleared first; otherwise earlier
    // lines would be counted again. It gives up after 300 waits of 10 ms, about 3 seconds, and
    // returns what there is, so callers must check the size.
    std::vector<Json> events;
    for (int k = 0; k < 300; ++k) {
        events.clear();
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) events.push_back(Json::parse(line));
        if (events.size() >= n) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return events;
}

TEST_F(Cli, WatchEventsPrintsALinePerConnectReadAndDisconnect) {
    startHub();
    const fs::path out = dir / "events";
    const int watcher = start({"watch-events", "--json"}, out);
    ASSERT_GT(watcher, 0);
    // A hub that is already there when the watcher starts gives two lines, connect and then read.
    std::vector<Json> e = eventsIn(out, 2);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0], (Json{{"event", "connect"}, {"release", "0x0400"}, {"state", "ready"}}));
    EXPECT_EQ(e[1]["event"], "read");
    EXPECT_EQ(e[1]["car"], (Json{{"id", 0}, {"name", "Touring Coupe"}}));
    EXPECT_EQ(e[1]["config_name"], "Sprint setup");

    sim.signal(SIGUSR1);  // unplugged
    e = eventsIn(out, 3);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[2]["event"], "disconnect");
    sim.signal(SIGUSR1);  // back
    // The hub's return adds a connect and a read to the three lines so far. The read shows that
    // the configuration is fetched afresh after a replug.
    e = eventsIn(out, 5);
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[3]["event"], "connect");
    EXPECT_EQ(e[4]["event"], "read");

    kill(watcher, SIGTERM);
    EXPECT_EQ(wait(watcher), 0);
    // Asked for after the watcher has ended, so the file is complete; a disconnect printed on the
    // way out would make it six.
    EXPECT_EQ(eventsIn(out, 5).size(), 5u);  // nothing more on the way out
}

TEST_F(Cli, AHubNewerThanTheToolIsCurrent) {
    startHub({"--release", "0x0500"});
    const RunResult list = run({"list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(Json::parse(list.out)[0]["state"], "ready");
    EXPECT_NE(run({"list"}).out.find("0x0500  ready"), std::string::npos);
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"show"}, {"set", "effect", "2"}, {"backup", "-"}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // A hub ahead of the tool must not draw advice to flash it, which would put an older
        // release on it.
        EXPECT_EQ(r.err.find("flash"), std::string::npos) << r.err;
    }
    const int watcher = start({"watch-events", "--json"}, dir / "events");
    ASSERT_GT(watcher, 0);
    const std::vector<Json> e = eventsIn(dir / "events", 1);
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0], (Json{{"event", "connect"}, {"release", "0x0500"}, {"state", "ready"}}));
    kill(watcher, SIGTERM);
    EXPECT_EQ(wait(watcher), 0);
    // Drops the requests of the commands above, so the check for firmware requests looks at flash
    // alone.
    clearRequests();
    const Images fw = sampleImages(dir);
    const RunResult flash = run({"flash", "--boot", fw.boot, "--app", fw.app});
    EXPECT_EQ(flash.status, 0);
    EXPECT_NE(flash.err.find("0x0500 is current; nothing to do"), std::string::npos) << flash.err;
    EXPECT_FALSE(anyFirmwareRequest(requests()));
    EXPECT_EQ(Json::parse(run({"list", "--json"}).out)[0]["release"], "0x0500");
}

// Sends the output of each printing command to /dev/full, where writes fail for lack of space.
// Status 0 there would tell a script that it has a result which was in fact lost.
TEST_F(Cli, EveryResultThatCannotBeWrittenFails) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    startHub();
    // The per-game rules in this test's folder, not the user's.
    const fs::path config = dir / "config";
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", config.c_str(), 1), 0);
    ASSERT_EQ(run({"save", "P1"}).status, 0);
    // Gives the games commands a rule to list, and the preset saved above gives that rule
    // something to name.
    ASSERT_EQ(run({"games", "add", "--exe", "a.exe", "--preset", "P1"}).status, 0);
    const std::vector<std::vector<std::string>> printing = {
        {"--help"},
        {"--version"},
        {"help", "show"},
        {"show", "--help"},
        {"list"},
        {"list", "--json"},
        {"show"},
        {"show", "--json"},
        {"presets"},
        {"presets", "--json"},
        {"export", "P1", "-"},
        {"export", "--current", "-"},
        {"backup", "-"},
        {"games", "list"},
        {"games", "list", "--json"},
        {"games", "--help"},
        {"games", "add", "--exe", "b.exe", "--preset", "P1"},
        {"watch", "--help"},
        {"watch-events"},  // its first line, the connect
    };
    for (const auto& args : printing) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const RunResult r = run(args, {}, "/dev/full");
        EXPECT_EQ(r.status, 7) << r.err;
        // Exactly once: the failure must be reported, but not again for each further line that
        // cannot be written.
        EXPECT_EQ(count(r.err, "cannot write the result: No space left on device"), 1u) << r.err;
    }
    // Nothing to print loses nothing.
    EXPECT_EQ(run({"set", "effect", "2"}, {}, "/dev/full").status, 0);
    // The variable belongs to the test process and would be passed on to programs started by later
    // tests.
    unsetenv("XDG_CONFIG_HOME");
}

// The simulator's replug keeps its socket file: watch-events, resting in its hot-plug wait
// after a search that found nothing, is woken by the replug's own announcement, each time.
TEST_F(Cli, WatchEventsIsWokenByEachReplug) {
    startHub();
    const fs::path out = dir / "events";
    // Set just around the start, so that the watcher alone inherits it. Its debug log on standard
    // error is what the counts below are taken from.
    setenv("VORN_HUB_LOG", "debug", 1);
    const int watcher = start({"watch-events", "--json"}, out);
    unsetenv("VORN_HUB_LOG");
    ASSERT_GT(watcher, 0);
    ASSERT_EQ(eventsIn(out, 2).size(), 2u);
    // How many of its log lines hold text.
    const auto logged = [&](const char* text) {
        const std::vector<std::uint8_t> err = readBytes(fs::path(out).concat(".err"));
        const std::string log(err.begin(), err.end());
        int n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    for (int replug = 0; replug < 3; ++replug) {
        SCOPED_TRACE(replug);
        // Two lines come from the start and three from each finished round, disconnect, connect
        // and read, so the rounds begin at 2, 5 and 8.
        const std::size_t seen = 2 + 3 * static_cast<std::size_t>(replug);
        const int searches = logged("0 HID interfaces listed");
        sim.signal(SIGUSR1);  // unplugged: the connection hangs up
        ASSERT_EQ(eventsIn(out, seen + 1).size(), seen + 1);
        // Waits up to about 5 seconds for a search, begun after the unplugging, that finds no hub.
        // Replugging sooner could let that search find the hub without an announcement.
        for (int k = 0; k < 500 && logged("0 HID interfaces listed") == searches; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GT(logged("0 HID interfaces listed"), searches);
        // Past the searches that follow an announcement for a while: the watcher rests in
        // its long wait now, so only the replug's own announcement can end it soon.
        std::this_thread::sleep_for(std::chrono::milliseconds(kHotplugGraceMs + 100));
        // Counted after the rest and right before the replug, so that a higher count afterwards
        // belongs to this announcement and not to the unplugging.
        const int before = logged("hot-plug announcement");
        sim.signal(SIGUSR1);  // back
        const std::vector<Json> e = eventsIn(out, seen + 3);
        ASSERT_EQ(e.size(), seen + 3);
        EXPECT_EQ(e[seen]["event"], "disconnect");
        EXPECT_EQ(e[seen + 1]["event"], "connect");
        EXPECT_EQ(e[seen + 2]["event"], "read");
        EXPECT_GT(logged("hot-plug announcement"), before);
    }
    kill(watcher, SIGTERM);
    EXPECT_EQ(wait(watcher), 0);
}

TEST_F(Cli, HelpVersionAndStatusesAreDocumented) {
    const RunResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"list", "show", "set", "presets", "apply", "save", "export", "import",
                             "backup", "restore", "flash", "watch-events", "exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    // The help must list each status from 0 to 8 as a column of its own; the two blanks on either
    // side keep a digit inside other text from matching.
    for (int status = 0; status <= 8; ++status)
        EXPECT_NE(help.out.find("  " + std::to_string(status) + "  "), std::string::npos) << status;
    const RunResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match at the very start only, so this tests that the output begins
    // with the program's name.
    EXPECT_EQ(version.out.rfind("vorn-hub ", 0), 0u);
    const RunResult set = run({"set", "--help"});
    EXPECT_EQ(set.status, 0);
    EXPECT_NE(set.out.find("set led N H S V"), std::string::npos);
    EXPECT_EQ(run({"show", "extra"}).status, 2);
}

}  // namespace
}  // namespace clitest
