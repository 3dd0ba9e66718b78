// The watcher's switches against the in-process hub over a fixture /proc: the preset as the
// window's Load sends it, the hub's own configuration kept on disk and put back byte for
// byte, a watcher restarted in between, no hub, refusals, the dry run.

#include "core/games/game_switch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/state_file.h"
#include "core/base/zfile.h"
#include "core/catalogue/function_list.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/games/proc_fixture.h"
#include "core/presets/presets.h"
#include "hub_model.h"
#include "inprocess_link.h"
#include "test_clock.h"

namespace fs = std::filesystem;

namespace {

// Each test plays games as entries in a fixture /proc and drives a GameSwitcher by calling tick
// with times it makes up, in the same seconds as the games' start times, so no test waits for a
// real delay. A tick looks at the rules and processes and, when a preset has to change, talks to a
// HubModel through an in-process link. The results are read from the model's configuration, the
// requests it received, the original kept in the state folder and the captured log. The device,
// the catalogue, the program folder and the log are global, so the fixture sets them up and puts
// them back around each test.
constexpr std::uint8_t kCar = 2;
// This has to agree with the kind the switcher writes, in its letters, version and payload size.
// Otherwise keptOriginal() returns an empty text and the comparisons with it fail.
constexpr statefile::Kind kOriginalKind{{'V', 'H', 'O', 'R'}, 1, sizeof(SVorn_Flash)};

// A configuration of the hub's own that differs from every preset in every field sent.
SVorn_Flash usersOwn() {
    SVorn_Flash c = HubModel::demoConfig();
    c.car = kCar;
    // strncpy fills the rest of the field with zeros, so no remains of the demo name are left to
    // upset the byte comparisons.
    std::strncpy(c.config_name, "my own\r", kNameSize);
    // An effect other than 0 makes it visible that applying a preset leaves the hub's effect
    // alone.
    c.animation = 3;
    return c;
}

// A preset whose every sent field differs from the user's own.
std::string presetBytes(int seed) {
    // The seed shifts the values so that two presets cannot be confused: seed 1 gives day
    // brightness 11 and night brightness 6, seed 2 gives 12 and 7.
    SVorn_Flash c = usersOwn();
    c.day_brightness = static_cast<std::uint8_t>(10 + seed);
    c.night_brightness = static_cast<std::uint8_t>(5 + seed);
    for (int k = 0; k < 6; ++k)
        c.button[k] = {static_cast<std::uint8_t>(40 + seed + k),
                       SLed{static_cast<std::uint16_t>(7 * seed + k), 50, 60}};
    for (int k = 0; k < 2; ++k)
        c.toggle[k] = {static_cast<std::uint8_t>(60 + seed), static_cast<std::uint8_t>(70 + seed),
                       SLed{static_cast<std::uint16_t>(300 + seed), 20, 30}};
    c.clutch[0] = c.clutch[1] = static_cast<std::uint8_t>(80 + seed);
    for (auto& k : c.knob) k = static_cast<std::uint8_t>(85 + seed);
    for (auto& s : c.multi_switch)
        for (auto& k : s) k = static_cast<std::uint8_t>(90 + seed);
    c.animation = 0;
    // This differs from the file names "Dry" and "Wet", so a test can tell whether loading
    // replaced the stored name with the file's own.
    std::strncpy(c.config_name, "stored name", kNameSize);
    // A preset file is a slice of the flash image, kPresetSize bytes from kPresetOffset on,
    // without what lies before it.
    return {reinterpret_cast<const char*>(flashBytes(c)) + kPresetOffset, kPresetSize};
}

// A file that cannot be opened gives an empty text, the same as an empty file, so tests that care
// about the difference also ask whether it exists.
std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole structure is compared, including the bytes ahead of the preset part, so a restore has
// to match everywhere and not just in the fields sent.
std::string raw(const SVorn_Flash& c) { return {reinterpret_cast<const char*>(&c), sizeof c}; }

class SwitchTest : public ::testing::Test {
  protected:
    // The globals are cleared first because an earlier test in the same process may have left them
    // filled. The transport is set before any GameSwitcher exists, so a switcher finds the model
    // from its first tick.
    void SetUp() override {
        vorn.reset();
        resetFlash();
        CfunctionList::reset();
        char tmpl[] = "/tmp/vorn-watch-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        // The tests work on a copy because applying a preset writes its file back, which would
        // otherwise change the shared data files.
        fs::copy(VORN_DATA_FILES, root / "files", fs::copy_options::recursive);
        setProgramDir(root);
        CfunctionList::loadFrom(root / "files");
        // This guards the index on the next line: carsInfo[kCar] exists only if the catalogue
        // loaded more than kCar cars.
        ASSERT_GT(CfunctionList::car_number, kCar);
        carFolder = root / "files" / CfunctionList::carsInfo[kCar].name;
        fs::create_directories(carFolder);
        writePresetFile("Dry", presetBytes(1));
        writePresetFile("Wet", presetBytes(2));

        model.setConfig(usersOwn());
        hub = std::make_shared<InProcessHub>(model);
        setHidTransport(hub);
        vlog::setLevel(vlog::Level::Info);
        // The lines are kept in a member, so the sink must be taken out before the fixture is
        // destroyed. TearDown does that first.
        vlog::setSink([this](const std::string& line) { log.push_back(line); });

        settings.procRoot = proc.root();
        settings.rules = root / "config" / "games.json";
        settings.stateDir = root / "state";
        // The fixture's process folders are created by the user running the tests, so this is the
        // owner to look for.
        settings.owner = getuid();
        // A game counts five seconds after its start: one started at 1000.2 gets its preset at
        // 1005.2 and not before.
        settings.startDelay = 5;
        setRules({{MatchKind::Exe, "acs.exe", "Dry", std::nullopt},
                  {MatchKind::SteamAppId, "805550", "Wet", std::nullopt}});
    }
    void TearDown() override {
        vlog::setSink({});
        vlog::setLevel(vlog::Level::Off);
        setHidTransport(nullptr);
        vorn.reset();
        setProgramDir({});
        CfunctionList::reset();
        fs::remove_all(root);
    }

    void writePresetFile(const std::string& name, const std::string& bytes) {
        std::ofstream(carFolder / name, std::ios::binary) << bytes;
    }
    // Rules go through the real writer. A test that replaces them while a switcher is running also
    // moves the file's time forward, so that the change shows even if both saves carry the same
    // time stamp.
    void setRules(const std::vector<GameRule>& rules) {
        std::string error;
        ASSERT_TRUE(saveRules(settings.rules, rules, error)) << error;
    }
    void startGame(int pid, const std::vector<std::string>& args, double started,
                   const std::vector<std::string>& env = {}) {
        // /proc gives start times in clock ticks, so seconds are converted: at 100 ticks a second,
        // 1000.2 becomes 100020.
        proc.add(pid, args, env, static_cast<unsigned long long>(started * sysconf(_SC_CLK_TCK)));
    }
    // What the hub holds where a preset goes, but for the effect, which SetAll leaves.
    std::string hubSent() const {
        // The effect is zeroed here and in asLoaded, so the two can be compared directly whatever
        // effect the hub is running.
        SVorn_Flash c = model.config();
        c.animation = 0;
        return raw(c).substr(kPresetOffset);
    }
    // The preset as Load sends it: its own name and a carriage return in the name field.
    static std::string asLoaded(const std::string& bytes, const std::string& name) {
        // The preset is laid into a zeroed image at its own offset, renamed there and cut out
        // again, which gives the same layout that hubSent() returns.
        SVorn_Flash c{};
        std::memcpy(flashBytes(c) + kPresetOffset, bytes.data(), kPresetSize);
        setLoadedName(c, name);
        c.animation = 0;
        return raw(c).substr(kPresetOffset);
    }
    std::size_t writes() const {
        std::size_t n = 0;
        // Type 0x12 marks a write. The reads that precede and confirm a switch are in the same
        // list and must not be counted.
        for (const HidData_t& r : model.received()) n += r.type == 0x12 ? 1 : 0;
        return n;
    }
    // The log grows over the whole test, so a match may come from an earlier step unless the test
    // cleared it in between.
    bool logged(const std::string& part) const {
        for (const std::string& line : log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    fs::path originalFile() const { return settings.stateDir / "original"; }
    // The kept original's image, verified; empty when there is no good one.
    std::string keptOriginal() const {
        return statefile::read(originalFile(), kOriginalKind).payload;
    }

    // It records the pauses between SetAll's writes, and its onSleep hook lets a test change the
    // hub in the middle of a switch.
    TestClock clock;
    fs::path root, carFolder;
    ProcFixture proc;
    // Declared before the hub that refers to it, so it is destroyed after it.
    HubModel model;
    std::shared_ptr<InProcessHub> hub;
    WatchSettings settings;
    std::vector<std::string> log;
};

TEST_F(SwitchTest, AGameGetsItsPresetAndTheOwnConfigurationComesBackByteForByte) {
    const SVorn_Flash own = usersOwn();
    GameSwitcher w(settings);
    // With nothing going on, the returned wake-up time is one second after the tick.
    EXPECT_DOUBLE_EQ(w.tick(1000), 1001);
    EXPECT_TRUE(model.received().empty()) << "nothing to do touches no hub";

    // The rule names just acs.exe, yet the process is wine64 and the game is a Windows path in its
    // arguments. The last part of that path is what matches.
    startGame(50, {"wine64", "Z:\\AC\\acs.exe"}, 1000.2);
    EXPECT_DOUBLE_EQ(w.tick(1001), 1002);
    // An ordinary tick would ask for 1005.5. The delay ends earlier, at 1000.2 + 5, so the earlier
    // time is returned.
    EXPECT_DOUBLE_EQ(w.tick(1004.5), 1005.2) << "it wakes when the delay is over";
    EXPECT_EQ(writes(), 0u);
    w.tick(1005.2);
    EXPECT_EQ(writes(), 43u) << "one SetAll";
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
    EXPECT_EQ(model.config().animation, own.animation);
    // Load's write-back: the file holds its own name now.
    EXPECT_EQ(fileBytes(carFolder / "Dry"), asLoaded(presetBytes(1), "Dry"));
    // The own configuration waits on disk as the full read found it.
    EXPECT_EQ(keptOriginal().substr(9), raw(own).substr(9));
    EXPECT_TRUE(logged("rule 1 (exe acs.exe), process 50 (acs.exe): applied preset \"Dry\""));

    w.tick(1006);
    EXPECT_EQ(writes(), 43u) << "the same game switches once";

    proc.end(50);
    w.tick(1007);
    // Going back takes another full SetAll, so the count doubles from 43 to 86.
    EXPECT_EQ(writes(), 86u);
    EXPECT_EQ(raw(model.config()), raw(own));
    EXPECT_FALSE(fs::exists(originalFile()));
    // The log shows the carriage return at the end of the name as a backslash and an r, hence the
    // doubled backslash in the expected text.
    EXPECT_TRUE(logged("no game runs: restored the configuration from before (\"my own\\r\")"));
}

TEST_F(SwitchTest, NewestGameWinsEndingItReturnsToTheOtherAndARestartLosesNothing) {
    const SVorn_Flash own = usersOwn();
    // Held in an optional so that the test can destroy the switcher and make a new one, as a
    // restart would.
    std::optional<GameSwitcher> w(std::in_place, settings);
    startGame(60, {"/games/acs.exe"}, 100);
    w->tick(106);
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
    // This game is recognised by its environment: the executable says nothing, but SteamAppId
    // matches the rule for 805550.
    startGame(61, {"/steam/reaper"}, 200, {"SteamAppId=805550"});
    // At 204 the second game is four seconds old, one short of the delay, so the first game's
    // preset has to stay.
    w->tick(204);
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
    w->tick(205);
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(2), "Wet")) << "the newer game wins";
    proc.end(61);
    w->tick(206);
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry")) << "back to the other game";
    const std::string kept = fileBytes(originalFile());
    // The comparison covers the image from byte 9 on. The first nine bytes are left out here and
    // in the other checks of the kept copy.
    EXPECT_EQ(keptOriginal().substr(9), raw(own).substr(9));

    // The watcher dies and starts again while the game runs: the kept original stays.
    w.reset();
    // A new process would start without an open hub, so the global device is reset along with the
    // switcher.
    vorn.reset();
    w.emplace(settings);
    w->tick(300);
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
    // At this restart the hub holds the preset. Keeping a fresh original now would overwrite the
    // user's configuration with "Dry", so the file must stay the same to the byte.
    EXPECT_EQ(fileBytes(originalFile()), kept);

    // It dies again, and the game ends meanwhile: the next start puts the original back.
    w.reset();
    proc.end(60);
    w.emplace(settings);
    // The new switcher has seen no game at all. The kept file alone tells it that something has to
    // go back.
    w->tick(400);
    EXPECT_EQ(raw(model.config()), raw(own));
    EXPECT_FALSE(fs::exists(originalFile()));
}

TEST_F(SwitchTest, ALauncherHandingOverToItsGameKeepsThePresetWithoutASecondSwitch) {
    GameSwitcher w(settings);
    startGame(65, {"/games/launcher", "Z:\\AC\\acs.exe"}, 10);
    w.tick(20);
    EXPECT_EQ(writes(), 43u);
    // The launcher ends as the game it started begins.
    proc.end(65);
    // The successor starts at 20.5 and counts from 25.5. At the ticks at 21 and 24 no game counts,
    // yet one that wants the same preset is on its way.
    startGame(66, {"Z:\\AC\\acs.exe"}, 20.5);
    w.tick(21);
    w.tick(24);
    EXPECT_EQ(writes(), 43u) << "no restore while the successor waits out its delay";
    w.tick(25.5);
    EXPECT_EQ(writes(), 43u) << "nor a second load when it counts";
    // A successor of another game's preset changes nothing: the hub goes back meanwhile.
    proc.end(66);
    startGame(67, {"rf2", "--fallback"}, 26);
    setRules({{MatchKind::Exe, "acs.exe", "Dry", std::nullopt},
              {MatchKind::Cmdline, "--fallback", "Wet", std::nullopt}});
    // A save within the file system's time resolution could leave the stamp as it was, so it is
    // pushed two seconds on to make the edit noticeable.
    fs::last_write_time(settings.rules,
                        fs::last_write_time(settings.rules) + std::chrono::seconds(2));
    // The new process would count only at 31 and wants "Wet". Holding on to "Dry" for it would
    // gain nothing, so the original goes back in the meantime.
    w.tick(27);
    EXPECT_EQ(raw(model.config()), raw(usersOwn()));
}

TEST_F(SwitchTest, WithoutAHubItWaitsQuietlyAndSwitchesWhenTheHubAppears) {
    hub->unplug();
    GameSwitcher w(settings);
    startGame(70, {"acs.exe"}, 10);
    // A missing hub is looked for at the normal pace: five ticks, each asking to be woken one
    // second later.
    for (double t = 20; t < 25; ++t) EXPECT_DOUBLE_EQ(w.tick(t), t + 1);
    int notes = 0;
    for (const std::string& line : log)
        notes += line.find("no hub is plugged in") != std::string::npos;
    EXPECT_EQ(notes, 1) << "said once, not every second";
    EXPECT_FALSE(fs::exists(originalFile()));
    hub->plug();
    w.tick(26);
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
    EXPECT_FALSE(w.waitingForHub());

    // Gone again when the game ends: the original waits on disk until the hub is back.
    hub->unplug();
    proc.end(70);
    // The restore cannot go out now. The file must outlive this tick, since it is what the tick at
    // 28 sends.
    w.tick(27);
    EXPECT_TRUE(fs::exists(originalFile()));
    hub->plug();
    w.tick(28);
    EXPECT_EQ(raw(model.config()), raw(usersOwn()));
    EXPECT_FALSE(fs::exists(originalFile()));
}

TEST_F(SwitchTest, AHubNewerThanTheToolIsSwitchedAndAnOlderOneWaits) {
    // The order matters because the log is not cleared between rounds: the older release logs the
    // update line, which would fail the check for the newer one if it ran first.
    for (const std::uint16_t release : {0x0500, 0x0300}) {
        SCOPED_TRACE(release);
        HubModel other(release);
        other.setConfig(usersOwn());
        setHidTransport(std::make_shared<InProcessHub>(other));
        GameSwitcher w(settings);
        startGame(76, {"acs.exe"}, 10);
        w.tick(20);
        const bool current = release == 0x0500;
        EXPECT_EQ(raw(other.config()) == raw(usersOwn()), !current);
        EXPECT_EQ(logged("needs a firmware update"), !current);
        proc.end(76);
        w.tick(21);
        EXPECT_EQ(raw(other.config()), raw(usersOwn()));
        // The link refers to a model local to this round, so the transport and the device let go
        // of it before it is destroyed.
        setHidTransport(nullptr);
        vorn.reset();
    }
}

TEST_F(SwitchTest, AFirmwareUpdateElsewhereMakesItWait) {
    bool busy = true;
    settings.hubBusy = [&busy] { return busy; };
    GameSwitcher w(settings);
    startGame(75, {"acs.exe"}, 10);
    w.tick(20);
    // Not even a read may reach the hub during an update, so all requests are checked and not just
    // the writes.
    EXPECT_TRUE(model.received().empty());
    EXPECT_TRUE(logged("a firmware update is running"));
    busy = false;
    w.tick(21);
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
}

TEST_F(SwitchTest, APresetThatCannotBeAppliedIsPassedOverUntilItsGameEnds) {
    struct Case {
        const char* what;
        // The second case asks for car 3 while the hub holds car 2. Its preset file exists, so the
        // car alone is the reason to refuse.
        GameRule rule;
        const char* says;
    };
    const Case cases[] = {
        {"missing preset", {MatchKind::Exe, "acs.exe", "Gone", std::nullopt}, "cannot be read"},
        {"another car's preset",
         {MatchKind::Exe, "acs.exe", "Dry", std::uint8_t{kCar + 1}},
         "its preset is for car 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second rule gives another game a preset that works, which shows that passing over
        // one game does not block the rest.
        setRules({c.rule, {MatchKind::Cmdline, "--fallback", "Wet", std::nullopt}});
        model.clearReceived();
        log.clear();
        GameSwitcher w(settings);
        startGame(80, {"acs.exe"}, 10);
        w.tick(20);
        EXPECT_EQ(writes(), 0u);
        EXPECT_TRUE(logged(c.says));
        EXPECT_FALSE(fs::exists(originalFile())) << "nothing kept when nothing was replaced";
        // Reads count here too: a preset that failed must cost no further requests while its game
        // runs on.
        const std::size_t requests = model.received().size();
        w.tick(21);
        EXPECT_EQ(model.received().size(), requests) << "not tried again every second";
        // Another game still switches meanwhile.
        startGame(81, {"rf2", "--fallback"}, 15);
        w.tick(22);
        EXPECT_EQ(hubSent(), asLoaded(presetBytes(2), "Wet"));
        proc.end(80);
        proc.end(81);
        w.tick(23);
        EXPECT_EQ(raw(model.config()), raw(usersOwn()));
    }
}

// A preset goes out only after the original is on disk. A plain file where a folder is needed
// makes creating the state folder fail, so the switch has to stop before its first write.
TEST_F(SwitchTest, TheOwnConfigurationIsNeverReplacedWithoutItsCopyOnDisk) {
    // The state folder cannot be made (a file stands in its way): no preset goes out.
    std::ofstream(root / "blocker") << "x";
    settings.stateDir = root / "blocker" / "state";
    GameSwitcher w(settings);
    startGame(85, {"acs.exe"}, 10);
    w.tick(20);
    EXPECT_EQ(writes(), 0u);
    EXPECT_EQ(raw(model.config()), raw(usersOwn()));
    EXPECT_TRUE(logged("nothing applied, so the hub's configuration is not lost"));
}

TEST_F(SwitchTest, AReadTheHubLeavesUnansweredKeepsNothingAndSendsNothing) {
    // The full read consists of several commands, and silence on a single one must stop the
    // switch. Otherwise an original with gaps would be kept and later sent back as if it were
    // complete.
    for (std::uint8_t command : {1, 2, 4, 5, 6, 7, 8, 9}) {
        SCOPED_TRACE(static_cast<int>(command));
        model.clearReceived();
        model.setSilent(command);
        GameSwitcher w(settings);
        startGame(88, {"acs.exe"}, 10);
        w.tick(20);
        EXPECT_EQ(writes(), 0u);
        EXPECT_FALSE(fs::exists(originalFile()));
        EXPECT_TRUE(logged("the hub did not answer (" + readCommandName(command) + ")"));
        // Answered again: the next look switches.
        model.setSilent(command, false);
        // An unanswered read is tried again at the next tick, unlike a preset that cannot be
        // applied, which is passed over until its game ends.
        w.tick(21);
        EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
        EXPECT_EQ(keptOriginal().substr(9), raw(usersOwn()).substr(9));
        proc.end(88);
        w.tick(22);
        // An assertion that stops the test, because the next round relies on the hub holding the
        // user's configuration again.
        ASSERT_EQ(raw(model.config()), raw(usersOwn()));
    }
}

TEST_F(SwitchTest, TheKeptCopyGoesOnlyOnceTheHubConfirmedItsConfigurationBack) {
    GameSwitcher w(settings);
    startGame(89, {"acs.exe"}, 10);
    w.tick(20);
    ASSERT_TRUE(fs::exists(originalFile()));
    // The hub stops answering while the configuration goes back.
    clock.onSleep = [this] { model.setSilent(5); };
    // The hook goes off at the first pause of the restore, so the writes still get through but
    // command 5, the read that confirms them, gets no answer.
    proc.end(89);
    w.tick(21);
    EXPECT_TRUE(fs::exists(originalFile()));
    EXPECT_TRUE(logged("the hub did not confirm its configuration sent back"));
    // The hook is removed first. If it stayed, the pauses of the second restore would silence the
    // hub again and the copy could never be released.
    clock.onSleep = nullptr;
    model.setSilent(5, false);
    w.tick(22);
    EXPECT_FALSE(fs::exists(originalFile()));
    EXPECT_EQ(raw(model.config()), raw(usersOwn()));
}

// The hub unplugged at the nth request of the switch's SetAll (43: at the read-back that
// confirms it): the hub may hold anything from the original to the whole preset, so the
// original goes back when the hub returns after the game ended, and a game still running
// gets its preset whole.
TEST_F(SwitchTest, AnUnconfirmedSwitchIsUndoneOrCompletedWhenTheHubIsBack) {
    // The reads ahead of the SetAll, counted on a switch that goes through.
    std::size_t reads = 0;
    {
        GameSwitcher w(settings);
        startGame(100, {"acs.exe"}, 10);
        w.tick(20);
        const std::vector<HidData_t> sent = model.received();
        while (reads < sent.size() && sent[reads].type != 0x12) ++reads;
        // The number of requests ahead of the first write is the offset used below to place each
        // cut. This check makes sure that everything after it belongs to the SetAll.
        ASSERT_EQ(sent.size() - reads, 44u) << "43 writes and the name read back";
        proc.end(100);
        w.tick(21);
        ASSERT_EQ(raw(model.config()), raw(usersOwn()));
    }
    struct Case {
        // Counted from the first write of the switch: 1 leaves a single write done, 42 leaves one
        // missing, and from 43 on all the writes have gone out.
        int cutAt;
        bool gameEnds;
    };
    const Case cases[] = {{1, true},  {20, true},  {42, true},  {43, true}, {44, true},
                          {1, false}, {20, false}, {42, false}, {44, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("cut at request " + std::to_string(c.cutAt) +
                     (c.gameEnds ? ", the game ends" : ", the game runs on"));
        model.setConfig(usersOwn());
        model.clearReceived();
        GameSwitcher w(settings);
        startGame(101, {"acs.exe"}, 10);
        // The countdown includes the reads as well, despite its name, so the reads ahead of the
        // SetAll are added to reach the chosen request.
        hub->vanishAfterWrites(static_cast<int>(reads) + c.cutAt);
        w.tick(20);
        ASSERT_FALSE(hub->plugged());
        // A cut at 20 leaves 20 writes. A cut at 44 leaves 43, since the last request is the
        // read-back and not a write.
        EXPECT_EQ(writes(), std::min<std::size_t>(43, static_cast<std::size_t>(c.cutAt)));
        EXPECT_EQ(keptOriginal().substr(9), raw(usersOwn()).substr(9))
            << "kept before the first write";
        if (c.gameEnds) proc.end(101);
        w.tick(21);
        EXPECT_TRUE(w.waitingForHub());
        hub->plug();
        // With the game over, the original replaces whatever mix the hub holds. With the game
        // still running, the preset is sent again from its start, and the original kept before the
        // cut must not be replaced by that mix.
        w.tick(22);
        if (c.gameEnds) {
            EXPECT_EQ(raw(model.config()), raw(usersOwn()));
            EXPECT_FALSE(fs::exists(originalFile()));
        } else {
            EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
            EXPECT_EQ(keptOriginal().substr(9), raw(usersOwn()).substr(9));
            proc.end(101);
            w.tick(23);
            EXPECT_EQ(raw(model.config()), raw(usersOwn()));
        }
        ASSERT_FALSE(fs::exists(originalFile()));
    }
}

// The same for the way back: a restore cut short leaves a mix, so the game starting again
// before the hub returns gets its preset sent whole, not taken as held already.
TEST_F(SwitchTest, ACutRestoreIsNotTakenForThePresetItInterrupted) {
    GameSwitcher w(settings);
    startGame(105, {"acs.exe"}, 10);
    w.tick(20);
    ASSERT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
    proc.end(105);
    hub->vanishAfterWrites(20);
    w.tick(21);
    ASSERT_FALSE(hub->plugged());
    // Makes sure the cut came late enough to change something. If the hub still held "Dry" whole,
    // the check after replugging would prove nothing.
    ASSERT_NE(hubSent(), asLoaded(presetBytes(1), "Dry"));
    // Started at 15, this game already counts at the tick at 22, so the switcher wants "Dry" again
    // before the hub is back.
    startGame(106, {"acs.exe"}, 15);
    w.tick(22);
    hub->plug();
    w.tick(23);
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
    proc.end(106);
    w.tick(24);
    // The user's configuration can still come back because the cut restore left the kept file in
    // place, and the second switch did not overwrite it with the mix.
    EXPECT_EQ(raw(model.config()), raw(usersOwn()));
    EXPECT_FALSE(fs::exists(originalFile()));
}

// A kept original that fails its checks is set aside as it is, never sent, and the
// watcher goes on: the next game keeps a fresh original and gets its preset.
TEST_F(SwitchTest, ADamagedKeptOriginalIsSetAsideAndNeverSent) {
    // A good file to cut, to bend and to link to.
    std::string good;
    {
        GameSwitcher w(settings);
        startGame(110, {"acs.exe"}, 10);
        w.tick(20);
        good = fileBytes(originalFile());
        ASSERT_EQ(good.size(), statefile::kHeaderSize + sizeof(SVorn_Flash));
        proc.end(110);
        w.tick(21);
        ASSERT_FALSE(fs::exists(originalFile()));
    }
    const fs::path elsewhere = root / "elsewhere";
    std::ofstream(elsewhere, std::ios::binary) << good;
    std::string bent = good;
    // Size and header stay right and one bit of the payload changes, so only a check of the
    // contents can notice it.
    bent[statefile::kHeaderSize + 20] ^= 0x01;
    std::string newer = good;
    // Byte 4 follows the four letters and holds the version, here 2 where kOriginalKind says 1.
    newer[4] = 2;

    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        fs::file_type type;
    };
    // The inner lambda holds its own copy of the bytes, so the cases do not depend on the
    // temporary texts they are built from.
    const auto bytes = [](std::string b) {
        return [b](const fs::path& p) { std::ofstream(p, std::ios::binary) << b; };
    };
    // A file can be wrong in its size, letters, version, contents or type. The link is refused
    // although its target is good: the kept original has to be a regular file itself.
    const Case cases[] = {
        {"truncated", bytes(good.substr(0, 100)), fs::file_type::regular},
        {"empty", bytes(""), fs::file_type::regular},
        {"one byte longer", bytes(good + "x"), fs::file_type::regular},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         fs::file_type::fifo},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory},
        {"right-sized garbage", bytes(std::string(good.size(), 'x')), fs::file_type::regular},
        {"right-sized zeros", bytes(std::string(good.size(), '\0')), fs::file_type::regular},
        {"one bit flipped", bytes(bent), fs::file_type::regular},
        {"another version", bytes(newer), fs::file_type::regular},
        {"a link to a good file", [&](const fs::path& p) { fs::create_symlink(elsewhere, p); },
         fs::file_type::symlink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round starts with an empty state folder, so the file set aside in the round before
        // does not add to the count below.
        fs::remove_all(settings.stateDir);
        fs::create_directories(settings.stateDir);
        c.make(originalFile());
        model.setConfig(usersOwn());
        model.clearReceived();
        log.clear();

        GameSwitcher w(settings);
        w.tick(30);
        // The second tick shows that setting aside happens once: a repeat would leave a second
        // file or send something.
        w.tick(31);
        EXPECT_EQ(writes(), 0u) << "nothing sent with no game running";
        // symlink_status looks at the entry itself, where a plain exists would follow a link to
        // its target.
        EXPECT_FALSE(fs::exists(fs::symlink_status(originalFile())));
        std::vector<fs::path> aside;
        for (const auto& e : fs::directory_iterator(settings.stateDir))
            if (e.path().filename().string().rfind("original.bad-", 0) == 0)
                aside.push_back(e.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(fs::symlink_status(aside[0]).type(), c.type) << "set aside as it was";
        EXPECT_TRUE(logged("set aside as " + aside[0].string()));
        EXPECT_EQ(fileBytes(elsewhere), good) << "a link's target is left alone";

        // The watcher is not stuck: a game switches and the hub's configuration comes back.
        startGame(111, {"acs.exe"}, 10);
        w.tick(32);
        EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
        EXPECT_EQ(keptOriginal().substr(9), raw(usersOwn()).substr(9));
        proc.end(111);
        w.tick(33);
        EXPECT_EQ(raw(model.config()), raw(usersOwn()));
    }
}

// A file damaged while a game runs: the way back sends nothing, and the hub keeps the
// game's preset rather than bytes nobody can vouch for.
TEST_F(SwitchTest, AnOriginalDamagedDuringAGameIsNotSentBack) {
    GameSwitcher w(settings);
    startGame(115, {"acs.exe"}, 10);
    w.tick(20);
    // The zeros have exactly the size of a good file, so the size alone does not give the damage
    // away.
    std::ofstream(originalFile(), std::ios::binary | std::ios::trunc)
        << std::string(statefile::kHeaderSize + sizeof(SVorn_Flash), '\0');
    model.clearReceived();
    proc.end(115);
    w.tick(21);
    // A further tick must not try the restore again, now that the file has been set aside and
    // there is nothing left to send.
    w.tick(22);
    EXPECT_EQ(writes(), 0u);
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
    EXPECT_FALSE(fs::exists(originalFile()));
    EXPECT_TRUE(logged("the configuration from before cannot be used"));
}

TEST_F(SwitchTest, ARefusedEditOfTheRulesKeepsTheRulesInForce) {
    GameSwitcher w(settings);
    startGame(90, {"acs.exe"}, 10);
    w.tick(20);
    EXPECT_EQ(writes(), 43u);
    std::ofstream(settings.rules, std::ios::trunc)
        << "{\"version\": 1, \"rules\": [\n  {\"exe\": }]}";
    fs::last_write_time(settings.rules,
                        fs::last_write_time(settings.rules) + std::chrono::seconds(2));
    w.tick(21);
    EXPECT_EQ(writes(), 43u) << "a file caught half-edited restores nothing";
    EXPECT_TRUE(logged("rules refused: " + settings.rules.string() + ":2:11: "));
    // The mended file without the game's rule: the original comes back.
    setRules({{MatchKind::Exe, "other.exe", "Dry", std::nullopt}});
    // Four seconds this time: the broken edit was already moved two seconds ahead, and the mended
    // file needs a later stamp than that to be seen as new.
    fs::last_write_time(settings.rules,
                        fs::last_write_time(settings.rules) + std::chrono::seconds(4));
    w.tick(22);
    EXPECT_EQ(raw(model.config()), raw(usersOwn()));
}

TEST_F(SwitchTest, ADryRunPrintsWhatItWouldDoAndTouchesNothing) {
    char* text = nullptr;
    std::size_t size = 0;
    // The text and size are only settled once the stream is flushed or closed, and the buffer then
    // belongs to the caller, so it is closed, copied and freed in that order.
    std::FILE* out = open_memstream(&text, &size);
    settings.dryRun = true;
    settings.out = out;
    {
        // The switcher lives in its own block so that it is gone before the stream it prints to is
        // closed.
        GameSwitcher w(settings);
        startGame(95, {"Z:\\acs.exe"}, 10);
        w.tick(20);
        // The game is still running, so this tick must print nothing more: the expected text has a
        // single "would apply" line.
        w.tick(21);
        proc.end(95);
        w.tick(22);
    }
    std::fclose(out);
    const std::string printed(text, size);
    std::free(text);
    EXPECT_EQ(printed,
              "would apply preset \"Dry\": rule 1 (exe acs.exe), process 95 (acs.exe)\n"
              "would restore the configuration from before: no game runs\n");
    // A dry run does not read the hub either, so it cannot disturb another program that is using
    // it.
    EXPECT_TRUE(model.received().empty());
    EXPECT_FALSE(fs::exists(settings.stateDir));

    // A damaged kept original stays where it is too: only a real run sets it aside.
    fs::create_directories(settings.stateDir);
    std::ofstream(originalFile(), std::ios::binary) << "damaged";
    // The memory stream is closed by now, so the settings need another valid stream before the
    // next switcher uses them.
    settings.out = stdout;
    GameSwitcher w(settings);
    w.tick(30);
    EXPECT_EQ(fileBytes(originalFile()), "damaged");
    // One entry means that no "original.bad-" file was created next to the damaged one.
    EXPECT_EQ(std::distance(fs::directory_iterator(settings.stateDir), fs::directory_iterator()),
              1);
    EXPECT_TRUE(model.received().empty());
}

TEST_F(SwitchTest, EverySwitchAndEveryFailedOneIsToldToTheDesktop) {
    std::vector<std::string> told;
    // Summary and body are joined into one text, so each notice can be checked with a single
    // comparison.
    settings.notify = [&told](const std::string& summary, const std::string& body) {
        told.push_back(summary + ": " + body);
    };
    setRules({{MatchKind::Exe, "acs.exe", "Dry", std::nullopt},
              {MatchKind::Exe, "rf2.exe", "Gone", std::nullopt}});
    GameSwitcher w(settings);
    startGame(50, {"acs.exe"}, 10);
    w.tick(20);
    proc.end(50);
    w.tick(21);
    startGame(51, {"rf2.exe"}, 15);
    w.tick(22);
    // One notice each for the preset applied, the configuration restored and the preset that could
    // not be applied, in the order they happened.
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].rfind("Preset applied: \"Dry\" for rule 1 (exe acs.exe)", 0), 0u) << told[0];
    // The desktop gets the name without the carriage return that the hub stores at its end, while
    // the log shows it escaped.
    EXPECT_EQ(told[1], "Configuration restored: The hub holds \"my own\" again");
    EXPECT_EQ(told[2].rfind("Preset not applied: \"Gone\" of car", 0), 0u) << told[2];
}

}  // namespace
